// The story's rewards as a player reaches them: the main menu's story entry opens the chapter
// strip, where the controller's Y (the guitar's blue fret) opens the photo album, whose confirm
// opens a photo's close-up, which sees the photo (it stops being new) and whose minus hides its
// text; back on the
// strip start opens the prizes and videos, whose confirm plays the highlighted prize's film on the
// movie screen and comes back, and whose blue fret lists the band's unlocked videos, where confirm
// plays the highlighted one the same way. The
// band has earned a few photos and a prize with its film beforehand, so each list shows unlocked
// and locked rows. Each screen's picture against a golden one (tests/data/golden/story_album.png,
// story_album_closeup.png, story_prizes.png, story_media.png; ZORA_UPDATE_GOLDEN=1 writes them
// afresh). The story screens play the story stage's loop in place of the menu music, which fades
// out before the movie screen comes. The run's
// clock is the manual one, moved on a sixtieth of a second each pass, so the reveal plays and the
// pictures come out the same every run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/MenuHands.h"
#include "app/PadPresses.h"
#include "audio/MetaMusic.h"
#include "frontend/MoviePanel.h"
#include "frontend/Story.h"
#include "frontend/StoryMemorabiliaPanel.h"
#include "frontend/StoryMusicPanel.h"
#include "frontend/StoryProgress.h"
#include "frontend/shell/InputMgr.h"
#include "platform/Debug.h"
#include "platform/HostControllers.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/os/OS.h"
#include "sdk/vi/VIHost.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {
// Passes a screen is left at rest before its picture: the lists' glides and pictures' loads are
// over by then.
constexpr int kStill = 45;
int gExtrasPad = -1;
std::string gAlbumShot, gCloseupShot, gPrizesShot, gMediaShot;
std::vector<std::string> gExtrasLines;

const char* ExtrasScreen() {
  UIScreen* screen = TheUI->CurrentScreen();
  return screen ? screen->Name() : "-";
}

StoryMemorabiliaPanel* Album() {
  return ObjectDir::sMainDir->Find<StoryMemorabiliaPanel>("story_memorabilia_panel", false);
}

// What the band has earned: three photos, none looked at yet, and the first prize with its film.
void Earn(StoryProgress* p) {
  for (const char* m : {"memo_demo_flyer", "memo_garage_photo", "memo_rumble_setlist"}) p->UnlockMemorabilia(Symbol(m));
  p->UnlockPrize(Symbol("prize_first_tour"));
  p->AddNewBonusItem(Symbol("prize_first_tour"));
}

class ExtrasVisitor : public Task {
  OBJ_ABSTRACT_CLASS(ExtrasVisitor)
  void Poll(float) override {
    OSAdvanceClock(OSMillisecondsToTicks(1000) / 60);
    const std::string screen = ExtrasScreen();
    // Every change (a screen, the close-up) is left at rest a while before the next press.
    if (Seen() != mLast) {
      mLast = Seen();
      mAt = 0;
    }
    ++mAt;
    ++mPass;
    Movie(screen);
    if (mPresses.Busy(gExtrasPad, Seen()) || mMenu.Busy()) return;
    if (mAt < kStill || TheUI->InTransition()) return;
    if (screen == "title_screen" || screen == "main_menu_screen") {
      mMenu.Choose("main_story");
    } else if (screen == "story_chapter_screen" && mStep == 0) {
      if (StoryProgress* p = TheStory ? TheStory->GetProgress() : nullptr) Earn(p);
      Music();
      mEarned = mPass;
      mStep = 1;
    } else if (screen == "story_chapter_screen" && mStep == 1) {
      // The photos' accomplishment's notice has gone by then (five seconds).
      if (mPass - mEarned < 300) return;
      mPresses.Hold(gExtrasPad, "y", Seen());
    } else if (screen == "story_memorabilia_screen" && mStep == 1) {
      Music();
      Shot("album", gAlbumShot);
      mPresses.Hold(gExtrasPad, "a", Seen());
      mStep = 2;
    } else if (screen == "story_memorabilia_screen" && mStep == 2) {
      Shot("closeup", gCloseupShot);
      StoryProgress* p = TheStory->GetProgress();
      gExtrasLines.push_back(std::string("new flyer ") + (p->IsBonusItemNew(Symbol("memo_demo_flyer")) ? "1" : "0") +
                             " garage " + (p->IsBonusItemNew(Symbol("memo_garage_photo")) ? "1" : "0"));
      // the remote's minus hides the close-up's text
      mPresses.Hold(gExtrasPad, "back", Seen());
      mStep = 20;
    } else if (screen == "story_memorabilia_screen" && mStep == 20) {
      gExtrasLines.push_back(std::string("closeup text ") + (Album()->IsShowingZoomedInfo() ? "1" : "0"));
      mPresses.Hold(gExtrasPad, "b", Seen());
      mStep = 3;
    } else if (screen == "story_memorabilia_screen" && mStep == 3) {
      mPresses.Hold(gExtrasPad, "b", Seen());
      mStep = 4;
    } else if (screen == "story_chapter_screen" && mStep == 4) {
      mPresses.Hold(gExtrasPad, "start", Seen());
      mStep = 5;
    } else if (screen == "story_prize_screen" && mStep == 5) {
      Shot("prizes", gPrizesShot);
      // the highlighted prize's film
      mPresses.Hold(gExtrasPad, "a", Seen());
      mStep = 6;
    } else if (screen == "story_prize_screen" && mStep == 6) {
      mPresses.Hold(gExtrasPad, "y", Seen());
      mStep = 7;
    } else if (screen == "story_media_screen" && mStep == 7) {
      Shot("media", gMediaShot);
      mPresses.Hold(gExtrasPad, "a", Seen());
      mStep = 8;
    } else if (screen == "story_media_screen" && mStep == 8) {
      TheDebug.Exit(0, true);
    }
  }
  // A film while the movie screen is up: its set and how far it played, told once it has gone
  // back to the screen it came from.
  void Movie(const std::string& screen) {
    auto* panel = ObjectDir::sMainDir->Find<MoviePanel>("movie_panel", false);
    auto* music = ObjectDir::sMainDir->Find<StoryMusicPanel>("story_music_panel", false);
    // Leaving the story for the film: the story music fades out, and the change waits for it.
    if (screen == "story_prize_screen" && mStep == 6 && TheUI->InTransition() && music && music->Music() &&
        music->Music()->IsFading() && music->Exiting()) {
      mFadeHeld++;
    }
    if (screen == "movie_screen") {
      if (mFadeHeld > 0) {
        gExtrasLines.push_back(std::string("held by the fade ") + (mFadeHeld >= 40 ? "1" : "0") + " then quiet " +
                               (!music->Music() || !music->Music()->IsPlaying() ? "1" : "0"));
        mFadeHeld = 0;
      }
      if (panel && panel->IsUp()) {
        if (mFilm.empty()) {
          const DataNode* set = panel->Property(Symbol("videos"), false);
          mFilm = set ? set->ForceSym().Str() : "-";
        }
        mFilmFrame = std::max(mFilmFrame, panel->GetMovie().GetFrame());
      }
      return;
    }
    if (mFilm.empty() || TheUI->InTransition()) return;
    gExtrasLines.push_back("film " + mFilm + " played " + (mFilmFrame >= 110 ? "1" : "0") + " back on " + screen);
    mFilm.clear();
    mFilmFrame = 0;
  }
  // What a press changes: the screen, on the title whether the menus have their user, in the
  // album whether the close-up shows.
  static std::string Seen() {
    StoryMemorabiliaPanel* album = Album();
    return std::string(ExtrasScreen()) + (TheInputMgr && TheInputMgr->GetUser() ? " user" : "") +
           (album && album->IsShowingCloseup() ? " closeup" : "") +
           (album && album->IsShowingZoomedInfo() ? " text" : "");
  }
  void Shot(const char* what, const std::string& path) {
    gExtrasLines.push_back(std::string(what) + " " + (VIHostWriteScanout(path.c_str()) ? "shot" : "not shot"));
  }
  // The story music's loop, once a story screen is up.
  static void Music() {
    auto* music = ObjectDir::sMainDir->Find<StoryMusicPanel>("story_music_panel", false);
    gExtrasLines.push_back(std::string("story music ") + (music && music->IsUp() ? music->LoopName().Str() : "-"));
  }

 public:
  int mStep = 0;
  int mAt = 0;
  int mPass = 0;
  int mEarned = 0;
  std::string mLast;
  std::string mFilm;
  int mFilmFrame = 0;
  int mFadeHeld = 0;
  PadPresses mPresses;
  MenuHands mMenu{gExtrasPad};
};
BEGIN_HANDLERS(ExtrasVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(ExtrasVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void PlugAndVisitExtras() {
  gExtrasPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  TheTaskMgr.Start(new ExtrasVisitor, kTaskUISeconds, 0);
}

void RecordExtras() {
  std::ofstream out(gAppRunResult);
  for (const std::string& l : gExtrasLines) out << l << "\n";
}
}  // namespace

TEST(StoryExtrasScreens, TheStripOpensTheAlbumAndThePrizesWithUnlockedAndLockedRows) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  gAlbumShot = dir.File("album.png");
  gCloseupShot = dir.File("closeup.png");
  gPrizesShot = dir.File("prizes.png");
  gMediaShot = dir.File("media.png");
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path().c_str()}, RecordExtras, 0,
      "", PlugAndVisitExtras);
  EXPECT_EQ(lines, (std::vector<std::string>{"story music story_garage", "story music story_garage", "album shot",
                                             "closeup shot", "new flyer 0 garage 1", "closeup text 0", "prizes shot",
                                             "held by the fade 1 then quiet 1",
                                             "film video_first_tour played 1 back on story_prize_screen",
                                             "media shot", "film intro_movie played 1 back on story_media_screen"}));
  for (const auto& [name, path] : {std::pair<const char*, std::string>{"story_album", gAlbumShot},
                                   {"story_album_closeup", gCloseupShot},
                                   {"story_prizes", gPrizesShot},
                                   {"story_media", gMediaShot}}) {
    GXHostImage img = ReadAppShot(path);
    ASSERT_EQ(img.width, 608) << name;
    EXPECT_TRUE(MatchesGolden(name, img, 4, 0.01)) << name;
  }
}
