// Movie: movie playback to the screen and into textures.
#pragma once

// True while a movie is playing.
extern bool gMoviePlaying;

class Movie {
 public:
  // Registers the movie classes and an exit callback.
  static void Init();
};
