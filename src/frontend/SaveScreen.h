// SaveScreen: the one screen through which every load and save of the profile runs: the autoload
// at start-up, the autosave after play (the pending online results uploaded first), the manual
// save and load, and the notice that autosave is off. A state machine: each state that needs the
// player sends an "update_..." token to the screen's own handlers, whose type definition shows the
// dialog with the buttons "option1.btn" and "option2.btn", and the choice comes back as the
// selected component.
//
// Nothing is written over a save the player did not choose to give up: a damaged or older save is
// overwritten only from its dialog's first option, a newer one only after a second confirmation,
// and a storage failure the game cannot explain leaves a way on without saving.
//
// SaveJobs below run the same loads and saves without the questions where no screen can ask them
// (a song played from the command line).
#pragma once

#include <vector>

#include "frontend/shell/BandScreen.h"
#include "platform/Timer.h"

class FrontEndProfile;
class LocalBandUser;
class Profile;

class SaveScreen : public BandScreen {
  OBJ_CLASS(SaveScreen)

 public:
  enum Mode { kModeAutoload = 0, kModeAutosave = 1, kModeManualSave = 2, kModeManualLoad = 3, kModeAutosaveOff = 4 };
  enum State {
    kIdle,
    kClear,
    kAutoloadStart,
    kAutoloadCheck,
    kAutosaveWarning,
    kAutoloadLoad,
    kAutoloadCorrupt,
    kAutoloadObsolete,
    kAutoloadFuture,
    kAutoloadFinish,
    kSave,
    kSaveAskOverwrite,
    kSaveNew,
    kConfirmOverwrite,
    kNotEnoughSpace,
    kNotEnoughInodes,
    kConfirmNoSave,
    kSaveFailed,
    kLoadFailed,
    kStorageFailure,
    kAutosaveOff,
    kSucceeded,
    kCancelled,
    kUploadCheck,
    kUploadNext,
    kUpload,
    kUploadErrorStart,
    kUploadErrorView,
    kUploadErrorPrev,
    kUploadErrorNext,
    kUploadErrorsDone,
    kUploadDone,
    kAutosaveSave,
    kAutosaveDone,
    kManualSave,
    kManualSaveDone,
    kManualLoad,
    kManualLoadConfirmUnsaved,
    kManualLoadLoad,
    kManualLoadNoFile,
    kManualLoadCorrupt,
    kManualLoadDone,
    kDone,
    kExiting,
  };
  // The least time the screen clears for, and a save's message stays up.
  static constexpr float kClearMs = 250, kMinSaveMs = 1000;

  SaveScreen();
  ~SaveScreen() override;

  void Enter(UIScreen* from) override;
  void Exit(UIScreen* to) override;
  bool Exiting() override;
  void Poll() override;

  void SetState(State s);
  State GetState() const { return mState; }
  int GetMode() const { return mMode; }
  // By the mode, the state that finishes a job whose save or load was given up.
  void SaveLoadErrorSetState();
  bool IgnoreInput(const char* reason) const;
  bool CanBackOut() const { return mState == kManualLoadConfirmUnsaved; }

  // The run's first autoload is still to come (its warning not shown yet), or a profile was newly
  // signed in.
  bool IsReasonToAutoload();
  bool IsReasonToAutosave();
  bool IsReasonToUpload();
  bool SongCacheNeedsWrite();
  FrontEndProfile* GetNewSigninProfile();
  FrontEndProfile* GetAutosavableProfile();
  // The title a save dialog's label shows: none.
  const char* GetDialogTitle() const { return ""; }

  void InitFirstTimeFlags();
  void LoadFirstTimeFlags();

  bool AutosaveWarningShown() const { return mAutosaveWarningShown; }
  bool OperationPending() const { return mOperationPending; }
  int ErrorIndex() const { return mErrorIndex; }
  int NumUploadErrors() const;

 private:
  // The state's entry action.
  void Entered(State s);
  void SendMsg(const char* type);
  void SendUserMsg(const char* type);
  FrontEndProfile* CurrentProfile() const;
  // The selection table: the component chosen in the state.
  void Select(Symbol component);
  void LoadResult(int result);
  void SavePoll();
  void UploadStep(DataArray* msg);

  DataNode OnButtonDown(DataArray* msg);
  DataNode OnJoypadConnect(DataArray* msg);
  DataNode OnComponentSelect(DataArray* msg);
  DataNode OnComponentSelectDone(DataArray* msg);
  DataNode OnMemcardResult(DataArray* msg);
  DataNode OnSkyhallOpComplete(DataArray* msg);
  DataNode OnSigninChanged(DataArray* msg);
  DataNode OnSetManualUser(DataArray* msg);

  int mMode = 0;
  State mState = kIdle;
  State mSelectionState = kIdle;
  State mReturnState = kIdle;
  LocalBandUser* mCurrentUser = nullptr;
  LocalBandUser* mManualUser = nullptr;
  Timer mStateTimer;
  std::vector<Profile*> mUploadList;
  DataArray* mUploadErrors;
  int mErrorIndex = 0;
  bool mAutosaveWarningShown = false;
  bool mFirstTimeFlagsPending = true;
  bool mFirstTimeDrum = false, mFirstTimeGuitar = false, mFirstTimeVocals = false, mFirstTimeCalibrate = true;
  bool mOperationPending = false;
  int mLastSaveResult = 0;
};

// The run's first load: a missing save is made at once; a damaged, older or newer one is left as
// it is and the game goes on without saving (state 2), since nothing may be written over it
// without the player's choice. After it, an autosave whenever the profile or the options have
// changes to keep.
void SaveJobsStart();
// Each frame: takes a finished load's or save's result, and starts an autosave when one is due.
void SaveJobsPoll();
// Main thread: waits for the load or save under way and runs what is due after it, so that the
// run's first load is in before anything plays and the last results are on the flash before the
// program leaves, without main-loop passes in between.
void SaveJobsFinish();
// A load or a save is under way, or an autosave is due.
bool SaveJobsBusy();
