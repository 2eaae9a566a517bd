// The story as a player reaches it from the main menu: its Story entry starts the story with the
// player's band and shows the chapter strip, the first chapter
// selected; the picture against a golden one (tests/data/golden/story_chapters.png;
// ZORA_UPDATE_GOLDEN=1 writes it afresh). Then the whole way through a chapter song: the chapter
// chosen, its first song chosen, played by the automatic band, and the set-complete screen with
// the song's stars in the band's progress, pictured once its reveal is over
// (story_set_complete.png). Then a completed chapter's challenge among the challenges, its songs
// and stars pictured (story_challenges.png). The tour's map opened from the strip; and a chapter
// song the song library lacks, told in the story's dialog (story_song_missing.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/HostSong.h"
#include "app/MenuHands.h"
#include "app/PadPresses.h"
#include "bandobjects/WorldMapDir.h"
#include "frontend/Story.h"
#include "frontend/StoryChapterChallengeSelectPanel.h"
#include "frontend/StoryChapterListPanel.h"
#include "frontend/StoryChapterSetCompletePanel.h"
#include "frontend/StoryChapterSongSelectPanel.h"
#include "frontend/StoryMemorabiliaPanel.h"
#include "frontend/MemcardMgr.h"
#include "frontend/ProfileMgr.h"
#include "frontend/SaveScreen.h"
#include "frontend/StoryPerformer.h"
#include "frontend/StoryProgress.h"
#include "gameplay/GameplayTypes.h"
#include "frontend/shell/InputMgr.h"
#include "frontend/shell/PassiveMessagesPanel.h"
#include "frontend/shell/UIEventMgr.h"
#include "platform/Debug.h"
#include "platform/HostControllers.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/gx/GXHost.h"
#include "sdk/hostinput/HostKeys.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/nand/NAND.h"
#include "sdk/os/OS.h"
#include "sdk/vi/VIHost.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/UILabel.h"
#include "ui/PanelDir.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"

namespace {
constexpr int kStoryPress = 40, kStoryShot = 240;
// Passes a pictured screen is left at rest, with no notice up, before its picture.
constexpr int kStoryStill = 40;

// The notices of the accomplishments just earned, shown one after another, are over.
bool StoryNoticesOver() {
  auto* notices = ObjectDir::sMainDir->Find<PassiveMessagesPanel>("passive_messages_panel", false);
  return !notices || (notices->Queue().empty() && !notices->DisplayRunning());
}
int gStoryPad = -1;
// The visit's hand: the virtual pad, or the keyboard's guitar (1 confirms, 2 goes back, the
// arrows move, Return starts).
bool gStoryOnKeys = false;
void StoryPress(int pad, const char* button, bool down) {
  if (!gStoryOnKeys) {
    HostVirtualPadButton(pad, button, down);
    return;
  }
  static const struct {
    const char* button;
    int usage;
  } kKeys[] = {{"a", 0x1E}, {"b", 0x1F}, {"start", 0x28}, {"dpdown", 0x51}, {"dpup", 0x52}};
  for (const auto& k : kKeys) {
    if (std::string(button) == k.button) HostKeysPushKey(k.usage, down, false);
  }
}
// Where a run's picture goes: the set-complete screen's once its reveal is over, or the chapter
// challenges'.
std::string gStoryShot;

const char* StoryScreenName() {
  UIScreen* screen = TheUI->CurrentScreen();
  return screen ? screen->Name() : "-";
}

enum StoryVisit {
  kStoryToStrip,
  kStoryPlay,
  kStoryChallenges,
  kStoryMap,
  kStoryFinishGarage,
  kStoryRestarted,
  kStoryMissingSong,
  // On the strip: tells what the save held; with nothing of the rumble's, completes its set and
  // waits for the save.
  kStoryRumbleSaved,
  // The demo's set played with the save screens, the flash folder full once the song is on.
  kStoryFullFlash
};

WorldMapDir* StoryMap() {
  auto* panel = ObjectDir::sMainDir->Find<UIPanel>("world_map_panel", false);
  return panel ? dynamic_cast<WorldMapDir*>(panel->LoadedDir()) : nullptr;
}
StoryChapterListPanel* Strip() {
  return ObjectDir::sMainDir->Find<StoryChapterListPanel>("story_chapter_panel", false);
}
std::vector<std::string> gStoryLines;
// The texts of the passive messages seen while the set-complete screen shows.
std::vector<std::string> gStoryMessages;

void SeeStoryMessages() {
  auto* notices = ObjectDir::sMainDir->Find<PassiveMessagesPanel>("passive_messages_panel", false);
  UILabel* label = notices && notices->LoadedDir() && notices->DisplayRunning()
                       ? notices->LoadedDir()->Find<UILabel>("message.lbl", false)
                       : nullptr;
  std::string text = label ? label->Text().c_str() : "";
  if (!text.empty()) text += std::string(" on ") + StoryScreenName();
  if (!text.empty() && (gStoryMessages.empty() || gStoryMessages.back() != text)) gStoryMessages.push_back(text);
}

// The garage's state in the band's progress: completed, the dive bar open, the demo's stars,
// the chapter's accomplishment and its photo.
std::string GarageState() {
  StoryProgress* progress = TheStory ? TheStory->GetProgress() : nullptr;
  StoryChapter* garage = TheStory ? TheStory->FindChapter(Symbol("chapter_garage")) : nullptr;
  StoryChapter* bar = TheStory ? TheStory->FindChapter(Symbol("chapter_dive_bar")) : nullptr;
  FrontEndProfile* profile = TheFrontEndProfileMgr.TheProfile();
  if (!progress || !garage || !bar || !profile) return "no progress";
  return std::string("garage completed ") + (progress->IsChapterCompleted(garage) ? "1" : "0") + " dive bar locked " +
         (progress->IsChapterLocked(bar) ? "1" : "0") + " demo stars " +
         std::to_string(progress->ChapterSongStars(garage, Symbol("demo"))) + " accomplishment " +
         (profile->GetAccomplishmentProgress().HasAccomplishment(Symbol("acc_story_garage_done")) ? "1" : "0") +
         " photo " + (progress->IsMemorabiliaUnlocked(Symbol("memo_garage_photo")) ? "1" : "0");
}

// The save's state and the garage's two first songs' stars in the band's progress.
std::string SavedStory() {
  StoryProgress* progress = TheStory ? TheStory->GetProgress() : nullptr;
  StoryChapter* garage = TheStory ? TheStory->FindChapter(Symbol("chapter_garage")) : nullptr;
  FrontEndProfile* profile = TheFrontEndProfileMgr.TheProfile();
  if (!progress || !garage || !profile) return "no progress";
  return "state " + std::to_string(int(profile->GetSaveState())) + " rumble stars " +
         std::to_string(progress->ChapterSongStars(garage, Symbol("rumble"))) + " demo stars " +
         std::to_string(progress->ChapterSongStars(garage, Symbol("demo")));
}

// The garage's three songs played with their stars, then its challenge: the chapter is completed
// and its challenge has its stars.
void CompleteTheGarage() {
  StoryPerformer* perf = TheStory ? TheStory->GetPerformer() : nullptr;
  StoryProgress* progress = perf ? perf->GetProgress() : nullptr;
  StoryChapter* garage = TheStory ? TheStory->FindChapter(Symbol("chapter_garage")) : nullptr;
  if (!progress || !garage) return;
  const std::pair<const char*, int> kSongs[] = {{"demo", 5}, {"rumble", 4}, {"last_train", 3}};
  for (const auto& [song, stars] : kSongs) {
    progress->HandleCompleteSongSet(garage, Symbol(song), stars, 1000, kDifficultyExpert, 1, 1, false);
  }
  progress->HandleCompleteSongSet(garage, garage->ChapterName(), 13, 3000, kDifficultyExpert, 1, garage->NumSongs(),
                                  false);
}

// Presses as a person would (PadPresses), only on a screen at rest: on the title a press takes the
// menus and opens the main menu, whose Story entry starts the story; on the chapter strip and the
// chapter's songs the green fret chooses. A run that plays ends once the set-complete screen's
// reveal is over, pictured when asked; a run to the challenges completes the first chapter once
// the strip is up, and the option button there opens its challenges.
class StoryVisitor : public Task {
  OBJ_ABSTRACT_CLASS(StoryVisitor)
  void Poll(float) override {
    // The manual clock moves a sixtieth of a second a pass, so that the menus' cursor moves as on
    // the TV and the pictured screens' times (the reveal's, the notices') go on.
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    ++mPass;
    const std::string screen = StoryScreenName();
    if (mVisit == kStoryFinishGarage) {
      SeeStoryMessages();
      // pictured with the chapter's accomplishment told
      if (!mShot && !gStoryMessages.empty() && gStoryMessages.back().find("Five-Star Demo") != std::string::npos) {
        if (GXHostRunningExecutor() != kGXHostGL) GXHostSetExecutor(kGXHostGL);
        if (++mStill == 20) {
          VIHostWriteScanout(gStoryShot.c_str());
          mShot = true;
          mStill = 0;
        }
      }
    }
    if (mVisit == kStoryFinishGarage && screen == "story_set_complete_screen") {
      auto* panel = ObjectDir::sMainDir->Find<StoryChapterSetCompletePanel>("story_set_complete_panel", false);
      if (GXHostRunningExecutor() != kGXHostGL) GXHostSetExecutor(kGXHostGL);
      ++mOnScreen;
      if ((mShot || mOnScreen > 900) && panel && panel->IsReadyToContinue() && StoryNoticesOver()) {
        StoryPerformer* perf = TheStory->GetPerformer();
        gStoryLines.push_back(std::string("set unlocks ") + (perf->HasUnlocksFromLastSet() ? "1" : "0"));
        gStoryLines.push_back(GarageState());
        for (const std::string& m : gStoryMessages) gStoryLines.push_back("message " + m);
        TheDebug.Exit(0, true);
      }
      return;
    }
    if (mVisit == kStoryRestarted && screen == "story_memorabilia_screen") {
      mStill = !TheUI->InTransition() && StoryNoticesOver() ? mStill + 1 : 0;
      if (mStill == kStoryStill) {
        auto* album = ObjectDir::sMainDir->Find<StoryMemorabiliaPanel>("story_memorabilia_panel", false);
        gStoryLines.push_back(std::string("album on ") + (album ? album->SelectedMemorabilia().Str() : "-") +
                              " unlocked " + (album && album->IsSelectionUnlocked() ? "1" : "0"));
        VIHostWriteScanout(gStoryShot.c_str());
        TheDebug.Exit(0, true);
      }
      return;
    }
    if (mVisit == kStoryPlay && screen == "story_set_complete_screen") {
      auto* panel = ObjectDir::sMainDir->Find<StoryChapterSetCompletePanel>("story_set_complete_panel", false);
      // Drawn on OpenGL from the screen's entry, so that its picture's frames are whole.
      if (!gStoryShot.empty() && GXHostRunningExecutor() != kGXHostGL) GXHostSetExecutor(kGXHostGL);
      mStill = panel && panel->IsReadyToContinue() && StoryNoticesOver() ? mStill + 1 : 0;
      if (gStoryShot.empty() || mStill == kStoryStill) {
        if (!gStoryShot.empty()) VIHostWriteScanout(gStoryShot.c_str());
        TheDebug.Exit(0, true);
      }
      return;
    }
    if (mVisit == kStoryToStrip && screen == "story_chapter_screen") {
      End();
      return;
    }
    if (mVisit == kStoryChallenges && screen == "story_challenge_screen") {
      mStill = !TheUI->InTransition() && StoryNoticesOver() ? mStill + 1 : 0;
      if (mStill == kStoryStill) {
        VIHostWriteScanout(gStoryShot.c_str());
        TheDebug.Exit(0, true);
      }
      return;
    }
    if (mVisit == kStoryMap && screen == "world_map_screen") {
      mStill = !TheUI->InTransition() && StoryNoticesOver() ? mStill + 1 : 0;
      if (mStill == kStoryStill) {
        WorldMapDir* map = StoryMap();
        gStoryLines.push_back(std::string("map on ") + (map ? map->Town().Str() : "-"));
        VIHostWriteScanout(gStoryShot.c_str());
        mPresses.Hold(gStoryPad, "b", Seen());
      }
    }
    if (mVisit == kStoryFullFlash && screen == "story_set_complete_screen") {
      auto* panel = ObjectDir::sMainDir->Find<StoryChapterSetCompletePanel>("story_set_complete_panel", false);
      if (panel && panel->IsReadyToContinue() && StoryNoticesOver()) {
        gStoryLines.push_back("then on " + screen + " " + SavedStory());
        TheDebug.Exit(0, true);
      }
      return;
    }
    if (mPresses.Busy(gStoryPad, Seen()) || mMenu.Busy() || mDialogPresses.Busy(gStoryPad, Event()) ||
        mSavePresses.Busy(gStoryPad, SaveAsks())) {
      return;
    }
    if (mPass < kStoryPress) return;
    if (AnswerSaveScreen()) return;
    if (mVisit == kStoryMissingSong && MissingSong(screen)) return;
    if (mVisit == kStoryRumbleSaved && screen == "story_chapter_screen" && !TheUI->InTransition()) {
      FrontEndProfile* profile = TheFrontEndProfileMgr.TheProfile();
      if (mStep == 0) {
        gStoryLines.push_back("loaded " + SavedStory());
        StoryChapter* garage = TheStory->FindChapter(Symbol("chapter_garage"));
        if (TheStory->GetProgress()->ChapterSongStars(garage, Symbol("rumble")) > 0) TheDebug.Exit(0, true);
        TheStory->GetProgress()->HandleCompleteSongSet(garage, Symbol("rumble"), 4, 1000, kDifficultyExpert, 1, 1, false);
        mStep = 1;
      } else if (!SaveJobsBusy() && profile && !profile->IsUnsaved()) {
        gStoryLines.push_back("saved " + SavedStory());
        TheDebug.Exit(0, true);
      }
      return;
    }
    if (mVisit == kStoryFinishGarage && (screen == "story_chapter_screen" || screen == "story_song_screen")) {
      // The garage's other two songs played before: the demo is the set that completes it.
      if (!gGarageStarted) {
        StoryPerformer* perf = TheStory->GetPerformer();
        StoryChapter* garage = TheStory->FindChapter(Symbol("chapter_garage"));
        for (const char* song : {"rumble", "last_train"}) {
          perf->GetProgress()->HandleCompleteSongSet(garage, Symbol(song), 4, 1000, kDifficultyExpert, 1, 1, false);
        }
        gGarageStarted = true;
      }
      mPresses.Hold(gStoryPad, "a", Seen());
      return;
    }
    if (mVisit == kStoryRestarted && screen == "story_chapter_screen" && !TheUI->InTransition()) {
      gStoryLines.push_back("restarted " + GarageState());
      mPresses.Hold(gStoryPad, "y", Seen());
      return;
    }
    if (mVisit == kStoryMap && screen == "story_chapter_screen" && !TheUI->InTransition()) {
      // The second chapter highlighted, then select (the remote's minus) opens the map; back
      // from it, the strip again.
      if (mStep == 0) {
        // the garage completed, the dive bar is on the strip
        CompleteTheGarage();
        Strip()->Refresh();
        mStep = 1;
      } else if (mStep == 1) {
        mPresses.Hold(gStoryPad, "dpdown", Seen());
        mStep = 2;
      } else if (mStep == 2 && Strip()->GetCurrentChapter() == 1 &&
                 Strip()->Direction() == StoryChapterListPanel::kAtRest) {
        mPresses.Hold(gStoryPad, "back", Seen());
        mStep = 3;
      } else if (mStep == 3) {
        gStoryLines.push_back(std::string("back on ") + screen);
        TheDebug.Exit(0, true);
      }
      return;
    }
    if (screen == "title_screen" || screen == "main_menu_screen") {
      mMenu.Choose("main_story");
    } else if ((mVisit == kStoryPlay || mVisit == kStoryFullFlash) &&
               (screen == "story_chapter_screen" || screen == "story_song_screen")) {
      mPresses.Hold(gStoryPad, "a", Seen());
    } else if (mVisit == kStoryChallenges && screen == "story_chapter_screen") {
      // The option button (the remote's face left) opens the challenges.
      CompleteTheGarage();
      mPresses.Hold(gStoryPad, "x", Seen());
    }
  }
  // The chapter's songs offer one the song library lacks: the story's dialog names it and nothing
  // plays; confirmed, the list is the player's again and its back goes to the strip.
  bool MissingSong(const std::string& screen) {
    if (screen == "title_screen" || screen == "main_menu_screen") return false;
    const bool still = !TheUI->InTransition() && StoryNoticesOver();
    mStill = still ? mStill + 1 : 0;
    if (screen == "story_chapter_screen" && mStep == 0) {
      mPresses.Hold(gStoryPad, "a", Seen());
    } else if (screen == "story_song_screen" && mStep == 0 && mStill > kStoryStill) {
      auto* panel = ObjectDir::sMainDir->Find<StoryChapterSongSelectPanel>("story_song_panel", false);
      if (panel) panel->Choose(Symbol("lost_song"));
      gStoryLines.push_back("chose lost_song: " + Event());
      mStep = 1;
      mStill = 0;
    } else if (mStep == 1 && mStill == kStoryStill) {
      auto* dialog = ObjectDir::sMainDir->Find<UIPanel>("event_dialog_panel", false);
      UILabel* message = dialog && dialog->LoadedDir() ? dialog->LoadedDir()->Find<UILabel>("message.lbl", false) : nullptr;
      gStoryLines.push_back(std::string("dialog ") + (message ? message->Text().c_str() : "-"));
      VIHostWriteScanout(gStoryShot.c_str());
      mDialogPresses.Hold(gStoryPad, "a", Event());
      mStep = 2;
    } else if (mStep == 2 && Event().empty() && still) {
      StoryPerformer* perf = TheStory->GetPerformer();
      gStoryLines.push_back("then on " + screen + " set " + perf->CurSongSet().Str());
      mPresses.Hold(gStoryPad, "b", Seen());
      mStep = 3;
    } else if (mStep == 3 && screen == "story_chapter_screen") {
      gStoryLines.push_back("back on " + screen);
      TheDebug.Exit(0, true);
    }
    return true;
  }
  // The save screen's question, when it is the screen and asks one: its state, what the dialog
  // says, then its first option chosen (to go on, without saving where the save failed). The
  // no-room question pictured.
  bool AnswerSaveScreen() {
    auto* save = ObjectDir::sMainDir->Find<SaveScreen>("save_screen", false);
    if (!save || TheUI->CurrentScreen() != save || TheUI->InTransition()) return false;
    const SaveScreen::State state = save->GetState();
    const bool asks = state == SaveScreen::kAutosaveWarning || state == SaveScreen::kNotEnoughSpace ||
                      state == SaveScreen::kConfirmNoSave || state == SaveScreen::kAutosaveOff;
    if (!asks) return true;
    if (state == SaveScreen::kNotEnoughSpace && !gStoryShot.empty() && GXHostRunningExecutor() != kGXHostGL) {
      GXHostSetExecutor(kGXHostGL);
    }
    // Pictured once the notices of what the set earned are over.
    if (!StoryNoticesOver() || ++mSaveStill < kStoryStill) return true;
    mSaveStill = 0;
    auto* panel = ObjectDir::sMainDir->Find<UIPanel>("save_panel", false);
    PanelDir* dir = panel ? panel->LoadedDir() : nullptr;
    UILabel* title = dir ? dir->Find<UILabel>("title.lbl", false) : nullptr;
    UILabel* message = dir ? dir->Find<UILabel>("message.lbl", false) : nullptr;
    if (state != SaveScreen::kAutosaveWarning) {
      gStoryLines.push_back(std::string("save asks ") + (title ? title->Text().c_str() : "-") + ": " +
                            (message ? message->Text().c_str() : "-"));
    }
    if (state == SaveScreen::kNotEnoughSpace && !gStoryShot.empty()) VIHostWriteScanout(gStoryShot.c_str());
    // Answered with the pad's confirm, as a person answers it.
    mSavePresses.Hold(gStoryPad, "a", SaveAsks());
    return true;
  }
  static std::string SaveAsks() {
    auto* save = ObjectDir::sMainDir->Find<SaveScreen>("save_screen", false);
    return save && TheUI->CurrentScreen() == save ? std::to_string(int(save->GetState())) : "";
  }
  static std::string Event() { return TheUIEventMgr ? TheUIEventMgr->CurrentEvent().Str() : ""; }
  // What a press changes: the screen, on the title whether the menus have their user, and the
  // strip's chapter.
  static std::string Seen() {
    StoryChapterListPanel* strip = Strip();
    return std::string(StoryScreenName()) + (TheInputMgr && TheInputMgr->GetUser() ? " user" : "") +
           (strip && strip->IsUp() ? " chapter " + std::to_string(strip->GetCurrentChapter()) : "");
  }

 public:
  explicit StoryVisitor(StoryVisit visit, int pass = 0) : mVisit(visit), mPass(pass) {}
  StoryVisit mVisit;
  int mPass;
  int mStill = 0;
  int mStep = 0;
  bool mShot = false;
  int mOnScreen = 0;
  int mSaveStill = 0;
  static inline bool gGarageStarted = false;
  PadPresses mPresses{StoryPress}, mDialogPresses{StoryPress}, mSavePresses{StoryPress};
  MenuHands mMenu{gStoryPad, StoryPress};
};
BEGIN_HANDLERS(StoryVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(StoryVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

StoryVisit gStoryVisit = kStoryToStrip;
void PlugAndVisitStory() {
  gStoryPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  if (gStoryOnKeys) HostPadsSeatKeyboard(HostPadAs::kGuitar);
  // A run that plays draws nothing until the screen it pictures.
  if ((gStoryVisit == kStoryPlay || gStoryVisit == kStoryFinishGarage || gStoryVisit == kStoryFullFlash) &&
      !gStoryShot.empty()) {
    GXHostSetExecutor(kGXHostNull);
  }
  TheTaskMgr.Start(new StoryVisitor(gStoryVisit), kTaskUISeconds, 0);
  // The game's screen clears every task as it enters: the visitor comes back with the song, to
  // see the screen the set ends on.
  HostSongSetEnterHook([] {
    // The press that chose the song is let go, as a person lets go: the visitor holding it
    // ended with the screen, and a button held on would never be pressed again.
    for (const char* button : {"a", "b", "x", "y", "back", "dpdown"}) StoryPress(gStoryPad, button, false);
    // The flash folder has no room left by the set's end.
    if (gStoryVisit == kStoryFullFlash) NANDHostSetQuota(20 * kNANDBlockSize, 6143);
    TheTaskMgr.Start(new StoryVisitor(gStoryVisit, kStoryPress), kTaskUISeconds, 0);
  });
}

// The screen, the strip's chapter, the performer's chapter and set, the set's songs played and
// the first chapter song's stars in the progress.
void RecordStory() {
  std::ofstream out(gAppRunResult);
  out << "screen " << StoryScreenName() << "\n";
  auto* strip = ObjectDir::sMainDir->Find<StoryChapterListPanel>("story_chapter_panel", false);
  out << "strip " << (strip ? strip->GetCurrentChapter() : -1) << "\n";
  StoryPerformer* perf = TheStory ? TheStory->GetPerformer() : nullptr;
  StoryChapter* chapter = perf ? perf->CurChapter() : nullptr;
  out << "set " << (chapter ? chapter->ChapterName().Str() : "-") << " " << (perf ? perf->CurSongSet().Str() : "-")
      << " played " << (perf ? perf->NumCompleted() : -1) << " of " << (perf ? perf->NumSongs() : -1) << "\n";
  StoryProgress* progress = perf ? perf->GetProgress() : nullptr;
  out << "demo stars " << (progress && chapter ? progress->ChapterSongStars(chapter, Symbol("demo")) : -1) << "\n";
}

// The challenge screen's rows, the first row's stars and its songs.
void RecordChallenges() {
  std::ofstream out(gAppRunResult);
  out << "screen " << StoryScreenName() << "\n";
  auto* panel = ObjectDir::sMainDir->Find<StoryChapterChallengeSelectPanel>("story_challenge_panel", false);
  ChapterChallengeProvider* rows = panel ? panel->Provider() : nullptr;
  out << "rows " << (rows ? rows->NumData() : -1) << "\n";
  if (!rows || rows->NumData() < 1) return;
  StoryProgress* progress = TheStory->GetPerformer()->GetProgress();
  out << "row " << rows->DataSymbol(0).Str() << " stars " << progress->ChapterChallengeStars(rows->DataSymbol(0))
      << "\n";
  std::string songs;
  ChapterChallengeSongProvider* list = rows->Songs();
  for (int i = 0; list && i < list->NumData(); i++) songs += std::string(songs.empty() ? "" : " ") + list->DataSymbol(i).Str();
  out << "songs " << songs << "\n";
}

void RecordStoryLines() {
  std::ofstream out(gAppRunResult);
  for (const std::string& l : gStoryLines) out << l << "\n";
}

// A run on the software rasteriser that visits the story as asked and pictures the screen it
// ends on.
std::vector<std::string> VisitStoryPictured(StoryVisit visit, std::vector<const char*> args,
                                            Debug::ExitCallbackFunc* record, GXHostImage& picture,
                                            const TempDir* flash = nullptr) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  gStoryVisit = visit;
  TempDir dir;
  gStoryShot = dir.File("shot.png");
  const std::string nand = (flash ? *flash : dir).Path();
  args.insert(args.end(), {"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", nand.c_str()});
  std::vector<std::string> lines = RunAppRecording(args, record, 0, "", PlugAndVisitStory);
  picture = ReadAppShot(gStoryShot);
  gStoryShot.clear();
  return lines;
}
}  // namespace

TEST(StoryScreens, TheMainMenusStoryStartsTheStoryOnTheChapterStrip) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  gStoryVisit = kStoryToStrip;
  gStoryShot.clear();
  TempDir dir;
  std::string shot = dir.File("shot.png"), at = std::to_string(kStoryShot), frames = std::to_string(kStoryShot + 1);
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path().c_str(), "-host_frames",
       frames.c_str(), "-host_shot_lead", "20", "-host_shot_at", at.c_str(), shot.c_str()},
      RecordStory, 0, "", PlugAndVisitStory);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "screen story_chapter_screen");
  EXPECT_EQ(lines[1], "strip 0");
  EXPECT_EQ(lines[2], "set chapter_garage  played 0 of 0");
  GXHostImage img = ReadAppShot(shot);
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("story_chapters", img, 4, 0.01));
}

TEST(StoryScreens, AChapterSongChosenIsPlayedAndEndsOnTheSetCompleteScreen) {
  GXHostImage img;
  std::vector<std::string> lines = VisitStoryPictured(kStoryPlay, {"-host_autoplay"}, RecordStory, img);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "screen story_set_complete_screen");
  EXPECT_EQ(lines[2], "set chapter_garage demo played 1 of 1");
  EXPECT_EQ(lines[3].rfind("demo stars ", 0), 0u);
  EXPECT_NE(lines[3], "demo stars 0") << "the band's stars are the progress's";
  EXPECT_NE(lines[3], "demo stars -1");
  // The reveal over: the song's stars and what they unlocked.
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("story_set_complete", img, 4, 0.01));
}

// A completed chapter's challenge: the option button on the strip opens the challenges, whose row
// has the challenge's stars and whose songs are the chapter's.
TEST(StoryScreens, ACompletedChaptersChallengeIsListedWithItsSongsAndStars) {
  GXHostImage img;
  std::vector<std::string> lines = VisitStoryPictured(kStoryChallenges, {}, RecordChallenges, img);
  EXPECT_EQ(lines, (std::vector<std::string>{"screen story_challenge_screen", "rows 1", "row chapter_garage stars 13",
                                             "songs demo rumble last_train"}));
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("story_challenges", img, 4, 0.01));
}

// The tour's map from the strip: it opens on the highlighted chapter's town, and back goes back to
// the strip (tests/data/golden/story_world_map.png).
TEST(StoryScreens, SelectOnTheStripOpensTheMapOnTheChaptersTownAndBackReturns) {
  GXHostImage img;
  std::vector<std::string> lines = VisitStoryPictured(kStoryMap, {}, RecordStoryLines, img);
  EXPECT_EQ(lines, (std::vector<std::string>{"map on rivermouth", "back on story_chapter_screen"}));
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("story_world_map", img, 4, 0.01));
}

// The garage played through from the menus: its other songs played before, the demo chosen on the
// strip and played by the automatic band completes it; the set-complete screen reveals the
// chapter's photo and the next chapter, and tells an accomplishment the song earned as a passive
// message (tests/data/golden/story_garage_done.png); the chapter's own is earned too. The next
// run, on the same flash folder, has all of it, and the album opens on the first new photo,
// unlocked (story_album_new_photo.png).
TEST(StoryScreens, TheGaragePlayedThroughOpensTheDiveBarAndTheNextRunKeepsIt) {
  TempDir flash;
  GXHostImage reveal, album;
  gStoryLines.clear();
  std::vector<std::string> first =
      VisitStoryPictured(kStoryFinishGarage, {"-host_autoplay"}, RecordStoryLines, reveal, &flash);
  ASSERT_GE(first.size(), 3u);
  EXPECT_EQ(first[0], "set unlocks 1");
  EXPECT_EQ(first[1], "garage completed 1 dive bar locked 0 demo stars 6 accomplishment 1 photo 1");
  EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](const std::string& l) {
    return l == "message Accomplishment earned: Five-Star Demo on story_set_complete_screen";
  })) << testing::PrintToString(first);
  ASSERT_EQ(reveal.width, 608);
  gStoryLines.clear();
  StoryVisitor::gGarageStarted = false;
  std::vector<std::string> next = VisitStoryPictured(kStoryRestarted, {}, RecordStoryLines, album, &flash);
  EXPECT_EQ(next, (std::vector<std::string>{
                      "restarted garage completed 1 dive bar locked 0 demo stars 6 accomplishment 1 photo 1",
                      "album on memo_demo_flyer unlocked 1"}));
  ASSERT_EQ(album.width, 608);
  EXPECT_TRUE(MatchesGolden("story_garage_done", reveal, 4, 0.01));
  EXPECT_TRUE(MatchesGolden("story_album_new_photo", album, 4, 0.01));
}

// A chapter song the song library lacks, chosen: the story's dialog says so over the songs and no
// song plays; confirmed, the songs are the player's again and back returns to the strip. The
// dialog pictured (story_song_missing.png).
TEST(StoryScreens, AChapterSongTheLibraryLacksIsToldInADialogAndTheMenuGoesOn) {
  GXHostImage img;
  gStoryLines.clear();
  std::vector<std::string> lines = VisitStoryPictured(kStoryMissingSong, {}, RecordStoryLines, img);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "chose lost_song: story_song_missing",
                       "dialog This set needs the song lost_song, which is not in your song library. Choose another song.",
                       "then on story_song_screen set demo", "back on story_chapter_screen"}));
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("story_song_missing", img, 4, 0.01));
}

// A full flash folder when the story saves after a set, where the save screens run: the player is
// told there is no room, in the save screen's dialog (story_save_no_space.png), goes on without
// saving and sees the set's end; the save there was, with the set won before, is as it was and
// loads in the next run.
TEST(StoryScreens, AFullFlashFolderWhenASetIsSavedIsToldAndTheGameGoesOnWithTheSaveBefore) {
  TempDir flash;
  GXHostImage none, img;
  gStoryLines.clear();
  std::vector<std::string> before = VisitStoryPictured(kStoryRumbleSaved, {}, RecordStoryLines, none, &flash);
  EXPECT_EQ(before, (std::vector<std::string>{"loaded state 1 rumble stars 0 demo stars 0",
                                              "saved state 1 rumble stars 4 demo stars 0"}));
  const std::string saved = flash.Read(MemcardMgr::kSaveFile);
  ASSERT_EQ(saved.size(), size_t(MemcardMgr::kSaveFileSize));
  gStoryLines.clear();
  std::vector<std::string> full =
      VisitStoryPictured(kStoryFullFlash, {"-host_autoplay", "-host_saves", "screens"}, RecordStoryLines, img, &flash);
  ASSERT_EQ(full.size(), 4u) << testing::PrintToString(full);
  EXPECT_EQ(full[0].rfind("save asks Not enough space: There is not enough free space", 0), 0u) << full[0];
  EXPECT_EQ(full[1], "save asks Continue without saving?: Nothing you do will be saved until a save succeeds.");
  EXPECT_EQ(full[2], "save asks Autosave is off: Your progress will not be saved from now on.");
  // The set won is the player's for the rest of the run.
  EXPECT_EQ(full[3].rfind("then on story_set_complete_screen state 2 rumble stars 4 demo stars ", 0), 0u) << full[3];
  EXPECT_NE(full[3].back(), '0') << full[3];
  EXPECT_EQ(flash.Read(MemcardMgr::kSaveFile), saved);
  gStoryLines.clear();
  std::vector<std::string> after = VisitStoryPictured(kStoryRumbleSaved, {}, RecordStoryLines, none, &flash);
  EXPECT_EQ(after, (std::vector<std::string>{"loaded state 1 rumble stars 4 demo stars 0"}));
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("story_save_no_space", img, 4, 0.01));
}

// The same questions after the automatic band's set, answered on the keyboard's guitar: its
// confirm reaches the save screen's dialog as the pad's does.
TEST(StoryScreens, TheKeyboardAnswersTheFullFlashFoldersQuestionsAfterASet) {
  TempDir flash;
  GXHostImage img;
  gStoryLines.clear();
  gStoryOnKeys = true;
  std::vector<std::string> full =
      VisitStoryPictured(kStoryFullFlash, {"-host_autoplay", "-host_saves", "screens"}, RecordStoryLines, img, &flash);
  gStoryOnKeys = false;
  ASSERT_EQ(full.size(), 4u) << testing::PrintToString(full);
  EXPECT_EQ(full[0].rfind("save asks Not enough space: There is not enough free space", 0), 0u) << full[0];
  EXPECT_EQ(full[1], "save asks Continue without saving?: Nothing you do will be saved until a save succeeds.");
  EXPECT_EQ(full[2], "save asks Autosave is off: Your progress will not be saved from now on.");
  EXPECT_EQ(full[3].rfind("then on story_set_complete_screen ", 0), 0u) << full[3];
}
