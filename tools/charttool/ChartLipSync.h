// ChartLipSync: the mouth of a chart's vocal part, as a lip-sync stream. Each sung note opens the
// mouth to the viseme of its syllable's first vowel ("Ah", "Ee", "Oh", "Oo"), easing in and out
// over a tenth of a second; a syllable that starts on closed lips (m, b, p) shuts them ("Mm")
// first; a slide ("+") keeps the vowel of the note before. The visemes are the names of the face
// clips that show them.
#pragma once

#include <string>

class BinStream;
class CharLipSync;

// The track of that name in the MIDI file, read from the stream into out; false with the reason
// in error (no such track, no sung notes, a file that does not read).
bool ChartLipSync(BinStream& midi, const char* track, CharLipSync& out, std::string& error);
