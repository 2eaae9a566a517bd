// HostMovie: the host option "host_movie PATH": once the start-up is over, the movie (a path in
// the data root, such as "movies/demo.bik") plays full screen with its sound, streamed from the
// disc, drawn over each frame's two-dimensional phase. At its end it is ended; a headless run
// then leaves (status 1 for a movie that could not be played or stopped at damage). Until the
// front end's movie panel can play one.
#pragma once

// Reads the option; nothing more happens without it.
void HostMovieInit();
// A movie was named: the program plays it rather than starting on the front end.
bool HostMovieNamed();
// Once a main-loop pass, after the frame's polls.
void HostMoviePoll();
// Inside the frame, after the UI.
void HostMovieDraw();
// The frames the movie played (0 before it opened), and whether it has ended.
int HostMovieFrames();
bool HostMovieEnded();
