// The program started on a flash folder with downloaded content: the song library finds the data
// root's song list and the pair's at start-up, and a lone half is left out.
#include <gtest/gtest.h>

#include <fstream>

#include "app/AppRun.h"
#include "gameplay/SongMgr.h"
#include "platform/ContentMgr.h"
#include "support/TempDir.h"

namespace {
void RecordContent() {
  std::ofstream out(gAppRunResult);
  for (Content* c : TheContentMgr->Contents()) out << "content " << c->FileName().Str() << "\n";
  for (int i = 0; i < TheSongMgr->NumSongs(); i++) out << "song " << TheSongMgr->Song(i).Str() << "\n";
  out << "refresh_done " << TheContentMgr->RefreshDone() << "\n";
}
}  // namespace

TEST(ContentStartup, APairInTheFlashFolderIsFoundAndItsSongListRead) {
  TempDir flash;
  flash.Write("title/HOST/001/content/songs/songs.dta",
              "(demo_song (song_id 1001) (name \"Demo\")) (second_song (song_id 1002))");
  flash.Write("title/HOST/002/content/songs/demo_song/data.bin", "data");
  flash.Write("title/HOST/003/content/songs/songs.dta", "(lone_song)");
  std::vector<std::string> lines =
      RunAppRecording({"-host_frames", "3000", "-host_headless", "-host_nand", flash.Path().c_str()}, RecordContent, 0,
                      "song library: HOST/001 brings 2 songs", StartContentRefreshWait);
  // The game's own songs come first, from the data root.
  EXPECT_EQ(lines, (std::vector<std::string>{"content .", "content HOST/001", "content HOST/001_song", "song demo", "song rumble",
                                             "song last_train", "song neon_lights", "song static_hearts",
                                             "song paper_crowns", "song midnight_drive", "song iron_tide", "song drum_trainer",
                                             "song demo_song", "song second_song", "refresh_done 1"}));
  EXPECT_FALSE(flash.Exists("title/HOST/003"));
}
