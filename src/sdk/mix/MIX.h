// MIX: the console's voice mixer on the host: one channel per voice with its input and fader
// levels, pan and span. Levels are in tenths of a decibel: -960 is silence and +60 the most a
// level takes. A change takes effect at the next MIXUpdateSettings, ramped over one block.
//
// Pan runs from 0 (left) to 127 (right) with the constant-power law: at pan p, with
// a = p / 127 × 90°, the left gain is cos a and the right gain sin a, so the centre (63.5)
// has each side at -3 dB and the total power is the same at every pan.
#pragma once

#include <cstdint>

struct AXVPB;

enum : uint32_t {
  MIX_SOUND_MODE_MONO = 0,
  MIX_SOUND_MODE_STEREO = 1,
  MIX_SOUND_MODE_SURROUND = 2,  // mixed as stereo: the host has two speakers
};

constexpr int MIX_LEVEL_SILENT = -960;
constexpr int MIX_LEVEL_MAX = 60;

void MIXInitSpecifyMem(void* mem);
void MIXQuit();
void MIXSetSoundMode(uint32_t mode);
uint32_t MIXGetSoundMode();

// Sets every level of the voice's channel at once, without a ramp. The mode (auxiliary sends
// before or after the fader) is kept; the auxiliary buses are not mixed on the host.
void MIXInitChannel(AXVPB* voice, uint32_t mode, int input, int auxA, int auxB, int auxC, float pan,
                    int span, int fader);
// Silences the channel.
void MIXReleaseChannel(AXVPB* voice);

void MIXSetInput(AXVPB* voice, int level);
void MIXSetFader(AXVPB* voice, int level);
void MIXSetPan(AXVPB* voice, float pan);
void MIXSetSpan(AXVPB* voice, int span);
void MIXSetAuxA(AXVPB* voice, int level);
void MIXSetAuxB(AXVPB* voice, int level);
void MIXSetAuxC(AXVPB* voice, int level);

// The values last set (whether or not applied yet).
int MIXGetInput(const AXVPB* voice);
int MIXGetFader(const AXVPB* voice);
float MIXGetPan(const AXVPB* voice);
int MIXGetSpan(const AXVPB* voice);
int MIXGetAuxA(const AXVPB* voice);
int MIXGetAuxB(const AXVPB* voice);
int MIXGetAuxC(const AXVPB* voice);

// Applies every channel changed since the last call; the frame callback calls it once a frame.
void MIXUpdateSettings();
