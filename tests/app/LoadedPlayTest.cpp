// A song rendered and mixed in real time on a loaded machine: six threads spin beside the program
// while its main thread, drawing, stalls for five seconds mid-song, longer than the song's stream
// holds; the stream's feeder keeps every stem fed, so the mix drops nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "AppRun.h"
#include "app/HostSong.h"
#include "support/TempDir.h"

namespace {
int gPlayPasses = 0;
bool gStalled = false;

// Three seconds into the song (the loop keeps the TV's rate), one pass busy for five seconds,
// waiting on nothing.
void StallOnce() {
  if (gStalled || ++gPlayPasses < 180) return;
  gStalled = true;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
  }
}

// The run's error output from here on, its notices among it.
std::string LoadedErrorsPath() { return AppRunPath("loaded_errors.txt"); }

void SpinSixThreads() {
  std::freopen(LoadedErrorsPath().c_str(), "w", stderr);
  HostSongSetPlayHook(StallOnce);
  for (int i = 0; i < 6; i++) {
    std::thread([] {
      volatile uint64_t spins = 0;
      for (;;) spins = spins + 1;
    }).detach();
  }
}

void RecordStallAndReport() {
  std::ofstream out(gAppRunResult);
  out << (gStalled ? "stalled" : "never stalled") << "\n";
  for (const std::string& line : HostSongReport()) out << line << "\n";
}
}  // namespace

TEST(LoadedPlay, AFiveSecondStallOfTheMainThreadBesideSixBusyThreadsDropsNothingOfTheSong) {
  TempDir folder;
  std::string mix = "wav:" + folder.File("loaded_mix.wav");
  std::remove(LoadedErrorsPath().c_str());
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_audio", mix.c_str(), "-host_song", "rumble", "-host_autoplay"},
                      RecordStallAndReport, 0, "", SpinSixThreads, false);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "stalled");
  EXPECT_EQ(lines[1].substr(0, 16), "host_song rumble") << "the song played to its end";
  std::ifstream in(LoadedErrorsPath());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(LoadedErrorsPath().c_str());
  EXPECT_NE(text.find("NOTIFY"), std::string::npos) << "the run's notices: " << text;
  EXPECT_EQ(text.find("were dropped"), std::string::npos) << text;
  // The mix was written in real time (16-bit stereo), the song's 20.6 s and more.
  std::string wav = folder.Read("loaded_mix.wav");
  EXPECT_GT(wav.size(), size_t(44 + 20 * 48000 * 4));
}
