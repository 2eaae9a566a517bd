// SynthTypes: the small value types the synth, its streams and its sounds share.
#pragma once

// The effect mode of one of the console's two effect cores, 0 to 9.
typedef int FXMode;

// The channels an effect send takes: stored, saved and compared, never interpreted here.
typedef int SendChannels;

// Which effect core a voice feeds. Stored as an int32, so any stored value is one it can hold.
enum FXCore : int {
  kFXCoreNone = -1,
  kFXCore0 = 0,
  kFXCore1 = 1,
};
