// ChartLipSync: the sung notes and their syllables gathered from the vocal track, then sampled
// at the stream's 30 frames a second.
#include "ChartLipSync.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "character/CharLipSync.h"
#include "math/TempoMap.h"
#include "songdata/MidiReader.h"
#include "util/String.h"

namespace {
enum LipViseme { kLipAh, kLipEe, kLipOh, kLipOo, kLipMm, kLipNumVisemes };
const char* const kLipVisemeNames[kLipNumVisemes] = {"Ah", "Ee", "Oh", "Oo", "Mm"};
// Sung pitches of a vocal track; the notes above and below it mark phrases and effects.
constexpr int kLipLowPitch = 36, kLipHighPitch = 84;
constexpr float kLipEase = 0.1f;    // seconds the mouth takes to open and to close
constexpr float kLipClosed = 0.067f;  // seconds the lips stay shut before a closed-lip syllable
constexpr float kLipTail = 0.5f;    // seconds of stream after the last note

struct LipNote {
  int start, end;  // ticks
  std::string lyric;
};

class LipReceiver : public MidiReceiver {
 public:
  explicit LipReceiver(const char* track) : mWanted(track) {}
  ~LipReceiver() override { delete mTempo; delete mMeasures; }

  void OnNewTrack(unsigned char) override { mInTrack = false, mNamed = false; }
  void OnEndOfTrack() override { mInTrack = false; }
  void OnAllTracksRead() override {}
  void OnMidiMessage(int tick, unsigned char status, unsigned char pitch, unsigned char velocity) override {
    if (!mInTrack || pitch < kLipLowPitch || pitch > kLipHighPitch) return;
    const int kind = status & 0xF0;
    if (kind == 0x90 && velocity > 0) {
      mNotes.push_back({tick, tick, mLyricTick == tick ? mLyric : std::string()});
      mOpen = int(mNotes.size()) - 1;
    } else if ((kind == 0x80 || kind == 0x90) && mOpen >= 0) {
      mNotes[size_t(mOpen)].end = tick;
      mOpen = -1;
    }
  }
  void OnText(int tick, const char* text, unsigned char type) override {
    if (type == 3 && !mNamed) {
      mNamed = true;
      mInTrack = std::strcmp(text, mWanted) == 0;
      mFound = mFound || mInTrack;
      return;
    }
    if (!mInTrack || (type != 5 && type != 1) || text[0] == '[') return;
    mLyric = text;
    mLyricTick = tick;
  }
  bool OnAcceptMaps(TempoMap* tempo, MeasureMap* measures) override {
    mTempo = tempo;
    mMeasures = measures;
    return true;
  }

  const char* mWanted;
  bool mInTrack = false, mNamed = false, mFound = false;
  std::string mLyric;
  int mLyricTick = -1;
  int mOpen = -1;
  std::vector<LipNote> mNotes;
  TempoMap* mTempo = nullptr;
  MeasureMap* mMeasures = nullptr;
};

int LipVowel(const std::string& lyric, int previous) {
  if (lyric.rfind('+', 0) == 0) return previous;
  for (char ch : lyric) {
    switch (std::tolower(static_cast<unsigned char>(ch))) {
      case 'a': return kLipAh;
      case 'e': case 'i': case 'y': return kLipEe;
      case 'o': return kLipOh;
      case 'u': case 'w': return kLipOo;
      default: break;
    }
  }
  return kLipAh;
}

bool LipClosedOnset(const std::string& lyric) {
  const char c = lyric.empty() ? 0 : char(std::tolower(static_cast<unsigned char>(lyric[0])));
  return c == 'm' || c == 'b' || c == 'p';
}

// 0 to 1 and back: open over the ease from t0, shut over the ease from t1.
float LipEnvelope(float t, float t0, float t1) {
  if (t < t0 || t > t1 + kLipEase) return 0;
  const float open = std::min(1.0f, (t - t0) / kLipEase);
  const float shut = t <= t1 ? 1.0f : 1 - (t - t1) / kLipEase;
  return std::max(0.0f, std::min(open, shut));
}
}  // namespace

bool ChartLipSync(BinStream& midi, const char* track, CharLipSync& out, std::string& error) {
  LipReceiver receiver(track);
  {
    MidiReader reader(midi, receiver, "chart");
    reader.ReadAllTracks();
    if (!receiver.mTempo && reader.GetTempoMap()) {
      error = "the chart has a single track";
      return false;
    }
  }
  if (!receiver.mFound) {
    error = std::string("the chart has no track ") + track;
    return false;
  }
  if (receiver.mNotes.empty() || !receiver.mTempo) {
    error = std::string("the track ") + track + " has no sung notes";
    return false;
  }
  struct Timed {
    float t0, t1;
    int vowel;
    bool closed;
  };
  std::vector<Timed> notes;
  int vowel = kLipAh;
  float last = 0;
  for (const LipNote& n : receiver.mNotes) {
    vowel = LipVowel(n.lyric, vowel);
    const float t0 = receiver.mTempo->TickToTime(float(n.start)) / 1000;
    const float t1 = receiver.mTempo->TickToTime(float(std::max(n.end, n.start))) / 1000;
    notes.push_back({t0, t1, vowel, LipClosedOnset(n.lyric)});
    last = std::max(last, t1);
  }
  const int frames = int(std::ceil((last + kLipTail) * CharLipSync::kFramesPerSec)) + 1;
  std::vector<unsigned char> stream;
  // A change is named again in the next record: a player that passes two records in one step
  // applies the earlier at the later one's fraction, and only the later one settles exactly.
  unsigned char previous[kLipNumVisemes] = {};
  bool changed[kLipNumVisemes] = {};
  for (int k = 0; k < frames; k++) {
    const float t = float(k) / CharLipSync::kFramesPerSec;
    float w[kLipNumVisemes] = {};
    for (const Timed& n : notes) {
      if (n.closed && t >= n.t0 - kLipClosed && t < n.t0) w[kLipMm] = 1;
      w[n.vowel] = std::max(w[n.vowel], LipEnvelope(t, n.t0, n.t1));
    }
    unsigned char now[kLipNumVisemes];
    bool named[kLipNumVisemes];
    int count = 0;
    for (int v = 0; v < kLipNumVisemes; v++) {
      now[v] = (unsigned char)(std::lround(std::min(1.0f, w[v]) * 255));
      named[v] = now[v] != previous[v] || changed[v];
      count += named[v];
    }
    stream.push_back((unsigned char)count);
    for (int v = 0; v < kLipNumVisemes; v++) {
      changed[v] = now[v] != previous[v];
      if (!named[v]) continue;
      stream.push_back((unsigned char)v);
      stream.push_back(now[v]);
      previous[v] = now[v];
    }
  }
  std::vector<String> visemes(kLipVisemeNames, kLipVisemeNames + kLipNumVisemes);
  out.SetData(visemes, frames, stream);
  return true;
}
