// HostSong: the host options "host_song NAME" and "host_autoplay": once the song library knows
// the song, it is played with one player per instrument of the song (four in all: the first
// instrument's extra players make up the rest), automatic with "host_autoplay". At the end each
// player's hits, misses and passes are printed; headless, the program then leaves. Until the
// game's own menus can play a song.
#pragma once

#include <string>
#include <vector>

// Reads the options; nothing more happens without "host_song".
void HostSongInit();
// Once a main-loop pass, after the frame's polls.
void HostSongPoll();
// The lines printed at the song's end, kept for the program's exit.
const std::vector<std::string>& HostSongReport();
