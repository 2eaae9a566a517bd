// VocalPlayer: the script messages it answers, the relays it sends its own type, the packed vocal
// state a local player broadcasts every packet period and a copy replays, push-to-talk chat, the
// copy's crowd and duck level, and the debug overlay.
//
// A packed vector travels in one 32-bit integer, a byte per entry (entry 0 lowest): floats as
// trunc(255 (v - lo) / (hi - lo)) after clamping, flags as 0 or 1. The vocal state is three:
// each singer's detune (lo -1, hi 1, in units of "max_detune"), each singer's singing flag, and
// each part's phrase-meter fill (lo 0, hi 1).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bandobjects/BandTrack.h"
#include "gameplay/BandUser.h"
#include "gameplay/CrowdRating.h"
#include "gameplay/GameMode.h"
#include "gameplay/NetSession.h"
#include "gameplay/Singer.h"
#include "gameplay/VocalPlayer.h"
#include "platform/Debug.h"
#include "platform/Joypad.h"
#include "script/DataArray.h"
#include "songdata/MasterAudio.h"
#include "track/VocalTrack.h"
#include "util/MakeString.h"

namespace {
// A remote singer is ducked fully at the bottom of the meter, not at all above a third of it.
constexpr float kDuckRange = 0.33f;
// The highest rating OnRemoteScorePhrase takes from a relay; -1 is the lowest, and a rating
// outside that range is refused.
constexpr int kMaxRating = 6;
// Lies half a step above 2.0, so the rounding gathered by repeated additions of 0.2 cannot end the
// cycle early: 2.0 is kept, and the next step, about 2.2, goes back to 0.
constexpr float kMaxVariation = 2.1f;
constexpr float kVariationStep = 0.2f;

// The unsigned conversion comes before the shift so that a packed value with its top bit set
// brings in zeros, not sign bits. The index must be 0 to 3.
int Byte(int packed, int i) { return int((uint32_t(packed) >> (8 * i)) & 0xFFu); }

// The argument as an int, 0 when the message has none.
int IntArg(DataArray* msg, int i) { return i < msg->Size() ? msg->Int(i) : 0; }
}  // namespace

// Truncation means a value can come back up to one step lower. In the range -1 to 1, a detune of 0
// gives 127.5, is stored as 127 and unpacks to about -0.004; the two ends come back exactly.
int VocalPlayer::PackFloats(const float* values, int count, float lo, float hi) {
  uint32_t packed = 0;
  for (int i = 0; i < count && i < kPackedEntries; i++) {
    float v = values[i];
    // Written as a negated comparison because NaN fails every comparison: a plain v < lo would let
    // it through to the integer conversion, which is undefined for it.
    if (!(v >= lo)) v = lo;  // and a value that is no number
    if (v > hi) v = hi;
    // An empty or reversed range packs as 0, which avoids a division by zero.
    const int byte = hi > lo ? int(255.0f * (v - lo) / (hi - lo)) : 0;
    // The clamp keeps an entry from spilling into its neighbour's byte, and the unsigned shift
    // lets entry 3 use the top bit.
    packed |= uint32_t(std::clamp(byte, 0, 255)) << (8 * i);
  }
  return int(packed);
}

// The caller's array needs room for four floats whatever count was packed. An entry that was never
// packed reads as lo, so for detunes it is -1, not 0; use only the entries that exist.
void VocalPlayer::UnpackFloats(int packed, float lo, float hi, float* out) {
  for (int i = 0; i < kPackedEntries; i++) out[i] = lo + (hi - lo) * (float(Byte(packed, i)) / 255.0f);
}

// Any non-zero flag is stored as exactly 1, so flags 1, 0, 1 give 0x00010001. RemoteVocalState
// relies on this when it refuses larger bytes.
int VocalPlayer::PackBools(const int* flags, int count) {
  uint32_t packed = 0;
  for (int i = 0; i < count && i < kPackedEntries; i++) {
    if (flags[i] != 0) packed |= 1u << (8 * i);
  }
  return int(packed);
}

// Folds any non-zero byte to 1, so a malformed flag can no longer be seen afterwards; the range
// check has to be made on the packed value.
void VocalPlayer::UnpackBools(int packed, int* out) {
  for (int i = 0; i < kPackedEntries; i++) out[i] = Byte(packed, i) != 0;
}

// Called with the current song time, it sends at most one state per mPacketPeriod and otherwise
// returns at once.
void VocalPlayer::SendVocalState(float t) {
  static const Symbol kSend("send_vocal_state");
  if (t < mNextStateSendMs) return;
  // Arrays of four, cleared first, cover the three singers and three parts at most that the class
  // allows. Raising those limits above kPackedEntries would overrun them.
  float fills[kPackedEntries] = {}, detunes[kPackedEntries] = {};
  int singing[kPackedEntries] = {};
  for (int i = 0; i < NumParts(); i++) fills[i] = mParts[size_t(i)]->FramePhraseMeterFrac();
  for (int s = 0; s < NumSingers(); s++) {
    const Singer* singer = mSingers[size_t(s)];
    const float off = singer->GetFramePitch() - singer->GetFrameTarget();
    // The offset travels as a share of mMaxDetune. With a maximum of 2, a singer 0.5 above the
    // target sends 0.25, packed as 159, and the copy restores about 0.49. A maximum of 0 sends no
    // detune instead of dividing by it.
    detunes[s] = mMaxDetune > 0.0f ? std::clamp(off / mMaxDetune, -1.0f, 1.0f) : 0.0f;
    // A frame pitch of exactly 0 stands for not singing.
    singing[s] = singer->GetFramePitch() != 0.0f;
  }
  // The order detunes, singing, fills must match what OnRemoteVocalState reads from arguments 2, 3
  // and 4.
  HandleType(Message(kSend, PackFloats(detunes, NumSingers(), -1.0f, 1.0f), PackBools(singing, NumSingers()),
                     PackFloats(fills, NumParts(), 0.0f, 1.0f)));
  // Counted from this send, not from the previous due time, so a late frame delays the next packet
  // and does not cause a burst. If song time moves back, this mark has to move back too, or
  // nothing is sent until the old time is reached.
  mNextStateSendMs = t + mPacketPeriod;
}

// Checks all three integers before touching a singer or part, so a refused state changes nothing.
// With one singer, for example, singing flags of 0x00000101 name a second singer and the whole
// state is refused.
bool VocalPlayer::RemoteVocalState(int detunes, int singing, int fills) {
  bool ok = true;
  for (int i = 0; i < kPackedEntries && ok; i++) {
    const int flag = Byte(singing, i);
    if (flag > 1) ok = false;
    // Entries beyond this copy's singers and parts are packed as zero bytes by every console.
    if (i >= NumSingers() && (flag != 0 || Byte(detunes, i) != 0)) ok = false;
    if (i >= NumParts() && Byte(fills, i) != 0) ok = false;
  }
  if (!ok) {
    TheDebug.Notify(kNoticeGame, "%s: a vocal state %08x %08x %08x for %d singers and %d parts is refused",
                    Cvn::PathName(this), unsigned(detunes), unsigned(singing), unsigned(fills), NumSingers(),
                    NumParts());
    return false;
  }
  float detune[kPackedEntries], fill[kPackedEntries];
  int flags[kPackedEntries];
  UnpackFloats(detunes, -1.0f, 1.0f, detune);
  UnpackBools(singing, flags);
  UnpackFloats(fills, 0.0f, 1.0f, fill);
  // Scales the share back by this copy's own mMaxDetune, so both consoles need the same setting to
  // arrive at the same pitch offset.
  for (int s = 0; s < NumSingers(); s++) {
    mSingers[size_t(s)]->SetIsSinging(flags[s] != 0);
    mSingers[size_t(s)]->Detune(detune[s] * mMaxDetune);
  }
  for (int i = 0; i < NumParts(); i++) mParts[size_t(i)]->SetRemotePhraseMeterFrac(fill[i]);
  return true;
}

// Chat needs a net session that is not local as well as a held button.
bool VocalPlayer::CanChat() const {
  if (!TheNetSession || TheNetSession->IsLocal()) return false;
  return PressingToTalk();
}

// True only for a local user with a controller who holds L2 or R2; a networked or spoofed player
// never counts as pressing.
bool VocalPlayer::PressingToTalk() const {
  if (IsRemote() || !mUser || !mUser->IsLocal()) return false;
  LocalBandUser* local = const_cast<BandUser*>(mUser)->GetLocalBandUser();
  if (!local || !UserHasController(local)) return false;
  // The number is checked before it is used to look up pad data, since a user may have no valid
  // pad.
  const int pad = local->GetPadNum();
  if (pad < 0 || pad >= kNumJoypads) return false;
  return (JoypadGetPadData(pad)->mButtons & ((1u << kPadL2) | (1u << kPadR2))) != 0;
}

void VocalPlayer::SendCanChat(bool can) {
  if (VocalTrackDir* dir = GetVocalTrackDir()) dir->CanChat(can);
}

// Stores the state and passes it to the track display together, so the two do not drift apart.
void VocalPlayer::RefreshChat() {
  mCanChat = CanChat();
  SendCanChat(mCanChat);
}

float VocalPlayer::RemoteVocalVolume() const {
  const float v = mCrowd->GetDisplayValue();
  if (v > kDuckRange) return 0.0f;
  if (v <= 0.0f) return 1.0f;
  return 1.0f - v / kDuckRange;
}

// The base class goes first because the duck level is worked out from the crowd's display value,
// not from the argument. Head to head, the fader is left as it is.
void VocalPlayer::RemoteUpdateCrowd(float display) {
  Performer::RemoteUpdateCrowd(display);
  if (TheGameMode && TheGameMode->IsH2H()) return;
  if (MasterAudio* audio = Audio()) audio->SetVocalDuckFader(RemoteVocalVolume());
}

// ---- The debug overlay ----------------------------------------------------------------------

float VocalPlayer::UpdateOverlay(RndOverlay* overlay, float y) {
  // Clearing first keeps the previous text from piling up under the new one. The height is
  // returned unchanged.
  overlay->Clear();
  overlay->Print(mOverlayText.c_str());
  return y;
}

// Builds the text that UpdateOverlay later prints. The first assignment replaces the old text; the
// singer and part lines are then appended.
void VocalPlayer::UpdateOverlayText() {
  mOverlayText = MakeString("tuning %.2f, %d phrases, meter %.2f\n", double(mTuningOffset), mPhraseCount,
                            double(GetNotesHitFraction()));
  for (const Singer* s : mSingers) {
    mOverlayText += MakeString("singer %d: part %d, pitch %.2f, target %.2f, score %.2f, octave %d\n",
                               s->GetSingerIndex(), s->GetAssignedPart(), double(s->GetFramePitch()),
                               double(s->GetFrameTarget()), double(s->GetFrameScore()), s->GetOctaveOffset());
  }
  for (const VocalPart* p : mParts) {
    mOverlayText += MakeString("part %d: fill %.2f, points %.0f of %.0f\n", p->PartIndex(),
                               double(p->FramePhraseMeterFrac()), double(p->PhrasePoints()),
                               double(p->PhraseMaximum()));
  }
}

// ---- Messages -------------------------------------------------------------------------------

DataNode VocalPlayer::OnRemoteVocalState(DataArray* msg) {
  // Script arguments start at index 2, and a missing one reads as 0. The message answers 0 whether
  // or not the state was accepted.
  RemoteVocalState(IntArg(msg, 2), IntArg(msg, 3), IntArg(msg, 4));
  return DataNode(0);
}

DataNode VocalPlayer::OnRemoteScorePhrase(DataArray* msg) {
  const int rating = IntArg(msg, 2), parts = IntArg(msg, 3);
  bool ok = rating >= -1 && rating <= kMaxRating;
  // Each byte must be 0 or 1, and only for parts this copy has: with one part, 0x00000100 is
  // refused.
  for (int i = 0; i < kPackedEntries && ok; i++) {
    if (Byte(parts, i) > 1 || (i >= NumParts() && Byte(parts, i) != 0)) ok = false;
  }
  if (!ok) {
    TheDebug.Notify(kNoticeGame, "%s: a relayed phrase rating %d of parts %08x is refused", Cvn::PathName(this),
                    rating, unsigned(parts));
    return DataNode(0);
  }
  RemoteScorePhrase(rating, parts, IntArg(msg, 4) != 0);
  return DataNode(0);
}

DataNode VocalPlayer::OnRemoteTambourineSucceeding(DataArray* msg) {
  // The percentage is checked even when the flag says the tambourine is failing, so a bad message
  // leaves mSucceeding untouched.
  const int percent = IntArg(msg, 3);
  if (percent < 0 || percent > 100) {
    TheDebug.Notify(kNoticeGame, "%s: a relayed tambourine of %d percent is refused", Cvn::PathName(this), percent);
    return DataNode(0);
  }
  mTambourine.mSucceeding = IntArg(msg, 2) != 0;
  if (mTambourine.mSucceeding) {
    if (BandTrack* hud = GetBandTrack()) hud->SoloHit(percent);
  }
  return DataNode(0);
}

DataNode VocalPlayer::OnRemoteSoloEnd(DataArray* msg) {
  const int percent = IntArg(msg, 2), count = IntArg(msg, 3);
  // The award is paid per gem hit: no more than the song's tambourine gems.
  const int gems = int(TambourineGems().size());
  // In a song without tambourine gems, only a count of 0 passes.
  if (percent < 0 || percent > 100 || count < 0 || count > gems) {
    TheDebug.Notify(kNoticeGame, "%s: a relayed tambourine section of %d percent and %d hits (of %d gems) is refused",
                    Cvn::PathName(this), percent, count, gems);
    return DataNode(0);
  }
  LocalTambourineSoloEnd(percent, count);
  return DataNode(0);
}

DataNode VocalPlayer::OnRotateSingerAutoplayPart(DataArray* msg) {
  if (Singer* s = GetSinger(IntArg(msg, 2))) {
    const int p = s->GetAutoplayToPart();
    // Cycles through no part and each part in turn: with three parts, -1, 0, 1, 2, then -1 again.
    s->SetAutoplayToPart(p == -1 ? 0 : p + 1 >= NumParts() ? -1 : p + 1);
  }
  return DataNode(0);
}

DataNode VocalPlayer::OnRotateSingerAutoplayVariation(DataArray* msg) {
  if (Singer* s = GetSinger(IntArg(msg, 2))) {
    float m = s->GetAutoplayVariationMagnitude() + kVariationStep;
    s->SetAutoplayVariationMagnitude(m > kMaxVariation ? 0.0f : m);
  }
  return DataNode(0);
}

// Has each singer refresh its microphone once the mapping is settled, and answers 1 where the
// handlers above answer 0.
DataNode VocalPlayer::OnMicClientMappingDone(DataArray*) {
  for (Singer* s : mSingers) s->RefreshMic();
  return DataNode(1);
}

// An unknown singer index answers -1 to both autoplay queries; for the part, that is also the
// value for no part. The autoplay offset is set on all singers but read from the first. Player
// comes last, after this class's own entries.
BEGIN_HANDLERS(VocalPlayer)
  // Queries.
  HANDLE_EXPR(in_star_mode, 0)
  HANDLE_EXPR(score, GetScore())
  HANDLE_EXPR(percent_hit, 0)
  HANDLE_EXPR(num_stars, GetNumStars())
  HANDLE_EXPR(star_rating, GetStarRating())
  HANDLE_EXPR(auto_play, int(IsAutoplay()))
  HANDLE_EXPR(get_singer_autoplay_part, GetSinger(IntArg(_msg, 2)) ? GetSinger(IntArg(_msg, 2))->GetAutoplayToPart() : -1)
  HANDLE_EXPR(get_singer_autoplay_variation_magnitude,
              GetSinger(IntArg(_msg, 2)) ? GetSinger(IntArg(_msg, 2))->GetAutoplayVariationMagnitude() : -1.0f)
  HANDLE_EXPR(get_autoplay_offset, mSingers.empty() ? 0.0f : mSingers[0]->GetAutoplayOffset())
  HANDLE_EXPR(get_vocal_part_bias, mVocalPartBias)
  HANDLE_EXPR(get_hit_percentage, GetHitPercentage(IntArg(_msg, 2)))
  HANDLE_EXPR(get_best_percentage, GetBestPercentage(IntArg(_msg, 2)))
  HANDLE_EXPR(get_practice_hit_percentage, GetPracticeHitPercentage(IntArg(_msg, 2), IntArg(_msg, 3), IntArg(_msg, 4)))
  HANDLE_EXPR(get_num_phrases, GetNumPhrases(IntArg(_msg, 2), IntArg(_msg, 3), IntArg(_msg, 4)))
  HANDLE_EXPR(tambourine_succeeding, int(mTambourine.mSucceeding))
  HANDLE_EXPR(in_tambourine_phrase, int(InTambourinePhrase()))
  // Settings and commands.
  HANDLE_ACTION(toggle_overlay, if (mOverlay) {
    // The timer restarts on hiding as well as on showing.
    mOverlay->SetShowing(!mOverlay->Showing());
    mOverlay->ShowTimer().Restart();
  })
  HANDLE_ACTION(set_spoofed, mSpoofed = IntArg(_msg, 2) != 0)
  HANDLE_ACTION(set_auto_play, SetAutoplay(IntArg(_msg, 2) != 0))
  HANDLE(rotate_singer_autoplay_part, OnRotateSingerAutoplayPart)
  HANDLE(rotate_singer_autoplay_variation_magnitude, OnRotateSingerAutoplayVariation)
  HANDLE_ACTION(set_autoplay_offset, for (Singer* s : mSingers) s->SetAutoplayOffset(_msg->Float(2)))
  HANDLE_ACTION(set_vocal_part_bias, mVocalPartBias = _msg->Float(2))
  HANDLE_ACTION(set_tutorial_arrow, mTutorialArrow = IntArg(_msg, 2) != 0)
  HANDLE_ACTION(enable_part_scoring, EnablePartScoring(IntArg(_msg, 2), IntArg(_msg, 3) != 0))
  HANDLE_ACTION(reset_scoring, ResetScoring())
  HANDLE_ACTION(on_new_track, HookupTrack())
  HANDLE_ACTION(on_game_over, OnGameOver())
  HANDLE_ACTION(disable_controller, DisableController())
  HANDLE(play_tambourine, OnPlayTambourine)
  HANDLE(button_down, OnButtonDown)
  HANDLE_EXPR(button_up, 0)
  HANDLE(mic_client_mapping_done, OnMicClientMappingDone)
  // From the other consoles.
  HANDLE(remote_vocal_state, OnRemoteVocalState)
  HANDLE_EXPR(remote_phrase_over, 0)
  HANDLE_ACTION(remote_hit, SetAutoplay(true))
  HANDLE_ACTION(remote_penalize, SetAutoplay(false))
  HANDLE(remote_tambourine_succeeding, OnRemoteTambourineSucceeding)
  HANDLE(remote_solo_end, OnRemoteSoloEnd)
  HANDLE(remote_score_phrase, OnRemoteScorePhrase)
  HANDLE_ACTION(remote_hit_last_coda_gem, LocalHitCoda())
  HANDLE_ACTION(remote_blow_coda, LocalBlowCoda())
  HANDLE_ACTION(remote_vocal_energy, LocalEndgameEnergy(IntArg(_msg, 2)))
  // The instrument players' messages, which mean nothing to a singer.
  HANDLE_EXPR(fill_star_power, 0)
  HANDLE_EXPR(empty_star_power, 0)
  HANDLE_EXPR(set_star_power, 0)
  HANDLE_EXPR(set_star_power_deploy_rate, 0)
  HANDLE_EXPR(set_star_power_phrase_boost, 0)
  HANDLE_EXPR(on_downbeat, 0)
  HANDLE_EXPR(set_auto_solo, 0)
  HANDLE_EXPR(toggle_solo_quantize, 0)
  HANDLE_EXPR(on_start_starpower, 0)
  HANDLE_EXPR(on_stop_starpower, 0)
  HANDLE_EXPR(refresh_track_buttons, 0)
  HANDLE_EXPR(midi_parser, 0)
  HANDLE_SUPERCLASS(Player)
END_HANDLERS

BEGIN_PROPSYNCS(VocalPlayer)
  SYNC_SUPERCLASS(Player)
END_PROPSYNCS
