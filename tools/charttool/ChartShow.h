// ChartShow: a song's show made from its chart, as a scene description that scenetool makes into
// the song's scene file (songs/KEY/KEY_show.vesk): its preferences (TqSongPref: the venue, the
// tempo class, each member's instruments) and its song animation ("song.anim", keyed at 30
// frames a song second on the venue director's properties).
//
// The chart's sections ("[section NAME]" of the EVENTS track) become kinds of section: intro,
// verse, chorus, solo (the guitar's solo phrases) and ending (from "[coda]" on). Per kind the
// animation keys:
//   shot                     a camera category KIND_wide, KIND_medium or KIND_close, cut on the
//                            kind's beat (every two measures in a verse, every two beats at the
//                            end), the first at the section's start
//   configuration            the band's stage arrangement, at each section's start
//   scenetrigger             the world the show opens in, the venue
//   hist_lightpreset         the kind's two light presets, KIND_a and KIND_b, through the
//                            director's "hist_lightpreset_interp": each pulse of the kind's beat
//                            flashes to KIND_b and fades back to KIND_a
//   hist_spot...             the spotlights of the members who lead the section
//   body_...                 each member's instrument at the start ("inst0", the singer's "inst_mic")
//   sing_...                 the singer's weight, up while the lead vocal part sings; the
//                            guitarist and the bassist sing the harmony parts
// Members by the band's index: dorvil the guitarist, dunmo the bassist, fenwy the singer, oskel
// the drummer.
#pragma once

#include <string>

class BinStream;

struct ChartShowOptions {
  std::string venue = "foundry";
  // The object the keys name, which the song's directory holds in the director's stead.
  std::string director = "tqdirector";
};

// The show of the MIDI file read from the stream, as scene description text in out; false with
// the reason in error (a file that does not read, a chart without sections or tempo).
bool ChartShow(BinStream& midi, const ChartShowOptions& opt, std::string& out, std::string& error);
