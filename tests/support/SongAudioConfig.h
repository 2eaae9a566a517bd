// SongAudioConfig: the configuration the song-audio tests, benchmark and fuzz target share: the
// synth (the do-nothing one, or the console's), the chart parser's parts and the song audio's mix
// with its drum submixes.
#pragma once

#include <string>

#include "util/MakeString.h"

// moreSubmixes are further (name (slot ...)) entries.
inline std::string SongAudioConfig(bool nullSynth, const char* moreSubmixes = "") {
  return MakeString(
      "(synth (use_null_synth %d) (mics 0) (mute 0)"
      "  (mic (gain 1.0) (dma 0) (compressor 1 0.5) (fx 0) (volume 0.0))"
      "  (fx (chain 0) (core_0 (mode 0) (volume 0.0) (delay 0.0) (feedback 0.0))"
      "      (core_1 (mode 0) (volume 0.0) (delay 0.0) (feedback 0.0)))"
      "  (iop (spu_buffers 3) (max_slip 400.0)) (stream_buf_size 1.0) (oggvorbis (throttle 0.25)) (stream_readahead 2))"
      "(objects (Object (types)) (ObjectDir (types) (superclasses Object)) (SynthFader (types)))"
      "(beatmatcher"
      " (parser (hopo_threshold 170) (track_mapping (GUITAR guitar) (BASS bass) (DRUMS drum) (VOCALS vocals))"
      "   (drum_style_instruments drum) (vocal_style_instruments vocals))"
      " (audio (multiplayer_scale 0.5) (multiplayer_attenuation 3.0) (multiplayer_common_attenuation 6.0)"
      "   (background_attenuation 2.0) (mute_volume -96.0) (pass_volume -30.0)"
      "   (submixes (drums0 (0 0 0 0 0)) (drums1 (0 1 1 1 1)) %s)))",
      nullSynth ? 1 : 0, moreSubmixes);
}
