// HostWatch: whether anyone can see the run, for what only a watcher would see.
#pragma once

// After SystemHostBoot: headless with the pumped mix ("host_audio pump", "pump:PATH"), where
// nobody sees a frame and no clock waits: what only a watcher would see, timed by the wall
// clock, is left out.
bool SystemHostUnwatched();

// Unwatched, with no picture asked for by the command line or by a chosen executor: no frame is
// ever read, so the scenes need not be drawn.
bool SystemHostUnseen();
