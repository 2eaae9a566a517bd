// BeatMatch: start-up of song data and beat matching.
#pragma once

// Registers the scripted MIDI parser class.
void BeatMatchInit();
