// BinkHost: the host's start of the video kit's decoding libraries (libavcodec, opened at run time).
#pragma once

// Starts opening the decoding libraries on a thread of their own, so that the program's start does
// not wait for them; the first decoder opened waits for them if need be.
void BinkHostPreload();
// Waits until they are open (or known not to open): from then on no decoder's opening depends on
// how long they took, so a pumped run's passes are the same on every run.
void BinkHostAwaitPreload();
