// GemPlayer: construction, the judging of the beat matcher's events, penalties, the crowd meter,
// miss-noise mode and the sustain being held.
//
// While a hit or a penalty is applied the performer's own score, streak and crowd relays are held
// back (its three send flags cleared), so that the hit's or penalty's relay carries all three.
#include "gameplay/GemPlayer.h"

#include <algorithm>
#include <cmath>

#include "audio/Sequence.h"
#include "audio/Synth.h"
#include "gameplay/BandPerformer.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/CommonPhraseCapturer.h"
#include "gameplay/ConfigKeys.h"
#include "gameplay/CrowdRating.h"
#include "gameplay/FrontEndServices.h"
#include "gameplay/Game.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/GuitarFx.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/ProfileMgr.h"
#include "gameplay/SongMgr.h"
#include "gameplay/Zora.h"
#include "math/TimeConversion.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "songdata/BeatMaster.h"
#include "songdata/BeatMatchController.h"
#include "songdata/BeatMatchUtl.h"
#include "songdata/BeatMatcher.h"
#include "songdata/MasterAudio.h"
#include "songdata/SongDB.h"
#include "track/GemTrack.h"

namespace {
bool InDrumTrainer() { return TheGameMode && TheGameMode->IsDrumTrainer(); }

// The script variable's integer; 0 when it holds anything else.
int ScriptInt(const char* name) {
  const DataNode* v = DataVariable(name);
  return v->Type() == kDataInt ? v->LiteralInt() : 0;
}

// The song's audio description, for the beat matcher's drums and the guitar effects' settings.
DataArray* SongAudio() {
  // Null without a song manager or a current set, so users of the result have to accept null.
  MetaPerformer* set = MetaPerformer::Current();
  if (!TheSongMgr || !set) return nullptr;
  return const_cast<DataArray*>(TheSongMgr->SongAudioData(set->Song()));
}
}  // namespace

// ---- Construction ----------------------------------------------------------------------------

GemPlayer::GemPlayer(BandUser* user, BeatMaster* master, Zora* band, int track, BandPerformer* bandPerformer)
    : Player(user, band, track), mBandPerformer(bandPerformer), mBeatMaster(master) {
  static const Symbol kBeatmatcher("beatmatcher"), kPlayer("player"), kHandlers("handlers"),
      kEnableWhammy("enable_whammy"), kFxParams("fx_params");
  ReadConfig();
  DataArray* audioData = SongAudio();
  if (TheSongDB) {
    // Without a user manager the player counts as the only participant.
    int participants = TheBandUserMgr ? TheBandUserMgr->GetNumParticipants() : 1;
    Symbol controller = TheGameConfig ? TheGameConfig->GetController(user) : Symbol();
    mBeatMatcher = new BeatMatcher(GetUserGuid(), GetSlot(), participants, controller, TheSongDB->GetSongData(),
                                   audioData, SystemConfig(kBeatmatcher), master ? master->GetAudio() : nullptr);
  } else {
    TheDebug.Notify(kNoticeGame, "%s: a gem player made without a song judges nothing", Cvn::PathName(this));
  }
  const LocalUser* local = user ? user->GetLocalBandUser() : nullptr;
  // A user with no local side asks with pad -1; without a profile manager the offset is 0.
  SetSyncOffset(TheProfileMgr ? TheProfileMgr->GetSyncOffset(local ? local->GetPadNum() : -1) : 0);
  if (mBeatMatcher) {
    mBeatMatcher->RegisterSink(*this);
    // For a network player the pitch bend comes from outside the beat matcher instead of from its
    // own controller input.
    mBeatMatcher->DrivePitchBendExternally(IsNet());
    mBeatMatcher->EnableWhammy(TheGameMode && TheGameMode->IntProperty(kEnableWhammy) != 0);
  }
  ResetController(true);
  DisableController();
  SetReverb(false);
  DataArray* player = SystemConfig(kPlayer);
  // The configured handlers become this object's type definition; the send_ messages below go out
  // through HandleType.
  if (DataArray* handlers = player ? player->FindArray(kHandlers, false) : nullptr) SetTypeDef(handlers);
  // Drums and vocals get no effects object, and neither do modes that disable it, so mGuitarFx has
  // to be tested before use.
  if ((mTrackType == kTrackGuitar || mTrackType == kTrackBass) && !(TheGameMode && TheGameMode->GuitarFxDisabled())) {
    mGuitarFx = new GuitarFx(mTrackType);
    mGuitarFx->Load(audioData ? audioData->FindArray(kFxParams, false) : nullptr);
  }
}

void GemPlayer::ReadConfig() {
  static const Symbol kScoring("scoring"), kStarPower("star_power"), kCoda("coda"), kCrowd("crowd"),
      kFills("fills"), kWhammySpeed("whammy_speed"), kWhammyTimeout("whammy_timeout"),
      kCrashReady("crash_fill_ready_hits"), kPointRate("point_rate"), kMaxMash("max_mash_ms"),
      kDrumSlotWeights("drum_slot_weights"), kDefaultWeights("default_weights"), kBeatmatcher("beatmatcher"),
      kAudio("audio"), kMissSeconds("auto_miss_sound_timeout_seconds"), kMissGems("auto_miss_sound_timeout_gems"),
      kMissGemsRemote("auto_miss_sound_timeout_gems_remote");
  DataArray* scoring = SystemConfig(kScoring);
  DataArray* starPower = RequiredArray(scoring, kStarPower, "scoring");
  mFillsFadeDrums = RequiredInt(starPower, kFills, "scoring star_power") != 0;
  // The configuration gives a percentage: 50 becomes 0.5. The timeout below is in seconds and
  // becomes milliseconds.
  mWhammySpeed = RequiredFloat(starPower, kWhammySpeed, "scoring star_power") / 100;
  mWhammyTimeout = RequiredFloat(starPower, kWhammyTimeout, "scoring star_power") * 1000;
  mCrashFillReadyHits = RequiredInt(starPower, kCrashReady, "scoring star_power");
  if (DataArray* coda = scoring ? scoring->FindArray(kCoda, false) : nullptr) {
    // The coda values are optional: a missing key leaves the member at its default.
    coda->FindData(kPointRate, mCodaPointRate, false);
    coda->FindData(kMaxMash, mCodaMaxMashMs, false);
  }
  if (IsDrums()) {
    DataArray* crowd = scoring ? scoring->FindArray(kCrowd, false) : nullptr;
    mDrumSlotWeights = crowd ? crowd->FindArray(kDrumSlotWeights, false) : nullptr;
    if (mDrumSlotWeights) {
      // The array is kept beyond this call, so it takes a reference, which the destructor
      // releases.
      mDrumSlotWeights->AddRef();
      mDrumSlotWeights->FindData(kDefaultWeights, mDefaultDrumMix, false);
    }
  }
  // Tutorials and the drum trainer keep the default miss-noise limits. A setting added after this
  // return would not be read in those modes.
  if (TheGameMode && (TheGameMode->IsTutorial() || InDrumTrainer())) return;
  DataArray* bm = SystemConfig(kBeatmatcher);
  DataArray* audio = bm ? bm->FindArray(kAudio, false) : nullptr;
  if (!audio) return;
  float seconds = 0;
  // Converted only when found, so a missing key leaves the default timeout: 2.5 seconds becomes
  // 2500 ms.
  if (audio->FindData(kMissSeconds, seconds, false)) mMissNoiseTimeoutMs = seconds * 1000;
  audio->FindData(kMissGems, mMissNoiseGems, false);
  audio->FindData(kMissGemsRemote, mRemoteMissNoiseGems, false);
}

GemPlayer::~GemPlayer() {
  // The beat matcher goes first: the controller it talks to is deleted after it.
  delete mBeatMatcher;
  delete mController;
  delete mGuitarFx;
  // The pitch shift is handed back to the synth that manages it, and only while the synth still
  // exists.
  if (mPitchShift && TheSynth) TheSynth->DestroyPitchShift(mPitchShift);
  if (mDrumSlotWeights) mDrumSlotWeights->Release();
}

// ---- Helpers -----------------------------------------------------------------------------------

const GameGem& GemPlayer::Gem(int gem) const { return TheSongDB->GetGem(mTrack, gem); }

// Without a song this is 0, so a range check against it fails for every index and keeps callers
// from Gem(), which uses TheSongDB untested.
int GemPlayer::NumGems() const { return TheSongDB ? TheSongDB->GetTotalGems(mTrack) : 0; }

int GemPlayer::FirstSlot(int gem) const {
  if (gem < 0 || gem >= NumGems()) return -1;
  // Picks the lowest set bit of the low eight: slots 0b0110 give 1, so a chord answers with its
  // lowest slot. No bit set gives -1, because counting the trailing zeros of 0 is undefined.
  int slots = Gem(gem).GetSlots() & 0xFF;
  return slots ? __builtin_ctz(unsigned(slots)) : -1;
}

int GemPlayer::CurrentTick() const { return TruncateTick(mSongPos.GetTotalTick()); }

float GemPlayer::GameMs() const { return TheGame ? TheGame->SongMs() : GetSongMs(); }

void GemPlayer::SendType(DataArray* msg) {
  if (!IsNet()) HandleType(msg);
}

bool GemPlayer::IgnoreGemsAt(int tick) const {
  // Only fill types 1 and 2 give up the gem at the fill's completion tick; with another type, or
  // no beat matcher, it is judged normally.
  int type = ScriptInt("drum_fill_type");
  return (type == 1 || type == 2) && mBeatMatcher && mBeatMatcher->IsFillCompletion(tick);
}

// ---- The beat matcher's events -----------------------------------------------------------------

void GemPlayer::SeeGem(int track, float ms, int gem) {
  static const Symbol kAnnoyingPass("annoying_pass");
  // Zero stands for no gem seen yet. The first gem counts as input, which starts mLastInputMs from
  // it.
  if (mFirstSeenMs == 0) {
    InputReceived();
    mFirstSeenMs = ms;
  }
  bool playing = mEnabledState == kPlayerEnabled;
  if (playing && track == mTrack && mGemTrack) mGemTrack->See(ms, gem);
  if (mMissNoises && playing) {
    Handle(Message(kAnnoyingPass, static_cast<Cvn::Object*>(mUser), FirstSlot(gem), gem), false);
  }
}

void GemPlayer::Swing(int track, int slot, float ms, bool up, bool soloButton) {
  static const Symbol kSwing("swing");
  // Past the end a swing belongs to the finale alone: it is neither exported nor counted in the
  // strum statistics.
  if (HasReachedEnd()) {
    FinaleSwing(slot);
    return;
  }
  Export(Message(kSwing), true);
  if (!soloButton) {
    if (up) {
      mStats.mStrummedUp = true;
    } else {
      mStats.mStrummedDown = true;
    }
  }
  if (IsDrums() && slot == 0 && mGemTrack) {
    if (GemTrackDir* dir = mGemTrack->GetGemTrackDir()) dir->KickSwing();
  }
}

void GemPlayer::Hit(int track, float ms, int gem, bool hopo, bool soloButtons) {
  static const Symbol kHit("hit"), kSendHit("send_hit"), kUnmute("drum_trainer_unmute");
  InputReceived();
  if (gem < 0 || gem >= NumGems()) return;
  const GameGem& g = Gem(gem);
  // A gem already passed was judged; one whose audio never played (the stream failed before
  // it) counts for nothing.
  if (GemState(gem) & kGemPassed) return;
  MasterAudio* audio = mBeatMaster ? mBeatMaster->GetAudio() : nullptr;
  // Only a non-negative failure time marks a failed stream. Gems before that time are still
  // judged.
  if (audio && audio->FailedAtMs() >= 0 && g.GetMs() >= audio->FailedAtMs()) return;
  // The early returns all stand above this line. A return between here and the end of the method
  // would leave the three flags off and silence later relays.
  mSendScore = mSendStreak = mSendCrowd = false;
  bool ignored = IgnoreGemsAt(g.GetTick());
  if (ignored) {
    // An ignored gem looks like a miss on the track but costs nothing: it still reaches the phrase
    // and solo handling below, without streak or head points.
    if (mGemTrack) mGemTrack->Miss(ms, gem, FirstSlot(gem));
    MarkGem(gem, kGemIgnored);
  } else {
    int flags = GemTrack::kHitShown;
    if (mBeatMatcher && mBeatMatcher->UsingAlternateButtons()) flags |= GemTrack::kHitAlternate;
    bool lefty;
    if (mGemTrack) {
      mGemTrack->Hit(ms, gem, flags);
      lefty = mGemTrack->Lefty();
    } else {
      // Without a track the user's own option says which hand plays.
      GameplayOptions* options = mUser ? mUser->GetGameplayOptions() : nullptr;
      lefty = options && options->GetLefty();
    }
    if (!lefty) mHitWhileRighty = true;
    MarkGem(gem, kGemHit);
  }
  // A hit ends the run of penalties, so the count towards the remote miss noises starts again from
  // zero.
  mConsecutivePenalties = 0;
  SetRemoteAnnoyingMode(false);
  Export(Message(kHit, FirstSlot(gem), gem), true);
  // The coda has its own scoring, so streak, head points, sustain, crowd and phrases are all
  // skipped during it.
  if (mInCoda) {
    CodaHit(ms, gem);
  } else {
    Player::Hit();
    if (!ignored) BuildStreak();
    mLastHitMs = ms;
    // Pays the previous sustain up to the new gem's time. This must come before mHeldNote is
    // replaced below, or those points would be lost.
    CheckHeldNote(g.GetMs());
    if (!ignored) {
      // The distance from the gem after the sync offset, early or late alike: a hit at 1000 ms
      // with an offset of 20 on a gem at 1015 is 5 ms off.
      int hitType = TheScoring ? TheScoring->ClassifyHit(std::fabs(ms + mSyncOffset - g.GetMs())) : 0;
      AddHeadPoints(ms, gem, hitType);
    }
    // A gem without a sustain moves the crowd at once with full value. A sustained one waits for
    // FinishHeldNote, which passes the fraction held.
    if (g.IgnoreDuration()) {
      UpdateCrowdMeter(1.0f, gem);
    } else {
      mHeldNote = HeldNote(mTrackType, gem, g);
    }
    HandleCommonPhraseNote(true, gem);
    if (mBehavior.mHasSolos) HandleSoloGem(gem, true, ms, soloButtons);
    if (InDrumTrainer()) Export(Message(kUnmute, FirstSlot(gem)), false);
  }
  // Sent last, while the separate relays are still held back, so that it carries the final streak,
  // score and crowd value.
  if (!IsNet()) HandleType(Message(kSendHit, GetCurrentStreak(), GetScore(), mCrowd->GetDisplayValue()));
  mSendScore = mSendStreak = mSendCrowd = true;
}

void GemPlayer::Miss(int track, int slot, float ms, int gem) {
  static const Symbol kMiss("miss"), kMute("drum_trainer_mute");
  InputReceived();
  // Freestyle drumming and flailing return here, before the gem is marked or anything is charged.
  if (HandleSpecialMissScenarios(slot, ms)) return;
  if (mGemTrack) mGemTrack->Miss(ms, gem, slot);
  // A miss may name no gem. MarkGem and the crowd meter then skip it, but Penalize still ends the
  // streak.
  bool valid = gem >= 0 && gem < NumGems();
  if (valid && IgnoreGemsAt(Gem(gem).GetTick())) return;
  // This mark keeps a later Pass of the same gem from charging it a second time.
  MarkGem(gem, kGemMissed);
  Penalize(ms, gem);
  if (mInCoda && IsCodaMiss(ms) && mBand) mBand->DealWithCodaGem(this, gem, false, false);
  Export(Message(kMiss, static_cast<Cvn::Object*>(mUser), slot, gem), true);
  if (InDrumTrainer()) Export(Message(kMute, slot), false);
}

void GemPlayer::Pass(int track, float ms, int gem, bool counts) {
  static const Symbol kPass("pass"), kMute("drum_trainer_mute");
  if (!counts || gem < 0 || gem >= NumGems()) return;
  const GameGem& g = Gem(gem);
  // Outside the coda's freestyle part a gem let by costs a local player the coda points. A missing
  // beat matcher counts as outside.
  if (mInCoda && !(mBeatMatcher && mBeatMatcher->InCodaFreestyle(g.GetTick(), true)) && !IsNet()) {
    ResetCodaPoints();
    if (mBand) mBand->DealWithCodaGem(this, gem, false, false);
  }
  if (IgnoreGemsAt(g.GetTick())) return;
  uint8_t state = GemState(gem);
  if (mGemTrack && !(state & kGemIgnored)) mGemTrack->Pass(gem);
  if (!(state & (kGemMissed | kGemPassed | kGemIgnored))) {
    MarkGem(gem, kGemPassed);
    Penalize(ms, gem);
    // Counts gems let by without any input; InputReceived sets it back to zero.
    mGemsPassedSinceInput++;
  } else {
    // A gem already judged costs nothing more; its phrase still learns it went by.
    const std::vector<int>& ids = TheSongDB->GetPhraseIDs(mTrack);
    // An index outside the table reads as -1, so the neighbours of the first and last gem need no
    // separate bounds check.
    auto id = [&](int i) { return i >= 0 && size_t(i) < ids.size() ? ids[size_t(i)] : -1; };
    // A phrase starts or ends where the ID changes: with IDs 3, 3, 4, gem 1 is the last of phrase
    // 3 and gem 2 the first of phrase 4.
    bool first = gem == 0 || id(gem - 1) != id(gem);
    bool last = gem == NumGems() - 1 || id(gem + 1) != id(gem);
    // A missed gem is reported if it opens its phrase; the gem that closes a phrase is reported
    // whatever its earlier judgement.
    if (((state & kGemMissed) && first) || last) {
      HandleCommonPhraseNote(false, gem);
      if (mCapturer) mCapturer->Miss(this, mTrack, CurrentTick());
    }
  }
  if (TheSynth) {
    if (Sequence* whoosh = TheSynth->Find<Sequence>("miss_whoosh")) whoosh->Play(0.0f, 0.0f, 0.0f);
  }
  Export(Message(kPass, gem), false);
  if (InDrumTrainer()) Export(Message(kMute, FirstSlot(gem)), false);
}

void GemPlayer::Ignore(int track, float ms, int gem, const UserGuid& user) {
  // Under an opened fill the gem was the fill's to play, not the player's.
  const bool fill = mBeatMatcher && gem >= 0 && gem < NumGems() && mBeatMatcher->InFill(Gem(gem).GetTick(), true);
  MarkGem(gem, fill ? uint8_t(kGemIgnored | kGemFillSpared) : uint8_t(kGemIgnored));
  if (mBehavior.mHasSolos) HandleSoloGem(gem, false, 0, false);
  if (mGemTrack) mGemTrack->Ignore(gem);
}

void GemPlayer::ImplicitGem(int track, float ms, int gem, const UserGuid& user) {
  // A gem already judged keeps its state, though the track is told to ignore it either way.
  if (!(GemState(gem) & kGemJudged)) MarkGem(gem, kGemIgnored);
  if (mGemTrack) mGemTrack->Ignore(gem);
}

void GemPlayer::Hopo(int track, float ms, int gem) {
  static const Symbol kHopo("hopo");
  Export(Message(kHopo), true);
  // The bit is added to those already set, so a gem can be both hit and a hopo hit.
  if (gem >= 0 && gem < NumGems() && Gem(gem).NoStrum()) MarkGem(gem, kGemHopoHit);
}

void GemPlayer::SwingAtHopo(int track, float ms, int gem) {
  static const Symbol kSwingAtHopo("swingAtHopo");
  HandleType(Message(kSwingAtHopo));
}

void GemPlayer::FretButtonDown(int slot, float ms) {
  static const Symbol kFretDown("fret_down");
  if (IsDrums()) return;
  if (mGemTrack) mGemTrack->SetFretButtonPressed(slot, true);
  Export(Message(kFretDown, slot), false);
}

void GemPlayer::FretButtonUp(int slot, float ms) {
  static const Symbol kFretUp("fret_up");
  if (IsDrums()) return;
  if (mGemTrack) mGemTrack->SetFretButtonPressed(slot, false);
  Export(Message(kFretUp, slot), false);
}

void GemPlayer::ReleaseGem(int track, float ms, int gem, float remainingMs) {
  mLastHitMs = ms;
  if (mGemTrack) mGemTrack->ReleaseGem(ms, gem);
  if (!mHeldNote.IsActive()) return;
  if (mHeldNote.GetGemIndex() == gem) {
    // Pays up to the moment of release. If that completes the note, CheckHeldNote has finished it
    // already and the next call returns at once.
    CheckHeldNote(ms);
    FinishHeldNote();
  } else {
    // Another gem let go: the sustain is dropped without a word.
    mHeldNote = HeldNote();
  }
}

// ---- Penalties and the crowd -------------------------------------------------------------------

void GemPlayer::Penalize(float ms, int gem) {
  // In the coda a penalty is only relayed: streak, crowd, phrase and sustain stay untouched.
  if (mInCoda) {
    SendPenalize();
    return;
  }
  mSendScore = mSendStreak = mSendCrowd = false;
  EndStreak();
  UpdateCrowdMeter(0.0f, gem);
  mConsecutivePenalties++;
  // With a limit of 3, the third penalty in a row turns the noises on. Further ones send nothing,
  // since the setter acts only on a change.
  if (mConsecutivePenalties >= mRemoteMissNoiseGems) SetRemoteAnnoyingMode(true);
  // A miss well before its gem belongs to the phrase of the gem before.
  int phraseGem = gem;
  if (gem >= 0 && gem < NumGems() && Gem(gem).GetMs() - ms > kEarlyMissMs) phraseGem = gem - 1;
  HandleCommonPhraseNote(false, phraseGem);
  if (mCapturer) mCapturer->Miss(this, mTrack, CurrentTick());
  // Must precede the relay: finishing the sustain moves the crowd once more, and the message
  // should carry that value.
  FinishHeldNote();
  SendPenalize();
  mSendScore = mSendStreak = mSendCrowd = true;
  if (mBehavior.mHasSolos) HandleSoloGem(gem, false, ms, false);
}

void GemPlayer::SendPenalize() {
  static const Symbol kSendPenalize("send_penalize");
  if (!IsNet()) HandleType(Message(kSendPenalize, GetCurrentStreak(), GetScore(), mCrowd->GetDisplayValue()));
}

void GemPlayer::UpdateCrowdMeter(float value, int gem) {
  static const Symbol kSendUpdateCrowd("send_update_crowd");
  // A network player's rating is not worked out here, and nothing is relayed on its behalf.
  if (IsNet()) return;
  if (mCrowd->IsActive() && !mFilling && gem >= 0 && gem < NumGems()) {
    float weight = 1.0f;
    bool inCommon = TheSongDB->IsInPhrase(kCommonPhrase, mTrack, gem);
    if (IsDrums() && mDrumSlotWeights) {
      const GameGem& g = Gem(gem);
      Symbol mix = mDefaultDrumMix;
      if (const TickedInfoCollection<String>* mixes = TheSongDB->GetSongData()->GetSubmixes(mTrack);
          mixes && !mixes->Empty()) {
        // A gem before the first submix would give a negative index; it uses the first submix
        // instead.
        int i = std::max(mixes->IndexAtOrBefore(g.GetTick()), 0);
        mix = Symbol((*mixes)[i].mInfo.c_str());
      }
      DataArray* entry = mDrumSlotWeights->FindArray(mix, false);
      int slot = FirstSlot(gem);
      // The entry is the mix name followed by an array of weights, one per slot. Anything missing
      // or too short leaves the weight at 1.
      if (entry && entry->Size() > 1 && entry->Type(1) == kDataArray && slot >= 0 && slot < entry->Array(1)->Size()) {
        weight *= entry->Array(1)->Float(slot);
      }
    }
    // Only a value above the raw rating raises it. The boost then replaces the weight built so
    // far, so the drum slot weights act only when the rating is not being raised.
    if (value > mCrowd->GetRawRating()) {
      weight = GetCrowdBoost();
      // The solo is tested first: a gem in both a solo and a common phrase takes the solo factor
      // alone.
      if (SoloActive()) {
        weight *= TheScoring ? TheScoring->GetSoloGemReward() : 1.0f;
      } else if (inCommon) {
        weight *= TheScoring ? TheScoring->GetUnisonPhraseReward() : 1.0f;
      }
    } else if (SoloActive()) {
      weight *= TheScoring ? TheScoring->GetSoloGemPenalty() : 1.0f;
    } else if (inCommon) {
      weight *= TheScoring ? TheScoring->GetUnisonPhrasePenalty() : 1.0f;
    }
    mCrowd->Update(value, weight);
    // Failure is checked straight after the update, the one place here where the rating moves.
    CheckCrowdFailure();
  }
  if (mSendCrowd) HandleType(Message(kSendUpdateCrowd));
}

void GemPlayer::AddHeadPoints(float ms, int gem, int hitType) {
  // The timing class shows on the track; it does not change the points.
  if (gem < 0 || gem >= NumGems() || !TheScoring) return;
  // Paid per slot: at 25 head points, a chord of two slots gives 50.
  AddPoints(float(Gem(gem).NumSlots() * TheScoring->GetHeadPoints(mTrackType)), true, true, true);
}

void GemPlayer::HandleCommonPhraseNote(bool hit, int gem) {
  if (mCapturer) mCapturer->HandlePhraseNote(this, mTrack, gem, hit);
}

// ---- Flailing, freestyle and miss-noise mode ------------------------------------------------

bool GemPlayer::CanFlail(float ms) const {
  int n = NumGems();
  if (n == 0) return false;
  // Free until kFlailTicks before the first gem: with that gem at tick 1920 and a margin of 480, a
  // swing up to tick 1440 costs nothing.
  if (TruncateTick(MsToTick(ms)) <= Gem(0).GetTick() - kFlailTicks) return true;
  // After the last gem is judged swings are free again, but not while its sustain is held and not
  // in the drum trainer.
  return (GemState(n - 1) & kGemJudged) && !mHeldNote.IsActive() && !InDrumTrainer();
}

bool GemPlayer::CanFreestyle(float ms) const {
  // The entry is tested before the call because the table may leave it empty, which means no
  // freestyle.
  return InDrumTrainer() && IsDrums() && TheFrontEndServices.drumTrainerCanFreestyle &&
         TheFrontEndServices.drumTrainerCanFreestyle();
}

bool GemPlayer::HandleSpecialMissScenarios(int slot, float ms) {
  static const Symbol kFreestyle("drum_freestyle");
  // Freestyle is tried before flailing, so that in the trainer a stray hit sounds a drum even
  // ahead of the first gem.
  if (CanFreestyle(ms)) {
    int bucket = mController ? mController->GetVelocityBucket(slot) : 0;
    int virtualSlot = mController ? mController->GetVirtualSlot(slot) : slot;
    PlayDrum(virtualSlot, slot, VelocityBucketToDb(bucket), kFreestyle, bucket);
    return true;
  }
  if (CanFlail(ms)) {
    // Index -1 shows the swing on the track without tying it to a gem.
    if (mGemTrack) mGemTrack->Miss(ms, -1, slot);
    return true;
  }
  return false;
}

void GemPlayer::InputReceived() {
  // Any judged input, not just a hit, restarts the idle clock and stops the local miss noises.
  mLastInputMs = GameMs();
  mGemsPassedSinceInput = 0;
  SetAnnoyingMode(false);
}

void GemPlayer::SetAnnoyingMode(bool on) {
  if (!IsNet()) mMissNoises = on;
}

void GemPlayer::SetRemoteAnnoyingMode(bool on) {
  static const Symbol kSendMissNoises("send_miss_noises");
  // Sends only on a change, so callers may repeat the same value on every hit or penalty without
  // flooding the session.
  if (IsNet() || on == mRemoteMissNoises) return;
  mRemoteMissNoises = on;
  HandleType(Message(kSendMissNoises, int(on)));
}

// ---- The held note -------------------------------------------------------------------------------

void GemPlayer::CheckHeldNote(float ms) {
  if (!mHeldNote.IsActive()) return;
  // The sustain of an ignored gem earns nothing and its hold time is not advanced here.
  if (!(GemState(mHeldNote.GetGemIndex()) & kGemIgnored)) {
    // Time going back lowers the note's points but never takes any from the player.
    float gained = mHeldNote.SetHoldTime(ms);
    AddPoints(std::max(gained, 0.0f), true, true, true);
  }
  if (mHeldNote.IsDone()) FinishHeldNote();
}

void GemPlayer::FinishHeldNote() {
  static const Symbol kReleased("held_note_released_callback");
  if (!mHeldNote.IsActive()) return;
  // Fraction and index are read before the note is emptied, as both are needed for the export and
  // the crowd.
  float fraction = mHeldNote.GetPointFraction();
  int gem = mHeldNote.GetGemIndex();
  // Emptied first, so that nothing the export or the crowd's update sets off finishes it twice.
  mHeldNote = HeldNote();
  Export(Message(kReleased, fraction), false);
  // The fraction is the crowd value: a note held halfway gives 0.5, which raises the rating only
  // if that is below 0.5.
  UpdateCrowdMeter(fraction, gem);
  mWhammyActive = false;
}

// ---- The gem states --------------------------------------------------------------------------------

void GemPlayer::MarkGem(int gem, uint8_t bits) {
  // Indices outside the table are dropped, which lets Miss and Ignore pass theirs unchecked.
  if (gem < 0 || size_t(gem) >= mGemStates.size()) return;
  mGemStates[size_t(gem)] |= bits;
  // The solo range excludes mEndGem, and a start of -1 means no solo. The count comes after the
  // bits are set, so it can see the new state.
  if (gem >= mSolo.mFirstGem && gem < mSolo.mEndGem && mSolo.mStart != -1) CountSoloGem(gem);
}

void GemPlayer::ClearGemStates() {
  // The table keeps its size, one entry per gem. The solo count was built from these states, so it
  // is cleared with them.
  std::fill(mGemStates.begin(), mGemStates.end(), uint8_t(0));
  mSolo = SoloCount();
}
