// ChartDescription: each form of the description becomes the notes, texts and controllers the chart
// format gives it.
#include "ChartDescription.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "midi/MidiWriter.h"
#include "script/DataArray.h"

namespace {
// Turns a parsed script description into MIDI tracks. WriteChartDescription hands the array to a
// Writer, whose Write first collects the settings and track forms, then adds the tempo track, a
// BEAT track if one is asked for, and the described tracks. Event handles one event of a track,
// reading its elements through Int, Text and Slots. A failure puts a message with a script line
// into the caller's error string, and the false from Fail travels back up to the caller.
constexpr int kBeat = 480;
constexpr int kDefaultGemLength = 60;

struct TimeSig {
  int tick, num, den;
};

class Writer {
 public:
  explicit Writer(std::string& error) : mError(error) {}

  // Returns false so that a caller can report and leave in one statement. A later call replaces
  // the message, as when Write trades an element error for the form's expected shape.
  bool Fail(const DataArray* where, const std::string& what) {
    mError = "line " + std::to_string(where ? where->Line() : 0) + ": " + what;
    return false;
  }

  // Leaves out untouched on failure, and a missing element is a failure, so callers test Size()
  // before reading an optional one and otherwise keep their default. Fractions round to the
  // nearest integer, halves away from zero: 2.5 becomes 3.
  bool Int(const DataArray* a, int i, int& out) {
    if (i >= a->Size() || (a->Type(i) != kDataInt && a->Type(i) != kDataFloat)) {
      return Fail(a, "element " + std::to_string(i) + " is not a number");
    }
    out = a->Type(i) == kDataInt ? a->LiteralInt(i) : int(std::lround(a->LiteralFloat(i)));
    return true;
  }
  bool Float(const DataArray* a, int i, float& out) {
    if (i >= a->Size() || (a->Type(i) != kDataInt && a->Type(i) != kDataFloat)) {
      return Fail(a, "element " + std::to_string(i) + " is not a number");
    }
    out = a->LiteralFloat(i);
    return true;
  }
  bool Text(const DataArray* a, int i, std::string& out) {
    const char* t = i < a->Size() ? a->Node(i).TextOrNull() : nullptr;
    if (!t) return Fail(a, "element " + std::to_string(i) + " is not a text");
    out = t;
    return true;
  }
  // Slot letters g r y b o as a mask.
  bool Slots(const DataArray* a, int i, int& mask) {
    std::string s;
    if (!Text(a, i, s)) return false;
    mask = 0;
    for (char c : s) {
      // strchr also finds the closing zero of the list, hence the extra test of c. A letter's
      // place is its bit: "gb" gives 1 + 8 = 9, and a repeated letter changes nothing.
      const char* at = std::strchr("grybo", c);
      if (!at || !c) return Fail(a, "slots are the letters g r y b o, not " + s);
      mask |= 1 << int(at - "grybo");
    }
    return true;
  }

  bool Event(const DataArray* e, int offset, MidiTrackWriter& t) {
    if (e->Size() == 0 || e->Type(0) != kDataSymbol) return Fail(e, "an event begins with its kind");
    const char* kind = e->LiteralSym(0).Str();
    auto is = [kind](const char* k) { return std::strcmp(kind, k) == 0; };
    int a = 0, b = 0, c = 0, d = 0;
    if (is("repeat")) {
      if (!Int(e, 1, a) || !Int(e, 2, b)) return false;
      // Offsets of nested repeats add up. With a count of 2 and a step of 1920, an event at tick 0
      // lands on 0 and 1920. A count of 0 or less writes nothing and leaves the inner events
      // unchecked.
      for (int k = 0; k < a; k++) {
        for (int i = 3; i < e->Size(); i++) {
          if (e->Type(i) != kDataArray) return Fail(e, "repeat holds events");
          if (!Event(e->Array(i), offset + k * b, t)) return false;
        }
      }
      return true;
    }
    if (is("gems")) {
      if (!Int(e, 1, d)) return false;
      if (d < 0 || d > 3) return Fail(e, "difficulties are 0 to 3");
      for (int i = 2; i < e->Size(); i++) {
        if (e->Type(i) != kDataArray) return Fail(e, "gems are (TICK SLOTS [LENGTH])");
        const DataArray* g = e->Array(i);
        int tick = 0, mask = 0, length = kDefaultGemLength;
        if (!Int(g, 0, tick) || !Slots(g, 1, mask)) return false;
        if (g->Size() > 2 && !Int(g, 2, length)) return false;
        for (int s = 0; s < 5; s++) {
          // Difficulties lie twelve notes apart with one note per slot: difficulty 3 and slot o
          // give 60 + 36 + 4 = 100.
          if (mask & 1 << s) t.Note(offset + tick, length, 0, 60 + 12 * d + s);
        }
      }
      return true;
    }
    if (is("phrase") || is("solo")) {
      if (!Int(e, 1, a) || !Int(e, 2, b)) return false;
      t.Note(offset + a, b, 0, is("phrase") ? 116 : 103);
      return true;
    }
    if (is("hopo") || is("strum")) {
      if (!Int(e, 1, d) || !Int(e, 2, a) || !Int(e, 3, b)) return false;
      // These notes sit just above the five gem notes of their difficulty: on difficulty 3 the
      // gems are 96 to 100, hopo is 101 and strum 102.
      t.Note(offset + a, b, 0, (is("hopo") ? 65 : 66) + 12 * d);
      return true;
    }
    if (is("fill")) {
      if (!Int(e, 1, a) || !Int(e, 2, b)) return false;
      int mask = 0x1F;
      if (e->Size() > 3 && !Slots(e, 3, mask)) return false;
      for (int s = 0; s < 5; s++) {
        if (mask & 1 << s) t.Note(offset + a, b, 0, 120 + s);
      }
      return true;
    }
    if (is("player") || is("vphrase")) {
      bool player = is("player");
      int p = 1;
      // player names its player first and must have one; vphrase starts with the tick and may add
      // the player last, 1 being the default. Both end up as note 105 or 106.
      if (player ? !Int(e, 1, p) || !Int(e, 2, a) || !Int(e, 3, b) : !Int(e, 1, a) || !Int(e, 2, b)) return false;
      if (!player && e->Size() > 3 && !Int(e, 3, p)) return false;
      if (p != 1 && p != 2) return Fail(e, "players are 1 and 2");
      t.Note(offset + a, b, 0, 104 + p);
      return true;
    }
    if (is("drumlane")) {
      if (!Int(e, 1, c) || !Int(e, 2, a) || !Int(e, 3, b)) return false;
      t.Note(offset + a, b, 0, 108 + c);
      return true;
    }
    if (is("sing")) {
      std::string lyric;
      if (!Int(e, 1, a) || !Int(e, 2, b) || !Int(e, 3, c) || !Text(e, 4, lyric)) return false;
      // The lyric is added ahead of the note on the same tick; the receiver in ChartLipSync gives
      // a note only a lyric it has already met at that tick.
      t.Lyric(offset + a, lyric);
      t.Note(offset + a, b, 0, c);
      return true;
    }
    if (is("tambourine")) {
      if (!Int(e, 1, a)) return false;
      t.Note(offset + a, kDefaultGemLength, 0, 96);
      return true;
    }
    if (is("tonic")) {
      if (!Int(e, 1, a) || !Int(e, 2, c)) return false;
      t.Note(offset + a, kDefaultGemLength, 0, c);
      return true;
    }
    if (is("pitch_offset")) {
      if (!Int(e, 1, a) || !Int(e, 2, c)) return false;
      t.ControlChange(offset + a, 0, 8, c);
      return true;
    }
    if (is("note")) {
      int velocity = 100;
      if (!Int(e, 1, a) || !Int(e, 2, b) || !Int(e, 3, c)) return false;
      if (e->Size() > 4 && !Int(e, 4, velocity)) return false;
      t.Note(offset + a, b, 0, c, velocity);
      return true;
    }
    if (is("cc")) {
      if (!Int(e, 1, a) || !Int(e, 2, b) || !Int(e, 3, c)) return false;
      t.ControlChange(offset + a, 0, b, c);
      return true;
    }
    if (is("text") || is("lyric")) {
      std::string text;
      int type = is("text") ? 1 : 5;
      if (!Int(e, 1, a) || !Text(e, 2, text)) return false;
      if (e->Size() > 3 && !Int(e, 3, type)) return false;
      // Type 3 is MIDI's track name, which the track already gets through AddTrack, so an event
      // may not use it.
      if (type < 1 || type > 7 || type == 3) return Fail(e, "text types are 1, 2 and 4 to 7");
      t.Text(offset + a, type, text);
      return true;
    }
    return Fail(e, std::string("no event is called ") + kind);
  }

  // Two passes let settings stand anywhere in the description: forms are read first, tracks
  // written after. Events are checked only while they are written, so after a false result out may
  // already hold some tracks.
  bool Write(const DataArray* desc, MidiFileWriter& out) {
    std::string title = "tempo";
    std::vector<std::pair<int, float>> tempos;
    std::vector<TimeSig> sigs;
    int measures = -1;
    std::vector<const DataArray*> tracks;
    for (int i = 0; i < desc->Size(); i++) {
      if (desc->Type(i) != kDataArray) return Fail(desc, "the description is a list of forms");
      const DataArray* f = desc->Array(i);
      if (f->Size() == 0 || f->Type(0) != kDataSymbol) return Fail(f, "a form begins with its name");
      const char* name = f->LiteralSym(0).Str();
      if (std::strcmp(name, "title") == 0) {
        if (!Text(f, 1, title)) return false;
      } else if (std::strcmp(name, "tempo") == 0) {
        for (int k = 1; k < f->Size(); k++) {
          int tick = 0;
          float bpm = 0;
          if (f->Type(k) != kDataArray || !Int(f->Array(k), 0, tick) || !Float(f->Array(k), 1, bpm)) {
            return Fail(f, "tempos are (TICK BPM)");
          }
          if (bpm <= 0) return Fail(f, "a tempo is above 0");
          tempos.emplace_back(tick, bpm);
        }
      } else if (std::strcmp(name, "timesig") == 0) {
        for (int k = 1; k < f->Size(); k++) {
          TimeSig s{};
          if (f->Type(k) != kDataArray || !Int(f->Array(k), 0, s.tick) || !Int(f->Array(k), 1, s.num) ||
              !Int(f->Array(k), 2, s.den)) {
            return Fail(f, "time signatures are (TICK NUM DEN)");
          }
          // A power of two shares no bit with the number below it: 8 & 7 is 0, but 6 & 5 is 4 and
          // fails. The exponent search below relies on this to hit the denominator exactly.
          if (s.num < 1 || s.den < 1 || (s.den & (s.den - 1))) return Fail(f, "a denominator is a power of two");
          sigs.push_back(s);
        }
      } else if (std::strcmp(name, "beat") == 0) {
        if (!Int(f, 1, measures)) return false;
      } else if (std::strcmp(name, "track") == 0) {
        tracks.push_back(f);
      } else {
        return Fail(f, std::string("no form is called ") + name);
      }
    }
    // The BEAT loop indexes sigs without a check and relies on at least one entry.
    if (sigs.empty()) sigs.push_back({0, 4, 4});
    if (tempos.empty()) tempos.emplace_back(0, 120.0f);

    MidiTrackWriter& tempo = out.AddTrack(title);
    // MIDI stores microseconds per quarter note, so 120 bpm becomes 500000.
    for (auto& [tick, bpm] : tempos) tempo.Tempo(tick, int(std::lround(60000000.0 / bpm)));
    for (const TimeSig& s : sigs) {
      // MIDI stores the denominator as an exponent of two, so 8 is written as 3.
      int power = 0;
      while ((1 << power) < s.den) power++;
      tempo.TimeSig(s.tick, s.num, power);
    }
    if (measures > 0) {
      MidiTrackWriter& beat = out.AddTrack("BEAT");
      int tick = 0;
      // Moves on only at measure starts, so a change inside a measure counts from the next one.
      // The search relies on signatures in rising tick order; the first holds from tick 0 whatever
      // its own tick.
      size_t sig = 0;
      for (int m = 0; m < measures; m++) {
        while (sig + 1 < sigs.size() && sigs[sig + 1].tick <= tick) sig++;
        // In 6/8 a beat is 1920 / 8 = 240 ticks and the measure 1440. tick runs on across
        // measures, and the first beat of each gets note 12, the others 13.
        int length = 4 * kBeat / sigs[sig].den;
        for (int b = 0; b < sigs[sig].num; b++, tick += length) beat.Note(tick, kBeat / 4, 0, b == 0 ? 12 : 13);
      }
    }
    for (const DataArray* f : tracks) {
      std::string name;
      if (!Text(f, 1, name)) return false;
      MidiTrackWriter& t = out.AddTrack(name);
      for (int k = 2; k < f->Size(); k++) {
        if (f->Type(k) != kDataArray) return Fail(f, "a track holds events");
        if (!Event(f->Array(k), 0, t)) return false;
      }
    }
    return true;
  }

 private:
  std::string& mError;
};
}  // namespace

bool WriteChartDescription(const DataArray* desc, MidiFileWriter& out, std::string& error) {
  Writer w(error);
  return desc && w.Write(desc, out);
}
