// MathBindings: the math's script functions.
#pragma once

// Registers "seconds_to_beat", "beat_to_seconds", "beat_to_ms" and "ms_to_tick" (one number in,
// a float out, through the current tempo and beat maps) and "set_bsp_params".
void MathBindingsInit();
