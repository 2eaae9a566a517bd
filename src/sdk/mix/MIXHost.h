// The mixer's side facing the voice library: the gains a voice is mixed with.
#pragma once

// Left and right gains at the start of a span and their change per frame.
struct MIXGains {
  float mLeft, mRight;
  float mStepLeft, mStepRight;
};

// The gains for up to `frames` frames of voice `index`; returns how many frames they hold for
// (fewer when a ramp ends inside the span) and moves the channel on by that many. Called by the
// mixer under the audio lock.
int MIXHostTakeGains(int index, int frames, MIXGains* gains);
// Back to silence with nothing pending, for a voice that changes hands.
void MIXHostResetChannel(int index);
