// TutorialPanel: runs one tutorial level: lessons introduced by voice-over, shown with arrows,
// played against a short song or a timeline of script events, and closed by a challenge. All
// pedagogy is script: the panel's type supplies the lessons, the timelines and the hooks the state
// machine sends ("begin_<state>", "end_<state>", "goto_next_lesson" ...); the panel supplies the
// states, a clock that stops while paused, voice-overs, the song's fader, arrows, autoplayed drum
// fills and the controller of the tutorial's player, whose events it receives as its sink. The
// instrument panels derive from it. TheTutorialPanel is the entered panel.
//
// Hooks run synchronously inside the change or poll that sends them and may change the state
// themselves: the change nests, and the outer one finishes its own remaining steps afterwards.
#pragma once

#include <map>
#include <vector>

#include "platform/Timer.h"
#include "script/ObjPtr.h"
#include "songdata/BeatMatchControllerSink.h"
#include "ui/UIPanel.h"

class BeatMatchController;
class Fader;
class GemPlayer;
class GemTrack;
class GemTrackDir;
class GemTutorialArrow;
class LocalBandUser;
class MasterAudio;
class RndCam;
class RndDrawCallback;
class RndTransformable;
class Sfx;
class TransformTutorialArrow;
class VoiceMgr;

// A lesson and a challenge: plain scriptable objects whose answers come from their types'
// handlers; with none set, the panel's questions answer empty, 0 or false.
class TutorialLesson : public virtual Cvn::Object {
  OBJ_CLASS(TutorialLesson)
  void SetType(Symbol type) override;
  Symbol GetSong();
  Symbol GetTimeline();
  float GetChallengeTimeout();
  float GetChallengeFinishTime();
};

class TutorialChallenge : public virtual Cvn::Object {
  OBJ_CLASS(TutorialChallenge)
  void SetType(Symbol type) override;
  bool IsRunning();
  bool Success();
};

class TutorialPanel : public UIPanel, public BeatMatchControllerSink {
  OBJ_CLASS(TutorialPanel)

 public:
  enum TutorialState : int {
    kInvalid = -1,
    kEnter = 0,
    kLevelIntro = 1,
    kLevelOutro = 2,
    kLessonIntro = 3,
    kSongPlaying = 4,
    kChallenge = 5,
    kPostSuccess = 6,
    kPostFail = 7,
    kScript = 8,
    kGoingInteractive = 9,
    kGoingNonInteractive = 10,
    kTimeline = 11,
    kFailScreen = 12,
  };
  static constexpr int kNumAutoplayPads = 5;

  // One timeline entry: its time after the timeline's start and its (time selector args ...)
  // array.
  struct Event {
    float mTime;
    DataArray* mData;
  };
  struct ArrowStruct {
    RndTransformable* mTarget;
    TransformTutorialArrow* mArrow;
    RndDrawCallback* mCallback;
  };

  TutorialPanel();
  ~TutorialPanel() override;

  void SetType(Symbol type) override;
  void Draw() override;
  void Enter() override;
  void Exit() override;
  void Poll() override;
  void SetPaused(bool paused) override;
  void Load() override;
  void Unload() override;

  // What instrument panels do with a guide track; nothing here.
  virtual void UpdateGuideTrack(const Symbol& song) {}
  virtual void PauseGuideTrack() {}
  virtual void UnpauseGuideTrack() {}
  virtual void EnableGuideTrack(int part) {}
  virtual void ModifyGuidePitch(int semitones) {}

  // ---- States ----
  void SetTutorialState(TutorialState state);
  TutorialState GetTutorialState() const { return mState; }
  void SetNextTutorialState(TutorialState state) { mNextState = state; }
  void SetNextTutorialStateString(const char* name) { mNextState = GetTutorialStateFromString(name); }
  TutorialState GetNextTutorialState() const { return mNextState; }
  static const char* GetTutorialStateString(TutorialState state);
  static TutorialState GetTutorialStateFromString(const char* name);
  void SkipState();
  void PollState();

  void SetLesson(TutorialLesson* lesson) { mLesson = lesson; }
  TutorialLesson* GetLesson() const { return mLesson; }
  void SetChallenge(TutorialChallenge* challenge) { mChallenge = challenge; }
  TutorialChallenge* GetChallenge() const { return mChallenge; }
  void SetTutorialUser(LocalBandUser* user) { mTutorialUser = user; }
  LocalBandUser* GetTutorialUser() const { return mTutorialUser; }
  BeatMatchController* GetController() const { return mController; }
  float TutorialSeconds() const { return mTutorialSeconds; }

  // ---- Voice-overs ----
  // Stops the current one; plays name's "_lefty" event instead for a left-handed player when
  // there is one.
  void PlayVO(const Symbol& name);
  bool IsVOPlaying() const;
  VoiceMgr* GetVoiceMgr() const { return mVoiceMgr; }

  // ---- The controller ----
  void EnableController();
  void DisableController();
  void SetupJoypadMapping();
  void ResetController();
  // The panel owns the controller from here on (the one before is deleted).
  void AdoptController(BeatMatchController* controller);

  // ---- Sound ----
  void FadeSongOut(float seconds);
  void FadeSongDown(float seconds);
  void FadeSongSilent(float seconds);
  void FadeSongIn(float seconds);
  void SetSFXVolume(float db);
  void MuteAllTracks();
  void UnmuteAllTracks();
  void StartAmbientLoop();
  void StopAmbientLoop();
  void PauseAmbientLoop(bool pause);
  Fader* SongFader() const { return mSongFader; }

  // ---- The game ----
  GemTrack* GetGemTrack() const;
  GemTrackDir* GetGemTrackDir() const;
  float GetGemTime(int gem) const;
  void SetUsesHarmony(bool harmony);
  bool IsLefty() const;

  // ---- Timelines and autoplay ----
  void ReloadTimeline();
  void ReloadLevel();
  void SetTimelineName(const Symbol& name) { mTimelineName = name; }
  Symbol TimelineName() const { return mTimelineName; }
  void BeginTimeline();
  void ParseTimeline(DataArray* set);
  void PollTimeline();
  void EndTimeline();
  const std::vector<Event>& TimelineEvents() const { return mEvents; }
  int TimelinePosition() const { return mTimelinePos; }
  void StartAutoplayBRE(float maxInterval, bool playSounds);
  void StopAutoplayBRE();
  void PollAutoplayBRE();
  void PollAutoplayBRE(int pad);
  void GenerateAutoplayBRETimes();
  void GenerateAutoplayBRETimes(int pad);
  bool AutoplayOn() const { return mAutoplay; }
  int AutoplayHits() const { return mAutoplayHits; }

  // ---- Arrows ----
  void PointArrow(int direction, RndTransformable* target, float distance);
  void RemoveArrow(RndTransformable* target);
  void PointGemArrow(int direction, int gem, int slot, float distance);
  void RemoveGemArrow(int gem, int slot);
  void ClearAllArrows();
  void SetCamera(RndDrawCallback* callback, RndCam* cam);
  int GetLowestCallbackId() const;
  void GetCallbackName(char* name, int size) const;
  const std::vector<ArrowStruct>& Arrows() const { return mArrows; }
  const std::vector<GemTutorialArrow*>& GemArrows() const { return mGemArrows; }

  bool LevelDone() const { return mLevelDone; }

 private:
  // The hook's answer (unhandled when the type has no handler).
  DataNode Hook(Symbol name);
  DataNode HookState(const char* prefix, TutorialState state);
  void ApplyCandidate(TutorialState candidate);
  // The state after lesson_intro: timeline (its name set) or song_playing, else none.
  TutorialState LessonCandidate();
  // The challenge's judgement this poll, kInvalid to stay.
  TutorialState JudgeChallenge();
  void UpdateClock();

  VoiceMgr* mVoiceMgr = nullptr;
  TutorialState mState = kInvalid;
  TutorialState mNextState = kInvalid;
  float mTutorialSeconds = 0.0f;
  std::vector<Event> mEvents;
  Symbol mTimelineName;
  int mTimelinePos = 0;
  float mTimelineStart = 0.0f;
  std::map<Symbol, DataArray*> mTimelineCache;
  int mAutoplayHits = 0;
  bool mAutoplay = false;
  bool mAutoplaySounds = false;
  float mAutoplayMaxInterval = 0.0f;
  float mAutoplayNext[kNumAutoplayPads] = {};
  GemPlayer* mAutoplayPlayer = nullptr;
  MasterAudio* mAutoplayAudio = nullptr;
  Sfx* mAmbient = nullptr;
  bool mAmbientStarted = false;
  Timer mTimer;
  BeatMatchController* mController = nullptr;
  Fader* mSongFader;
  // Script's objects, forgotten when script deletes them.
  ObjPtr<TutorialLesson> mLesson{this};
  ObjPtr<TutorialChallenge> mChallenge{this};
  float mChallengeStart = 0.0f;
  float mFirstSuccess = 0.0f;
  std::vector<ArrowStruct> mArrows;
  std::vector<GemTutorialArrow*> mGemArrows;
  bool mLevelDone = false;
  LocalBandUser* mTutorialUser = nullptr;
};

extern TutorialPanel* TheTutorialPanel;
