// The save screen's jobs driven by the player's answers to its dialogs, against the real save file
// in a flash folder with storage faults injected: the first autoload with its warning, a damaged,
// newer or missing save, full storage, failures the storage cannot explain, the manual load's
// question and its way back, and the least times its messages stay up, on the test's clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "frontend/AutoloadScreen.h"
#include "frontend/MemcardMgr.h"
#include "frontend/ProfileMgr.h"
#include "frontend/SaveScreen.h"
#include "frontend/SkyhallOpCompleteMsg.h"
#include "frontend/UploadErrorMgr.h"
#include "platform/JoypadMsgs.h"
#include "platform/PlatformMgr.h"
#include "platform/ThreadCall.h"
#include "sdk/nand/NAND.h"
#include "sdk/os/OS.h"
#include "support/TempDir.h"
#include "ui/UIComponent.h"
#include "ui/UIMessages.h"

namespace {
// The screen with its type's dialogs stood in for: the tokens it sends itself are kept in order.
class ScriptedSaveScreen : public SaveScreen {
 public:
  DataNode Handle(DataArray* msg, bool warn) override {
    const char* type = Cvn::MsgSelector(msg).Str();
    if (std::strncmp(type, "update_", 7) == 0 || std::strcmp(type, "on_done") == 0) {
      mShown.push_back(type);
      return DataNode(0);
    }
    return SaveScreen::Handle(msg, warn);
  }
  std::vector<std::string> mShown;
};

class SaveScreenTest : public ShellTest {
 protected:
  SaveScreenTest() {
    mOldNand = NANDRoot();
    NANDSetRoot(mFlash.Path().c_str());
    ThreadCallInit();
    TheFrontEndProfileMgr.Init();
    TheMemcardMgr.SetSaveSeed(1);
    mOption1.SetName("option1.btn", ObjectDir::sMainDir);
    mOption2.SetName("option2.btn", ObjectDir::sMainDir);
    NewScreen();
  }
  ~SaveScreenTest() override {
    TheMemcardMgr.RemoveSink(mScreen.get(), Symbol("memcard_result"));
    mScreen.reset();
    NANDClearFaults();
    NANDHostSetQuota(512ull << 20, 6143);
    ThePlatformMgr.SetStorageWriteInProgress(false);
    TheMemcardMgr.SetSaveSeed(-1);
    TheFrontEndProfileMgr.Terminate();
    ThreadCallTerminate();
    NANDSetRoot(mOldNand.c_str());
  }

  FrontEndProfile* Profile() { return TheFrontEndProfileMgr.TheProfile(); }
  // A screen as the front end's data makes it, told the save file's results.
  void NewScreen() {
    if (mScreen) TheMemcardMgr.RemoveSink(mScreen.get(), Symbol("memcard_result"));
    mScreen = std::make_unique<ScriptedSaveScreen>();
    TheMemcardMgr.AddSink(mScreen.get(), Symbol("memcard_result"));
  }
  void Start(int mode) {
    mScreen->SetProperty(Symbol("mode"), DataNode(mode));
    mScreen->Enter(nullptr);
  }
  // The worker's part finished and delivered, then ms more on the clock and a poll.
  void Pass(int ms = 100) {
    for (int i = 0; i < 200000 && TheMemcardMgr.IsBusy(); i++) {
      ThreadCallPoll();
      if (TheMemcardMgr.IsBusy()) usleep(100);
    }
    OSAdvanceClock(OSMillisecondsToTicks(ms));
    mScreen->Poll();
  }
  // Runs until the screen waits for the player (or is done).
  void Settle() {
    for (int i = 0; i < 40 && !Waiting(); i++) Pass();
  }
  bool Waiting() {
    static const SaveScreen::State kAsks[] = {
        SaveScreen::kAutosaveWarning, SaveScreen::kAutoloadCorrupt,  SaveScreen::kAutoloadObsolete,
        SaveScreen::kAutoloadFuture,  SaveScreen::kConfirmOverwrite, SaveScreen::kNotEnoughSpace,
        SaveScreen::kNotEnoughInodes, SaveScreen::kConfirmNoSave,    SaveScreen::kSaveFailed,
        SaveScreen::kLoadFailed,      SaveScreen::kStorageFailure,   SaveScreen::kAutosaveOff,
        SaveScreen::kManualLoadConfirmUnsaved, SaveScreen::kManualLoadNoFile, SaveScreen::kManualLoadCorrupt,
        SaveScreen::kDone};
    return !TheMemcardMgr.IsBusy() && std::find(std::begin(kAsks), std::end(kAsks), mScreen->GetState()) != std::end(kAsks);
  }
  // The player picks the dialog's button (1 or 2).
  void Choose(int option) {
    UIComponent* c = option == 1 ? &mOption1 : &mOption2;
    mScreen->Handle(UIComponentSelectMsg(c, nullptr), false);
    mScreen->Handle(UIComponentSelectDoneMsg(c, nullptr), false);
    Settle();
  }
  std::string Shown() const {
    std::string out;
    for (const std::string& s : mScreen->mShown) out += (out.empty() ? "" : " ") + s.substr(s.rfind("update_", 0) == 0 ? 7 : 0);
    return out;
  }
  std::string File() { return mFlash.Read(MemcardMgr::kSaveFile); }

  TempDir mFlash;
  std::string mOldNand;
  std::unique_ptr<ScriptedSaveScreen> mScreen;
  UIComponent mOption1, mOption2;
};
}  // namespace

// The first autoload of a run shows the warning; with no save file it makes one at once. The
// clear lasts 250 ms and the save's message a second, however fast the save is.
TEST_F(SaveScreenTest, TheFirstAutoloadWarnsThenMakesTheMissingSave) {
  Start(SaveScreen::kModeAutoload);
  EXPECT_EQ(mScreen->GetState(), SaveScreen::kClear);
  Pass(200);
  EXPECT_EQ(mScreen->GetState(), SaveScreen::kClear);
  Pass(100);
  EXPECT_EQ(mScreen->GetState(), SaveScreen::kAutosaveWarning);
  EXPECT_TRUE(mScreen->AutosaveWarningShown());
  Choose(2);  // any answer loads
  // The load found no file: the save is made, its message up for 1000 ms.
  EXPECT_EQ(mScreen->GetState(), SaveScreen::kDone);
  EXPECT_EQ(Shown(), "clear autoload_autosave_warning autoload_load save_game_nand_09 clear on_done");
  EXPECT_EQ(File().size(), size_t(MemcardMgr::kSaveFileSize));
  EXPECT_EQ(Profile()->GetSaveState(), 1);
  EXPECT_EQ(TheFrontEndProfileMgr.GetGlobalOptionsSaveState(), 1);

  // The next autoload of the run asks nothing: no warning, no newly signed-in profile.
  mScreen->Exit(nullptr);
  Pass();
  EXPECT_EQ(mScreen->GetState(), SaveScreen::kIdle);
  mScreen->mShown.clear();
  EXPECT_FALSE(mScreen->IsReasonToAutoload());
  Start(SaveScreen::kModeAutoload);
  Settle();
  EXPECT_EQ(Shown(), "clear clear on_done");
}

TEST_F(SaveScreenTest, TheSavesMessageStaysUpASecond) {
  Start(SaveScreen::kModeManualSave);
  Pass(300);
  ASSERT_EQ(mScreen->GetState(), SaveScreen::kSaveAskOverwrite);
  Pass(100);
  EXPECT_FALSE(TheMemcardMgr.IsBusy()) << "the save itself is done";
  for (int ms = 100; ms < 900; ms += 100) Pass(100);
  EXPECT_EQ(mScreen->GetState(), SaveScreen::kSaveAskOverwrite) << "still up before 1000 ms";
  Pass(200);
  EXPECT_EQ(mScreen->GetState(), SaveScreen::kDone);
}

// A save this game cannot read is written over only from its dialog's first option (a newer
// game's only after a second confirmation), and then by a clean profile; any other answer goes
// on without saving and leaves the file as it was.
TEST_F(SaveScreenTest, ASaveTheGameCannotReadIsOverwrittenOnlyWhenThePlayerSaysSo) {
  // A valid save of the profile, then one of a newer version (48) and a damaged one.
  Profile()->UnlockSong(Symbol("song_a"));
  TheMemcardMgr.OnSaveGame(Profile(), true);
  Pass();
  std::string newer = File();
  ASSERT_EQ(newer.size(), size_t(MemcardMgr::kSaveFileSize));
  newer[0] = 48;
  const std::string damaged = "a save cut short";
  const struct {
    const std::string* file;
    std::vector<int> answers;
    std::string shown;
    bool overwritten;
  } kCases[] = {
      {&damaged, {1, 2, 1}, "autoload_corrupt autosave_disabled", false},
      {&damaged, {1, 1}, "autoload_corrupt save_game", true},
      {&newer, {1, 2, 1}, "autoload_future autosave_disabled", false},
      {&newer, {1, 1, 2, 1}, "autoload_future save_confirm_overwrite autosave_disabled", false},
      {&newer, {1, 1, 1}, "autoload_future save_confirm_overwrite save_game", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.shown);
    mFlash.Write(MemcardMgr::kSaveFile, *c.file);
    TheFrontEndProfileMgr.Terminate();
    TheFrontEndProfileMgr.Init();
    Profile()->UnlockSong(Symbol("song_b"));
    NewScreen();
    Start(SaveScreen::kModeAutoload);
    Settle();
    for (int answer : c.answers) Choose(answer);
    EXPECT_EQ(mScreen->GetState(), SaveScreen::kDone);
    std::string shown = Shown();
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
    EXPECT_EQ(File() != *c.file, c.overwritten);
    EXPECT_FALSE(Profile()->IsSongUnlocked(Symbol("song_a"))) << "nothing of the unread save was taken in";
    EXPECT_EQ(Profile()->GetSaveState(), c.overwritten ? 1 : 2);
    EXPECT_FALSE(ThePlatformMgr.StorageWriteInProgress());
  }
}

// Full storage, storage failures: the player is told, may go on without saving (or back to the
// storage dialog), the old save survives, and the save-in-progress flag never stays up.
TEST_F(SaveScreenTest, StorageFaultsTellThePlayerAndTheGameGoesOnWithoutSaving) {
  const struct {
    const char* name;
    void (*fault)();
    int mode;
    std::vector<int> answers;
    std::string shown;
  } kCases[] = {
      {"full", [] { NANDHostSetQuota(20 * 16384, 6143); }, SaveScreen::kModeAutosave, {1, 2, 1, 1, 1},
       "save_game save_not_enough_space_wii confirm_continue_no_save_wii save_not_enough_space_wii "
       "confirm_continue_no_save_wii autosave_disabled"},
      {"no entries", [] { NANDHostSetQuota(512ull << 20, 0); }, SaveScreen::kModeAutosave, {1, 1, 1},
       "save_game save_not_enough_inodes_wii confirm_continue_no_save_wii autosave_disabled"},
      {"busy", [] { NANDInjectWriteFault(0, NAND_RESULT_BUSY); }, SaveScreen::kModeAutosave, {1, 1},
       "save_game save_failed autosave_disabled"},
      {"unknown", [] { NANDInjectWriteFault(0, NAND_RESULT_UNKNOWN); }, SaveScreen::kModeAutosave, {2, 1},
       "save_game unknown_nand_failure autosave_disabled"},
      {"unknown at load", [] { NANDInjectReadFault(0, NAND_RESULT_UNKNOWN); }, SaveScreen::kModeManualLoad, {1, 1},
       "manualload_load unknown_nand_failure autosave_disabled"},
      {"corrupt at load", [] { NANDInjectReadFault(0, NAND_RESULT_ECC_CRIT); }, SaveScreen::kModeManualLoad, {1, 1},
       "manualload_load manualload_corrupt autosave_disabled"},
  };
  // The save they must leave as it was.
  TheMemcardMgr.OnSaveGame(Profile(), true);
  Pass();
  const std::string old = File();
  ASSERT_EQ(old.size(), size_t(MemcardMgr::kSaveFileSize));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    c.fault();
    Start(c.mode);
    Settle();
    for (size_t i = 0; i < c.answers.size(); i++) {
      if (mScreen->GetState() == SaveScreen::kStorageFailure) { EXPECT_TRUE(ThePlatformMgr.StorageWriteInProgress()); }
      Choose(c.answers[i]);
    }
    EXPECT_EQ(mScreen->GetState(), SaveScreen::kDone);
    std::string shown = Shown();
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
    EXPECT_EQ(File(), old);
    EXPECT_EQ(Profile()->GetSaveState(), 2);
    EXPECT_FALSE(ThePlatformMgr.StorageWriteInProgress());
    NANDClearFaults();
    NANDHostSetQuota(512ull << 20, 6143);
    TheFrontEndProfileMgr.SetGlobalOptionsSaveState(1);
    Profile()->SaveLoadComplete(1);
  }
}

// The manual load asks first when the profile has changes not saved; backing out leaves both save
// states as they were, the second option cancels, the first loads.
TEST_F(SaveScreenTest, TheManualLoadAsksAboutUnsavedChangesAndBacksOut) {
  TheMemcardMgr.OnSaveGame(Profile(), true);
  Pass();
  ASSERT_TRUE(ThePlatformMgr.IsSignedIn(0));
  Profile()->SaveLoadComplete(1);
  Profile()->UnlockSong(Symbol("song_c"));
  for (int way : {0, 2, 1}) {
    SCOPED_TRACE(way);
    NewScreen();
    Start(SaveScreen::kModeManualLoad);
    Settle();
    ASSERT_EQ(mScreen->GetState(), SaveScreen::kManualLoadConfirmUnsaved);
    EXPECT_TRUE(mScreen->CanBackOut());
    if (way == 0) {
      mScreen->Handle(ButtonDownMsg(nullptr, kPadFaceRight, kActionCancel, 0), false);
      Settle();
    } else {
      Choose(way);
    }
    EXPECT_EQ(mScreen->GetState(), SaveScreen::kDone);
    EXPECT_EQ(Profile()->GetSaveState(), 1);
    EXPECT_EQ(Profile()->IsSongUnlocked(Symbol("song_c")), way != 1) << "only the first option loads the save";
  }
}

// The autoload screen holds back only the first confirm press, and keeps it while the screen is
// not the current one.
TEST_F(SaveScreenTest, TheAutoloadScreenHoldsTheFirstPressUntilItIsCurrent) {
  AutoloadScreen screen;
  LocalBandUser* user = TheBandUserMgr->GetLocalBandUsers()[0];
  screen.RegisterButtonPress(nullptr, kPadFaceBottom, kActionConfirm);
  screen.RegisterButtonPress(user, -1, kActionConfirm);
  screen.RegisterButtonPress(user, kPadFaceBottom, -1);
  EXPECT_FALSE(screen.PressRegistered());
  screen.RegisterButtonPress(user, kPadFaceRight, kActionConfirm);
  screen.RegisterButtonPress(user, kPadFaceBottom, kActionConfirm);
  ASSERT_TRUE(screen.PressRegistered());
  EXPECT_EQ(screen.RegisteredButton(), int(kPadFaceRight)) << "the first press counts";
  screen.AttemptToProcessButtonMessage();
  EXPECT_TRUE(screen.PressRegistered()) << "another screen is current: kept for later";
  // Registered through the script, the swap setting picks the button.
  screen.ClearButtonPress();
  screen.Handle(Message(Symbol("register_user_confirm"), DataNode(static_cast<Cvn::Object*>(user))), false);
  ASSERT_TRUE(screen.PressRegistered());
  EXPECT_EQ(screen.RegisteredButton(), int(ThePlatformMgr.IsConfirmCancelSwapped() ? kPadFaceRight : kPadFaceBottom));
}

// An upload's errors that the upload-error manager lets through are paged one at a time, the
// paging stopping at the first and the last; leaving them goes on to the save. A single error of
// code 1 is never shown.
TEST_F(SaveScreenTest, TheUploadsErrorsArePagedOneAtATimeThenTheSaveFollows) {
  if (!TheUploadErrorMgr) UploadErrorMgr::Init();
  UIComponent done;
  done.SetName("done.btn", ObjectDir::sMainDir);
  auto upload = [this](const char* errors) {
    mScreen->mShown.clear();
    mScreen->SetState(SaveScreen::kUpload);
    EXPECT_TRUE(mScreen->OperationPending());
    DataArrayPtr list(DataReadString(errors));
    list->Release();
    mScreen->Handle(SkyhallOpCompleteMsg(true, 0, DataNode(list.Ptr(), kDataArray)), false);
  };
  upload("(5 song_a) (6 song_b) (7 song_c)");
  EXPECT_EQ(mScreen->GetState(), SaveScreen::kUploadErrorStart);
  EXPECT_EQ(mScreen->NumUploadErrors(), 3);
  const struct {
    int option;
    int index;
  } kPages[] = {{1, 0}, {1, 0}, {2, 1}, {2, 2}, {2, 2}, {1, 1}};
  for (const auto& page : kPages) {
    Choose(page.option);
    EXPECT_EQ(mScreen->GetState(), SaveScreen::kUploadErrorView);
    EXPECT_EQ(mScreen->ErrorIndex(), page.index);
  }
  // Any other choice leaves the errors: the save follows.
  mScreen->Handle(UIComponentSelectMsg(&done, nullptr), false);
  mScreen->Handle(UIComponentSelectDoneMsg(&done, nullptr), false);
  Settle();
  EXPECT_EQ(mScreen->NumUploadErrors(), 0);
  std::string shown = Shown();
  EXPECT_EQ(shown.find("upload upload_error_start upload_error_view"), 0u) << shown;
  EXPECT_NE(shown.find("upload_error_view save_game"), std::string::npos) << shown;

  upload("(1 song_a)");
  Settle();
  shown = Shown();
  EXPECT_EQ(shown.find("upload_error"), std::string::npos) << shown;
  EXPECT_NE(shown.find("save_game"), std::string::npos) << shown;
}
