// ChartShow: the chart's sections, solos and sung notes gathered from its tracks, laid out as the
// kinds of section, then keyed frame by frame into the song animation's description.
#include "ChartShow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "math/MeasureMap.h"
#include "math/TempoMap.h"
#include "songdata/MidiReader.h"

namespace {
constexpr int kShowTicksPerBeat = 480;
constexpr float kShowFramesPerSec = 30;
// The guitar's solo phrases; the sung pitches of a vocal part.
constexpr int kShowSoloPitch = 103;
constexpr int kShowLowPitch = 36, kShowHighPitch = 84;
// The singing keys of a run of notes: up this many frames before it, down this many after; notes
// closer than the gap join one run.
constexpr float kShowSingLead = 15, kShowSingTail = 20, kShowSingGap = 35;

enum ShowKind { kIntro, kVerse, kChorus, kSolo, kEnding, kNumKinds };
const char* const kShowKindNames[kNumKinds] = {"intro", "verse", "chorus", "solo", "ending"};

// How each kind is shown: its cuts (the period in beats, or in measures when negative, and the
// shots in turn), its light pulse (beats), who leads it (member indices, by the band's order), and
// how far the heads turn to what the eyes look at, and the stage's arrangement (its bit).
struct ShowStyle {
  float cut;
  const char* shots[4];
  float pulse;
  bool lead[4];
  float look;
  const char* configuration;
};
const ShowStyle kShowStyles[kNumKinds] = {
    {-2, {"wide", "medium", "wide", "close"}, 4, {false, false, false, false}, 0.35f, "1"},
    {-2, {"wide", "medium", "close", "medium"}, 4, {false, false, true, false}, 0.6f, "1"},
    {-1, {"wide", "close", "medium", "close"}, 1, {true, true, true, true}, 0.8f, "1"},
    {-1, {"close", "medium", "close", "wide"}, 2, {true, false, false, false}, 0.5f, "2"},
    {2, {"wide", "close", "medium", "close"}, 0.5f, {true, true, true, true}, 0.7f, "4"},
};

const char* const kShowMembers[4] = {"dorvil", "dunmo", "fenwy", "oskel"};
// The spotlight key of each member's lights: the guitarist's and the singer's keys are crossed.
const char* const kShowSpotKeys[4] = {"hist_spotfenwy", "hist_spotdunmo", "hist_spotdorvil", "hist_spotoskel"};

struct ShowSpan {
  int start, end;  // ticks
};

class ShowReceiver : public MidiReceiver {
 public:
  ~ShowReceiver() override {
    delete mTempo;
    delete mMeasures;
  }
  void OnNewTrack(unsigned char) override {
    mName.clear();
    mNamed = false;
  }
  void OnEndOfTrack() override {}
  void OnAllTracksRead() override {}
  void OnMidiMessage(int tick, unsigned char status, unsigned char pitch, unsigned char velocity) override {
    mLastTick = std::max(mLastTick, tick);
    const int kind = status & 0xF0;
    if (kind != 0x80 && kind != 0x90) return;
    const bool on = kind == 0x90 && velocity > 0;
    std::vector<ShowSpan>* spans = nullptr;
    if (mName == "PART GUITAR" && pitch == kShowSoloPitch) {
      spans = &mSolos;
    } else if (pitch >= kShowLowPitch && pitch <= kShowHighPitch &&
               (mName == "PART VOCALS" || mName.rfind("PART HARM", 0) == 0)) {
      spans = &mSung[mName];
    }
    if (!spans) return;
    if (on) {
      spans->push_back({tick, tick});
    } else if (!spans->empty() && spans->back().end == spans->back().start) {
      spans->back().end = tick;
    }
  }
  void OnText(int tick, const char* text, unsigned char type) override {
    mLastTick = std::max(mLastTick, tick);
    if (type == 3 && !mNamed) {
      mNamed = true;
      mName = text;
      mTracks.push_back(mName);
      return;
    }
    if (mName != "EVENTS") return;
    if (std::strncmp(text, "[section ", 9) == 0) {
      std::string name(text + 9);
      if (!name.empty() && name.back() == ']') name.pop_back();
      mSections.emplace_back(tick, name);
    } else if (std::strcmp(text, "[coda]") == 0) {
      mCoda = tick;
    } else if (std::strcmp(text, "[end]") == 0) {
      mEnd = tick;
    }
  }
  bool OnAcceptMaps(TempoMap* tempo, MeasureMap* measures) override {
    mTempo = tempo;
    mMeasures = measures;
    return true;
  }
  void OnTempo(int tick, int usPerQuarter) override {
    if (mFirstBpm == 0 && usPerQuarter > 0) mFirstBpm = 60000000.0f / float(usPerQuarter);
  }

  bool Has(const char* track) const { return std::find(mTracks.begin(), mTracks.end(), track) != mTracks.end(); }

  std::string mName;
  bool mNamed = false;
  std::vector<std::string> mTracks;
  std::vector<std::pair<int, std::string>> mSections;
  std::vector<ShowSpan> mSolos;
  std::map<std::string, std::vector<ShowSpan>> mSung;
  int mCoda = -1, mEnd = -1, mLastTick = 0;
  float mFirstBpm = 0;
  TempoMap* mTempo = nullptr;
  MeasureMap* mMeasures = nullptr;
};

ShowKind ShowKindOf(const std::string& section) {
  std::string s;
  for (char c : section) s += char(std::tolower(static_cast<unsigned char>(c)));
  if (s.find("intro") != std::string::npos) return kIntro;
  if (s.find("chorus") != std::string::npos) return kChorus;
  if (s.find("solo") != std::string::npos) return kSolo;
  if (s.find("outro") != std::string::npos || s.find("ending") != std::string::npos) return kEnding;
  return kVerse;
}

struct ShowSegment {
  int start, end;
  ShowKind kind;
};

// The kinds from tick to tick: the sections, a guitar solo over whatever it falls in, the ending
// from the coda to the song's end.
std::vector<ShowSegment> ShowSegments(const ShowReceiver& r, int end) {
  std::vector<ShowSegment> out;
  auto kindAt = [&](int tick) {
    if (r.mCoda >= 0 && tick >= r.mCoda) return kEnding;
    for (const ShowSpan& s : r.mSolos) {
      if (tick >= s.start && tick < s.end) return kSolo;
    }
    ShowKind k = kIntro;
    for (const auto& [t, name] : r.mSections) {
      if (t <= tick) k = ShowKindOf(name);
    }
    return k;
  };
  std::vector<int> bounds{0};
  for (const auto& s : r.mSections) bounds.push_back(s.first);
  for (const ShowSpan& s : r.mSolos) bounds.insert(bounds.end(), {s.start, s.end});
  if (r.mCoda >= 0) bounds.push_back(r.mCoda);
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  for (size_t i = 0; i < bounds.size() && bounds[i] < end; i++) {
    int to = i + 1 < bounds.size() ? std::min(bounds[i + 1], end) : end;
    ShowKind k = kindAt(bounds[i]);
    if (!out.empty() && out.back().kind == k) {
      out.back().end = to;
    } else {
      out.push_back({bounds[i], to, k});
    }
  }
  return out;
}

// Who a member's shot shows: the guitarist through his solo, the singer while she sings her
// lines (not twice running), otherwise the member shown least so far (never the one just shown,
// so a cut moves on; ties by the band's turns: guitarist, bassist, drummer, singer).
class ShowCast {
 public:
  explicit ShowCast(std::vector<ShowSpan> lines) : mLines(std::move(lines)) {}
  int Next(ShowKind kind, int from, int to) {
    int who = -1;
    if (kind == kSolo) {
      who = kGuitarist;
    } else if (kind != kEnding && Sings(from, to) && mLast != kSinger) {
      who = kSinger;
    } else {
      for (int m : kTurns) {
        if (m != mLast && (who < 0 || mShown[m] < mShown[who])) who = m;
      }
    }
    mShown[who] += to - from;
    mLast = who;
    return who;
  }

 private:
  // By the band's order (kShowMembers).
  static constexpr int kGuitarist = 0, kSinger = 2;
  static constexpr int kTurns[4] = {0, 1, 3, 2};
  bool Sings(int from, int to) const {
    for (const ShowSpan& l : mLines) {
      if (l.start < to && l.end > from) return true;
    }
    return false;
  }
  std::vector<ShowSpan> mLines;
  int mShown[4] = {};  // ticks
  int mLast = -1;
};

std::string ShowNumber(float v) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%.2f", v);
  std::string s(buf);
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// The animation's keys, one property's track at a time.
class ShowKeys {
 public:
  ShowKeys(const std::string& target) : mTarget(target) {}
  // 0 float, 3 bool, 6 symbol.
  void Track(const char* prop, int type, const char* handler = nullptr) {
    mOut += "\n         (add_keys " + mTarget + " (" + prop + ") " + std::to_string(type) + ")";
    if (handler) mOut += "\n         (set_interp_handler " + mTarget + " (" + prop + ") " + handler + ")";
  }
  void Key(const char* prop, float frame, const std::string& value) {
    mOut += "\n         (set_key_val " + mTarget + " (" + prop + ") " + ShowNumber(frame) + " " + value + ")";
  }
  const std::string& Text() const { return mOut; }

 private:
  std::string mTarget;
  std::string mOut;
};

// The runs of a part's notes as the singing keys (frames).
void ShowSing(const std::vector<ShowSpan>& notes, const std::function<float(int)>& frame, const char* prop,
              ShowKeys& keys) {
  if (notes.empty()) return;
  keys.Track(prop, 0);
  size_t i = 0;
  float last = -1e9f;
  while (i < notes.size()) {
    float start = frame(notes[i].start), end = frame(notes[i].end);
    size_t j = i + 1;
    while (j < notes.size() && frame(notes[j].start) - end < kShowSingGap) end = frame(notes[j++].end);
    // A run starting within the last one's fade takes over from it.
    float up = std::max(start - kShowSingLead, last + 1);
    keys.Key(prop, up, "0");
    keys.Key(prop, std::max(start, up + 1), "1");
    keys.Key(prop, std::max(end, up + 2), "1");
    last = std::max(end, up + 2) + kShowSingTail;
    keys.Key(prop, last, "0");
    i = j;
  }
}
}  // namespace

bool ChartShow(BinStream& midi, const ChartShowOptions& opt, std::string& out, std::string& error) {
  ShowReceiver r;
  {
    MidiReader reader(midi, r, "chart");
    reader.ReadAllTracks();
  }
  if (!r.mTempo || !r.mMeasures) {
    error = "the chart has no tempo track";
    return false;
  }
  if (r.mSections.empty()) {
    error = "the chart's EVENTS track names no [section]";
    return false;
  }
  const int end = r.mEnd >= 0 ? r.mEnd : r.mLastTick;
  const TempoMap& tempo = *r.mTempo;
  auto frame = [&](int tick) { return tempo.TickToTime(float(tick)) / 1000 * kShowFramesPerSec; };
  std::vector<ShowSegment> segments = ShowSegments(r, end);

  ShowKeys keys(opt.director);
  keys.Track("shot", 6);
  const char* lead = r.mSung.count("PART VOCALS") ? "PART VOCALS" : "PART HARM1";
  ShowCast cast(r.mSung.count(lead) ? r.mSung.at(lead) : std::vector<ShowSpan>());
  for (const ShowSegment& s : segments) {
    const ShowStyle& st = kShowStyles[s.kind];
    int m = 0, b = 0, t = 0, perMeasure = 4;
    r.mMeasures->TickToMeasureBeatTick(s.start, m, b, t, perMeasure);
    const int step = int((st.cut < 0 ? -st.cut * float(perMeasure) : st.cut) * kShowTicksPerBeat);
    int n = 0;
    for (int tick = s.start; tick < s.end; tick += step, n++) {
      std::string shot = std::string(kShowKindNames[s.kind]) + "_" + st.shots[n % 4];
      if (std::strcmp(st.shots[n % 4], "wide") != 0) {
        shot += std::string("_") + kShowMembers[cast.Next(s.kind, tick, std::min(tick + step, s.end))];
      }
      keys.Key("shot", frame(tick), shot);
    }
  }
  // The stage's arrangement for each kind: the guitarist steps forward for his solo, and the
  // guitarist and bassist join the singer at the front for the big ending.
  // A number track blends between its keys: each value is held to a hundredth of a frame before
  // the next, so that no blend between two arrangements names a third.
  keys.Track("configuration", 0);
  for (size_t i = 0; i < segments.size(); i++) {
    const char* bits = kShowStyles[segments[i].kind].configuration;
    keys.Key("configuration", frame(segments[i].start), bits);
    if (i + 1 < segments.size()) keys.Key("configuration", frame(segments[i + 1].start) - 0.01f, bits);
  }
  // The world the show opens in: the venue (a scene trigger with no trigger part).
  keys.Track("scenetrigger", 6);
  keys.Key("scenetrigger", 0, opt.venue);
  keys.Track("hist_lightpreset", 6, "hist_lightpreset_interp");
  for (const ShowSegment& s : segments) {
    const ShowStyle& st = kShowStyles[s.kind];
    const std::string a = std::string(kShowKindNames[s.kind]) + "_a", bKey = std::string(kShowKindNames[s.kind]) + "_b";
    const int step = std::max(1, int(st.pulse * kShowTicksPerBeat));
    for (int tick = s.start; tick < s.end; tick += step) {
      const float f0 = frame(tick), f1 = frame(std::min(tick + step, s.end));
      const float decay = std::min(f0 + (f1 - f0) * 0.5f, f0 + frame(kShowTicksPerBeat) - frame(0));
      keys.Key("hist_lightpreset", f0, bKey);
      if (decay - f0 >= 1) keys.Key("hist_lightpreset", decay, a);
      if (f1 - 1 - decay >= 1) keys.Key("hist_lightpreset", f1 - 1, a);
    }
  }
  for (int i = 0; i < 4; i++) {
    keys.Track(kShowSpotKeys[i], 3);
    for (const ShowSegment& s : segments) {
      keys.Key(kShowSpotKeys[i], frame(s.start), kShowStyles[s.kind].lead[i] ? "1" : "0");
    }
  }
  // The members' bodies: the instrument first (the singer's microphone), idle until the first
  // section, playing through the song and the big ending's flourish from the coda.
  for (int i = 0; i < 4; i++) {
    std::string prop = std::string("body_") + kShowMembers[i];
    keys.Track(prop.c_str(), 6);
    keys.Key(prop.c_str(), 0, i == 2 ? "inst_mic" : "inst0");
    const char* last = "idle";
    keys.Key(prop.c_str(), 1, last);
    for (const ShowSegment& s : segments) {
      const char* body = s.kind == kEnding ? "flourish" : s.start > 0 || s.kind != kIntro ? "play" : "idle";
      if (std::strcmp(body, last) == 0) continue;
      keys.Key(prop.c_str(), std::max(2.0f, frame(s.start)), body);
      last = body;
    }
  }
  // Where they look: the heads follow the eyes' choice more as the song builds (the drummer, at
  // his kit, less); the singer sings the chorus to the camera, and in the big ending the
  // guitarist and the bassist turn to the band, the singer to the crowd. The interests named are
  // the venue's (a venue without them leaves the eyes to choose).
  for (int i = 0; i < 4; i++) {
    std::string look = std::string("lookat_") + kShowMembers[i];
    keys.Track(look.c_str(), 0);
    for (const ShowSegment& s : segments) {
      const float w = kShowStyles[s.kind].look * (i == 3 ? 0.6f : 1.0f);
      keys.Key(look.c_str(), frame(s.start), ShowNumber(w));
    }
    std::string attention = std::string("attention_") + kShowMembers[i];
    keys.Track(attention.c_str(), 6);
    std::string last;
    for (const ShowSegment& s : segments) {
      std::string a;
      if (s.kind == kChorus && i == 2) a = "FOCUS_camera.interest";
      if (s.kind == kEnding) a = i == 2 ? "FILTER_crowd" : i == 3 ? "" : "FILTER_band";
      if (a == last) continue;
      keys.Key(attention.c_str(), std::max(2.0f, frame(s.start)), a.empty() ? "''" : a);
      last = a;
    }
  }
  const std::pair<const char*, const char*> singers[] = {
      {lead, "sing_fenwy"}, {"PART HARM2", "sing_dorvil"}, {"PART HARM3", "sing_dunmo"}};
  for (const auto& [track, prop] : singers) {
    auto it = r.mSung.find(track);
    if (it != r.mSung.end()) ShowSing(it->second, frame, prop, keys);
  }

  const float bpm = r.mFirstBpm > 0 ? r.mFirstBpm : 120;
  const char* tempoClass = bpm < 100 ? "slow" : bpm < 135 ? "medium" : "fast";
  out = "; The song's show, made by charttool from its chart: do not edit.\n(objects\n";
  out += "   (Object " + opt.director +
         " (note \"the venue director, whose properties the animation keys: merged into the world, its keys go to "
         "the director there\"))\n";
  out += "   (TqSongPref TqSongPref (props (venue " + opt.venue + ") (tempo " + tempoClass + "))\n      (send";
  const std::pair<const char*, const char*> parts[] = {
      {"PART GUITAR", "(insert (dorvil_instrument 0) guitar1)"},
      {"PART BASS", "(insert (dunmo_instrument 0) bass1)"},
      {"PART DRUMS", "(insert (oskel_instrument 0) kit1)"}};
  for (const auto& [track, insert] : parts) {
    if (r.Has(track)) out += std::string(" ") + insert;
  }
  out += "))\n   (PropAnim song.anim\n      (send" + keys.Text() + ")))\n";
  return true;
}
