// ChartDump: one line per item, in song order; empty sections are left out.
#include "ChartDump.h"

#include <cfloat>
#include <cstdarg>
#include <cstdio>

#include "math/BeatMap.h"
#include "math/MeasureMap.h"
#include "math/TempoMap.h"
#include "songdata/DataEventList.h"
#include "songdata/FillInfo.h"
#include "songdata/GameGemList.h"
#include "songdata/MidiParser.h"
#include "songdata/PhraseList.h"
#include "songdata/SongData.h"
#include "songdata/VocalNoteList.h"
#include "util/String.h"

namespace {
// Turns a loaded song into text. DumpSong creates one Out and passes it to Maps, to Track for each
// track, to Vocals and to EventLists, so the order of those calls is the order of the text. They
// join short entries into a local string, skip it when it stays empty, and send lines through
// Out::Line, which indents and appends them. Slots, Players, Beat and Ms format single values. The
// event lists come from the static parser list and not from the song passed in.
class Out {
 public:
  // The attribute lets the compiler check the arguments against fmt. It counts the implicit this,
  // which makes fmt parameter 3 and the first variable argument 4. One indent step is two spaces.
  void Line(int indent, const char* fmt, ...) __attribute__((format(printf, 3, 4))) {
    char buf[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof(buf), fmt, args);
    va_end(args);
    mText.append(size_t(indent) * 2, ' ');
    mText += buf;
    mText += '\n';
  }
  std::string mText;
};

// Bit i becomes character i, so mask 17 prints as go. Bits 5 to 7 print as digits, and an empty
// mask as a dash so that the field is never blank.
std::string Slots(int mask) {
  static const char kLetters[] = "grybo567";
  std::string s;
  for (int i = 0; i < 8; i++) {
    if (mask & 1 << i) s += kLetters[i];
  }
  return s.empty() ? "-" : s;
}

// Bit 0 is player 1, so mask 3 prints as 1,2. An empty mask gives an empty string, which is why
// callers test the mask before adding a label.
std::string Players(int mask) {
  std::string s;
  for (int i = 0; i < 8; i++) {
    if (mask & 1 << i) s += (s.empty() ? "" : ",") + std::to_string(i + 1);
  }
  return s;
}

// Beats of events; idle events reach to either end of the song.
std::string Beat(float beat) {
  // Compares against a bound instead of one exact value, so any beat this far out counts as open.
  if (beat <= -1e29f) return "start";
  if (beat >= 1e29f) return "end";
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%.2f", beat);
  return buf;
}

// Also formats pitches and pitch offsets, which gives them the same single decimal: 60 prints as
// 60.0.
std::string Ms(float ms) {
  if (ms >= FLT_MAX) return "end";
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%.1f", ms);
  return buf;
}

void Maps(const SongData& song, Out& out) {
  const TempoMap* tempo = song.GetTempoMap();
  std::string line;
  // A null map fails the loop condition, so line stays empty and nothing is printed; the other two
  // maps are guarded the same way.
  for (int i = 0; tempo && i < tempo->GetNumTempoChangePoints(); i++) {
    int tick = tempo->GetTempoChangePoint(i);
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%s%d %.2f bpm", i ? "; " : "", tick, tempo->GetTempoBPM(tick));
    line += buf;
  }
  if (!line.empty()) out.Line(0, "tempo: %s", line.c_str());
  line.clear();
  const MeasureMap* measures = song.GetMeasureMap();
  for (int i = 0; measures && i < measures->NumChanges(); i++) {
    const MeasureMap::TimeSigChange& c = measures->Change(i);
    char buf[64];
    // The map counts measures from 0, the text from 1.
    std::snprintf(buf, sizeof(buf), "%smeasure %d %d/%d", i ? "; " : "", c.measure + 1, c.numerator, c.denominator);
    line += buf;
  }
  if (!line.empty()) out.Line(0, "time signatures: %s", line.c_str());
  line.clear();
  const BeatMap* beats = song.GetBeatMap();
  for (int i = 0; beats && i < beats->NumBeats(); i++) {
    line += (i ? " " : "") + std::to_string(beats->Info(i).tick) + (beats->Info(i).level ? "*" : "");
  }
  if (!line.empty()) out.Line(0, "beats: %s", line.c_str());
}

void Phrases(const SongData& song, int track, Out& out) {
  // Indexed by phrase type, so the names must follow the enum's order, and a new type needs its
  // name here.
  static const char* kNames[] = {"common", "solo", "player 1", "player 2"};
  for (int type = 0; type < kNumPhraseTypes; type++) {
    const PhraseList* list = song.GetPhraseList(track, BeatmatchPhraseType(type));
    if (!list || list->NumPhrases() == 0) continue;
    std::string line;
    for (const Phrase& p : list->GetPhrases()) {
      line += (line.empty() ? "" : "; ") + std::to_string(p.mTick) + "+" + std::to_string(p.mDurationTicks) + " (" +
              Ms(p.mMs) + "ms+" + Ms(p.mDurationMs) + "ms)";
    }
    out.Line(1, "%s phrases: %s", kNames[type], line.c_str());
  }
}

void Track(const SongData& song, int track, Out& out) {
  const SongData::TrackInfo* info = song.GetTrackInfo(track);
  out.Line(0, "track %d \"%s\": %s%s, difficulty %d", track, info->mName.Str(), info->mInstrument.Str(),
           info->mIsDrum ? " (drums)" : "", song.TrackDifficulty(track));
  for (int d = 0; d < song.NumDifficulties(); d++) {
    const GameGemList* gems = song.GetGemListByDiff(track, d);
    if (gems && gems->NumGems() > 0) {
      out.Line(1, "difficulty %d: %d gems", d, gems->NumGems());
      for (const GameGem& g : gems->GetGems()) {
        std::string flags;
        if (g.NoStrum()) flags += " hopo";
        if (!g.IgnoreDuration()) {
          flags += " sustain " + std::to_string(g.GetDurationTicks()) + "t " + std::to_string(g.GetDurationMs()) + "ms";
        }
        if (g.GetPlayers()) flags += " players " + Players(g.GetPlayers());
        // A gem may read 480 500.0ms gr hopo. The flags bring their own leading spaces, so a plain
        // gem ends right after its slots.
        out.Line(2, "%d %sms %s%s", g.GetTick(), Ms(g.GetMs()).c_str(), Slots(g.GetSlots()).c_str(), flags.c_str());
      }
    }
    const TickedInfoCollection<String>* mixes = song.GetSubmixesByDiff(track, d);
    if (mixes && mixes->Size() > 0) {
      std::string line;
      for (int i = 0; i < mixes->Size(); i++) {
        line += (i ? "; " : "") + std::to_string((*mixes)[i].mTick) + " " + (*mixes)[i].mInfo.c_str();
      }
      out.Line(1, "difficulty %d mixes: %s", d, line.c_str());
    }
  }
  Phrases(song, track, out);
  const DrumFillInfo* fills = song.GetDrumFillInfo(track);
  if (fills && !fills->Fills().empty()) {
    std::string line;
    for (size_t i = 0; i < fills->Fills().size(); i++) {
      const FillExtent& f = fills->Fills()[i];
      // Lanes are looked up at the fill's first tick, so a lane change inside the fill does not
      // show.
      int lanes = fills->LanesAt(f.mStart);
      line += (i ? "; " : "") + std::to_string(f.mStart) + "-" + std::to_string(f.mEnd) + " " + Slots(lanes);
    }
    out.Line(1, "fills: %s", line.c_str());
  }
  const DrumMap* map = song.GetDrumMap(track);
  // A map with a single entry holds no change of lanes and is left out.
  if (map && map->Lanes().Size() > 1) {
    std::string line;
    for (int i = 0; i < map->Lanes().Size(); i++) {
      line += (i ? "; " : "") + std::to_string(map->Lanes()[i].mTick) + " " + Slots(map->Lanes()[i].mInfo);
    }
    out.Line(1, "drum map: %s", line.c_str());
  }
  const TickedInfoCollection<String>& texts = info->mLyricEvents;
  if (texts.Size() > 0) {
    std::string line;
    for (int i = 0; i < texts.Size(); i++) {
      line += (i ? "; " : "") + std::to_string(texts[i].mTick) + " \"" + texts[i].mInfo.c_str() + "\"";
    }
    out.Line(1, "texts: %s", line.c_str());
  }
}

std::string PhraseText(const VocalPhrase& p) {
  std::string s = std::to_string(p.mTick) + "+" + std::to_string(p.mDurationTicks) + " (" + Ms(p.mMs) + "ms+" +
                  Ms(p.mDurationMs) + "ms)";
  // mEndNote is one past the last note: first 3 and end 6 print as 3-5. A negative first note or
  // an empty span leaves the notes out.
  if (p.mFirstNote >= 0 && p.mEndNote > p.mFirstNote) {
    s += " notes " + std::to_string(p.mFirstNote) + "-" + std::to_string(p.mEndNote - 1);
  }
  if (p.mHasPitchedNotes) s += " pitched";
  // A low pitch above the high one marks a phrase without a range.
  if (p.mLowPitch <= p.mHighPitch) s += " range " + Ms(p.mLowPitch) + "-" + Ms(p.mHighPitch);
  if (p.mParts) s += " parts " + Players(p.mParts);
  if (p.mTambourine) s += " tambourine";
  return s;
}

void Vocals(const SongData& song, Out& out) {
  for (int i = 0; i < song.NumVocalNoteLists(); i++) {
    const VocalNoteList* list = song.GetVocalNoteList(i);
    // These three lists decide whether a part appears; lyric lines and freestyle sections show
    // only beside one of them.
    if (list->Notes().empty() && list->Phrases().empty() && list->TambourineGems().empty()) continue;
    out.Line(0, "vocal part %d \"%s\"", i + 1, list->TrackName().Str());
    if (!list->Notes().empty()) out.Line(1, "notes: %d", int(list->Notes().size()));
    for (const VocalNote& n : list->Notes()) {
      std::string flags;
      if (n.mUnpitched) flags += " unpitched";
      if (n.mCaret) flags += " caret";
      if (n.mPercent) flags += " percent";
      if (n.mSlide) flags += " slide";
      if (n.mSlash) flags += " slash";
      if (!n.mShown) flags += " hidden";
      std::string pitch = std::to_string(n.mStartPitch);
      if (n.mEndPitch != n.mStartPitch) pitch += "-" + std::to_string(n.mEndPitch);
      // The strings returned by Ms and Players are temporaries that live until this whole call has
      // finished, so their c_str() pointers stay valid while Line formats them.
      out.Line(2, "%d+%d (%sms+%sms) pitch %s \"%s\"%s phrase %d%s%s", n.mTick, n.mDurationTicks, Ms(n.mMs).c_str(),
               Ms(n.mDurationMs).c_str(), pitch.c_str(), n.mLyric.c_str(), flags.c_str(), n.mPhraseIndex,
               n.mParts ? " parts " : "", n.mParts ? Players(n.mParts).c_str() : "");
    }
    if (!list->Phrases().empty()) out.Line(1, "phrases: %d", int(list->Phrases().size()));
    for (const VocalPhrase& p : list->Phrases()) out.Line(2, "%s", PhraseText(p).c_str());
    if (!list->LyricPhrases().empty()) out.Line(1, "lyric lines: %d", int(list->LyricPhrases().size()));
    for (const VocalPhrase& p : list->LyricPhrases()) out.Line(2, "%s", PhraseText(p).c_str());
    std::string line;
    for (int tick : list->TambourineGems()) line += (line.empty() ? "" : " ") + std::to_string(tick);
    if (!line.empty()) out.Line(1, "tambourine: %s", line.c_str());
    // The tambourine and freestyle lists share line, so it has to be emptied between them.
    line.clear();
    for (const FreestyleSection& f : list->FreestyleSections()) {
      line += (line.empty() ? "" : "; ") + Ms(f.first) + "-" + Ms(f.second);
    }
    if (!line.empty()) out.Line(1, "freestyle: %s", line.c_str());
  }
  if (song.GetVocalTonic() >= 0) out.Line(0, "tonic: %d", song.GetVocalTonic());
  const TickedInfoCollection<float>& offsets = song.PitchOffsets();
  // As with the drum map, a single entry holds no change and is left out.
  if (offsets.Size() > 1) {
    std::string line;
    for (int i = 0; i < offsets.Size(); i++) {
      line += (i ? "; " : "") + std::to_string(offsets[i].mTick) + " " + Ms(offsets[i].mInfo);
    }
    out.Line(0, "pitch offsets: %s", line.c_str());
  }
  std::string line;
  for (const SongData::RangeSection& r : song.GetRangeSections()) {
    // A lone section without pitches drops the whole line. Among several, such a section is kept
    // and printed as no pitch, so its start tick and shift still show.
    if (r.mLowPitch > r.mHighPitch && song.GetRangeSections().size() == 1) break;
    char buf[96];
    if (r.mLowPitch <= r.mHighPitch) {
      std::snprintf(buf, sizeof(buf), "%d shift %.2f pitch %s-%s", r.mStartTick, r.mRangeShift, Ms(r.mLowPitch).c_str(),
                    Ms(r.mHighPitch).c_str());
    } else {
      std::snprintf(buf, sizeof(buf), "%d shift %.2f no pitch", r.mStartTick, r.mRangeShift);
    }
    line += (line.empty() ? "" : "; ") + std::string(buf);
  }
  if (!line.empty()) out.Line(0, "range sections: %s", line.c_str());
}

void EventLists(Out& out) {
  // The parsers come from a static call, so the text shows what they hold at this moment; the
  // song's events have to be in them before the dump.
  for (MidiParser* p : MidiParser::Parsers()) {
    DataEventList* events = p->Events();
    // Tests the first character of the name, so an empty name gets the placeholder.
    out.Line(0, "events %s (%s): %d", *p->Name() ? p->Name() : "(unnamed)", p->TrackName().Str(), events->Size());
    for (int i = 0; i < events->Size(); i++) {
      DataEvent* e = events->Event(i);
      String msg;
      // Element 0 of the message is left out, so a message with one element prints only its beats.
      for (int k = 1; k < e->mMsg->Size(); k++) {
        if (k > 1) msg << " ";
        e->mMsg->Node(k).Print(msg, true);
      }
      out.Line(1, "%s-%s %s", Beat(e->mStart).c_str(), Beat(e->mEnd).c_str(), msg.c_str());
    }
  }
}
}  // namespace

std::string DumpSong(const SongData& song) {
  Out out;
  out.Line(0, "chart %s", song.SongName());
  Maps(song, out);
  for (int t = 0; t < song.NumTracks(); t++) Track(song, t, out);
  Vocals(song, out);
  EventLists(out);
  return out.mText;
}
