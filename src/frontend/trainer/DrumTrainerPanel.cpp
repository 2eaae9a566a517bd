// The drum trainer's panels: the patterns read from the song, the copies kept ahead on the
// drummer's track and the looping, the metronome and count-in, the beat masks, the tempo and the
// scroll speed, and the tab.
#include "frontend/trainer/DrumTrainerPanel.h"

#include <climits>

#include "audio/Faders.h"
#include "audio/Sequence.h"
#include "audio/Synth.h"
#include "bandobjects/GemTrackDir.h"
#include "frontend/tutorial/VoiceMgr.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/FrontEndServices.h"
#include "gameplay/Game.h"
#include "gameplay/GameplayOptions.h"
#include "gameplay/GemPlayer.h"
#include "gameplay/NetSession.h"
#include "math/BeatMap.h"
#include "math/MeasureMap.h"
#include "math/TempoMap.h"
#include "math/TimeConversion.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "render/Anim.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/ObjClass.h"
#include "script/Task.h"
#include "songdata/MidiParserMgr.h"
#include "songdata/SongDB.h"
#include "track/GemManager.h"
#include "track/GemTrack.h"
#include "track/TrackDir.h"
#include "track/TrackWidget.h"
#include "ui/UIManager.h"

// Set by Enter and cleared by Exit or the destructor. The loop panel and the freestyle callback
// test it for null before they use it.
DrumTrainerPanel* TheDrumTrainerPanel = nullptr;

namespace {
constexpr int kBeatTicks = 480;
// The tempo of the song until a pattern starts.
constexpr int kEnterBpm = 80;
// The song jumps back this far past the looping range.
constexpr int kJumpSlackTicks = 1920;
// The repetitions of the looping range (half as many of a two-column pattern).
constexpr int kRepetitions = 150;

// Microseconds per beat, rounded down: 120 BPM gives 500000. Zero would divide by zero, so callers
// pass a positive tempo.
int BPMToTempo(int bpm) { return 60000000 / bpm; }

// Track 0 holds the copies the drummer plays and track 1 the templates. Callers must expect null.
const GameGemList* Gems(int track) { return TheSongDB ? TheSongDB->GetGemList(track) : nullptr; }

// The tempo points gone; one at tick 0.
void ResetTempo(MultiTempoTempoMap* map, int bpm) {
  if (!map) return;
  map->WipeTempoInfoPoints(-1);
  map->AddTempoInfoPoint(0, BPMToTempo(bpm));
}
}  // namespace

// ---- The metronome's switch and volume ---------------------------------------------------------

DrumTrainerPanelBase::~DrumTrainerPanelBase() { delete mMetronomeFader; }

void DrumTrainerPanelBase::Enter() {
  UIPanel::Enter();
  // Entering again without an Exit in between replaces the old fader instead of leaking it.
  delete mMetronomeFader;
  mMetronomeFader = new Fader;
  // A fader value of 0 reads back as volume (0 + 10) / 10 = 1, while set_metronome_volume 0.5
  // stores 10 * 0.5 - 10 = -5.
  mMetronomeFader->SetVal(0);
  ObjectDir* dir = DataDir();
  for (const char* cue : {"metronome.cue", "metronome_1.cue"}) {
    // The scene's own clicks, else the sound banks' (the kit's bank holds them).
    Sequence* seq = dir ? dir->Find<Sequence>(cue, false) : nullptr;
    if (!seq && TheSynth) seq = TheSynth->Find<Sequence>(cue);
    if (seq) seq->Faders().Add(mMetronomeFader);
  }
}

void DrumTrainerPanelBase::Exit() {
  delete mMetronomeFader;
  // With the pointer null, the destructor's delete does nothing and the volume commands fall back
  // to their defaults.
  mMetronomeFader = nullptr;
  UIPanel::Exit();
}

BEGIN_HANDLERS(DrumTrainerPanelBase)
  HANDLE_ACTION(set_metronome, mMetronome = _msg->Int(2) != 0)
  HANDLE_EXPR(get_metronome, int(mMetronome))
  HANDLE_ACTION(set_metronome_volume, if (mMetronomeFader) mMetronomeFader->SetVal(10 * _msg->Float(2) - 10))
  HANDLE_EXPR(get_metronome_volume, mMetronomeFader ? (mMetronomeFader->mVal + 10) / 10 : 1.0f)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

// ---- The patterns ------------------------------------------------------------------------------

DrumTrainerPanel::~DrumTrainerPanel() {
  delete mVoiceMgr;
  if (TheDrumTrainerPanel == this) TheDrumTrainerPanel = nullptr;
}

void DrumTrainerPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

void DrumTrainerPanel::Load() {
  UIPanel::Load();
  // The voice manager lives from Load to Unload, not from Enter to Exit, so the voice-over
  // commands check it for null themselves.
  delete mVoiceMgr;
  mVoiceMgr = new VoiceMgr(SystemConfig(Symbol("sound"), Symbol("drum_trainer")));
}

void DrumTrainerPanel::Unload() {
  delete mVoiceMgr;
  mVoiceMgr = nullptr;
  UIPanel::Unload();
}

void DrumTrainerPanel::PlayVO(Symbol name) {
  if (!mVoiceMgr) return;
  mVoiceMgr->Abort();
  mVoiceMgr->Play(name);
}

bool DrumTrainerPanel::IsVOPlaying() const { return mVoiceMgr && mVoiceMgr->HasStream(); }

void DrumTrainerPanel::InitBeatData() {
  // The list is emptied before anything can fail: without a beat map it stays empty, the notice is
  // given, and later lookups by index return null.
  mPatterns.clear();
  DataEventList* events = TheMidiParserMgr ? TheMidiParserMgr->GetEventsList() : nullptr;
  if (TheBeatMap) mPatterns = BuildBeatData(events, *TheBeatMap);
  if (mPatterns.empty()) {
    TheDebug.Notify(kNoticeFrontEnd, "drum trainer: the song marks no beat patterns (start_drum_trainer_beat ... end_drum_trainer_beat)");
  }
}

void DrumTrainerPanel::GetNoteCount() {
  const GameGemList* templates = Gems(1);
  if (!templates) {
    if (!mPatterns.empty()) TheDebug.Notify(kNoticeFrontEnd, "drum trainer: the song has no template track (track 1)");
    return;
  }
  // The counts are written into the patterns themselves, so InitBeatData has to run first.
  CountBeatNotes(mPatterns, *templates);
}

// The pointer returned leads into mPatterns and holds only until Enter rebuilds the list or Exit
// clears it.
const BeatData* DrumTrainerPanel::Pattern(int index, const char* command) const {
  if (index >= 0 && index < GetNumBeats()) return &mPatterns[size_t(index)];
  TheDebug.Notify(kNoticeFrontEnd, "drum trainer: %s: there is no beat pattern %d (the song has %d)", command, index, GetNumBeats());
  return nullptr;
}

// Unlike Pattern, this gives no notice: the frame code asks it constantly, and an index of -1 is
// normal until a pattern is started. After Exit the index may remain, but the empty list still
// makes the answer null.
const BeatData* DrumTrainerPanel::Current() const {
  return mCurrentBeat >= 0 && mCurrentBeat < GetNumBeats() ? &mPatterns[size_t(mCurrentBeat)] : nullptr;
}

int DrumTrainerPanel::CurrentLength() const {
  const BeatData* b = Current();
  return b ? b->Length() : 0;
}

// A pattern marked mTom sends slots 2 and 3 to samples 5 and 6; one marked mDisco swaps 1 and 2.
// When both are set, mTom wins. Other slots, and all slots when no pattern is current, map to
// themselves.
int DrumTrainerPanel::SlotToSample(int slot) const {
  const BeatData* b = Current();
  if (!b) return slot;
  if (b->mTom) return slot == 2 ? 5 : slot == 3 ? 6 : slot;
  if (b->mDisco) return slot == 1 ? 2 : slot == 2 ? 1 : slot;
  return slot;
}

// ---- Entering and leaving ----------------------------------------------------------------------

void DrumTrainerPanel::FindDrummer() {
  // Starting from null matters when no drummer is seated: Poll and HandleLooping see no gem
  // manager and stop early.
  mGemPlayer = nullptr;
  mGemTrack = nullptr;
  mGemManager = nullptr;
  std::vector<BandUser*> users;
  if (TheBandUserMgr) TheBandUserMgr->GetParticipatingBandUsers(users);
  for (BandUser* u : users) {
    // The host's seats name no controller type: a drummer seated without one plays the kit too.
    const ControllerType c = u->GetControllerType();
    if (u->GetTrackType() != kTrackDrum || (c != kControllerDrum && c != kControllerNone)) continue;
    mGemPlayer = dynamic_cast<GemPlayer*>(u->GetPlayer());
    mGemTrack = dynamic_cast<GemTrack*>(u->GetTrack());
    mGemManager = mGemTrack ? mGemTrack->GetGemManager() : nullptr;
    return;
  }
}

void DrumTrainerPanel::Enter() {
  TheDrumTrainerPanel = this;
  // The cast gives null for another kind of tempo map, and then ResetTempo and SetBPM leave the
  // tempo alone. It must come before the reset below, which works on this pointer.
  mTempoMap = dynamic_cast<MultiTempoTempoMap*>(TheTempoMap);
  FindDrummer();
  ResetTempo(mTempoMap, kEnterBpm);
  TheTaskMgr.SetSongPos(SongPos());
  mTab.Find(DataDir());
  InitBeatData();
  GetNoteCount();
  mLastTick = -1;
  DrumTrainerPanelBase::Enter();
}

void DrumTrainerPanel::Exit() {
  // This has to happen before the pointer is cleared below, or a kit set by set_drum_kit could no
  // longer be reset from here.
  if (mGemPlayer) mGemPlayer->ResetDrumSamples();
  mTab.Clear();
  mTempoMap = nullptr;
  mGemManager = nullptr;
  mGemPlayer = nullptr;
  mPatterns.clear();
  mTabEntries.clear();
  DrumTrainerPanelBase::Exit();
  TheDrumTrainerPanel = nullptr;
}

// ---- Song positions ----------------------------------------------------------------------------

int DrumTrainerPanel::GetTick() const { return int(TheTaskMgr.GetSongPos().GetTotalTick()); }

TrackDir* DrumTrainerPanel::Dir() const { return mGemManager ? mGemManager->GetTrackDir() : nullptr; }

// The offset is a time, so it is subtracted in milliseconds and the result turned back into ticks.
// At a steady 120 BPM an offset of 0.05 s is 48 ticks, and tick 960 becomes 912.
float DrumTrainerPanel::AdjustForAVOffset(float tick) const { return MsToTick(TickToMs(tick) - 1000 * TheTaskMgr.AVOffset()); }

float DrumTrainerPanel::GetHorizonMs(int tick) const {
  TrackDir* dir = Dir();
  return TickToMs(float(tick)) + (dir ? 1000 * dir->TopSeconds() : 0);
}

// The first whole beat strictly after the horizon: beat 9.3 gives 10, and so does exactly 9.0.
int DrumTrainerPanel::GetHorizonBeatTick(int tick) const { return int(BeatToTick(float(int(MsToBeat(GetHorizonMs(tick))) + 1))); }

int DrumTrainerPanel::GetBottomTick(int tick) const {
  TrackDir* dir = Dir();
  return tick + (dir ? int(MsToTick(1000 * dir->BottomSeconds())) : 0);
}

int DrumTrainerPanel::LoopJumpTick() const {
  const BeatData* b = Current();
  // Half of INT_MAX leaves room for HandleLooping to add its slack without overflowing.
  if (!b || b->Length() <= 0) return INT_MAX / 2;  // no pattern: no looping range
  const int n = b->TwoColumns() ? 2 : 1, length = b->Length();
  // The repetitions that fit before the first copy are taken off, so the range ends at about the
  // same tick wherever the pattern starts. With length 1920 and a start of 3840, k is 150 - 2 =
  // 148 and the range ends at 3840 + 148 * 1920 = 288000. At least one repetition is left even for
  // a late start.
  int k = kRepetitions / n - mPatternStart / length;
  if (k < 1) k = 1;
  return mPatternStart + k * length;
}

// ---- Tempo and scroll speed --------------------------------------------------------------------

void DrumTrainerPanel::SetBPM(int bpm) {
  // A zero tempo would divide by zero in BPMToTempo.
  if (bpm <= 0) {
    TheDebug.Notify(kNoticeFrontEnd, "drum trainer: set_bpm %d: a tempo must be positive", bpm);
    return;
  }
  if (!mTempoMap) return;
  const int tick = GetTick();
  if (tick > 0) {
    // The points kept in tick order.
    mTempoMap->WipeTempoInfoPoints(tick);
    mTempoMap->AddTempoInfoPoint(tick, BPMToTempo(bpm));
  } else {
    // At the start of the song there are no earlier points to preserve, so the whole map is
    // replaced.
    ResetTempo(mTempoMap, bpm);
  }
}

void DrumTrainerPanel::UpdateTrackSpeed(int index, int bpm) {
  const BeatData* b = Pattern(index, "update_track_speed");
  if (!b) return;
  // The speed runs in a straight line from mTrackSpeed0 at 40 BPM to mTrackSpeed1 at 200, plus the
  // pattern's own offset. With the default 0 and 20, 120 BPM gives 10 plus the offset. Tempos
  // outside the range are not clamped and extend the line.
  const float f = float(bpm - kBpmMin) / float(kBpmMax - kBpmMin);
  mTrackSpeed = mTrackSpeed0 + f * (mTrackSpeed1 - mTrackSpeed0) + b->mTrackSpeed;
  if (TrackDir* dir = Dir()) dir->SetYPerSecond(mTrackSpeed);
}

// ---- Starting a pattern and its copies ---------------------------------------------------------

void DrumTrainerPanel::StartBeat(int bpm, int index) {
  const BeatData* b = Pattern(index, "start_beat");
  if (!b || bpm <= 0) {
    if (b) TheDebug.Notify(kNoticeFrontEnd, "drum trainer: start_beat %d: a tempo must be positive", bpm);
    return;
  }
  mBpm = bpm;
  mCurrentBeat = index;
  // Speed and tempo come before the search for a start tick, because the horizon below is
  // converted between ticks and time at the new tempo.
  UpdateTrackSpeed(index, bpm);
  SetBPM(bpm);
  if (TrackDir* dir = Dir()) dir->ClearAllFillWidgets();
  mLastTick = -1;
  // The pattern and tempo are already stored here, so SlotToSample and the tab still follow the
  // chosen pattern when there is no track to copy onto.
  if (!mGemManager || !TheSongDB) return;
  const int now = GetTick(), h = GetHorizonBeatTick(now), length = b->Length();
  const SongDB::MBT mbt = TheSongDB->GetMBT(h);
  int m = TheSongDB->GetBeatsPerMeasure(now);
  if (m <= 0) m = 4;
  // Moves from the horizon's beat to the next measure line, then on by whole measures until the
  // start is at least a measure past the track's bottom. With h at 5280, beat 3 counted from 0 in
  // 4/4, the start is 5280 + (4 - 3) * 480 = 5760. A beat already on a measure line moves a full
  // measure on.
  int start = h + (m - mbt.mBeat) * kBeatTicks - mbt.mTick;
  while (start < GetBottomTick(now) + m * kBeatTicks) start += m * kBeatTicks;
  // The first repetition stays visible and the second is to be masked. The mask itself is added by
  // HandleBeatMask on a later Poll.
  if (mRenderBeatMask) mPendingMask = start + length;
  mScoreTick = start + length;
  mPatternStart = start;
  mCopyPosition = start;
  LoopBeat();
  // This is an index into track 0's list, so it can be looked up only after LoopBeat has laid the
  // copies there.
  mLastGem = LastGemBefore(mScoreTick);
  if (MeasureMap* measures = TheSongDB->GetSongData()->GetMeasureMap()) {
    measures->AddTimeSignature(0, b->mBeatsPerMeasure, b->mBeatUnit, true);
  }
}

void DrumTrainerPanel::LoopBeat() {
  const BeatData* b = Current();
  if (!b) return;
  // Successive calls overlap. With length 1920 and a start of 5760, the first four copies cover
  // 5760 to 13440; the next call starts at 7680 and reaches 15360, one repetition further.
  CopyBeat(mCurrentBeat, b->TwoColumns() ? 2 : 4, mCopyPosition);
}

void DrumTrainerPanel::CopyBeat(int index, int count, int position) {
  const BeatData* b = Current();
  // Track 0 and track 1 must both exist, and only the current pattern can be copied, since the
  // limit from LoopJumpTick is worked out from that pattern.
  if (!b || index != mCurrentBeat || !TheSongDB || !Gems(0) || !Gems(1)) return;
  // The band leader's hit records; offline, without a leader, the drummer's.
  BandUser* leader = TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr;
  if (!leader && mGemPlayer) leader = mGemPlayer->GetUser();
  static const UserGuid kNobody;
  const UserGuid& guid = leader ? leader->GetUserGuid() : kNobody;
  TheSongDB->CopyGems(b->mStartTick, b->mEndTick, position, count, TheSongDB->GetSongData()->TrackDifficulty(0), 0, 1,
                      LoopJumpTick(), guid);
  RebuildGems();
  // A new copy ends the repetition whose fill switched the samples. Clearing the flag lets Poll
  // ask for the fill's samples again in the next repetition.
  if (b->HasFill() && mFillStarted) {
    Handle(Message(Symbol("reset_samples")), false);
    mFillStarted = false;
  }
}

void DrumTrainerPanel::RebuildGems() {
  if (!mGemManager || !TheSongDB) return;
  // The gems on the track are dropped before the times are recalculated and set up again only
  // afterwards, starting 10 ticks past the current position, so what is shown matches the changed
  // list.
  mGemManager->ClearGems();
  TheSongDB->RecalculateGemTimes(0);
  if (mGemPlayer) mGemPlayer->ResetGemStates(TickToMs(float(GetTick())));
  mGemManager->SetupGems(GetTick() + 10);
}

int DrumTrainerPanel::LastGemBefore(int tick) const {
  const GameGemList* gems = Gems(0);
  const int i = gems ? gems->ClosestMarkerIdxAtOrAfterTick(tick) : -1;
  // The gem just before the first one at or after the tick. The result is -1 when that first one
  // opens the list, when nothing lies at or after the tick, or when there is no list;
  // HandleLooping then lays no further copy.
  return i < 0 ? -1 : i - 1;
}

void DrumTrainerPanel::ClearGems() {
  if (!mGemManager) return;
  mGemManager->HideGems();
  if (TrackDir* dir = Dir()) dir->ClearAllWidgets();
  if (mGemTrack) mGemTrack->RebuildBeats();
}

// ---- Looping -----------------------------------------------------------------------------------

void DrumTrainerPanel::HandleLooping() {
  if (!mGemManager) return;
  const int t = GetTick();
  // With a range ending at 288000, the jump comes once the song is past 289920. The script hears
  // change_bpm only after the position is back at the start.
  if (t > LoopJumpTick() + kJumpSlackTicks) {
    JumpToTick(0);
    Handle(Message(Symbol("change_bpm"), 0), false);
    return;
  }
  const GameGemList* gems = Gems(0);
  if (mLastGem == -1 || !gems || mLastGem >= gems->NumGems() || gems->GetGem(mLastGem).GetTick() >= t) return;
  // Every note of the repetition's last chord judged.
  const int chordTick = gems->GetGem(mLastGem).GetTick();
  // A chord may be several gems on one tick, so the walk goes back from the last of them. A single
  // unjudged gem puts the next copy off, and the test is repeated on the following frame.
  for (int g = mLastGem; g >= 0 && gems->GetGem(g).GetTick() == chordTick; g--) {
    if (!mGemPlayer || (mGemPlayer->GemState(g) & GemPlayer::kGemJudged) == 0) return;
  }
  // The order counts: LoopBeat copies from the advanced position, and UpdateScore then searches
  // the rebuilt list for the next repetition's last gem.
  mCopyPosition += CurrentLength();
  LoopBeat();
  UpdateScore();
}

void DrumTrainerPanel::UpdateScore() {
  Handle(Message(Symbol("beat_pattern_complete")), false);
  // The script has just run and may have changed the state, so the current pattern is looked up
  // only now.
  if (!Current()) return;
  // The end of the repetition being waited for moves on by one pattern, for instance from 7680 to
  // 9600 with a length of 1920.
  mScoreTick += CurrentLength();
  mLastGem = LastGemBefore(mScoreTick);
}

void DrumTrainerPanel::JumpToTick(int tick) {
  // Read before the jump and handed back after it, so the forced-fill setting outlasts whatever
  // the jump resets.
  const bool forced = mGemPlayer && mGemPlayer->AreFillsForced();
  if (tick == 0) {
    TheTaskMgr.ResetTaskTime(0);
    // mBpm is -1 until a pattern has been started, hence the fallback to the entry tempo.
    ResetTempo(mTempoMap, mBpm > 0 ? mBpm : kEnterBpm);
    TheTaskMgr.SetSongPos(SongPos());
    TheTaskMgr.SetSeconds(0, false);
  }
  if (TheGame) TheGame->Jump(TickToMs(float(tick)), true);
  if (mGemPlayer) {
    mGemPlayer->Handle(Message(Symbol("force_fill"), int(forced)), false);
    mGemPlayer->EnableController();
  }
}

// With the first copy at 5760, freestyle ends at tick 5280. Before any pattern is started
// mPatternStart is -1, so the answer is false at every tick from 0 up.
bool DrumTrainerPanel::GetCanFreestyle() const { return mGemManager && GetTick() < mPatternStart - kBeatTicks; }

// ---- Each frame --------------------------------------------------------------------------------

bool DrumTrainerPanel::Focused() { return TheUI && TheUI->FocusPanel() == this; }

void DrumTrainerPanel::Poll() {
  UIPanel::Poll();
  if (!mGemManager) return;
  const int t = GetTick();
  const BeatData* b = Current();
  // mCopyPosition is the start of the repetition being waited for: at 7680 with a fill offset of
  // 1440, the samples are requested once the adjusted position reaches 9120. mFillStarted keeps
  // this to one request until CopyBeat clears it.
  if (b && b->HasFill() && !mFillStarted && AdjustForAVOffset(float(t)) >= float(mCopyPosition + b->mFillStart)) {
    Handle(Message(Symbol("update_samples")), false);
    mFillStarted = true;
  }
  // Past the looping range, samples and clicks stay silent while the song runs on to its jump.
  if (t <= LoopJumpTick()) {
    PlayDrumSamples(t);
    HandleMetronome(t);
  }
  HandleBeatMask(t);
  if (mVoiceMgr) mVoiceMgr->Poll();
  // Stored last, because PlayDrumSamples takes the previous value as the lower end of its window.
  mLastTick = t;
}

void DrumTrainerPanel::PlayDrumSamples(int tick) {
  const GameGemList* gems = Gems(0);
  if (!gems) return;
  static const Symbol kPlay("drum_trainer_play");
  const float lo = AdjustForAVOffset(float(mLastTick)), hi = AdjustForAVOffset(float(tick));
  for (int i = 0; i < gems->NumGems(); i++) {
    const float t = float(gems->GetGem(i).GetTick());
    // The window includes its lower end and excludes its upper one, so a gem exactly at the upper
    // end waits for the next frame and isn't reported twice. Stopping here relies on the gems
    // being in tick order.
    if (t >= hi) break;
    if (t < lo) continue;
    const int slots = gems->GetGem(i).GetSlots();
    int slot = -1;
    // The script gets only the lowest slot of the gem: a mask of 6 sends slot 1, and an empty mask
    // sends -1.
    for (int s = 0; s < 8 && slot < 0; s++) {
      if (slots & (1 << s)) slot = s;
    }
    Handle(Message(kPlay, i, slot), false);
  }
}

void DrumTrainerPanel::HandleMetronome(int tick) {
  if (!TheSongDB) return;
  const int beat = TheSongDB->GetMBT(int(AdjustForAVOffset(float(tick)))).mBeat;
  if (beat == mLastMetronomeBeat) return;
  // The beat is remembered even while the metronome is off or the panel unfocused, so switching it
  // on in the middle of a beat makes no click until the next one.
  mLastMetronomeBeat = beat;
  if (!mMetronome || !Focused()) return;
  static const Symbol kMetronome("play_metronome"), kCountIn("play_count_in");
  const int m = TheSongDB->GetBeatsPerMeasure(tick);
  // From the copy position on the beat is a metronome click; in the measure before it, a count-in.
  // With a copy at 5760 in 4/4, the count-in covers ticks 3840 to 5759, and earlier beats are
  // silent.
  if (tick >= mCopyPosition) {
    Handle(Message(kMetronome, beat), false);
  } else if (mCopyPosition - m * kBeatTicks <= tick) {
    Handle(Message(kCountIn, beat), false);
  }
}

void DrumTrainerPanel::HandleBeatMask(int tick) {
  if (!mRenderBeatMask || !Current()) return;
  if (mPendingMask != -1) {
    AddBeatMask(mPendingMask);
    mPendingMask = -1;
  }
  // One pattern is skipped between masks. If the last mask covered 7680 to 9600, the next is added
  // once the track's bottom passes 9600 and starts at 11520, leaving 9600 to 11520 open.
  if (GetBottomTick(tick) > mLastMaskEnd) AddBeatMask(mLastMaskEnd + CurrentLength());
}

void DrumTrainerPanel::AddBeatMask(int tick) {
  const int length = CurrentLength();
  TrackDir* dir = Dir();
  // Recorded before the test for a track, because HandleBeatMask compares against it and would
  // otherwise try the same mask again every frame.
  mLastMaskEnd = tick + length;
  if (!dir) return;
  // The duration is the difference of the two converted ends, so a tempo change inside the
  // repetition is counted in.
  const float s0 = TickToSeconds(float(tick)), d = TickToSeconds(float(tick + length)) - s0;
  // The cover lies along the board over the repetition, stretched as long as it lasts: raised
  // on its far end by its length, it stood up as a wall over the rest of the board and the now bar.
  Transform xfm;
  dir->MakeSecondsXfm(s0, xfm);
  // mGemManager needs no test of its own: Dir() gives a track only when the manager exists.
  if (TrackWidget* mask = mGemManager->GetWidgetByName(Symbol("beat_mask.wid"))) mask->AddInstance(xfm, d);
}

// ---- The tab -----------------------------------------------------------------------------------

void DrumTrainerPanel::PopulateTabData(int index, bool fill) {
  // The old entries go first, so an unknown index or a song without templates leaves an empty tab
  // and not the previous pattern's.
  mTabEntries.clear();
  const BeatData* b = Pattern(index, "populate_tab_data");
  const GameGemList* templates = Gems(1);
  if (b && templates) PopulateTabEntries(*b, fill, *templates, mTabEntries);
}

void DrumTrainerPanel::Draw() {
  BandUser* user = mGemPlayer ? mGemPlayer->GetUser() : nullptr;
  GameplayOptions* options = user ? user->GetGameplayOptions() : nullptr;
  const bool lefty = options && options->GetLefty();
  // The crash animation is set before UIPanel::Draw so that the scene is drawn with it; the tab
  // follows afterwards and lands on top.
  if (mTab.mCrash) mTab.mCrash->SetFrame(lefty ? 0 : 1, 1);
  UIPanel::Draw();
  const BeatData* b = Current();
  // The column count comes from the current pattern, but the entries come from the last
  // populate_tab_data. Both have to concern the same pattern for the columns to agree.
  if (mTab.mKick) RenderTabData(mTab, mTabEntries, lefty, b && b->TwoColumns());
}

// ---- Script commands ---------------------------------------------------------------------------

DataNode DrumTrainerPanel::PatternField(DataArray* msg, Symbol command) const {
  static const Symbol kName("get_beat_name"), kNotes("get_num_notes"), kFillNotes("get_num_fill_notes"),
      kBpm("get_default_bpm"), kSample("get_drum_sample"), kFillSample("get_drum_fill_sample");
  const BeatData* b = Pattern(msg->Int(2), command.Str());
  // A bad index still gets an answer of the type the script expects: an empty symbol for names and
  // samples, 0 for numbers.
  if (command == kName) return b ? DataNode(b->mName) : DataNode(Symbol());
  if (command == kSample || command == kFillSample) {
    const int slot = msg->Int(3);
    if (!b || slot < 0 || slot >= BeatData::kNumSamples) {
      if (b) TheDebug.Notify(kNoticeFrontEnd, "drum trainer: %s: there is no drum slot %d", command.Str(), slot);
      return DataNode(Symbol());
    }
    return DataNode(command == kSample ? b->mSamples[slot] : b->mFillSamples[slot]);
  }
  if (!b) return DataNode(0);
  if (command == kNotes) return DataNode(b->mNoteCount);
  if (command == kFillNotes) return DataNode(b->mFillNoteCount);
  if (command == kBpm) return DataNode(b->mBpm);
  // has_fill is whatever remains, so another command routed here needs its own case above or it
  // would get this answer.
  return DataNode(int(b->HasFill()));
}

// Commands that share PatternField pass _sym, their own name, which selects the answer. The two
// track speed setters only store their value; it takes effect at the next update_track_speed or
// start_beat.
BEGIN_HANDLERS(DrumTrainerPanel)
  HANDLE_ACTION(start_beat, StartBeat(_msg->Int(2), _msg->Int(3)))
  HANDLE_EXPR(get_beat_name, PatternField(_msg, _sym))
  HANDLE_EXPR(get_num_beats, GetNumBeats())
  HANDLE_EXPR(get_num_notes, PatternField(_msg, _sym))
  HANDLE_EXPR(get_num_fill_notes, PatternField(_msg, _sym))
  HANDLE_ACTION(populate_tab_data, PopulateTabData(_msg->Int(2), _msg->Int(3) != 0))
  HANDLE_ACTION(clear_gems, ClearGems())
  HANDLE_ACTION(update_track_speed, UpdateTrackSpeed(_msg->Int(2), _msg->Int(3)))
  HANDLE_ACTION(set_track_speed_0, mTrackSpeed0 = _msg->Float(2))
  HANDLE_ACTION(set_track_speed_1, mTrackSpeed1 = _msg->Float(2))
  HANDLE_ACTION(set_render_beat_mask, mRenderBeatMask = _msg->Int(2) != 0)
  HANDLE_EXPR(get_tick, GetTick())
  HANDLE_EXPR(get_track, static_cast<Cvn::Object*>(mGemTrack))
  HANDLE_EXPR(slot_to_sample, SlotToSample(_msg->Int(2)))
  HANDLE_ACTION(set_bpm, SetBPM(_msg->Int(2)))
  HANDLE_ACTION(set_drum_kit, if (mGemPlayer) mGemPlayer->OverrideDrumSamples(_msg->Array(2)))
  HANDLE_EXPR(get_default_bpm, PatternField(_msg, _sym))
  HANDLE_EXPR(get_drum_sample, PatternField(_msg, _sym))
  HANDLE_EXPR(get_drum_fill_sample, PatternField(_msg, _sym))
  HANDLE_EXPR(has_fill, PatternField(_msg, _sym))
  HANDLE_ACTION(play_vo, PlayVO(_msg->ForceSym(2)))
  HANDLE_EXPR(is_vo_playing, int(IsVOPlaying()))
  HANDLE_ACTION(reset_vo, if (mVoiceMgr) mVoiceMgr->Abort())
  HANDLE_ACTION(pause_vo, if (mVoiceMgr) mVoiceMgr->SetPaused(true))
  HANDLE_ACTION(unpause_vo, if (mVoiceMgr) mVoiceMgr->SetPaused(false))
  HANDLE_SUPERCLASS(DrumTrainerPanelBase)
END_HANDLERS

BEGIN_PROPSYNCS(DrumTrainerPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS

// ---- The loop panel ----------------------------------------------------------------------------

void DrumTrainerLoopPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

void DrumTrainerLoopPanel::Poll() {
  UIPanel::Poll();
  // This panel can be polled while the trainer isn't entered, when the pointer is null and there
  // is nothing to loop.
  if (TheDrumTrainerPanel) TheDrumTrainerPanel->HandleLooping();
}

BEGIN_HANDLERS(DrumTrainerLoopPanel)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(DrumTrainerLoopPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS

namespace {
bool CanFreestyle() { return TheDrumTrainerPanel && TheDrumTrainerPanel->GetCanFreestyle(); }
}  // namespace

// Gameplay receives a plain function and not the panel, so the registration can outlive any one
// trainer: the function looks up the entered one at each call.
void DrumTrainerPanelInit() { TheFrontEndServices.drumTrainerCanFreestyle = CanFreestyle; }
