// ChartDescription: a song's chart written from a short description of its tracks in script text.
//
//   (title "demo")                      ; the first track's name (the tempo track)
//   (tempo (TICK BPM) ...)              ; 480 ticks a beat throughout
//   (timesig (TICK NUM DEN) ...)        ; at measure starts
//   (beat MEASURES)                     ; the BEAT track: a downbeat, then the measure's beats
//   (track "PART GUITAR" EVENT ...)     ; any track, in file order
//
// Events, ticks at 480 a beat; slots are letters g r y b o (slots 0 to 4):
//   (gems DIFF (TICK SLOTS [LENGTH]) ...)   gem notes of difficulty 0-3 (length 60 by default)
//   (phrase TICK LENGTH)  (solo TICK LENGTH)   (hopo DIFF TICK LENGTH)  (strum DIFF TICK LENGTH)
//   (fill TICK LENGTH [SLOTS])  (player P TICK LENGTH)  (drumlane LANE TICK LENGTH)
//   (sing TICK LENGTH PITCH "lyric")  (vphrase TICK LENGTH [P])  (tambourine TICK)
//   (tonic TICK NOTE)  (pitch_offset TICK VALUE)
//   (note TICK LENGTH NOTE [VELOCITY])  (cc TICK CONTROLLER VALUE)
//   (text TICK "text" [TYPE])  (lyric TICK "text")
//   (repeat COUNT STEP EVENT ...)           the events COUNT times, STEP ticks apart
#pragma once

#include <string>

class DataArray;
class MidiFileWriter;

// Adds the description's tracks to the writer; false with the reason in error.
bool WriteChartDescription(const DataArray* desc, MidiFileWriter& out, std::string& error);
