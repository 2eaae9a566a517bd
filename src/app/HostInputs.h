// HostInputs: the host option "-host_inputs FILE", a script of inputs that drives the program as
// a player would, so that a run can be scripted from the title to a song's results. One step a
// line ('#' starts a comment):
//
//   screen NAME     wait until NAME is the current screen, no screen change under way, and a
//                   few passes more while it settles
//   key KEY         press and let go a key: 1 2 3 4 5, Up, Down, Left, Right, Return, Backspace,
//                   Space, W (the seated keyboard's profile or the USB keyboard takes it)
//   pad BUTTON      press and let go a button of a virtual game controller plugged in for the
//                   script (a, b, x, y, start, back, dpup, dpdown, dpleft, dpright, leftshoulder)
//   wait FRAMES     let that many passes of the main loop go by
//
// A key or button is held for a few passes and rests a few more before the next step. A line
// the program cannot read, or a screen that does not come within a minute of passes, ends the
// program with a notice saying which; the end of the script leaves the program running.
#pragma once

// Reads the option's file; a bad file ends the program.
void HostInputsInit();
// A pass of the main loop.
void HostInputsPoll();
