// SaveScreen: the states' entry actions, the load, save and selection tables, the upload step and
// the first-time flags; and the save jobs without a screen.
#include "frontend/SaveScreen.h"

#include <algorithm>

#include "frontend/MemcardMgr.h"
#include "frontend/ProfileMgr.h"
#include "frontend/SkyhallOpCompleteMsg.h"
#include "frontend/UploadErrorMgr.h"
#include "frontend/shell/ShellNet.h"
#include "gameplay/BandUser.h"
#include "gameplay/NetSession.h"
#include "gameplay/SongMgr.h"
#include "platform/Debug.h"
#include "platform/JoypadMsgs.h"
#include "platform/Memcard.h"
#include "platform/PlatformMgr.h"
#include "platform/ThreadCall.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "ui/UIComponent.h"
#include "ui/UIPanel.h"
#include "util/CacheMgr.h"

namespace {
// Runs loading, saving, uploading and switching saving off as one state machine. Enter reads the
// mode, and Poll leaves kClear for that mode's first state; from there SetState calls Entered,
// which shows a message, starts an operation or moves straight on. Waiting states end when a
// result message arrives or Select takes the player's choice, and the paths meet in kDone.
// mOperationPending spans the time from start to result, even while the screen exits. The SaveJobs
// functions load and save without the screen: SaveJobsStart begins the load, and repeated
// SaveJobsPoll calls carry the work on through gJob.
struct SaveKeys {
  Symbol signinChanged = "signin_changed", storageChanged = "storage_changed", mode = "mode",
         isMetaLoading = "is_meta_loading", option1 = "option1.btn", option2 = "option2.btn", lastUser = "last_user",
         skipUpload = "saveload_skip_upload";
};
const SaveKeys& SaveK() {
  static const SaveKeys k;
  return k;
}

int ScreenIntProperty(Cvn::Object* o, Symbol name) {
  const DataNode* p = o->Property(name, false);
  return p && p->Type() == kDataInt ? p->Int() : 0;
}
}  // namespace

// The error array is never null: it starts empty and is replaced rather than cleared, so
// NumUploadErrors can ask its size at any time. Each replacement releases the old array first.
SaveScreen::SaveScreen() : mUploadErrors(new DataArray(0)) { mUploadList.reserve(1); }

SaveScreen::~SaveScreen() { mUploadErrors->Release(); }

// ---- Life cycle ---------------------------------------------------------------------------------

void SaveScreen::Enter(UIScreen* from) {
  mCurrentUser = nullptr;
  ThePlatformMgr.AddSink(this, SaveK().signinChanged);
  ThePlatformMgr.AddSink(this, SaveK().storageChanged);
  // SetState below restarts the timer too, but it returns early when the state already is kClear.
  // This line covers that case.
  mStateTimer.Restart();
  mMode = ScreenIntProperty(this, SaveK().mode);
  SetState(kClear);
  BandScreen::Enter(from);
}

void SaveScreen::Exit(UIScreen* to) {
  ThePlatformMgr.RemoveSink(this, SaveK().signinChanged);
  ThePlatformMgr.RemoveSink(this, SaveK().storageChanged);
  mStateTimer.Stop();
  SetState(kExiting);
  BandScreen::Exit(to);
}

// Stays true until Poll moves kExiting to kIdle, that is, until the pending operation and the
// cache have finished.
bool SaveScreen::Exiting() { return mState == kExiting || BandScreen::Exiting(); }

void SaveScreen::Poll() {
  BandScreen::Poll();
  switch (mState) {
    case kClear:
      if (mStateTimer.SplitMs() < kClearMs) return;
      switch (mMode) {
        case kModeAutoload: SetState(kAutoloadStart); break;
        case kModeAutosave: SetState(kUploadCheck); break;
        case kModeManualSave: SetState(kManualSave); break;
        case kModeManualLoad: SetState(kManualLoad); break;
        case kModeAutosaveOff:
          // kManualSave and kManualLoad take over the manual user on entry. kAutosaveOff is also
          // reached from other paths and does not, so the user is set here first.
          mCurrentUser = mManualUser;
          SetState(kAutosaveOff);
          break;
        default: SetState(kDone); break;
      }
      return;
    case kSave:
    case kSaveAskOverwrite:
    case kSaveNew: SavePoll(); return;
    case kExiting:
      // No cache manager counts as a finished one. OnMemcardResult and OnSkyhallOpComplete lower
      // the pending flag in whatever state the screen is, so a late result still ends this wait.
      if (!mOperationPending && (!TheCacheMgr || TheCacheMgr->IsDone())) SetState(kIdle);
      return;
    default: return;
  }
}

// ---- The state machine --------------------------------------------------------------------------

void SaveScreen::SetState(State s) {
  // Entering the present state again does nothing. Stepping through upload errors therefore goes
  // by way of kUploadErrorPrev and kUploadErrorNext, which change the index and then enter
  // kUploadErrorView anew.
  if (s == mState) return;
  mState = s;
  mStateTimer.Restart();
  // Entered may call SetState again, so one call can run through several states. State and timer
  // are set beforehand for that reason, and on return the state need not be s any more.
  Entered(s);
}

void SaveScreen::SaveLoadErrorSetState() {
  // Despite the name, success and cancelling go on from here too. An autoload may pass through
  // kAutoloadFinish twice: once after the load, and again after a save started there.
  switch (mMode) {
    case kModeAutoload: SetState(kAutoloadFinish); break;
    case kModeAutosave:
    case kModeAutosaveOff: SetState(kAutosaveDone); break;
    case kModeManualSave: SetState(kManualSaveDone); break;
    case kModeManualLoad: SetState(kManualLoadDone); break;
    default: break;
  }
}

bool SaveScreen::IgnoreInput(const char*) const {
  // These states offer nothing to choose. States that wait for an operation are not listed; Select
  // ignores them through its default case.
  return mState == kIdle || mState == kClear || mState == kDone || mState == kExiting;
}

FrontEndProfile* SaveScreen::CurrentProfile() const {
  // The manager ignores the user and returns the console's one profile, so this works while
  // mCurrentUser is null, as in an autoload or autosave. The result is null only when there is no
  // profile.
  return static_cast<FrontEndProfile*>(TheFrontEndProfileMgr.GetProfile(mCurrentUser));
}

void SaveScreen::SendMsg(const char* type) {
  Message msg{Symbol(type)};
  Handle(msg, true);
}

void SaveScreen::SendUserMsg(const char* type) {
  String name = mCurrentUser ? mCurrentUser->UserName() : String("");
  Message msg(Symbol(type), DataNode(name.c_str()), DataNode(mCurrentUser ? mCurrentUser->GetPadNum() + 1 : -1));
  Handle(msg, true);
}

void SaveScreen::Entered(State s) {
  FrontEndProfile* profile = CurrentProfile();
  switch (s) {
    case kIdle: return;
    case kClear: SendMsg("update_clear"); return;
    case kAutoloadStart:
      InitFirstTimeFlags();
      SetState(kAutoloadCheck);
      return;
    case kAutoloadCheck:
      if (!mAutosaveWarningShown) {
        SetState(kAutosaveWarning);
      } else if (GetNewSigninProfile()) {
        SetState(kAutoloadLoad);
      } else {
        SetState(kAutoloadFinish);
      }
      return;
    case kAutosaveWarning:
      mAutosaveWarningShown = true;
      SendMsg("update_autoload_autosave_warning");
      return;
    case kAutoloadLoad:
    case kManualLoadLoad:
      SendMsg(s == kAutoloadLoad ? "update_autoload_load" : "update_manualload_load");
      // Raised before the call, because a result handled during the call lowers it and must not be
      // overwritten.
      mOperationPending = true;
      TheMemcardMgr.OnLoadGame(profile);
      return;
    case kAutoloadCorrupt: SendMsg("update_autoload_corrupt"); return;
    case kAutoloadObsolete: SendUserMsg("update_autoload_obsolete"); return;
    case kAutoloadFuture: SendUserMsg("update_autoload_future"); return;
    case kSaveNew:
      SendMsg("update_save_game_nand_09");
      mOperationPending = true;
      // Cleared so that SavePoll cannot take an earlier save's result for this one.
      mLastSaveResult = 0;
      TheMemcardMgr.OnSaveGame(profile, true);
      return;
    case kAutoloadFinish:
      // This may mark instruments as played in the options, so it has to run before they are asked
      // whether they need saving. If they do, the completion call below waits until the save has
      // led back to this state.
      LoadFirstTimeFlags();
      if (TheFrontEndProfileMgr.GlobalOptionsNeedsSave()) {
        SetState(kSave);
      } else {
        TheFrontEndProfileMgr.HandleProfileLoadComplete();
        SetState(kDone);
      }
      return;
    case kSave:
    case kSaveAskOverwrite:
      SendMsg("update_save_game");
      mOperationPending = true;
      mLastSaveResult = 0;
      // kSave passes true and kSaveAskOverwrite false. A kMCAlreadyExists answer leads to
      // kConfirmOverwrite, whose first option enters kSave and repeats the save with true.
      TheMemcardMgr.OnSaveGame(profile, s == kSave);
      return;
    case kConfirmOverwrite: SendMsg("update_save_confirm_overwrite"); return;
    case kNotEnoughSpace: SendMsg("update_save_not_enough_space_wii"); return;
    case kNotEnoughInodes: SendMsg("update_save_not_enough_inodes_wii"); return;
    case kConfirmNoSave: SendMsg("update_confirm_continue_no_save_wii"); return;
    case kSaveFailed: SendMsg("update_save_failed"); return;
    case kLoadFailed: SendMsg("update_load_failed"); return;
    case kStorageFailure:
      // Power and reset wait while the flag is up; the player's choice (continue without saving)
      // takes it down again, so the console never stays locked on this message.
      ThePlatformMgr.SetStorageWriteInProgress(true);
      SendMsg("update_unknown_nand_failure");
      return;
    case kAutosaveOff:
      // State 2 goes to both the profile and the options. AutosaveDue, for one, starts a save only
      // when the profile is in state 1.
      TheMemcardMgr.SaveLoadProfileComplete(profile, 2);
      TheFrontEndProfileMgr.SetGlobalOptionsSaveState(2);
      SendMsg("update_autosave_disabled");
      return;
    case kSucceeded:
    case kCancelled: {
      // A cancelled job passes -1, which SetGlobalOptionsSaveState ignores, so the options keep
      // the state they had.
      int state = s == kSucceeded ? 1 : -1;
      TheMemcardMgr.SaveLoadProfileComplete(profile, state);
      TheFrontEndProfileMgr.SetGlobalOptionsSaveState(state);
      // The job finishes by its mode, as when saving was given up.
      SaveLoadErrorSetState();
      return;
    }
    case kUploadCheck:
      if (!IsReasonToUpload()) {
        SetState(kUploadDone);
        return;
      }
      mUploadList = TheFrontEndProfileMgr.GetAll();
      SetState(kUploadNext);
      return;
    case kUploadNext: SetState(mUploadList.empty() ? kUploadDone : kUpload); return;
    case kUpload:
      // The profile leaves the list before its upload runs, so the loop through kUploadNext ends.
      // With one profile the path is kUploadNext, kUpload, UploadStep, then kUploadNext with an
      // empty list, which leads to kUploadDone. Only kUploadNext enters this state, and only while
      // the list has an entry.
      mUploadList.erase(mUploadList.begin());
      mOperationPending = true;
      SendMsg("update_upload");
      return;
    case kUploadErrorStart:
      if (NumUploadErrors() == 1) {
        mErrorIndex = 0;
        SetState(kUploadErrorView);
        return;
      }
      {
        Message msg(Symbol("update_upload_error_start"), DataNode(NumUploadErrors()));
        Handle(msg, true);
      }
      return;
    case kUploadErrorView: {
      DataNode entry = mErrorIndex < NumUploadErrors() ? mUploadErrors->Node(mErrorIndex) : DataNode(0);
      Message msg(Symbol("update_upload_error_view"), entry, DataNode(mErrorIndex), DataNode(NumUploadErrors()));
      Handle(msg, true);
      return;
    }
    case kUploadErrorPrev:
      mErrorIndex = std::max(mErrorIndex - 1, 0);
      SetState(kUploadErrorView);
      return;
    case kUploadErrorNext:
      // Stops at the last error: with three errors, index 2 stays 2. The inner max keeps the index
      // at 0 for an empty list, where the count less one is -1.
      mErrorIndex = std::min(mErrorIndex + 1, std::max(NumUploadErrors() - 1, 0));
      SetState(kUploadErrorView);
      return;
    case kUploadErrorsDone:
      mUploadErrors->Release();
      mUploadErrors = new DataArray(0);
      mErrorIndex = 0;
      SetState(kUploadDone);
      return;
    case kUploadDone: SetState(kAutosaveSave); return;
    case kAutosaveSave: SetState(kSave); return;
    case kAutosaveDone: SetState(kDone); return;
    case kManualSave:
      mCurrentUser = mManualUser;
      SetState(kSaveAskOverwrite);
      return;
    case kManualSaveDone: SetState(kDone); return;
    case kManualLoad: {
      mCurrentUser = mManualUser;
      int pad = mManualUser ? mManualUser->GetPadNum() : 0;
      SetState(TheFrontEndProfileMgr.HasUnsavedDataForPad(pad) ? kManualLoadConfirmUnsaved : kManualLoadLoad);
      return;
    }
    case kManualLoadConfirmUnsaved: SendUserMsg("update_manualload_confirm_unsaved"); return;
    case kManualLoadNoFile: SendMsg("update_manualload_no_file"); return;
    case kManualLoadCorrupt: SendMsg("update_manualload_corrupt"); return;
    case kManualLoadDone:
      SendMsg("update_manualload_done");
      SetState(kDone);
      return;
    case kDone:
      SendMsg("update_clear");
      SendMsg("on_done");
      TheMemcardMgr.SaveLoadAllComplete();
      return;
    case kExiting: return;
  }
}

void SaveScreen::LoadResult(int result) {
  const bool autoload = mState == kAutoloadLoad;
  switch (result) {
    case kMCNoError: SetState(kSucceeded); return;
    case kMCCorrupt: SetState(autoload ? kAutoloadCorrupt : kManualLoadCorrupt); return;
    // A missing file is normal for an autoload, which goes on to write the first save; a manual
    // load reports it instead.
    case kMCFileNotFound: SetState(autoload ? kSaveNew : kManualLoadNoFile); return;
    case MemcardMgr::kResultOlder: SetState(kAutoloadObsolete); return;
    case MemcardMgr::kResultNewer: SetState(kAutoloadFuture); return;
    case kMCUnknownError: SetState(kStorageFailure); return;
    default: SetState(kLoadFailed); return;
  }
}

void SaveScreen::SavePoll() {
  // A result is held back until the state is kMinSaveMs old, so the saving message stays up that
  // long even after a quick save.
  if (mOperationPending || mStateTimer.SplitMs() < kMinSaveMs) return;
  switch (mLastSaveResult) {
    case kMCNoError: SetState(kSucceeded); return;
    case kMCAlreadyExists: SetState(kConfirmOverwrite); return;
    case kMCNotEnoughSpace: SetState(kNotEnoughSpace); return;
    case kMCNotEnoughInodes: SetState(kNotEnoughInodes); return;
    case kMCUnknownError: SetState(kStorageFailure); return;
    default: SetState(kSaveFailed); return;
  }
}

void SaveScreen::Select(Symbol c) {
  const bool one = c == SaveK().option1, two = c == SaveK().option2;
  switch (mState) {
    case kAutosaveWarning: SetState(kAutoloadLoad); return;
    case kAutoloadFuture:
      // A newer game's save holds what this one cannot read: it is given up only when the player
      // confirms it once more.
      SetState(one ? kConfirmOverwrite : kAutosaveOff);
      return;
    case kAutoloadCorrupt:
    case kAutoloadObsolete:
    case kConfirmOverwrite: SetState(one ? kSave : kAutosaveOff); return;
    case kNotEnoughSpace:
    case kNotEnoughInodes:
      if (one) {
        // Remembers which of the two space messages asked, so that declining to go on without
        // saving returns to the same one.
        mReturnState = mState;
        SetState(kConfirmNoSave);
      } else {
        ThePlatformMgr.WiiShutdown(kQuitDataManager);
      }
      return;
    case kConfirmNoSave:
      if (one) {
        SetState(kAutosaveOff);
      } else {
        SetState(mReturnState);
      }
      return;
    case kStorageFailure:
      ThePlatformMgr.SetStorageWriteInProgress(false);
      SetState(kAutosaveOff);
      return;
    case kSaveFailed:
    case kLoadFailed:
    case kManualLoadNoFile:
    case kManualLoadCorrupt: SetState(kAutosaveOff); return;
    case kAutosaveOff: SaveLoadErrorSetState(); return;
    case kUploadErrorStart:
      if (one) {
        mErrorIndex = 0;
        SetState(kUploadErrorView);
      } else {
        SetState(kUploadErrorsDone);
      }
      return;
    case kUploadErrorView: SetState(one ? kUploadErrorPrev : two ? kUploadErrorNext : kUploadErrorsDone); return;
    case kManualLoadConfirmUnsaved: SetState(one ? kManualLoadLoad : kCancelled); return;
    default: return;
  }
}

void SaveScreen::UploadStep(DataArray* a) {
  SkyhallOpCompleteMsg msg(a);
  mUploadErrors->Release();
  mUploadErrors = new DataArray(0);
  // -1 means the message brought no error array, 0 that no entry in it was kept. Both are below 1
  // and skip the error screens.
  int count = -1;
  int firstCode = 0;
  if (msg.Arg2().Type() == kDataArray) {
    DataArray* errors = msg.Arg2().Array(a);
    std::vector<DataNode> kept;
    for (int i = 0; i < errors->Size(); i++) {
      if (errors->Type(i) != kDataArray) continue;
      DataArray* e = errors->Array(i);
      // An entry must be an array with an integer code and a second element; others are dropped. A
      // second element that is no text counts as an empty name.
      if (e->Size() < 2 || e->Type(0) != kDataInt) continue;
      const char* name = e->Type(1) == kDataString || e->Type(1) == kDataSymbol ? e->Str(1) : "";
      if (TheUploadErrorMgr && TheUploadErrorMgr->ShouldDisplayUploadError(e->Int(0), name)) kept.push_back(errors->Node(i));
    }
    mUploadErrors->Release();
    mUploadErrors = new DataArray(int(kept.size()));
    // The entries are copied because the error screens read them after this message has been
    // handled.
    for (size_t i = 0; i < kept.size(); i++) mUploadErrors->Node(int(i)) = kept[i];
    count = int(kept.size());
    if (count > 0) firstCode = kept[0].Array(a)->Int(0);
  }
  // A lone error with code 1 is skipped as well. Kept codes 1 and 4 together give a count of 2 and
  // are shown.
  const bool skip = ScreenIntProperty(this, SaveK().isMetaLoading) != 0 || msg.Error() != 0 || count < 1 ||
                    (count == 1 && firstCode == 1);
  SetState(skip ? kUploadNext : kUploadErrorStart);
}

int SaveScreen::NumUploadErrors() const { return mUploadErrors->Size(); }

// ---- Queries ------------------------------------------------------------------------------------

FrontEndProfile* SaveScreen::GetNewSigninProfile() {
  std::vector<FrontEndProfile*> all = TheFrontEndProfileMgr.GetNewlySignedIn();
  return all.empty() ? nullptr : all[0];
}

FrontEndProfile* SaveScreen::GetAutosavableProfile() {
  std::vector<FrontEndProfile*> all = TheFrontEndProfileMgr.GetShouldAutosave();
  return all.empty() ? nullptr : all[0];
}

// True until the warning has been shown once, even with nobody newly signed in, so the warning
// gets its chance to appear.
bool SaveScreen::IsReasonToAutoload() { return !mAutosaveWarningShown || GetNewSigninProfile(); }

bool SaveScreen::SongCacheNeedsWrite() { return TheSongMgr && TheSongMgr->SongCacheNeedsWrite(); }

bool SaveScreen::IsReasonToUpload() {
  DataNode* skip = DataVariable(SaveK().skipUpload);
  if (skip && skip->Type() == kDataInt && skip->Int() != 0) return false;
  if (TheFrontEndProfileMgr.AllSongsUnlocked()) return false;
  // isServerConnected is a callback that may be unset; unset counts as offline.
  if (!TheShellNetServices.isServerConnected || !TheShellNetServices.isServerConnected()) return false;
  return TheFrontEndProfileMgr.NeedsUpload();
}

bool SaveScreen::IsReasonToAutosave() {
  return GetAutosavableProfile() || IsReasonToUpload() || TheFrontEndProfileMgr.GlobalOptionsNeedsSave() ||
         SongCacheNeedsWrite();
}

// ---- First-time flags ---------------------------------------------------------------------------

void SaveScreen::InitFirstTimeFlags() {
  // LoadFirstTimeFlags lowers the pending flag when an autoload finishes. Later autoloads clear
  // all four flags here and show no first-time screens.
  if (!mFirstTimeFlagsPending) {
    mFirstTimeDrum = mFirstTimeGuitar = mFirstTimeVocals = mFirstTimeCalibrate = false;
    return;
  }
  mFirstTimeCalibrate = true;
  mFirstTimeDrum = mFirstTimeGuitar = mFirstTimeVocals = false;
  UIPanel* splash = ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<UIPanel>("splash_panel", false) : nullptr;
  const DataNode* last = splash ? splash->Property(SaveK().lastUser, false) : nullptr;
  BandUser* user = last && last->Type() == kDataObject ? dynamic_cast<BandUser*>(last->GetObj()) : nullptr;
  if (!user || !user->IsLocal() || !user->GetLocalBandUser()) return;
  int t = user->GetLocalBandUser()->ConnectedControllerType();
  // The controller value is passed on as the played-before kind, so drum, guitar and vocals must
  // keep the order of kinds 0 to 2.
  if (t < kControllerDrum || t > kControllerVocals) return;
  TheFrontEndProfileMgr.SetPlayedBefore(t);
  mFirstTimeDrum = t == kControllerDrum;
  mFirstTimeGuitar = t == kControllerGuitar;
  mFirstTimeVocals = t == kControllerVocals;
}

void SaveScreen::LoadFirstTimeFlags() {
  if (!mFirstTimeFlagsPending) return;
  FrontEndProfileMgr& mgr = TheFrontEndProfileMgr;
  // Without loaded options the guesses from InitFirstTimeFlags stand. With them, a flag stays up
  // only for an instrument the options have not recorded: with a guitar connected and only drums
  // recorded, the guitar flag stays and guitar is recorded now.
  if (mgr.GetPlayedBefore(3)) {
    bool* flags[3] = {&mFirstTimeDrum, &mFirstTimeGuitar, &mFirstTimeVocals};
    for (int kind = 0; kind < 3; kind++) {
      if (*flags[kind] && !mgr.GetPlayedBefore(kind)) {
        mgr.SetPlayedBefore(kind);
      } else {
        *flags[kind] = false;
      }
    }
    mFirstTimeCalibrate = !mgr.GetPlayedBefore(3);
  } else {
    mgr.SetPlayedBefore(3);
  }
  // A save started in kAutoloadFinish leads back to it. Without this line the second pass would
  // find kind 3 and the instrument already recorded, and would clear the flags just decided.
  mFirstTimeFlagsPending = false;
}

// ---- Messages -----------------------------------------------------------------------------------

DataNode SaveScreen::OnButtonDown(DataArray* a) {
  ButtonDownMsg m(a);
  // Answering 1 swallows the button while there is nothing to choose, unless an event dialog is on
  // top.
  if (IgnoreInput("button down") && !IsEventDialogOnTop()) return DataNode(1);
  if (m.GetAction() == kActionCancel && CanBackOut()) {
    SetState(kDone);
    return DataNode(1);
  }
  return BandScreen::OnMsg(m);
}

DataNode SaveScreen::OnJoypadConnect(DataArray* a) {
  JoypadConnectionMsg m(a);
  // Only the current user's own controller counts, and only where backing out is allowed. An
  // autoload has no current user, so it goes on.
  if (mCurrentUser && m.GetUser() == static_cast<LocalUser*>(mCurrentUser) && !m.Connected() && CanBackOut()) {
    SetState(kDone);
    return DataNode(1);
  }
  return DataNode(kDataUnhandled, 0);
}

DataNode SaveScreen::OnComponentSelect(DataArray* a) {
  DataNode r = OnEventMsgCommon(a);
  if (r.Type() != kDataUnhandled) return r;
  // The state is noted when a button is chosen and compared when the selection is done. If the
  // state moved on in between, the choice belonged to an earlier message and is dropped.
  mSelectionState = mState;
  return DataNode(kDataUnhandled, 0);
}

DataNode SaveScreen::OnComponentSelectDone(DataArray* a) {
  if (IsEventDialogOnTop()) return OnEventMsgCommon(a);
  State taken = mSelectionState;
  // Reset so that one press acts once. kIdle cannot match below, because IgnoreInput turns that
  // state away first.
  mSelectionState = kIdle;
  if (IgnoreInput("select done") || taken != mState) return DataNode(kDataUnhandled, 0);
  UIComponent* c = a->Size() > 2 && a->Type(2) == kDataObject ? dynamic_cast<UIComponent*>(a->GetObj(2)) : nullptr;
  Select(c ? Symbol(c->Name()) : Symbol());
  return DataNode(0);
}

DataNode SaveScreen::OnMemcardResult(DataArray* a) {
  mOperationPending = false;
  // A message without an integer result counts as an unknown error, which leads to
  // kStorageFailure.
  int result = a->Size() > 2 && a->Type(2) == kDataInt ? a->Int(2) : kMCUnknownError;
  if (mState == kAutoloadLoad || mState == kManualLoadLoad) {
    LoadResult(result);
  } else if (mState == kSave || mState == kSaveAskOverwrite || mState == kSaveNew) {
    // Load results act at once, but a save result is left here for SavePoll, which holds it for
    // the minimum time.
    mLastSaveResult = result;
  }
  return DataNode(0);
}

DataNode SaveScreen::OnSkyhallOpComplete(DataArray* a) {
  mOperationPending = false;
  if (mState == kUpload) UploadStep(a);
  return DataNode(0);
}

DataNode SaveScreen::OnSigninChanged(DataArray*) {
  if (mState == kIdle || mState == kDone || mState == kExiting) return DataNode(0);
  if (mCurrentUser && ThePlatformMgr.HasUserSigninChanged(mCurrentUser)) SetState(kDone);
  return DataNode(0);
}

DataNode SaveScreen::OnSetManualUser(DataArray* a) {
  // Enter clears mCurrentUser but not this one, so a script can set it before the screen is
  // entered. Anything but a local band user sets it to null.
  mManualUser = a->Size() > 2 && a->Type(2) == kDataObject ? dynamic_cast<LocalBandUser*>(a->GetObj(2)) : nullptr;
  return DataNode(0);
}

BEGIN_HANDLERS(SaveScreen)
  HANDLE_EXPR(is_reason_to_autoload, IsReasonToAutoload() ? 1 : 0)
  HANDLE_EXPR(is_reason_to_autosave, IsReasonToAutosave() ? 1 : 0)
  HANDLE_EXPR(show_first_time_drum, mFirstTimeDrum ? 1 : 0)
  HANDLE_EXPR(show_first_time_guitar, mFirstTimeGuitar ? 1 : 0)
  HANDLE_EXPR(show_first_time_vocals, mFirstTimeVocals ? 1 : 0)
  HANDLE_EXPR(show_first_time_calibrate, mFirstTimeCalibrate ? 1 : 0)
  HANDLE_ACTION(clear_first_time_drum, mFirstTimeDrum = false)
  HANDLE_ACTION(clear_first_time_guitar, mFirstTimeGuitar = false)
  HANDLE_ACTION(clear_first_time_vocals, mFirstTimeVocals = false)
  HANDLE_ACTION(clear_first_time_calibrate, mFirstTimeCalibrate = false)
  HANDLE_EXPR(can_back_out, CanBackOut() ? 1 : 0)
  HANDLE(set_manual_user, OnSetManualUser)
  HANDLE(button_down, OnButtonDown)
  HANDLE(joypad_connect, OnJoypadConnect)
  HANDLE(component_select, OnComponentSelect)
  HANDLE(component_select_done, OnComponentSelectDone)
  HANDLE_ACTION(device_chosen, mOperationPending = false)
  HANDLE_ACTION(no_device_chosen, mOperationPending = false)
  HANDLE(memcard_result, OnMemcardResult)
  HANDLE(sky_hall_op_complete_msg, OnSkyhallOpComplete)
  HANDLE(signin_changed, OnSigninChanged)
  HANDLE_EXPR(storage_changed, 0)
  HANDLE_SUPERCLASS(BandScreen)
END_HANDLERS

BEGIN_PROPSYNCS(SaveScreen)
  SYNC_SUPERCLASS(BandScreen)
END_PROPSYNCS

// ---- Save jobs without a screen -----------------------------------------------------------------

namespace {
// One job runs at a time. The first save, made when the load finds no file, is kept apart from a
// routine one because its success also sets both save states to 1.
enum SaveJob { kJobNone, kJobLoad, kJobFirstSave, kJobSave };
SaveJob gJob = kJobNone;
bool gStarted = false;

void SetStates(FrontEndProfile* p, int state) {
  TheFrontEndProfileMgr.SetGlobalOptionsSaveState(state);
  TheMemcardMgr.SaveLoadProfileComplete(p, state);
}

bool AutosaveDue(FrontEndProfile* p) {
  // Failed jobs report state 2, and asking for state 1 here keeps a failure from being tried again
  // on each poll.
  return p && p->GetSaveState() == 1 && (p->IsUnsaved() || TheFrontEndProfileMgr.GlobalOptionsNeedsSave());
}
}  // namespace

void SaveJobsStart() {
  FrontEndProfile* p = TheFrontEndProfileMgr.TheProfile();
  // Without a profile nothing is marked as started, so a later call can still begin the load.
  if (!p || gStarted) return;
  gStarted = true;
  gJob = kJobLoad;
  TheMemcardMgr.OnLoadGame(p);
}

void SaveJobsPoll() {
  FrontEndProfile* p = TheFrontEndProfileMgr.TheProfile();
  if (!p || TheMemcardMgr.IsBusy()) return;
  int r = TheMemcardMgr.LastResult();
  switch (gJob) {
    case kJobLoad:
      gJob = kJobNone;
      if (r == kMCNoError) {
        SetStates(p, 1);
        TheFrontEndProfileMgr.HandleProfileLoadComplete();
      } else if (r == kMCFileNotFound) {
        gJob = kJobFirstSave;
        TheMemcardMgr.OnSaveGame(p, false);
      } else {
        TheDebug.Notify(kNoticeSave, "the save could not be loaded (result %d); the game goes on without saving", r);
        SetStates(p, 2);
      }
      TheMemcardMgr.SaveLoadAllComplete();
      return;
    case kJobFirstSave:
    case kJobSave:
      if (r != kMCNoError) {
        TheDebug.Notify(kNoticeSave, "the save could not be written (result %d); the game goes on without saving", r);
        SetStates(p, 2);
      } else if (gJob == kJobFirstSave) {
        SetStates(p, 1);
      } else {
        p->SaveLoadComplete(1);
      }
      gJob = kJobNone;
      TheMemcardMgr.SaveLoadAllComplete();
      return;
    case kJobNone:
      if (AutosaveDue(p)) {
        gJob = kJobSave;
        TheMemcardMgr.OnSaveGame(p, true);
      }
      return;
  }
}

void SaveJobsFinish() {
  // Each pass ends a job or starts the next (a first save after a missing file, an autosave); a
  // job ended leaves nothing due, so a handful of passes is all there can be.
  for (int pass = 0; pass < 8 && SaveJobsBusy(); pass++) {
    // A false answer from ThreadCallWait ends the loop instead of spinning. After a missing file,
    // one pass takes the load's result and starts the first save, the next takes that save's
    // result, and an autosave then due needs two more.
    if (TheMemcardMgr.IsBusy() && !ThreadCallWait()) return;
    SaveJobsPoll();
  }
}

bool SaveJobsBusy() {
  FrontEndProfile* p = TheFrontEndProfileMgr.TheProfile();
  // A finished operation still counts as busy until SaveJobsPoll has taken its result and cleared
  // gJob. An autosave that is due but not started counts too, so SaveJobsFinish gets it started.
  return TheMemcardMgr.IsBusy() || gJob != kJobNone || AutosaveDue(p);
}
