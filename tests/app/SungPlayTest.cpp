// The demo's vocals sung by a WAV file into a microphone, not by autoplay: the file's samples go
// through the USB host, the microphone driver, the console microphone and the pitch detector as
// a singer's USB microphone's do. A WAV made from the demo's lead notes hits its phrases, beside
// automatic singers on the harmony parts; one of noise misses them all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/HostSong.h"
#include "app/HostWavMic.h"
#include "app/SungWav.h"
#include "audio/usbmic/UsbMic.h"
#include "math/Rand.h"
#include "sdk/usb/UsbHost.h"
#include "support/SimulatedMics.h"
#include "support/TempDir.h"
#include "support/Tones.h"

namespace {
std::vector<short> SungNoise(int rate, int seconds) {
  Rand rand(72);
  std::vector<short> wav(size_t(rate * seconds));
  for (short& s : wav) s = short(rand.Int(-8000, 8000));
  return wav;
}

// The driver's memory.
void* SungAlloc(unsigned long size, unsigned long align) { return std::aligned_alloc(align, (size + align - 1) / align * align); }
void SungFree(void* p) { std::free(p); }
}  // namespace

// On the simulated USB host with the microphone driver reading it at the console microphone's
// rate: each pass carries the samples the song clock moved on by (a frame's on the pump), from
// the file's place at that time; a jump of the clock takes the file along; after its end, silence.
TEST(HostWavMic, EachPassCarriesTheSamplesTheSongClockMovedOnFromTheFilesPlaceThen) {
  SimulatedMics host;
  TempDir dir;
  // At twice the driver's rate: the driver's sample k is the file's 2k.
  std::vector<short> ramp(22050 * 2);
  for (size_t i = 0; i < ramp.size(); i++) ramp[i] = short(i % 20000);
  SungWriteWav(dir.File("ramp.wav"), 22050, ramp);
  HostWavMic wav;
  std::string why;
  ASSERT_TRUE(wav.Open(dir.File("ramp.wav").c_str(), why)) << why;
  ASSERT_EQ(micInit(SungAlloc, SungFree), 0);
  wav.Plug();
  host.Settle();
  micDesc desc;
  micProbe(0, &desc);
  ASSERT_EQ(micProbe(0, &desc), 0);
  micOpenParam params{1, 16, 100, 11025};
  int handle = micOpen(0, &params);
  ASSERT_GE(handle, 0);
  int16_t got[4096];
  auto read = [&] {
    unsigned long bytes = sizeof(got);
    micRead(handle, got, &bytes);
    return int(bytes / 2);
  };
  wav.Poll(-10);
  EXPECT_EQ(read(), 0) << "nothing before the song";
  int64_t sent = 0;
  for (int pass = 1; pass <= 90; pass++) {
    wav.Poll(float(pass * 1000.0 / 60));
    int n = read();
    ASSERT_TRUE(n == 183 || n == 184) << pass << ": " << n;
    for (int k = 0; k < n; k++) ASSERT_EQ(got[k], ramp[size_t(2 * (sent + k)) % ramp.size()]) << pass << " " << k;
    sent += n;
  }
  EXPECT_NEAR(double(sent), 1.5 * 11025, 1);
  // Half a second on: a pass's samples, from there.
  wav.Poll(2000);
  int n = read();
  EXPECT_TRUE(n == 183 || n == 184) << n;
  EXPECT_EQ(got[n - 1], ramp[size_t(2 * (2000 * 11025 / 1000 - 1))]);
  // Past the file's two seconds.
  wav.Poll(2500);
  n = read();
  EXPECT_GT(n, 0);
  EXPECT_EQ(std::count(got, got + n, 0), n);
  micClose(handle);
  micShutdown();
}

TEST(HostWavMic, AFileThatIsNoMonoPcmWavIsRefusedWithItsReason) {
  TempDir dir;
  SungWriteWav(dir.File("stereo.wav"), 11025, std::vector<short>(200), 2);
  dir.Write("text.wav", "(not a sound)");
  const struct {
    std::string path;
    const char* why;
  } kCases[] = {
      {dir.File("none.wav"), "cannot be opened"},
      {dir.File("stereo.wav"), "is not a mono 16-bit PCM WAV file"},
      {dir.File("text.wav"), "is not a mono 16-bit PCM WAV file"},
  };
  for (const auto& c : kCases) {
    HostWavMic wav;
    std::string why;
    EXPECT_FALSE(wav.Open(c.path.c_str(), why)) << c.path;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

namespace {
void SungRecordReport() {
  std::ofstream out(gAppRunResult);
  for (const std::string& line : HostSongReport()) out << line << "\n";
}
}  // namespace

// The verse sung from a file at another rate than the driver's, the two automatic singers on the
// chorus's harmony parts: every phrase is hit, the verse's by the file alone (the harmony parts
// sing none of it). Noise hits none, and the singer fails.
TEST(SungPlay, AWavOfTheDemosNotesHitsItsPhrasesAndOneOfNoiseMissesThem) {
  TempDir dir;
  SungWriteWav(dir.File("verses.wav"), 16000, SungVerses(16000));
  SungWriteWav(dir.File("noise.wav"), 11025, SungNoise(11025, 30));
  const std::string verses = "vocals=wav:" + dir.File("verses.wav"), noise = "vocals=wav:" + dir.File("noise.wav");
  const struct {
    std::vector<const char*> seats;
    const char* singer;
    const char* end;
  } kRuns[] = {
      {{verses.c_str(), "vocals=auto", "vocals=auto"}, "5 of 5 phrases hit, longest streak 5, 3 singers on 3 parts",
       "game over, result 2"},
      {{noise.c_str()}, "0 of 5 phrases hit, longest streak 0, 3 singers on 1 part", "game over, result 1"},
  };
  for (const auto& run : kRuns) {
    std::vector<const char*> args = {"-host_headless", "-host_audio", "pump", "-host_song", "demo"};
    for (const char* seat : run.seats) args.insert(args.end(), {"-host_seat", seat});
    std::vector<std::string> lines = RunAppRecording(args, SungRecordReport);
    ASSERT_EQ(lines.size(), 4u) << run.singer;
    EXPECT_NE(lines[1].find("player 1 (vocals)"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(run.singer), std::string::npos) << lines[1];
    EXPECT_NE(lines[3].find(run.end), std::string::npos) << lines[3];
  }
}
