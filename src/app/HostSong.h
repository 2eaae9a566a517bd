// HostSong: the host options "host_song NAME", "host_autoplay" and those of HostSeats.h: once the song library knows
// the song, it is played in quick play through the game panel with one player per instrument of
// the song (four in all: the first instrument's extra players make up the rest), automatic with
// "host_autoplay", or with the players the seats name, in the mode named. At the game's end each player's score, stars, notes hit and longest streak
// are printed, then the band's score and stars and the game's result; a song named by the options
// then leaves the program (status 1 for a song that cannot be played, or whose audio failed on the
// way), while one chosen in song selection goes on to the results screen ("host_song_results"
// gives its figures, "host_song_results_done" its confirm: the autosave, then song selection).
#pragma once

#include <string>
#include <vector>

#include "util/Symbol.h"

// Reads the options; nothing more happens without "host_song".
void HostSongInit();
// A song was named: the program plays it rather than starting on the front end.
bool HostSongNamed();
// Once a main-loop pass, after the frame's polls.
void HostSongPoll();
// The band's place (0 to 3) of a player of the track's instrument, with the places taken marked
// (its own marked too): the instrument's, else (orAnyFree) the first one free; -1 when none is.
int HostSongBandSlot(Symbol track, bool taken[4], bool orAnyFree = true);
// The lines printed at the song's end, kept for the program's exit.
const std::vector<std::string>& HostSongReport();
// Whether a stem of the song is muted now (a player's miss).
bool HostSongStemMuted();
// A function called once a pass while the song plays and while a lost game's failure is shown,
// after the game's poll: a scripted input source, for tests that play the song through the
// controllers.
void HostSongSetPlayHook(void (*hook)());
// A function called once, in the pass the in-game screen enters, before its first frame is drawn.
void HostSongSetEnterHook(void (*hook)());
// The main loop's drawing of a frame: in a window on OpenGL the in-game screen is drawn once with
// it as it enters, before the song starts, so that the programs its frames compile and the
// textures they upload are ready before the player's first frame of the song.
void HostSongSetWarmUp(void (*draw)());
