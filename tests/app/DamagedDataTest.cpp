// The boot on the built data root with damaged pieces: each damage is refused or named, and the
// program never hangs, nor runs what fails its digest.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/HostMovie.h"
#include "app/HostSong.h"
#include "app/MenuHands.h"
#include "frontend/songselect/SongSortMgr.h"
#include "platform/Debug.h"
#include "platform/HostControllers.h"
#include "script/Task.h"
#include "sdk/hostinput/HostPads.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "support/ArkDisc.h"
#include "support/BinkFrames.h"
#include "support/CompiledScript.h"
#include "support/TempDir.h"
#include "support/TestEnv.h"

namespace {
const char* const kMainArchive[] = {"gen/main_wii.hdr", "gen/main_wii_0.ark"};
const char* const kPatchArchive[] = {"gen/patch_wii.hdr", "gen/patch_wii_0.ark"};

std::string HostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// A source file of the data root, and a file the build made of it.
std::string SourceText(const char* path) { return HostFile(std::string(ZORA_SOURCE_DIR "/data/") + path); }
std::string Built(const char* file) {
  return HostFile(std::string(TestBuiltDataRoot()) + "/" + file);
}

// What a damaged script could have done at the exit: run its autorun body or add its key.
void RecordScriptEffects() {
  std::ofstream out(gAppRunResult);
  DataNode* ran = DataVariable("autorun_ran");
  out << "autorun " << (ran && ran->Type() == kDataInt ? ran->LiteralInt() : 0) << "\n";
  out << "altered " << (SystemConfig("altered") ? "yes" : "no") << "\n";
}

void RecordNothing() {}

void RecordSong() {
  std::ofstream out(gAppRunResult);
  for (const std::string& line : HostSongReport()) out << line << "\n";
}

void RecordDamagedMovie() {
  std::ofstream out(gAppRunResult);
  out << HostMovieFrames() << " " << (HostMovieEnded() ? "ended" : "playing") << "\n";
}

// The patch's scene, loaded at the exit (the boot only caches it): its name, and whether it is
// the patch's own.
void RecordPatchedScene() {
  std::ofstream out(gAppRunResult);
  ObjectDir* d = DirLoader::LoadObjects(FilePath("ui/movie_pause.vesk"), nullptr, nullptr);
  out << (d ? d->Name() : "-") << (d && d->FindObject("patched.lbl", false) ? " patched" : "") << "\n";
  delete d;
}

// The hands of a player who picks the demo in song selection (after the title, the main menu and
// the band join) on a virtual controller; the run ends by its frames.
int gPickPad = -1;
class DemoPicker;
DemoPicker* gPicker = nullptr;
class DemoPicker : public Task {
  OBJ_ABSTRACT_CLASS(DemoPicker)
  // The in-game screen ends the tasks as it enters; a run that ends by its frames still has it.
  ~DemoPicker() override {
    if (gPicker == this) gPicker = nullptr;
  }
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    const std::string seen = MenuScreenName() + " " + std::to_string(SongSelectCursor());
    if (mMenu.Busy() || mSongs.Busy(gPickPad, seen)) {
      mStill = 0;
      return;
    }
    const std::string on = MenuScreenName();
    if (on == "title_screen" || on == "main_menu_screen" || on == "band_join_screen") {
      mMenu.Choose("main_quickplay");
    } else if (on == "song_select_screen" && TheSongSortMgr && !mPicked) {
      const int at = TheSongSortMgr->DataIndex(Symbol("demo")), cursor = SongSelectCursor();
      if (at < 0 || cursor < 0 || mStill++ < 30) return;
      if (cursor == at) mPicked = true;
      mSongs.Hold(gPickPad, cursor == at ? "a" : cursor < at ? "dpdown" : "dpup", seen);
    }
  }

 public:
  MenuHands mMenu{gPickPad};
  PadPresses mSongs;
  int mStill = 0;
  bool mPicked = false;
};
BEGIN_HANDLERS(DemoPicker)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(DemoPicker)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void StartDemoPicker() {
  gPickPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  gPicker = new DemoPicker;
  TheTaskMgr.Start(gPicker, kTaskUISeconds, 0);
}

void RecordScreenAndSong() {
  delete gPicker;
  std::ofstream out(gAppRunResult);
  out << "on " << MenuScreenName() << "\n";
  for (const std::string& line : HostSongReport()) out << line << "\n";
}

class DamagedData : public testing::Test {
 protected:
  DamagedData() {
    std::filesystem::create_directories(mDisc.File("gen"));
    for (const char* f : kMainArchive) CopyBuilt(f);
  }

  void CopyBuilt(const char* file) { mDisc.Write(file, Built(file)); }
  void CopyBuiltPatch() {
    for (const char* f : kPatchArchive) CopyBuilt(f);
  }

  // The patch archive of the files `make` gives, made by the engine's own writers in a child
  // process: this one only starts programs, so the engine never comes up in it.
  void Patch(const std::function<ArkDisc::Files()>& make) {
    EXPECT_EXIT(
        {
          TestEnvInit();
          DVDSetRoot(mDisc.Path().c_str());
          if (ArkDisc::Write("gen/patch_wii", make(), 1u << 30, "gen/patch_wii")) std::exit(0);
          std::fprintf(stderr, "the patch archive could not be written in %s\n", mDisc.Path().c_str());
          std::exit(1);
        },
        testing::ExitedWithCode(0), "");
  }

  // The start-up configuration compiled with more text after it, as a patch would carry it.
  static std::string PreinitWith(const char* more) {
    return CompiledScript(SourceText("config/tqgame_preinit.dta") + more, "config/tqgame_preinit.dta");
  }

  void Cut(const char* file, int bytes) {
    std::filesystem::resize_file(mDisc.File(file), std::filesystem::file_size(mDisc.File(file)) - bytes);
  }

  std::vector<std::string> Run(Debug::ExitCallbackFunc* record, int status, const char* errors) {
    return RunAppRecording({"-host_frames", "1", "-host_headless", "-host_data", mDisc.Path().c_str()}, record,
                           status, errors);
  }

  TempDir mDisc;
};
}  // namespace

TEST_F(DamagedData, AScriptWhoseDigestFailsRunsNothing) {
  Patch([] {
    return ArkDisc::Files{{"config/gen/tqgame_preinit.dtb", PreinitWith("#autorun {set $autorun_ran 1}\n")}};
  });
  std::vector<std::string> effects =
      Run(RecordScriptEffects, 1, "Checksum failure for file ./config/gen/tqgame_preinit.dtb");
  EXPECT_EQ(effects, (std::vector<std::string>{"autorun 0", "altered no"}));
}

TEST_F(DamagedData, AScriptThatEndsBeforeItsIndexedSizeIsRefused) {
  // The patch's index claims more bytes than its ark holds, so the read ends early.
  Patch([] {
    return ArkDisc::Files{{"config/gen/tqgame_preinit.dtb", PreinitWith("(altered 1)\n") + std::string(200000, 0)}};
  });
  Cut("gen/patch_wii_0.ark", 200000);
  std::vector<std::string> effects =
      Run(RecordScriptEffects, 1, "config/gen/tqgame_preinit.dtb ends early: [0-9]+ of 2[0-9]{5} bytes");
  EXPECT_EQ(effects, (std::vector<std::string>{"autorun 0", "altered no"}));
}

TEST_F(DamagedData, AChecksumFailureWhileTheLocaleLoadsEndsTheProgram) {
  Patch([] {
    std::string text = SourceText("ui/eng/locale.dta") + "(altered \"x\")\n";
    return ArkDisc::Files{{"ui/eng/gen/locale.dtb", CompiledScript(text, "ui/eng/locale.dta")}};
  });
  Run(RecordNothing, 1, "Checksum failure for file ./ui/eng/gen/locale.dtb");
}

TEST_F(DamagedData, AMissingMainIndexIsTheFirstThingNamed) {
  CopyBuiltPatch();
  std::filesystem::remove(mDisc.File("gen/main_wii.hdr"));
  Run(RecordNothing, 1, "^NOTIFY: archive: the index gen/main_wii.hdr is missing\n");
}

TEST_F(DamagedData, JunkAfterAnIndexIsNamed) {
  CopyBuiltPatch();
  for (const char* index : {"gen/main_wii.hdr", "gen/patch_wii.hdr"}) {
    SCOPED_TRACE(index);
    mDisc.Write(index, Built(index) + "junk");
    Run(RecordNothing, 0, (std::string(index) + ": 4 bytes of junk follow the entries").c_str());
    CopyBuilt(index);
  }
}

TEST_F(DamagedData, ACutPatchArkIsNamed) {
  CopyBuiltPatch();
  int size = int(Built("gen/patch_wii_0.ark").size());
  Cut("gen/patch_wii_0.ark", 1000);
  std::string expected = "the ark file /gen/patch_wii_0.ark is cut short: " + std::to_string(size - 1000) + " of " +
                         std::to_string(size) + " bytes";
  Run(RecordNothing, 0, expected.c_str());
}

TEST_F(DamagedData, APatchSceneWithADamagedContainerIsNamedAndStillLoads) {
  struct Case {
    const char* name;
    int at;            // where the four bytes go; -1 appends them
    const char* notice;
  } cases[] = {
      {"an unused chunk entry", 16 + 4 * 7, "the unused chunk entries are not zero"},
      {"the last unused chunk entry", 2060, "the unused chunk entries are not zero"},
      {"junk after the chunks", -1, "4 bytes follow the last chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Patch([&] {
      std::string scene = Built("patch/ui/gen/movie_pause.vesk_wii");
      if (c.at < 0) scene += "junk";
      else scene.replace(size_t(c.at), 4, "junk");
      return ArkDisc::Files{{"ui/movie_pause.vesk", Built("patch/ui/movie_pause.vesk")},
                            {"ui/gen/movie_pause.vesk_wii", scene}};
    });
    std::string notice = std::string("ui/gen/movie_pause.vesk_wii: ") + c.notice;
    EXPECT_EQ(Run(RecordPatchedScene, 0, notice.c_str()), std::vector<std::string>{"movie_pause patched"});
  }
}

TEST_F(DamagedData, AMovieDamagedAtItsFifthFrameStopsThereAndTheRunFails) {
  Patch([] {
    std::string movie = Built("movies/demo.bik");
    // The fifth frame's first packet claims more than its frame holds.
    BinkFileSet32(movie, BinkFileFrame(movie, 5), 1u << 20);
    return ArkDisc::Files{{"movies/demo.bik", movie}};
  });
  std::vector<std::string> lines = RunAppRecording({"-host_headless", "-host_audio", "null", "-host_data",
                                                    mDisc.Path().c_str(), "-host_movie", "movies/demo.bik"},
                                                   RecordDamagedMovie, 1, "host_movie movies/demo.bik: stopped at damaged frame 5 of 120");
  EXPECT_EQ(lines, std::vector<std::string>{"5 ended"});
}

// The demo song's stream damaged at frame 301, ten seconds in: the song ends there with what was
// played, lost rather than won, and the run fails.
TEST_F(DamagedData, ASongWhoseStreamFailsMidwayEndsThereAndTheRunFails) {
  Patch([] {
    std::string stream = Built("songs/demo/demo.bik");
    BinkFileSet32(stream, BinkFileFrame(stream, 301) + 4, 0x80000000u);  // a packet claiming 2^31 samples
    return ArkDisc::Files{{"songs/demo/demo.bik", stream}};
  });
  std::string mix = mDisc.File("mix.wav"), out = "pump:" + mix;
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_audio", out.c_str(), "-host_data", mDisc.Path().c_str(), "-host_song",
                       "demo", "-host_autoplay"},
                      RecordSong, 1, "the song's audio stream fails at");
  ASSERT_EQ(lines.size(), 7u);
  float seconds = 0;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "host_song demo: %f s", &seconds), 1) << lines[0];
  EXPECT_GT(seconds, 9.0f);
  EXPECT_LT(seconds, 11.0f);
  for (int i = 1; i <= 3; i++) {
    int hit = 0, gems = 0;
    std::string l = lines[size_t(i)];
    ASSERT_EQ(std::sscanf(l.c_str() + l.find("stars, "), "stars, %d of %d notes hit", &hit, &gems), 2) << l;
    EXPECT_GT(hit, 0) << l;
    EXPECT_LT(hit, gems) << l;
  }
  // Cut short, the song was nobody's win.
  EXPECT_NE(lines[6].find("game over, result 1;"), std::string::npos) << lines[6];
  // The mix ends within a second of the damage, and its load, not at the chart's end.
  EXPECT_LT(std::filesystem::file_size(mix), size_t(44 + 4 * 48000 * (seconds + 3)));
}

// The demo's stream damaged at its first frame: chosen in song selection, it cannot load; the
// game says why, and the band is back in song selection, the program running on.
TEST_F(DamagedData, ASongThatCannotLoadFromSongSelectionLeavesTheMenusUsable) {
  Patch([] {
    std::string stream = Built("songs/demo/demo.bik");
    BinkFileSet32(stream, BinkFileFrame(stream, 0) + 4, 0x80000000u);
    return ArkDisc::Files{{"songs/demo/demo.bik", stream}};
  });
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_audio", "pump", "-host_data", mDisc.Path().c_str(), "-host_frames",
                       "6000", "-host_autoplay"},
                      RecordScreenAndSong, 0, "the song \"demo\" cannot be played", StartDemoPicker);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "on song_select_screen");
  EXPECT_EQ(lines[1], "host_song demo: it could not be loaded; back to song selection");
}
