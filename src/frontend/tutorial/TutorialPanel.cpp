// TutorialPanel: the panel's life, its state machine and hooks, voice-overs, the controller, the
// song's fader and the ambient loop, timelines, autoplayed drum fills, and the script commands.
// The arrows are in TutorialArrow.cpp.
#include "frontend/tutorial/TutorialPanel.h"

#include <cfloat>
#include <cstring>

#include "audio/Faders.h"
#include "bandobjects/GemTrackDir.h"
#include "audio/Sfx.h"
#include "audio/Synth.h"
#include "frontend/tutorial/TutorialArrow.h"
#include "frontend/tutorial/VoiceMgr.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/Game.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameplayOptions.h"
#include "gameplay/GemPlayer.h"
#include "gameplay/Performer.h"
#include "gameplay/Player.h"
#include "math/Rand.h"
#include "platform/Debug.h"
#include "platform/Joypad.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataFile.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "script/Task.h"
#include "songdata/BeatMatchController.h"
#include "songdata/MasterAudio.h"
#include "track/GemManager.h"
#include "track/GemTrack.h"
#include "track/TrackPanel.h"
#include "util/MakeString.h"

// Runs a tutorial level as a state machine driven by a pausable clock and by script. Poll updates
// the clock, then the voice-overs, the autoplay and the current state; a state change ends any
// timeline and calls the script's "end_" and "begin_" hooks. The lesson picks between a timeline
// and a song, and the challenge decides success or failure. A timeline is a list of timed messages
// which the panel sends to itself, so they reach the same handlers as other script commands. Enter
// resets the clock but sets no state: the script starts the machine with a command such as
// set_state.
TutorialPanel* TheTutorialPanel = nullptr;

namespace {
// Indexed by state value plus one, so the order must follow the enum. The names are also the tails
// of the hook names, so renaming one changes which script handlers run.
const char* const kStateNames[] = {"invalid",      "enter",         "level_intro",
                                   "level_outro",  "lesson_intro",  "song_playing",
                                   "challenge",    "post_success",  "post_fail",
                                   "script",       "going_interactive", "going_non_interactive",
                                   "timeline",     "fail_screen"};
constexpr int kNumStates = int(sizeof(kStateNames) / sizeof(kStateNames[0]));

// A query of a script object: its type's answer, warnings on.
DataNode Ask(Cvn::Object* obj, const char* question) {
  if (!obj) return DataNode();
  return obj->Handle(Message(Symbol(question)), true);
}
Symbol AskSym(Cvn::Object* obj, const char* q) {
  // An answer of another type becomes the null symbol, which callers take as "none". AskFloat and
  // AskBool fall back in the same way, to 0 and false.
  DataNode n = Ask(obj, q);
  return n.Type() == kDataSymbol || n.Type() == kDataString ? Symbol(n.LiteralStr()) : Symbol();
}
float AskFloat(Cvn::Object* obj, const char* q) {
  DataNode n = Ask(obj, q);
  return n.Type() == kDataFloat || n.Type() == kDataInt ? n.LiteralFloat() : 0.0f;
}
bool AskBool(Cvn::Object* obj, const char* q) {
  DataNode n = Ask(obj, q);
  // Only a non-zero integer counts as true; a float or a symbol reads as false.
  return n.Type() == kDataInt && n.LiteralInt() != 0;
}

BandUser* FirstParticipant() {
  std::vector<BandUser*> users;
  if (TheBandUserMgr) TheBandUserMgr->GetParticipatingBandUsers(users);
  return users.empty() ? nullptr : users.front();
}

// A timeline's event: (time selector args ...) with a number for its time.
bool GoodEvent(const DataNode& n) {
  if (n.Type() != kDataArray) return false;
  DataArray* a = n.LiteralArray();
  // The size is tested first, so nodes 0 and 1 exist when their types are read.
  return a->Size() >= 2 && (a->Node(0).Type() == kDataFloat || a->Node(0).Type() == kDataInt) &&
         a->Node(1).Type() == kDataSymbol;
}
}  // namespace

// ---- Lessons and challenges ---------------------------------------------------------------------

void TutorialLesson::SetType(Symbol type) { SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type)); }
// The lesson's and the challenge's getters ask the script type on each call and keep nothing, so
// an answer may change between two polls.
Symbol TutorialLesson::GetSong() { return AskSym(this, "song"); }
Symbol TutorialLesson::GetTimeline() { return AskSym(this, "timeline"); }
float TutorialLesson::GetChallengeTimeout() { return AskFloat(this, "challenge_timeout"); }
float TutorialLesson::GetChallengeFinishTime() { return AskFloat(this, "challenge_finish_time"); }

BEGIN_HANDLERS(TutorialLesson)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(TutorialLesson)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

void TutorialChallenge::SetType(Symbol type) {
  // A null type passes a null definition without looking one up.
  SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type));
}
bool TutorialChallenge::IsRunning() { return AskBool(this, "is_running"); }
bool TutorialChallenge::Success() { return AskBool(this, "success"); }

BEGIN_HANDLERS(TutorialChallenge)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(TutorialChallenge)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- The panel's life ---------------------------------------------------------------------------

TutorialPanel::TutorialPanel()
    : mSongFader(dynamic_cast<Fader*>(Cvn::Object::NewObject(Fader::StaticClassName()))) {}

TutorialPanel::~TutorialPanel() {
  delete mController;
  delete mSongFader;
  delete mVoiceMgr;
  EndTimeline();
  // The cache owns one reference to each file. Events of a timeline hold their own references,
  // which EndTimeline has just given back.
  for (auto& [name, file] : mTimelineCache) file->Release();
  mTimelineCache.clear();
  mArrows.clear();
  mGemArrows.clear();
  if (TheTutorialPanel == this) TheTutorialPanel = nullptr;
}

void TutorialPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

void TutorialPanel::Load() {
  UIPanel::Load();
  // Drops the manager of an earlier Load, so loading twice leaves one.
  delete mVoiceMgr;
  mVoiceMgr = new VoiceMgr(SystemConfig(Symbol("sound"), Symbol("tutorial")));
}

void TutorialPanel::Unload() {
  delete mVoiceMgr;
  mVoiceMgr = nullptr;
  UIPanel::Unload();
}

// The clock is at zero and the panel is the current one before the base class enters. The song,
// the lesson and the state are left alone here; the ambient sound is looked up but not started.
void TutorialPanel::Enter() {
  mAmbientStarted = false;
  ObjectDir* dir = DataDir();
  mAmbient = dir ? dir->Find<Sfx>("tutorial_amb.cue", false) : nullptr;
  StopAutoplayBRE();
  JoypadSubscribe(this);
  SetupJoypadMapping();
  mTimer.Reset();
  mTimer.Start();
  mTutorialSeconds = 0.0f;
  TheTaskMgr.SetTutorialSeconds(0.0f, false);
  TheTutorialPanel = this;
  mLevelDone = false;
  UIPanel::Enter();
}

void TutorialPanel::Exit() {
  mAmbientStarted = false;
  mAmbient = nullptr;
  StopAutoplayBRE();
  JoypadUnsubscribe(this);
  delete mController;
  mController = nullptr;
  // The state is then set directly and not through SetTutorialState, so leaving the panel calls no
  // "end_" hook.
  if (mState == kTimeline) EndTimeline();
  mState = kInvalid;
  if (TheTutorialPanel == this) TheTutorialPanel = nullptr;
  ClearAllArrows();
  UIPanel::Exit();
}

void TutorialPanel::UpdateClock() {
  // The timer counts milliseconds and the panel works in seconds: 2500 ms gives 2.5. The task
  // manager gets the same value, so both share one tutorial time.
  mTutorialSeconds = mTimer.SplitMs() / 1000.0f;
  TheTaskMgr.SetTutorialSeconds(mTutorialSeconds, false);
}

void TutorialPanel::Poll() {
  // Set at the end of the level outro. From then on nothing is polled, the base panel included,
  // until Enter clears the flag.
  if (mLevelDone) return;
  // While paused the base panel still polls, but the clock, the voice-overs, the autoplay and the
  // states stand still.
  if (Paused()) {
    UIPanel::Poll();
    return;
  }
  // Must come first: the autoplay, the challenge and the timeline compare their times with the
  // value it stores.
  UpdateClock();
  if (mVoiceMgr) mVoiceMgr->Poll();
  if (mAutoplay) PollAutoplayBRE();
  PollState();
  UIPanel::Poll();
}

void TutorialPanel::SetPaused(bool paused) {
  if (paused) {
    // The timer's running count nests pauses: only the outermost one stops the clock.
    if (mTimer.Running()) {
      // Takes the time up to this moment before the clock stops; otherwise the paused time would
      // be that of the last poll.
      UpdateClock();
      mTimer.Stop();
    }
    TheTaskMgr.SetTutorialSeconds(mTutorialSeconds, false);
  } else if (!mTimer.Running()) {
    mTimer.Start();
  }
  if (mVoiceMgr) mVoiceMgr->SetPaused(paused);
  UIPanel::SetPaused(paused);
}

void TutorialPanel::Draw() {
  UIPanel::Draw();
  // Arrows are neither drawn nor removed here while there is no state; Exit clears them itself.
  if (mState == kInvalid) return;
  // The index moves on only when nothing is erased, since erasing shifts the next arrow into the
  // same place. The gem arrows below follow the same rule.
  for (size_t i = 0; i < mArrows.size();) {
    ArrowStruct& a = mArrows[i];
    if (a.mArrow->IsDone()) {
      // Fetched now because the callback is deleted before the directory is used.
      ObjectDir* dir = a.mCallback->Dir();
      delete a.mArrow;
      delete a.mCallback;
      if (auto* rnd = dynamic_cast<RndDir*>(dir)) rnd->SyncDrawables();
      mArrows.erase(mArrows.begin() + long(i));
    } else {
      a.mArrow->Draw();
      i++;
    }
  }
  for (size_t i = 0; i < mGemArrows.size();) {
    if (mGemArrows[i]->IsDone()) {
      delete mGemArrows[i];
      mGemArrows.erase(mGemArrows.begin() + long(i));
    } else {
      mGemArrows[i++]->Draw();
    }
  }
}

// ---- States -------------------------------------------------------------------------------------

const char* TutorialPanel::GetTutorialStateString(TutorialState state) {
  // "invalid" has the value -1, so the names start one place early: 0 gives index 1, "enter", and
  // 12 gives index 13, "fail_screen". A value outside -1 to 12 gives an empty string.
  int i = int(state) + 1;
  return i >= 0 && i < kNumStates ? kStateNames[i] : "";
}

TutorialPanel::TutorialState TutorialPanel::GetTutorialStateFromString(const char* name) {
  for (int i = 0; name && i < kNumStates; i++) {
    // The inverse of the lookup above: "enter" is found at index 1 and gives 0. An unknown or null
    // name ends as kInvalid.
    if (strcmp(name, kStateNames[i]) == 0) return TutorialState(i - 1);
  }
  return kInvalid;
}

// Warnings are off, so a script may leave out the hooks it doesn't need.
DataNode TutorialPanel::Hook(Symbol name) { return Handle(Message(name), false); }

DataNode TutorialPanel::HookState(const char* prefix, TutorialState state) {
  // The prefix and the state's name make the hook: "begin_" with the challenge state calls
  // begin_challenge.
  return Hook(Symbol(MakeString("%s%s", prefix, GetTutorialStateString(state))));
}

// Switches at once, even to the state already current, in which case its end and begin hooks run
// again. The next state is cleared before the hooks, so one that a hook requests is kept for a
// later poll.
void TutorialPanel::SetTutorialState(TutorialState state) {
  mNextState = kInvalid;
  // Gives back the events before the "end_" hook runs; a switch from one timeline to another
  // therefore starts with none left over.
  if (mState == kTimeline) EndTimeline();
  HookState("end_", mState);
  mState = state;
  static const Symbol kUpdateLessonData("update_lesson_data");
  // Comes before "begin_enter", so that hook sees whatever lesson data this one has set.
  if (state == kEnter) Hook(kUpdateLessonData);
  if (state == kChallenge) {
    mChallengeStart = mTutorialSeconds;
    // Stands for "no success yet": any clock value is smaller, so the first success replaces it in
    // JudgeChallenge.
    mFirstSuccess = FLT_MAX;
  } else if (state == kTimeline) {
    BeginTimeline();
  }
  HookState("begin_", state);
}

void TutorialPanel::ApplyCandidate(TutorialState candidate) {
  if (candidate == kInvalid && mNextState == kInvalid) return;
  // A next state requested by the script wins over the one the machine worked out itself.
  SetTutorialState(mNextState != kInvalid ? mNextState : candidate);
}

TutorialPanel::TutorialState TutorialPanel::LessonCandidate() {
  TutorialLesson* lesson = mLesson;
  if (!lesson) return kInvalid;
  Symbol timeline = lesson->GetTimeline();
  if (!timeline.Null()) {
    // A timeline takes precedence over a song. Its name must be stored before the state changes,
    // because BeginTimeline looks the timeline up by it.
    SetTimelineName(timeline);
    return kTimeline;
  }
  // With neither a timeline nor a song there is no candidate, and the panel stays where it is
  // unless a next state was requested.
  return lesson->GetSong().Null() ? kInvalid : kSongPlaying;
}

// Returns kInvalid while the challenge should go on. It is judged when it stops running, when its
// time is up or when the player reaches 100 percent. With a start at 10 and a timeout of 20, a
// clock of 25 lets it go on and 31 has it judged.
TutorialPanel::TutorialState TutorialPanel::JudgeChallenge() {
  TutorialChallenge* challenge = mChallenge;
  TutorialLesson* lesson = mLesson;
  if (challenge && challenge->IsRunning()) {
    float timeout = lesson ? lesson->GetChallengeTimeout() : 0.0f;
    // A timeout of 0, which is also the value without a lesson, has the challenge judged as soon
    // as the clock has moved past its start.
    if (!(mTutorialSeconds - mChallengeStart > timeout)) {
      Player* p = TheGame ? TheGame->GetActivePlayer(0) : nullptr;
      if (!p || p->GetPercentComplete() < 100) return kInvalid;
    }
  }
  // Asked again on each judging poll, so success must last through the finish time; losing it in
  // between fails the challenge.
  if (!challenge || !challenge->Success()) return kPostFail;
  if (mTutorialSeconds < mFirstSuccess) mFirstSuccess = mTutorialSeconds;
  float finish = lesson ? lesson->GetChallengeFinishTime() : 0.0f;
  // Success first seen at 31 with a finish time of 2 passes at 33. A finish time of 0 passes in
  // the same poll.
  return mTutorialSeconds - mFirstSuccess >= finish ? kPostSuccess : kInvalid;
}

void TutorialPanel::PollState() {
  static const Symbol kLevelDoneMsg("level_done"), kGotoNextLesson("goto_next_lesson"),
      kPushFailScreen("push_fail_screen"), kInteractiveDone("interactive_transition_done"),
      kNonInteractiveDone("non_interactive_transition_done");
  TutorialState candidate = kInvalid;
  switch (mState) {
    case kEnter:
      // The first lesson waits until the game is ready and no longer waiting.
      if (TheGame && TheGame->IsReady() && !TheGame->IsWaiting()) candidate = kLessonIntro;
      break;
    case kLevelIntro:
      if (!IsVOPlaying()) candidate = kLessonIntro;
      break;
    case kLevelOutro:
      if (!IsVOPlaying()) {
        // The state goes to kInvalid first, so the "end_level_outro" hook runs before level_done.
        SetTutorialState(kInvalid);
        Hook(kLevelDoneMsg);
        mLevelDone = true;
      }
      return;
    case kLessonIntro:
      if (!IsVOPlaying()) candidate = LessonCandidate();
      break;
    case kChallenge:
      candidate = JudgeChallenge();
      break;
    case kPostSuccess:
      // No state is set here: the hook is called on every poll once the voice-over is over, until
      // something changes the state.
      if (!IsVOPlaying()) Hook(kGotoNextLesson);
      return;
    case kPostFail:
      if (!IsVOPlaying()) {
        Hook(kPushFailScreen);
        candidate = kFailScreen;
      }
      break;
    case kGoingInteractive:
    case kGoingNonInteractive: {
      DataNode done = Hook(mState == kGoingInteractive ? kInteractiveDone : kNonInteractiveDone);
      if (done.Type() == kDataInt && done.LiteralInt() != 0) candidate = mNextState;
      break;
    }
    case kTimeline:
      // Returns without ApplyCandidate, so a requested next state is not taken up here. A timeline
      // is left through an event or command that sets the state, or through SkipState.
      PollTimeline();
      return;
    default:
      return;
  }
  ApplyCandidate(candidate);
}

// Follows the usual order of states without waiting for voice-overs. A challenge skipped this way
// counts as passed, as JudgeChallenge is not asked. A requested next state still takes precedence,
// and states not listed are skipped only if there is one.
void TutorialPanel::SkipState() {
  TutorialState candidate = kInvalid;
  switch (mState) {
    case kLevelIntro: candidate = kLessonIntro; break;
    case kLessonIntro: candidate = LessonCandidate(); break;
    case kTimeline:
    case kSongPlaying: candidate = kChallenge; break;
    case kChallenge: candidate = kPostSuccess; break;
    default: break;
  }
  ApplyCandidate(candidate);
}

// ---- Voice-overs --------------------------------------------------------------------------------

void TutorialPanel::PlayVO(const Symbol& name) {
  if (!mVoiceMgr) return;
  // Comes before the null test, so playing a null name just stops the current voice-over.
  mVoiceMgr->Abort();
  if (name.Null()) return;
  // For a left-handed player "intro" becomes "intro_lefty" if the voice manager has that event;
  // otherwise the plain name is played.
  Symbol lefty(MakeString("%s_lefty", name.Str()));
  mVoiceMgr->Play(IsLefty() && mVoiceMgr->HasEvent(lefty) ? lefty : name);
}

// False without a voice manager, so the states that wait for a voice-over move on.
bool TutorialPanel::IsVOPlaying() const { return mVoiceMgr && mVoiceMgr->HasStream(); }

// ---- The controller -----------------------------------------------------------------------------

void TutorialPanel::SetupJoypadMapping() {
  delete mController;
  // Cleared at once, because the returns below may leave the panel without a controller and a
  // later delete must not meet the old pointer.
  mController = nullptr;
  if (!mTutorialUser || !TheGameConfig) return;
  Symbol type = TheGameConfig->GetController(mTutorialUser);
  DataArray* cfg = type.Null() ? nullptr : SystemConfig(Symbol("beatmatcher"), Symbol("controller"), type);
  if (!cfg) {
    TheDebug.Notify(kNoticeUI, "%s: no beatmatcher controller settings for \"%s\"", PathName(this), type.Str());
    return;
  }
  AdoptController(NewController(mTutorialUser, cfg, this, false, false));
}

void TutorialPanel::AdoptController(BeatMatchController* controller) {
  // The panel owns the controller it adopts. Handing it the one it already has must not delete it.
  if (controller != mController) delete mController;
  mController = controller;
}

void TutorialPanel::ResetController() {
  // Enter builds the mapping itself, so there is nothing to redo while the panel is not up.
  if (IsUp()) SetupJoypadMapping();
}

namespace {
// Input is switched in several places together: the panel's controller, the game's
// never_allow_input and the player. The game takes the opposite sense, 0 for on and 1 for off. The
// first two are switched even if the user has no player yet.
void SetInputEnabled(BeatMatchController* controller, LocalBandUser* user, bool on) {
  static const Symbol kNeverAllowInput("never_allow_input");
  if (controller) controller->Disable(!on);
  if (TheGame) TheGame->Handle(Message(kNeverAllowInput, DataNode(on ? 0 : 1)), false);
  Player* p = user ? user->GetPlayer() : nullptr;
  if (!p) return;
  p->SetPaused(!on);
  if (on) p->EnableController();
  else p->DisableController();
}
}  // namespace

void TutorialPanel::EnableController() { SetInputEnabled(mController, mTutorialUser, true); }
void TutorialPanel::DisableController() { SetInputEnabled(mController, mTutorialUser, false); }

// ---- Sound --------------------------------------------------------------------------------------

void TutorialPanel::FadeSongOut(float seconds) { mSongFader->DoFade(-30.0f, seconds * 1000); }
// The fades share one fader and give it a fixed target, with the time turned from seconds into
// milliseconds: 1.5 becomes 1500. The setup_fader command adds that fader to the game's music.
void TutorialPanel::FadeSongDown(float seconds) { mSongFader->DoFade(-10.0f, seconds * 1000); }
void TutorialPanel::FadeSongSilent(float seconds) { mSongFader->DoFade(-96.0f, seconds * 1000); }
void TutorialPanel::FadeSongIn(float seconds) { mSongFader->DoFade(0.0f, seconds * 1000); }

void TutorialPanel::SetSFXVolume(float db) {
  if (TheSynth && TheSynth->mSfxFader) TheSynth->mSfxFader->SetVal(db);
}

void TutorialPanel::MuteAllTracks() {
  if (MasterAudio* audio = TheGame ? TheGame->GetAudio() : nullptr) audio->MuteAllTracks();
}

void TutorialPanel::UnmuteAllTracks() {
  if (MasterAudio* audio = TheGame ? TheGame->GetAudio() : nullptr) audio->UnmuteAllTracks();
}

void TutorialPanel::StartAmbientLoop() {
  if (mAmbientStarted) return;
  // Set even when no ambient sound was found; the flag records the request and keeps a second call
  // from starting the loop again.
  mAmbientStarted = true;
  if (mAmbient) mAmbient->Play(0.0f, 0.0f, 0.0f);
}

void TutorialPanel::StopAmbientLoop() {
  if (!mAmbientStarted) return;
  mAmbientStarted = false;
  if (mAmbient) mAmbient->Stop(false);
}

void TutorialPanel::PauseAmbientLoop(bool pause) {
  if (mAmbientStarted && mAmbient) mAmbient->Pause(pause);
}

// ---- The game -----------------------------------------------------------------------------------

GemTrack* TutorialPanel::GetGemTrack() const {
  // Takes the first participating user, who need not be the tutorial user set by the script.
  BandUser* user = FirstParticipant();
  return user ? dynamic_cast<GemTrack*>(user->GetTrack()) : nullptr;
}

GemTrackDir* TutorialPanel::GetGemTrackDir() const {
  GemTrack* track = GetGemTrack();
  return track ? track->GetGemTrackDir() : nullptr;
}

float TutorialPanel::GetGemTime(int gem) const {
  GemTrack* track = GetGemTrack();
  GemManager* gems = track ? track->GetGemManager() : nullptr;
  // A missing track or a gem index out of range gives 0, which a caller cannot tell from a gem at
  // the very start.
  if (!gems || gem < 0 || gem >= gems->NumGems()) return 0.0f;
  // Gem starts are in milliseconds: 4500 gives 4.5.
  return gems->GetGem(gem).Start() / 1000.0f;
}

void TutorialPanel::SetUsesHarmony(bool harmony) {
  if (BandUser* user = FirstParticipant()) user->SetPreferredScoreType(harmony ? kScoreHarmony : kScoreVocals);
}

bool TutorialPanel::IsLefty() const {
  GameplayOptions* options = mTutorialUser ? mTutorialUser->GetGameplayOptions() : nullptr;
  return options && options->GetLefty();
}

// ---- Timelines ----------------------------------------------------------------------------------

void TutorialPanel::ReloadTimeline() {
  static const Symbol kGetTimelineFile("get_timeline_file");
  // Files are cached by lesson name; without a lesson the null symbol is the key.
  Symbol key = mLesson ? Symbol(mLesson->Name()) : Symbol();
  auto cached = mTimelineCache.find(key);
  if (cached != mTimelineCache.end()) {
    // The old file goes before the new one is read, so after a failed read BeginTimeline falls
    // back to the get_timelines hook. Events already running keep their own references.
    cached->second->Release();
    mTimelineCache.erase(cached);
  }
  DataNode file = Hook(kGetTimelineFile);
  const char* path = file.Type() == kDataString || file.Type() == kDataSymbol ? file.LiteralStr() : nullptr;
  DataArray* read = path ? DataReadFile(path, false) : nullptr;
  // The set is element 1 of the file's first array.
  if (read && (read->Size() < 1 || read->Node(0).Type() != kDataArray || read->Array(0)->Size() < 2 ||
               read->Array(0)->Node(1).Type() != kDataArray)) {
    read->Release();
    read = nullptr;
  }
  // The cache takes over the reference from the read, so there is no release here.
  if (read) mTimelineCache[key] = read;
  else TheDebug.Notify(kNoticeUI, "%s: the timeline file \"%s\" cannot be read", PathName(this), path ? path : "");
  // Starts the lesson sequence again from kEnter, whether or not the file could be read.
  SetTutorialState(kEnter);
}

void TutorialPanel::ReloadLevel() {
  static const Symbol kReload("reload");
  // The timeline is read and the state restarted before the script's reload hook runs.
  ReloadTimeline();
  Hook(kReload);
}

void TutorialPanel::BeginTimeline() {
  static const Symbol kGetTimelines("get_timelines");
  Symbol key = mLesson ? Symbol(mLesson->Name()) : Symbol();
  auto cached = mTimelineCache.find(key);
  // The nested arrays need no test here, because ReloadTimeline stores a file only after checking
  // its shape.
  DataNode set = cached != mTimelineCache.end() ? DataNode(cached->second->Array(0)->Array(1), kDataArray)
                                                 : Hook(kGetTimelines);
  ParseTimeline(set.Type() == kDataArray ? set.LiteralArray() : nullptr);
}

void TutorialPanel::ParseTimeline(DataArray* set) {
  static const Symbol kTutorialError("tutorial_error");
  // Empties the event list, which the loop below also uses to tell whether it has found its
  // timeline.
  EndTimeline();
  const char* problem = nullptr;
  for (int i = 0; set && i < set->Size() && mEvents.empty() && !problem; i++) {
    if (set->Node(i).Type() != kDataArray) continue;
    DataArray* timeline = set->Array(i);
    // Element 0 is the timeline's name and the rest are its events. The first match with events is
    // used; a match with no events is passed over and the search goes on.
    if (timeline->Size() < 1 || timeline->Node(0).Type() != kDataSymbol || timeline->Sym(0) != mTimelineName) continue;
    for (int e = 1; e < timeline->Size(); e++) {
      if (!GoodEvent(timeline->Node(e))) {
        problem = MakeString("event %d of the timeline \"%s\" is no (time handler args ...) list", e, mTimelineName.Str());
        // One malformed event rejects the whole timeline; those already taken are released.
        EndTimeline();
        break;
      }
      // Held: the set may be a hook's answer that nothing else keeps.
      DataArray* event = timeline->Array(e);
      event->AddRef();
      mEvents.push_back({event->Float(0), event});
    }
  }
  mTimelinePos = 0;
  // Event times count from here: with a start at 40, an event at 2.5 is due at 42.5.
  mTimelineStart = mTutorialSeconds;
  if (!problem && mEvents.empty()) problem = MakeString("there is no timeline \"%s\" with events", mTimelineName.Str());
  if (problem) {
    // The level cannot go on: the panel says so and lets its script take the player back.
    TheDebug.Notify(kNoticeUI, "%s: %s", PathName(this), problem);
    Handle(Message(kTutorialError, DataNode(problem)), false);
  }
}

void TutorialPanel::PollTimeline() {
  // A finished timeline stays in its state. The same test covers a list emptied by EndTimeline,
  // which leaves the position as it was.
  if (mTimelinePos >= int(mEvents.size())) return;
  const Event& e = mEvents[size_t(mTimelinePos)];
  // Events go out in list order, at most one per poll. They are not sorted, so a late event holds
  // back earlier ones listed after it.
  if (e.mTime > mTutorialSeconds - mTimelineStart) return;
  DataArray* event = e.mData;
  // The handler may end the timeline.
  event->AddRef();
  // Rebuilds the event as a message: (2.5 play_vo intro) has play_vo in slot 1 and its argument in
  // slot 2, where the handlers read it. Slot 0, the time in the event, is left unset.
  DataArray* msg = new DataArray(event->Size());
  msg->Node(1) = event->Node(1);
  // Arguments are evaluated when the event is due, not when the timeline is parsed, so they see
  // the script's current values.
  for (int i = 2; i < event->Size(); i++) msg->Node(i) = event->Evaluate(i);
  // Moves on before the handler runs; if the handler starts a new timeline, its position stays at
  // 0.
  mTimelinePos++;
  Handle(msg, true);
  msg->Release();
  event->Release();
}

void TutorialPanel::EndTimeline() {
  // Gives back the reference ParseTimeline took for each event. Calling it with no events does
  // nothing.
  for (Event& e : mEvents) e.mData->Release();
  mEvents.clear();
}

// ---- Autoplay -----------------------------------------------------------------------------------

void TutorialPanel::StartAutoplayBRE(float maxInterval, bool playSounds) {
  mAutoplayPlayer = TheGame ? dynamic_cast<GemPlayer*>(TheGame->GetActivePlayer(0)) : nullptr;
  mAutoplayAudio = TheGame ? TheGame->GetAudio() : nullptr;
  // Must be set before the times are generated, since they are drawn from it.
  mAutoplayMaxInterval = maxInterval;
  GenerateAutoplayBRETimes();
  mAutoplayHits = 5;
  mAutoplaySounds = playSounds;
  mAutoplay = true;
}

void TutorialPanel::StopAutoplayBRE() {
  mAutoplayPlayer = nullptr;
  mAutoplayAudio = nullptr;
  mAutoplaySounds = false;
  mAutoplay = false;
}

void TutorialPanel::GenerateAutoplayBRETimes() {
  for (int pad = 0; pad < kNumAutoplayPads; pad++) GenerateAutoplayBRETimes(pad);
}

void TutorialPanel::GenerateAutoplayBRETimes(int pad) {
  // A random moment within the interval from now: at 10 with a maximum of 0.5, the pad is due
  // between 10 and 10.5.
  mAutoplayNext[pad] = mTutorialSeconds + RandomFloat(0.0f, mAutoplayMaxInterval);
}

void TutorialPanel::PollAutoplayBRE() {
  for (int pad = 0; pad < kNumAutoplayPads; pad++) PollAutoplayBRE(pad);
}

void TutorialPanel::PollAutoplayBRE(int pad) {
  if (!(mAutoplayNext[pad] < mTutorialSeconds)) return;
  // One count serves all pads and rises before use, so the first hit after a start is sent as 6.
  // It rises even when there is no player to hit.
  mAutoplayHits++;
  if (mAutoplayPlayer) {
    Player* own = mTutorialUser ? mTutorialUser->GetPlayer() : nullptr;
    TrackPanel* panel = GetTrackPanel();
    // Falls back to track 0 without a track panel or a player for the tutorial user.
    int track = panel && own ? panel->GetTrackNum(own) : 0;
    mAutoplayPlayer->FillSwing(track, mAutoplayHits, pad, -1, true, false);
    if (mAutoplayAudio) mAutoplayAudio->FillSwing(track, mAutoplayHits, pad, -1, true, false);
    if (mAutoplaySounds) mAutoplayPlayer->PlayDrum(pad, pad, 0.0f, Symbol(), 0);
  }
  // Drawn from the current time and not from the missed one, so a long frame gives a pad one hit
  // and no burst to catch up.
  GenerateAutoplayBRETimes(pad);
}

// ---- Script -------------------------------------------------------------------------------------

namespace {
// Gives the script 0 while no voice manager is loaded.
float VoDuration(VoiceMgr* vo, Symbol name) { return vo ? vo->GetDuration(name) : 0.0f; }
}  // namespace

// Script arguments start at slot 2, after the selector in slot 1. An object of the wrong class
// casts to null, so set_lesson with such an object clears the lesson. set_state switches at once,
// while set_next_state leaves a request for ApplyCandidate.
BEGIN_HANDLERS(TutorialPanel)
  HANDLE_ACTION(play_vo, PlayVO(_msg->ForceSym(2)))
  HANDLE_EXPR(is_vo_playing, int(IsVOPlaying()))
  HANDLE_ACTION(reset_vo, if (mVoiceMgr) mVoiceMgr->Abort())
  HANDLE_ACTION(pause_vo, if (mVoiceMgr) mVoiceMgr->SetPaused(true))
  HANDLE_ACTION(unpause_vo, if (mVoiceMgr) mVoiceMgr->SetPaused(false))
  HANDLE_EXPR(get_vo_duration, VoDuration(mVoiceMgr, _msg->ForceSym(2)))
  HANDLE_ACTION(enable_controller, EnableController())
  HANDLE_ACTION(disable_controller, DisableController())
  HANDLE_ACTION(setup_fader, if (TheGame) TheGame->AddMusicFader(mSongFader))
  HANDLE_ACTION(set_song_volume, mSongFader->SetVal(_msg->Float(2)))
  HANDLE_ACTION(set_sfx_volume, SetSFXVolume(_msg->Float(2)))
  HANDLE_ACTION(set_tutorial_user, SetTutorialUser(dynamic_cast<LocalBandUser*>(_msg->GetObj(2))))
  HANDLE_EXPR(get_tutorial_user, dynamic_cast<Cvn::Object*>(mTutorialUser))
  HANDLE_ACTION(stop_autoplay_bre, StopAutoplayBRE())
  HANDLE_ACTION(start_autoplay_bre, StartAutoplayBRE(_msg->Float(2), _msg->Int(3) != 0))
  HANDLE_ACTION(fade_song_out, FadeSongOut(_msg->Float(2)))
  HANDLE_ACTION(fade_song_in, FadeSongIn(_msg->Float(2)))
  HANDLE_ACTION(fade_song_down, FadeSongDown(_msg->Float(2)))
  HANDLE_ACTION(fade_song_silent, FadeSongSilent(_msg->Float(2)))
  HANDLE_ACTION(start_ambient_loop, StartAmbientLoop())
  HANDLE_ACTION(stop_ambient_loop, StopAmbientLoop())
  HANDLE_ACTION(pause_ambient_loop, PauseAmbientLoop(_msg->Int(2) != 0))
  HANDLE_ACTION(mute_all_tracks, MuteAllTracks())
  HANDLE_ACTION(unmute_all_tracks, UnmuteAllTracks())
  HANDLE_ACTION(reset_controller, ResetController())
  HANDLE_ACTION(set_state, SetTutorialState(TutorialState(_msg->Int(2))))
  HANDLE_ACTION(set_next_state, SetNextTutorialState(TutorialState(_msg->Int(2))))
  HANDLE_ACTION(set_next_state_string, SetNextTutorialStateString(_msg->Str(2)))
  HANDLE_EXPR(get_lesson, static_cast<Cvn::Object*>(mLesson.Ptr()))
  HANDLE_EXPR(get_challenge, static_cast<Cvn::Object*>(mChallenge.Ptr()))
  HANDLE_ACTION(set_lesson, SetLesson(dynamic_cast<TutorialLesson*>(_msg->GetObj(2))))
  HANDLE_ACTION(set_challenge, SetChallenge(dynamic_cast<TutorialChallenge*>(_msg->GetObj(2))))
  HANDLE_EXPR(get_tutorial_state, int(mState))
  HANDLE_EXPR(get_state_string, GetTutorialStateString(mState))
  HANDLE_EXPR(get_next_state_string, GetTutorialStateString(mNextState))
  HANDLE_ACTION(skip_state, SkipState())
  HANDLE_ACTION(point_arrow, PointArrow(_msg->Int(2), dynamic_cast<RndTransformable*>(_msg->GetObj(3)), _msg->Float(4)))
  HANDLE_ACTION(remove_arrow, RemoveArrow(dynamic_cast<RndTransformable*>(_msg->GetObj(2))))
  HANDLE_ACTION(point_gem_arrow, PointGemArrow(_msg->Int(2), _msg->Int(3), _msg->Int(4), _msg->Float(5)))
  HANDLE_ACTION(remove_gem_arrow, RemoveGemArrow(_msg->Int(2), _msg->Int(3)))
  HANDLE_ACTION(set_timeline_name, SetTimelineName(_msg->ForceSym(2)))
  HANDLE_ACTION(clear_all_arrows, ClearAllArrows())
  HANDLE_EXPR(get_gem_time, GetGemTime(_msg->Int(2)))
  HANDLE_EXPR(get_gem_track_dir, static_cast<Cvn::Object*>(GetGemTrackDir()))
  HANDLE_ACTION(set_uses_harmony, SetUsesHarmony(_msg->Int(2) != 0))
  HANDLE_ACTION(update_guide_track, UpdateGuideTrack(_msg->ForceSym(2)))
  HANDLE_ACTION(reload_timeline, ReloadTimeline())
  HANDLE_ACTION(reload_level, ReloadLevel())
  HANDLE_EXPR(tutorial_seconds, mTutorialSeconds)
  HANDLE_ACTION(pause_guide_track, PauseGuideTrack())
  HANDLE_ACTION(unpause_guide_track, UnpauseGuideTrack())
  HANDLE_ACTION(enable_guide_track, EnableGuideTrack(_msg->Int(2)))
  HANDLE_ACTION(modify_guide_pitch, ModifyGuidePitch(_msg->Int(2)))
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(TutorialPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
