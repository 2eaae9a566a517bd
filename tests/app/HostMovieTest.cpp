// The host's movie option as a user runs it: "-host_movie movies/demo.bik" headless plays the
// data root's demo movie to its end, its frames paced by the video interface, then leaves; a
// movie that is not there ends the program with a failure.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/HostMovie.h"
#include "platform/Archive.h"
#include "render_console/Movie.h"

namespace {
void RecordMovie() {
  std::ofstream out(gAppRunResult);
  out << HostMovieFrames() << " " << (HostMovieEnded() ? "ended" : "playing") << "\n";
}

// Whether the movies are closed while the archive they read through is still there.
void RecordExitOrder() {
  std::ofstream out(gAppRunResult);
  out << (Movie::openMovieFiles.empty() ? "closed" : "open") << " " << (TheArchive ? "archive" : "no archive") << "\n";
}
}  // namespace

TEST(HostMovie, TheDemoMoviePlaysToItsEnd) {
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_audio", "null", "-host_movie", "movies/demo.bik"}, RecordMovie);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "120 ended");
}

TEST(HostMovie, AMissingMovieEndsTheProgramWithAFailure) {
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_audio", "null", "-host_movie", "movies/none.bik"}, RecordMovie, 1,
                      "the movie cannot be opened");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "0 ended");
}

TEST(HostMovie, AnExitWhileTheMovieStreamsClosesItBeforeTheArchive) {
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_audio", "null", "-host_movie", "movies/demo.bik", "-host_frames", "40"}, RecordExitOrder);
  EXPECT_EQ(lines, std::vector<std::string>{"closed archive"});
}
