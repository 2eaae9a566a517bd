// Movie: one full-screen movie with sound, played through the video kit (sdk/bink): begun from a
// configuration entry, loaded whole into memory or streamed from the disc, decoded a frame at a
// time as the kit's clock says, drawn over the frame's two-dimensional phase, paused, ended. The
// handle owns its implementation (Movie::Impl, MovieImpl.h), to which every call goes.
#pragma once

#include <list>

struct BINK;
class DataArray;

// True from a successful Begin until End; the platform layer's disc-error handling reads it.
extern bool gMoviePlaying;

class Movie {
 public:
  class Impl;

  // Once at start-up: the texture movies' class, the exit callback, the kit's memory and glue.
  static void Init();
  // Closes every open movie, the last opened first.
  static void Terminate();

  Movie();
  // Does not end the movie: the owner calls End first.
  ~Movie();
  Movie(const Movie&) = delete;
  Movie& operator=(const Movie&) = delete;

  // From a configuration entry: element 0 the path (relative to the data root), element 1 the
  // display aspect (0: the movie's own width / height). The float is not used.
  bool Begin(DataArray* entry, float, bool noAudio, bool loop, bool preload, bool fillWidth);
  // Records the request and opens nothing: the next Poll is false (what texture movies get).
  bool Begin(const char* file, float, bool noAudio, bool loop, bool preload, bool fillWidth);
  // No loader pending, or the pending one is loaded.
  bool Ready();
  bool IsOpen();
  bool IsLoading();
  // True while the movie plays (or loads); false once it has ended, failed or was never opened.
  bool Poll();
  // The current frame over the movie's rectangle.
  void Draw();
  void SetPaused(bool paused);
  // The kit's current frame, 0 without a handle.
  int GetFrame();
  // Stops and releases everything; once, when Poll is false or the owner stops.
  void End();
  BINK* GetBinkHandle();

  // Set by the front end when a disc error interrupts a movie; the next Poll ends it.
  static bool mDiscError;
  // Every implementation whose kit handle is open, in opening order.
  static std::list<Impl*> openMovieFiles;

 private:
  Impl* mImpl;
};
