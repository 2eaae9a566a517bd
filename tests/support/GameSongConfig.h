// GameSongConfig: the configuration the game's whole-song test and benchmark share: the console
// synth, the shipped game modes, the configuration types, and the beat matcher's parser,
// watcher, song audio and controllers.
#pragma once

#include <string>

#include "support/SourceData.h"
#include "util/MakeString.h"

// moreObjects are further class entries of "objects"; midiParsers the body of "midi_parsers".
inline std::string GameSongConfig(const char* moreObjects = "", const char* midiParsers = "") {
  return ShippedModesConfig() + MakeString(
      "(synth (use_null_synth 0) (mics 0) (mute 0)"
      "  (mic (gain 1.0) (dma 0) (compressor 1 0.5) (fx 0) (volume 0.0))"
      "  (fx (chain 0) (core_0 (mode 0) (volume 0.0) (delay 0.0) (feedback 0.0))"
      "      (core_1 (mode 0) (volume 0.0) (delay 0.0) (feedback 0.0)))"
      "  (iop (spu_buffers 3) (max_slip 400.0)) (stream_buf_size 1.0) (oggvorbis (throttle 0.25)) (stream_readahead 2))"
      "(objects (Object (types)) (ObjectDir (types) (superclasses Object)) (SynthFader (types))"
      "  (GameMode (types)) (GameConfig (types)) %s)"
      "(beatmatcher"
      "  (parser (num_slots 5) (player_slot 9) (hopo_threshold 170)"
      "    (track_mapping (GUITAR guitar) (BASS bass) (DRUMS drum)) (drum_style_instruments drum))"
      "  (watcher (slop 100) (cheat_error 0) (autoplay_accuracy 100) (pitch_bend_range 1)"
      "    (ms_to_full_pitch_bend 1000) (can_switch_tracks 0))"
      "  (audio (multiplayer_scale 0.5) (multiplayer_attenuation 3.0) (multiplayer_common_attenuation 3.0)"
      "    (background_attenuation 0.0) (drum_sample_attenuation 0.0)"
      "    (submixes (drums0 (0 0 0 0 0)) (drums1 (0 1 1 1 1))))"
      "  (controllers (beatmatch_controller_mapping (guitar guitar) (drum joypad)))"
      "  (controller (guitar (slots (6 0) (5 1) (4 2) (7 3) (2 4))) (drum (slots (2 0) (5 1) (4 2) (7 3) (6 4))))"
      "  (midi_parsers %s))",
      moreObjects, midiParsers);
}
