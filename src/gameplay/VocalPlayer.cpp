// VocalPlayer: construction and configuration, the life cycle, and the frame: the parts follow the
// song, the singers take their pitches, the singers are paired with the parts they sing, the
// paired singers' points go to their parts, and the lead part's phrase end settles the phrase.
#include "gameplay/VocalPlayer.h"

#include <algorithm>
#include <cmath>

#include "audio/Faders.h"
#include "audio/MicClientMapper.h"
#include "audio/Sequence.h"
#include "audio/Stream.h"
#include "audio/Synth.h"
#include "gameplay/BandUser.h"
#include "gameplay/CrowdRating.h"
#include "gameplay/Game.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/GameplayOptions.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/ProfileMgr.h"
#include "gameplay/Singer.h"
#include "gameplay/SongMgr.h"
#include "gameplay/VocalConfig.h"
#include "gameplay/Zora.h"
#include "math/TimeConversion.h"
#include "platform/Debug.h"
#include "platform/Joypad.h"
#include "platform/JoypadWii.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "sdk/vi/VI.h"
#include "songdata/BeatMaster.h"
#include "songdata/MasterAudio.h"
#include "songdata/SongData.h"
#include "songdata/SongDB.h"
#include "track/VocalTrack.h"

namespace {
// Tuning offsets beyond half a semitone are no tuning.
constexpr float kPlayerMaxTuningCents = 50.0f;
// A practised section starts and ends this late.
constexpr float kSectionLagMs = 100.0f;
// Lies above any MIDI pitch, so the first real pitch replaces it in the minimum. It reaches the
// singers unchanged when no open part has a pitch.
constexpr float kNoPitchYet = 9e9f;

Symbol OverlayName() {
  static const Symbol kOverlay("vocalplayer");
  return kOverlay;
}

Symbol MicMappingDone() {
  static const Symbol kDone("mic_client_mapping_done");
  return kDone;
}

bool InJukebox() {
  static const Symbol kJukebox("jukebox");
  return TheGameMode && TheGameMode->InMode(kJukebox);
}

// The configuration's array, one reference held by the caller.
DataArray* HeldArray(const VocalConfig& cfg, const char* key) {
  // The extra reference lets the array outlive the configuration object, which is a local of the
  // constructor. A missing array stays null, and the destructor releases only what was held.
  DataArray* a = cfg.Array(key);
  if (a) a->AddRef();
  return a;
}
}  // namespace

VocalPlayer::VocalPlayer(BandUser* user, BeatMaster* beatMaster, Zora* band, int track, Performer* bandPerformer,
                         int numSingers)
    : Player(user, band, track), mBeatMaster(beatMaster), mBandPerformer(bandPerformer), mTambourineFader(new Fader) {
  static const Symbol kSeparateParts("separate_parts"), kPlayer("player"), kHandlers("handlers");
  if (TheSongMgr && MetaPerformer::Current() && TheSongMgr->HasSong(MetaPerformer::Current()->Song())) {
    // The song's offset is in cents, the player's in semitones: 25 becomes 0.25. PollSlice
    // replaces it once the song data has an offset of its own.
    mTuningOffset = TheSongMgr->TuningOffset(MetaPerformer::Current()->Song()) / 100.0f;
  }
  if (numSingers > kMaxSingers || numSingers < 0) {
    TheDebug.Notify(kNoticeGame, "a vocal player of %d singers sings with %d", numSingers, kMaxSingers);
    numSingers = std::clamp(numSingers, 0, kMaxSingers);
  }
  // The singers live until the destructor, whereas the parts are made anew by each PostLoad.
  for (int i = 0; i < numSingers; i++) mSingers.push_back(new Singer(this, i));
  mSeparateParts = TheGameMode && TheGameMode->IntProperty(kSeparateParts) != 0;
  if (DataArray* handlers = SystemConfig(kPlayer, kHandlers)) SetTypeDef(handlers);

  VocalConfig cfg;
  const int d = GetDifficulty();
  mMaxDetune = cfg.Float("max_detune");
  mPacketPeriod = cfg.Float("packet_period");
  mTrackWrappingMargin = cfg.Float("track_wrapping_margin");
  mPitchMargin = cfg.Float("pitch_margin", d);
  mFreestyleDeploymentTime = cfg.Float("freestyle_deployment_time");
  mPhraseValue = cfg.Int("phrase_value", d);
  mPartScoreMultipliers = HeldArray(cfg, "part_score_multiplier");
  mRatingThresholds = HeldArray(cfg, "rating_thresholds");
  mTambourine.mDropThreshold = cfg.Float("tambourine_energy_drop_threshold");
  mTambourine.mRiseThreshold = cfg.Float("tambourine_energy_rise_threshold");
  mTambourine.mWindowTicks = int(cfg.Float("tambourine_window_ticks"));
  mTambourine.mLatencyMs = int(cfg.Float("tambourine_ms_offset"));
  mTambourine.mLatencyUsbMs = int(cfg.Float("tambourine_ms_offset_usb"));
  mTambourine.mGemPoints = cfg.Float("tambourine_points");

  // The joypad and mic mapper keep a pointer to this player, so both registrations must be undone
  // in the destructor.
  JoypadSubscribe(this);
  if (TheSynth && TheSynth->GetMicClientMapper()) TheSynth->GetMicClientMapper()->AddSink(this, MicMappingDone());
  mOverlay = RndOverlay::Find(OverlayName(), false);
  if (mOverlay) mOverlay->SetCallback(this);
}

VocalPlayer::~VocalPlayer() {
  // Found again: the overlays may have gone before the game at the program's end.
  RndOverlay* overlay = RndOverlay::Find(OverlayName(), false);
  // The callback is cleared only if it is still this player, so that a player who took the overlay
  // over in the meantime keeps it.
  if (overlay && overlay->GetCallback() == this) overlay->SetCallback(nullptr);
  if (TheSynth && TheSynth->GetMicClientMapper()) TheSynth->GetMicClientMapper()->RemoveSink(this, MicMappingDone());
  for (VocalPart* p : mParts) delete p;
  for (Singer* s : mSingers) delete s;
  KeepAlive(false);
  JoypadUnsubscribe(this);
  delete mTambourineFader;
  delete mTambourineSequence;
  if (mPartScoreMultipliers) mPartScoreMultipliers->Release();
  if (mRatingThresholds) mRatingThresholds->Release();
}

// ---- What the player base answers ------------------------------------------------------------

Symbol VocalPlayer::GetStarRating() { return TheScoring ? TheScoring->GetStarRating(GetNumStars()) : Symbol(); }

float VocalPlayer::GetNotesHitFraction() { return mMeterCount == 0 ? 0.0f : mMeterSum / float(mMeterCount); }

int VocalPlayer::GetDifficulty() const { return mUser ? int(mUser->GetDifficulty()) : int(kDifficultyExpert); }

// Without a band the multiplier is 1, which makes the parts' energy bonus zero.
int VocalPlayer::EnergyMultiplier() const { return mBand ? mBand->EnergyMultiplier() : 1; }

MasterAudio* VocalPlayer::Audio() const { return mBeatMaster ? mBeatMaster->GetAudio() : nullptr; }

float VocalPlayer::GetSongMs() const {
  MasterAudio* audio = Audio();
  return audio ? audio->GetTime() : mPollMs;
}

void VocalPlayer::SetTrack(int track) {
  if (MasterAudio* audio = Audio()) {
    // The audio needs the old track as well as the new one, so it is told before the member is
    // overwritten.
    audio->ChangeTrack(GetUserGuid(), mTrack, track);
    mTrack = track;
    // Another console's singer is heard whatever this console judges.
    if (IsRemote()) audio->SetNonmutable(track);
    return;
  }
  mTrack = track;
}

void VocalPlayer::SetMusicSpeed(float speed) {
  MasterAudio* audio = Audio();
  if (audio && audio->GetStream()) audio->GetStream()->SetSpeed(speed);
}

int VocalPlayer::PadNum() const {
  const LocalBandUser* local = mUser ? mUser->GetLocalBandUser() : nullptr;
  // A player without a local user has no pad and gets -1, which KeepAlive takes as nothing to do.
  return local ? local->GetPadNum() : -1;
}

void VocalPlayer::KeepAlive(bool on) {
  int pad = PadNum();
  if (pad >= 0) JoypadKeepAlive(pad, on);
}

bool VocalPlayer::GamePaused() const { return TheGame && mPaused; }

void VocalPlayer::ConfigureBehavior() {
  static const Symbol kVocals("vocals");
  mBehavior.SetStreakType(mUser ? mUser->GetTrackSym() : kVocals);
  mBehavior.SetMaxMultiplier(4);
}

int VocalPlayer::GetBaseMaxPoints() const { return mPhraseCount * mPhraseValue; }

int VocalPlayer::GetBaseMaxStreakPoints() const {
  // Phrase k (from 0) pays at min(k + 1, 4): 1, 3, then 4n - 6 from three phrases on; never
  // negative.
  int n = std::max(mPhraseCount, 0);
  // Five phrases pay 1 + 2 + 3 + 4 + 4 = 14, which is 4 * 5 - 6. Below three phrases the
  // multiplier never reaches 3 and the triangular sum applies.
  int multiples = n < 3 ? n * (n + 1) / 2 : 4 * n - 6;
  return std::max(mPhraseValue, 0) * multiples;
}

bool VocalPlayer::InFreestyleSection() const {
  for (const VocalPart* p : mParts) {
    if (p->InFreestyleSection()) return true;
  }
  return false;
}

void VocalPlayer::ClearScoreHistories() {
  for (Singer* s : mSingers) s->ClearScoreHistories();
}

void VocalPlayer::UpdateVocalStyle() {
  if (!mVocalTrack || !mUser) return;
  if (GameplayOptions* options = mUser->GetGameplayOptions()) mVocalTrack->SetVocalStyle(options->GetVocalStyle());
}

void VocalPlayer::EnablePartScoring(int part, bool on) {
  if (VocalPart* p = GetPart(part)) p->EnableScoring(on);
}

// ---- The lead part's phrases ---------------------------------------------------------------

VocalPart::PhraseMarker VocalPlayer::CurrentPhrase() const { return mParts.empty() ? nullptr : mParts[0]->CurrentPhrase(); }

VocalPart::PhraseMarker VocalPlayer::GetNextPhraseMarker(VocalPart::PhraseMarker phrase) const {
  // The marker is compared with the lead part's end, so it must be one of the lead part's. It
  // comes in by value; the caller's own copy does not move.
  if (!mParts.empty()) mParts[0]->GetNextPhraseMarker(phrase);
  return phrase;
}

bool VocalPlayer::AtFirstPhrase() const {
  return !mParts.empty() && mParts[0]->CurrentPhrase() == mParts[0]->GetFirstPhraseMarker();
}

bool VocalPlayer::AtLastPhrase() const {
  if (mParts.empty()) return true;
  const VocalPart* lead = mParts[0];
  // True once the lead part has run past its final phrase, not while that phrase is being sung.
  // Without parts this is true and AtFirstPhrase false.
  return lead->IsPhraseMarkerAtEnd(lead->CurrentPhrase());
}

bool VocalPlayer::IgnorePhrase() const {
  if (!mSeparateParts || mParts.empty()) return false;
  const VocalPart* lead = mParts[0];
  VocalPart::PhraseMarker p = lead->CurrentPhrase();
  // With separate parts, a lead phrase meant for another slot is left alone: PollSlice then opens
  // no part and scores no singer.
  return p && !lead->IsPhraseMarkerAtEnd(p) && !p->PlayableBy(GetSlot());
}

float VocalPlayer::PhraseScore() const { return mParts.empty() ? 0.0f : mParts[0]->PhrasePoints(); }

float VocalPlayer::FramePhraseMeterFrac(int part) const {
  const VocalPart* p = GetPart(part);
  return p ? p->FramePhraseMeterFrac() : 0.0f;
}

bool VocalPlayer::Freestyling() const { return InFreestyleSection() && (mInCoda || IsDeployingBandEnergy()); }

bool VocalPlayer::SongSectionOnly(float& startMs, float& endMs) {
  static const Symbol kSections("has_song_sections");
  // On a false return the bounds are left unset, so a caller may read them only after a true one.
  if (!TheGameMode || TheGameMode->IntProperty(kSections) == 0 || !TheGameConfig) return false;
  int first, last;
  TheGameConfig->GetPracticeSections(first, last);
  float ignored;
  TheGameConfig->GetSectionBounds(first, startMs, ignored);
  TheGameConfig->GetSectionBounds(last, ignored, endMs);
  if (TheGame) TheGame->AdjustForVocalPhrases(startMs, endMs);
  return true;
}

float VocalPlayer::GetCompensatedTime(float ms) const {
  return ms + (TheProfileMgr ? TheProfileMgr->GetSyncOffset(PadNum()) : 0.0f);
}

// ---- Life cycle -----------------------------------------------------------------------------

void VocalPlayer::PostLoad() {
  for (VocalPart* p : mParts) delete p;
  mParts.clear();
  int n = TheSongDB ? TheSongDB->GetVocalNoteListCount() : 0;
  if (n > kMaxParts) {
    TheDebug.Notify(kNoticeGame, "the song has %d vocal parts; the vocal player sings %d", n, kMaxParts);
    n = kMaxParts;
  }
  // The part count has been limited by now, so the per-part percentages written below are indexed
  // under kMaxParts.
  mStats.SetVocalSingerAndPartCounts(NumSingers(), n);
  for (int i = 0; i < n; i++) {
    mParts.push_back(new VocalPart(this, i));
    mStats.mVocalPartPercentages[size_t(i)] = 0.0f;
  }
  for (VocalPart* p : mParts) p->PostLoad();
  for (Singer* s : mSingers) s->PostLoad();

  // Phrase positions that any part sings, walking every part's phrases in step.
  mPhraseCount = 0;
  // Phrases are matched by position in their lists, not by time. If the lead's three phrases are
  // sung, empty, sung and a harmony's are empty, sung, sung, the count is 3. A part that has run
  // out waits at its end while longer ones go on; the walk stops when all are there.
  VocalPart::PhraseMarker at[kMaxParts] = {};
  for (int i = 0; i < n; i++) at[i] = mParts[size_t(i)]->GetFirstPhraseMarker();
  for (;;) {
    bool any = false, sung = false;
    for (int i = 0; i < n; i++) {
      const VocalPart* p = mParts[size_t(i)];
      if (p->IsPhraseMarkerAtEnd(at[i])) continue;
      any = true;
      sung = sung || !p->IsEmptyPhrase(at[i]);
    }
    if (!any) break;
    if (sung) mPhraseCount++;
    for (int i = 0; i < n; i++) {
      const VocalPart* p = mParts[size_t(i)];
      if (!p->IsPhraseMarkerAtEnd(at[i])) p->GetNextPhraseMarker(at[i]);
    }
  }
  mTambourineBonusPoints = ComputeTambourinePoints();
  mTambourineFader->SetVal(-96.0f);
  mTambourine.mOwnGems.clear();
  // Only separate parts divide the tambourine gems among players; otherwise the list stays empty.
  if (mSeparateParts && !mParts.empty() && mParts[0]->NoteList()) {
    mParts[0]->NoteList()->GetPlayerTambourineGems(GetSlot(), mTambourine.mOwnGems);
  }
}

void VocalPlayer::Start() {
  mTambourine.mStarted = true;
  mPaused = false;
  for (VocalPart* p : mParts) p->Start();
  for (Singer* s : mSingers) s->Start();
  // The user's setting wins over the player's own, and passing it through SetAutoplay brings the
  // singers into line with it.
  SetAutoplay(mUser ? mUser->GetAutoplay() : mAutoplay);
}

void VocalPlayer::StartIntro() {
  for (VocalPart* p : mParts) p->StartIntro();
  for (Singer* s : mSingers) s->StartIntro();
}

void VocalPlayer::SetPaused(bool paused) {
  mPaused = paused;
  mTambourine.mStarted = !paused;
  for (VocalPart* p : mParts) p->SetPaused(paused);
  for (Singer* s : mSingers) s->SetPaused(paused);
  KeepAlive(!paused && !InJukebox());
}

// What a restart and a jump both begin again: the relays' timing, the phrase bookkeeping, the
// player's return, freestyle and the tambourine (an open section is awarded as it closes).
void VocalPlayer::ResetProgress() {
  // No earlier time to slice from: the next Poll sings a single slice instead of filling the gap
  // across the jump.
  mSlicedToMs = -1;
  mNextStateSendMs = 0;
  mFreestyleDeployer = -1;
  mPartsScored = 0;
  mMeterSum = 0;
  mMeterCount = 0;
  mReturnTime = 0;
  mTambourine.mMissCount = 0;
  mTambourine.mGemIndex = 0;
  SetTambourine(false);
  mTambourine.mSucceeding = true;
}

void VocalPlayer::Restart() {
  // A tambourine section open at the restart is closed (and awarded) before the score starts
  // again, so that none of it reaches the song sung anew.
  ResetProgress();
  for (VocalPart* p : mParts) p->Restart();
  for (Singer* s : mSingers) s->Restart();
  if (MasterAudio* audio = Audio()) {
    audio->SetVocalFailFader(0.0f);
    audio->SetVocalDuckFader(0.0f);
  }
  if (mVocalTrack) RefreshChat();
  Player::Restart();
  mStats.SetVocalSingerAndPartCounts(NumSingers(), NumParts());
  KeepAlive(!InJukebox());
}

void VocalPlayer::Jump(float ms, bool flag) {
  for (VocalPart* p : mParts) p->Jump(ms, flag);
  for (Singer* s : mSingers) s->Jump(ms, flag);
  // Unlike in Restart, the base player is not restarted afterwards, so an award from closing an
  // open tambourine section stays in the score.
  ResetProgress();
  if (mVocalTrack) mVocalTrack->RebuildHUD();
}

void VocalPlayer::SetAutoplay(bool on) {
  if (mUser) mUser->SetAutoplay(on);
  mAutoplay = on;
  // Under autoplay each singer takes the part with its own index; -1 gives the singer back to the
  // microphone.
  for (Singer* s : mSingers) s->SetAutoplayToPart(on ? s->GetSingerIndex() : -1);
}

void VocalPlayer::HookupTrack() {
  // The cast gives null for a track that is not a vocal one. Poll then skips all singing and only
  // runs the base player.
  mVocalTrack = mUser ? dynamic_cast<VocalTrack*>(mUser->GetTrack()) : nullptr;
  if (!mVocalTrack) return;
  // The ends of the lead part's first two phrases; a lead part with fewer ends with the song.
  float ends[2];
  ends[0] = ends[1] = TheSongDB ? TheSongDB->GetSongDurationMs() : 0.0f;
  if (!mParts.empty()) {
    const VocalPart* lead = mParts[0];
    VocalPart::PhraseMarker p = lead->GetFirstPhraseMarker();
    for (int i = 0; i < 2 && !lead->IsPhraseMarkerAtEnd(p); i++, lead->GetNextPhraseMarker(p)) {
      ends[i] = p->mMs + p->mDurationMs;
    }
  }
  mVocalTrack->Restart(this, ends[0], ends[1]);
  RefreshChat();
}

void VocalPlayer::EnableController() {
  for (Singer* s : mSingers) s->EnableController();
  KeepAlive(!InJukebox());
}

void VocalPlayer::DisableController() {
  for (Singer* s : mSingers) s->DisableController();
  KeepAlive(false);
}

// ---- The frame ------------------------------------------------------------------------------

bool VocalPlayer::FindBestPart(float pitch, float t, const int* openParts, int numOpen, Singer* singer, int& part,
                               float& partPitch, float& score) {
  part = -1;
  score = 0.0f;
  // A pitch of 0 is silence and bids for nothing. On a false return the part pitch is left as the
  // caller set it.
  if (pitch == 0.0f) return false;
  for (int o = 0; o < numOpen; o++) {
    const int i = openParts[o];
    VocalPart* p = mParts[size_t(i)];
    if (p->GetFrameMatchType() != VocalPart::kMatchPitched) continue;
    // The singer's octave offset towards this particular part is used: a pitch of 50 with an
    // offset of 1 is tried as 62.
    const float shifted = pitch + 12.0f * float(singer->AccessScoreHistory(i).GetOctaveOffset());
    float reported = 0.0f;
    if (!p->CouldScoreAgainstPart(t, shifted, mPitchMargin, reported)) continue;
    const float historical = singer->GetHistoricalScore(t, i);
    // Bids are ranked by the score over the recent history, not by this frame alone. The strict
    // comparison keeps a score of 0 from winning and leaves a tie to the part listed first.
    if (historical > score) {
      part = i;
      score = historical;
      partPitch = reported;
    }
  }
  return part != -1;
}

void VocalPlayer::FoldOctave(Singer* singer, float p) {
  int o = singer->GetOctaveOffset();
  const float c = singer->GetCandidateTarget();
  if (c != 0.0f) {
    const float d = c - p;
    // The distance to the target is reduced to the distance from its nearest octave. For a pitch
    // of 50 and a target of 73 the difference is 23, the remainder 11 and the distance 1; that is
    // within 2.5, so the offset becomes 2 and the pitch is shown at 74. Farther off, the old
    // offset stays.
    float r = std::fmod(std::fabs(d), 12.0f);
    r = std::min(r, 12.0f - r);
    if (r <= 2.5f) o = (d > 0.0f ? 1 : -1) * int(std::fabs(d) / 12.0f + 0.5f);
  }
  const float s = p + 12.0f * float(o);
  // A track that shows no range (0) keeps no pitch inside it.
  const float shownBottom = mVocalTrack ? mVocalTrack->GetBottomDisplayPitch() : 0.0f;
  const float shownTop = mVocalTrack ? mVocalTrack->GetTopDisplayPitch() : 0.0f;
  const float bottom = shownBottom - mTrackWrappingMargin, top = shownTop + mTrackWrappingMargin;
  if (shownBottom > 0.0f && bottom > 0.0f && s < bottom) {
    // The division truncates, so one more octave brings the pitch inside. With a bottom of 40, a
    // pitch of 25 moves by 1 + 1 octaves to 49; with a top of 80, the branch below moves 95 by -1
    // - 1 octaves to 71.
    o += int((bottom - s) / 12.0f) + 1;
  } else if (shownTop > 0.0f && top > 0.0f && s > top) {
    o += int((top - s) / 12.0f) - 1;
  } else if (int shift = singer->SuddenOctaveShift(s)) {
    o -= shift;
  }
  singer->SetOctaveOffset(o);
}

void VocalPlayer::Poll(float ms, const SongPos& pos) {
  if (mLost) return;
  if (!mVocalTrack || GamePaused()) {
    // Time spent paused or without a track must not be sliced, so the next sung frame starts
    // afresh.
    mSlicedToMs = -1;
    Player::Poll(ms, pos);
    return;
  }
  // A slow frame (a stall up to a second) is sung in slices of a 60th of a second, as frames at
  // the TV's rate would sing it: scoring by frames weighs a note by the slice of it since the frame
  // before, so one slice across two notes would lose the first note's part.
  constexpr float kSliceMs = VocalPart::kFrameTimeMs;
  constexpr float kMostSlicedMs = 1000;
  const float from = mSlicedToMs;
  int slices = 1;
  // From 1000 to 1050 ms makes three slices, ending near 1016.7, 1033.3 and at 1050. Up to one and
  // a half slices, beyond a second or with time running backwards, the frame is sung as one. The
  // last slice is polled at the frame's own time, so no rounding builds up.
  if (from >= 0 && ms > from + 1.5f * kSliceMs && ms - from <= kMostSlicedMs) slices = int(std::lround((ms - from) / kSliceMs));
  for (int i = 1; i < slices; i++) PollSlice(from + (ms - from) * float(i) / float(slices), pos, i - 1, slices);
  PollSlice(ms, pos, slices - 1, slices);
  mSlicedToMs = ms;
  if (mOverlay && mOverlay->Showing()) UpdateOverlayText();
  Player::Poll(ms, pos);
}

void VocalPlayer::PollSlice(float ms, const SongPos& pos, int slice, int slices) {
  const float t = GetCompensatedTime(ms);
  const int numParts = NumParts(), numSingers = NumSingers();
  float lowest = kNoPitchYet, highest = 0.0f;
  // Must be read before the parts are polled below, since their Poll may enter or leave a section.
  const bool freestyleBefore = InFreestyleSection();
  float bestDeployment = 0.0f;
  int deployer = -1;
  int assigned[kMaxParts], numAssigned = 0;
  int firstUnpitched = -1;
  mTambourine.mFrameHeard = false;

  float sectionStart, sectionEnd;
  // With the lag, a section from 10000 to 20000 ms counts for times strictly between 10100 and
  // 20100. Modes without sections count throughout.
  mInSection = SongSectionOnly(sectionStart, sectionEnd)
                   ? t > sectionStart + kSectionLagMs && t < sectionEnd + kSectionLagMs
                   : true;

  int open[kMaxParts], numOpen = 0;
  for (int i = 0; i < numParts; i++) {
    VocalPart* part = mParts[size_t(i)];
    part->Poll(t, pos);
    // Winners of the slice before must go first, or the pairing would find these parts already
    // taken. The part's Poll likewise comes before pairing, which reads the match type it sets.
    part->ClearSingerCandidates();
    const VocalNoteList* notes = part->NoteList();
    const VocalNote* note = notes ? notes->NoteAt(t) : nullptr;
    if (note && note->mUnpitched && firstUnpitched == -1) firstUnpitched = i;
    if (mInSection && part->NearNote(t) && part->ScoringEnabled() && !IgnorePhrase()) {
      const float pitch = notes ? notes->PitchAt(t) : 0.0f;
      if (pitch != 0.0f) {
        // The range covers only open parts, those near a note with scoring on. A pitch of 0 means
        // no pitch and would otherwise pull the lowest down.
        lowest = std::min(lowest, pitch);
        highest = std::max(highest, pitch);
      }
      open[numOpen++] = i;
    }
  }
  const bool freestyleChanged = freestyleBefore != InFreestyleSection();

  // The song's pitch offsets retune the singers while they lie within half a semitone.
  if (TheSongDB && TheSongDB->GetSongData()) {
    const int tick = TruncateTick(MsToTick(ms));
    // Times before the song look the offset up at tick 0. An offset of -30 cents tunes by -0.3;
    // one of 80 is passed over and the previous tuning holds.
    if (TheSongDB->GetSongData()->PitchOffsets().IndexAtOrBefore(tick < 0 ? 0 : tick) >= 0) {
      const float cents = TheSongDB->GetPitchOffsetForTick(tick);
      if (cents >= -kPlayerMaxTuningCents && cents <= kPlayerMaxTuningCents) mTuningOffset = cents * 0.01f;
    }
  }

  Singer* candidates[kMaxSingers];
  int numCandidates = 0;
  for (int s = 0; s < numSingers; s++) {
    Singer* singer = mSingers[size_t(s)];
    singer->SetSongTuning(mTuningOffset);
    singer->Poll(t, pos, lowest, highest, slice, slices);
    if (freestyleChanged && !InFreestyleSection()) singer->ClearFreestyleDeployment();
    candidates[numCandidates++] = singer;
    if (IgnorePhrase()) continue;
    for (int i = 0; i < numParts; i++) {
      VocalPart* part = mParts[size_t(i)];
      if (!mInSection || !part->ScoringEnabled()) continue;
      VocalScoreCache& cache = singer->AccessScoreCache(i);
      int octave = 0;
      part->ScoreSinger(t, singer->GetFramePitch(), singer->GetFrameLevel(),
                        singer->GetFrameLevel() - singer->GetSmoothedLevel(), singer->GetOctaveOffset(), cache, octave);
      // Every part's score enters the history before the pairing starts, because FindBestPart
      // compares the histories.
      singer->AppendToScoreHistory(t, i, cache.mHitQuality, octave);
    }
    for (int i = 0; i < numParts; i++) {
      for (int j = i + 1; j < numParts; j++) {
        const VocalScoreCache &a = singer->AccessScoreCache(i), &b = singer->AccessScoreCache(j);
        // Equal hits on two parts leave open which one is sung, and unequal hits settle it. Two
        // zeros say nothing. Two hits of 1.0 from a silent singer, where neither part has a note,
        // carry no raw points and do not count as ambiguous.
        if (a.mHitQuality == 0.0f && b.mHitQuality == 0.0f) continue;
        if (a.mHitQuality == b.mHitQuality) {
          if (a.mRawFramePoints != 0.0f || b.mRawFramePoints != 0.0f) singer->AddAmbiguousPart(i, j);
        } else {
          singer->DisableAmbiguousPart(i, j);
        }
      }
    }
  }
  FinishTambourineFrame();

  // Pairing: each singer bids for the part it matches best; each part takes its best bidder;
  // the rest try again for the parts left.
  bool dimmingReset = false;
  while (numOpen > 0 && numCandidates > 0) {
    bool found = false;
    // If two singers both bid for part 0, one gets it, and the other bids in the next round among
    // the parts left. A round without a bid ends the pairing, so the loop cannot spin.
    for (int c = 0; c < numCandidates; c++) {
      Singer* singer = candidates[c];
      int part;
      float target = 0.0f, score;
      if (FindBestPart(singer->GetFramePitch(), t, open, numOpen, singer, part, target, score)) {
        mParts[size_t(part)]->AddSingerCandidate(singer, score);
        singer->SetCandidateTarget(target);
        found = true;
      }
    }
    if (!found) break;
    for (int o = 0; o < numOpen; o++) {
      if (Singer* winner = mParts[size_t(open[o])]->GetBestSingerCandidate()) {
        winner->SetAssignedPart(open[o], mVocalPartBias);
        winner->SetFrameTarget(winner->GetCandidateTarget());
        if (numAssigned < kMaxParts) assigned[numAssigned++] = open[o];
        if (!dimmingReset) {
          // Singing keeps the screen awake.
          VIResetDimmingCount();
          dimmingReset = true;
        }
      }
    }
    int keptOpen = 0, keptCandidates = 0;
    // Both lists are compacted in place; the write index never passes the read index, so no entry
    // is overwritten before it is read.
    for (int o = 0; o < numOpen; o++) {
      if (!mParts[size_t(open[o])]->HasBestSingerCandidate()) open[keptOpen++] = open[o];
    }
    for (int c = 0; c < numCandidates; c++) {
      if (!candidates[c]->HasAssignedPart()) candidates[keptCandidates++] = candidates[c];
    }
    numOpen = keptOpen;
    numCandidates = keptCandidates;
  }

  const bool freestyleNow = !IsNet() && InFreestyleSection();
  for (int s = 0; s < numSingers; s++) {
    Singer* singer = mSingers[size_t(s)];
    // This and the ambiguity step come before the assigned part is read below, so that a change
    // they make to it takes effect in this slice.
    singer->AllScoresAreIn(assigned, numAssigned);
    singer->ResolveAmbiguity();
    if (singer->GetCandidateTarget() != 0.0f) singer->ClearFreestyleDeployment();
    const float pitch = singer->GetFramePitch();
    if (singer->HasAssignedPart()) {
      const int part = singer->GetAssignedPart();
      const VocalScoreCache& cache = singer->AccessScoreCache(part);
      // The points were worked out by ScoreSinger above; the part only adds them, under its cap.
      // Singers without a part pass no points on.
      mParts[size_t(part)]->AddScore(cache);
      singer->SetFrameScore(cache.mHitQuality);
      if (pitch > 0.0f) {
        const int octave = singer->AccessScoreHistory(part).GetOctaveOffset();
        singer->SetFrameMicPitch(pitch + 12.0f * float(octave));
        // The part's octave becomes the singer's own, so when the part is lost FoldOctave starts
        // from it and the shown pitch need not jump.
        singer->SetOctaveOffset(octave);
      }
    } else {
      if (pitch != 0.0f) {
        FoldOctave(singer, pitch);
        singer->SetFrameMicPitch(pitch + 12.0f * float(singer->GetOctaveOffset()));
      }
      // The level alone decides, so a voice without a detectable pitch also counts. No points go
      // to the part, in keeping with CalcPhraseScoreMax, which leaves unpitched notes out of the
      // maximum.
      if (firstUnpitched != -1 && singer->GetFrameLevel() > 0.0f) {
        // A spoken note is met by any voice.
        singer->SetAssignedPart(firstUnpitched, 1.0f);
        singer->SetFrameScore(1.0f);
        singer->SetFrameTarget(singer->GetFramePitch());
      } else {
        singer->SetFrameScore(0.0f);
        singer->SetFrameTarget(0.0f);
      }
      if (freestyleNow) {
        const float d = singer->AddToFreestyleDeployment(t);
        // Only singers without a part build up a deployment. The largest one counts for the
        // player, and on a tie the singer with the lower index is named.
        if (d > bestDeployment) {
          bestDeployment = d;
          deployer = s;
        }
      }
    }
    singer->UpdateGhostPitch(t);
    singer->UpdatePitchHistory();
  }

  // The parts record this slice's time only after scoring is done. The phrase end comes later
  // still, so that the slice crossing it has its points in the phrase before the phrase is
  // settled.
  for (VocalPart* p : mParts) p->AfterPoll(t);
  if (!IsNet()) SendVocalState(t);
  if (!mParts.empty() && mParts[0]->AtPhraseEnd(t)) HandlePhraseEnd(t);
  // The section is asked for again because the phrase end just handled can have changed the parts.
  // The deployment must exceed the configured time, not just reach it.
  if (InFreestyleSection() && bestDeployment > mFreestyleDeploymentTime) {
    DeployBandEnergyIfPossible();
    mFreestyleDeployer = deployer;
  }
  const bool can = CanChat();
  // The state is sent only when it changes, not once a slice.
  if (can != mCanChat) {
    SendCanChat(can);
    mCanChat = can;
  }
}
