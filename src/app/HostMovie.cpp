// HostMovie: the movie begun from an entry of its path, polled, drawn and ended.
#include "app/HostMovie.h"

#include "platform/Debug.h"
#include "platform/System.h"
#include "render_console/Movie.h"
#include "script/DataArray.h"
#include "sdk/bink/Bink.h"
#include "util/MakeString.h"
#include "util/Option.h"

namespace {
const char* gPath = "";
// Null before the first poll and again after the end, which is how HostMovieDraw knows to draw
// nothing.
Movie* gMovie = nullptr;
bool gDone = false;
int gFrames = 0;
}  // namespace

void HostMovieInit() { gPath = OptionStr("host_movie", ""); }

bool HostMovieNamed() { return *gPath != 0; }

void HostMoviePoll() {
  // With gMovie null again after the end, gDone alone keeps the movie from starting over.
  if (!*gPath || gDone) return;
  if (!gMovie) {
    DataArray* entry = new DataArray(2);
    entry->Node(0) = DataNode(gPath);
    entry->Node(1) = DataNode(0.0f);
    gMovie = new Movie;
    gMovie->Begin(entry, 0, false, false, false, false);
    entry->Release();
  }
  if (gMovie->Poll()) {
    // Kept outside the movie so that the count outlives it.
    if (gMovie->IsOpen()) gFrames = gMovie->GetFrame();
    return;
  }
  // Poll has returned false: a movie still open did play, one not open could not. This must be
  // read before End and the delete.
  bool played = gMovie->IsOpen();
  // A frame that cannot be read or decoded stops the movie short of its end.
  BINK* bink = gMovie->GetBinkHandle();
  // A movie without a handle counts as undamaged.
  bool damaged = played && bink && bink->mReadError;
  const char* how = !played  ? MakeString("did not play after %d frames", gFrames)
                    : damaged ? MakeString("stopped at damaged frame %d of %d", int(bink->mFrameNum), int(bink->mFrames))
                              : MakeString("ended after %d frames", gFrames);
  TheDebug.Print(MakeString("host_movie %s: %s\n", gPath, how));
  gMovie->End();
  delete gMovie;
  gMovie = nullptr;
  gDone = true;
  // Otherwise the main loop goes on, with HostMovieEnded now true.
  if (SystemHeadless()) TheDebug.Exit(played && !damaged ? 0 : 1, true);
}

void HostMovieDraw() {
  if (gMovie) gMovie->Draw();
}

int HostMovieFrames() { return gFrames; }
bool HostMovieEnded() { return gDone; }
