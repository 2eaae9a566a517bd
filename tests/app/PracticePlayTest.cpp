// Practice of one section of the demo ("-host_mode practice:verse"): only the verse is played, by
// an automatic guitarist and a WAV file sung into a microphone, on the practice screen; the song
// jumps to just before it and the game ends just after it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/HostSong.h"
#include "app/SungWav.h"
#include "frontend/PracticePanel.h"
#include "gameplay/Game.h"
#include "support/TempDir.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {
void PracticeRecord() {
  std::ofstream out(gAppRunResult);
  for (const std::string& line : HostSongReport()) out << line << "\n";
  UIScreen* screen = TheUI->CurrentScreen();
  out << "screen " << (screen ? screen->Name() : "none") << ", practice panel "
      << (ThePracticePanel && ThePracticePanel->IsUp() ? "up" : "not up") << ", over at "
      << int(TheGame ? TheGame->SongMs() / 1000 : -1) << " s\n";
}
}  // namespace

TEST(PracticePlay, TheVerseAloneIsPlayedAndTheGameEndsAfterIt) {
  TempDir dir;
  SungWriteWav(dir.File("verses.wav"), 11025, SungVerses(11025));
  const std::string singer = "vocals=wav:" + dir.File("verses.wav");
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_audio", "pump", "-host_song", "demo", "-host_mode", "practice:verse",
                       "-host_seat", "guitar=auto", "-host_seat", singer.c_str()},
                      PracticeRecord);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "host_song demo: practice of verse, 8.0 s to 24.0 s");
  // The verse's eighths, none of the intro's chords or the chorus's runs.
  EXPECT_NE(lines[2].find("player 1 (guitar): score 4975, 3 stars, 64 of 64 notes hit"), std::string::npos) << lines[2];
  // Its four phrases, sung from the file after the jump.
  EXPECT_NE(lines[3].find("player 2 (vocals)"), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find("4 of 4 phrases hit"), std::string::npos) << lines[3];
  EXPECT_NE(lines[5].find("game over, result 2"), std::string::npos) << lines[5];
  EXPECT_EQ(lines[6], "screen practice_screen, practice panel up, over at 25 s");
}
