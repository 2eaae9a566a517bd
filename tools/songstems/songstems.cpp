// songstems: a song's audio stream synthesised from its chart, one stem per channel of the
// song's audio description, encoded as audio-only Bink.
//
//   songstems CHART.mid SONGS.dta SONG OUT.bik [--config FILE.dta] [--preview START_MS LENGTH_MS]
//
// The chart is parsed as the game parses it (the configuration gives the part names and the
// drum submixes, by default the data root's source, data/config/tqgame.dta) with one expert
// player per part. SONG's entry in SONGS.dta gives the audio description: each track's channels
// carry its part (guitar and bass as plucked tones by slot, drums as bursts per pad through the
// track's submix, vocals as sung tones of every harmony part), the channels of no track carry a
// backing pad on the beat and the crowd channels a murmur. The stems share one gain that makes
// their loudest mix at the song's levels (one instrument played by two players, who each hear
// its stems) peak just under full scale. Any notice fails the tool.
// With --preview the file is the song's preview instead: its stems mixed at their levels and
// pans into two channels (left, right) from START_MS for LENGTH_MS, faded in and out over a
// tenth of a second, peaking just under full scale.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "../common/DescriptionTool.h"
#include "binkaudio/BinkAudioCheck.h"
#include "binkaudio/BinkAudioWriter.h"
#include "math/TempoMap.h"
#include "platform/System.h"
#include "songdata/BeatMatch.h"
#include "songdata/BeatMatchUtl.h"
#include "songdata/ChannelMapping.h"
#include "songdata/GameGemList.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongData.h"
#include "songdata/Submix.h"
#include "songdata/VocalNoteList.h"

// The build names the source tree; alone, the tool runs from it.
#ifndef ZORA_SOURCE_DIR
#define ZORA_SOURCE_DIR "."
#endif

namespace {
constexpr int kRate = 32000;
constexpr int kExpert = 3;
constexpr double kPi = 3.14159265358979323846;
// Full scale of a stem's 16-bit samples, a little inside the type's range.
constexpr float kPcmScale = 32000.0f;

using Stem = std::vector<float>;

int Usage() {
  std::fprintf(stderr,
               "usage: songstems CHART.mid SONGS.dta SONG OUT.bik [--config FILE.dta] [--preview START_MS LENGTH_MS]\n");
  return 2;
}

double NoteHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Small and repeatable: the same song makes the same file.
struct Noise {
  uint32_t mState = 0x1234567u;
  float Next() {
    mState = mState * 1664525u + 1013904223u;
    return float(int32_t(mState)) / 2147483648.0f;
  }
};

void Grow(Stem& s, size_t n) {
  if (s.size() < n) s.resize(n, 0.0f);
}

// A plucked tone: a few harmonics under an exponential decay.
void Pluck(Stem& s, float ms, float lengthMs, double hz, float peak, int harmonics, float decayMs) {
  size_t start = size_t(ms * kRate / 1000);
  size_t n = size_t((lengthMs + 60.0f) * kRate / 1000);
  Grow(s, start + n);
  for (size_t i = 0; i < n; i++) {
    double t = double(i) / kRate;
    double env = std::exp(-1000.0 * t / decayMs) * std::min(1.0, double(i) / 64.0);
    if (t * 1000 > lengthMs) env *= std::max(0.0, 1.0 - (t * 1000 - lengthMs) / 60.0);
    double v = 0;
    for (int h = 1; h <= harmonics; h++) v += std::sin(2 * kPi * hz * h * t) / h;
    s[start + i] += float(peak * env * v);
  }
}

// A drum pad's burst: a falling sine for the kick, noise for the rest, brighter and shorter up the kit.
void Hit(Stem& s, float ms, int slot, Noise& noise) {
  size_t start = size_t(ms * kRate / 1000);
  float lengthMs = slot == 0 ? 180.0f : slot == 1 ? 140.0f : 90.0f;
  size_t n = size_t(lengthMs * kRate / 1000);
  Grow(s, start + n);
  float last = 0;
  for (size_t i = 0; i < n; i++) {
    double t = double(i) / kRate;
    double env = std::exp(-1000.0 * t / (lengthMs / 4));
    float v;
    if (slot == 0) {
      v = float(std::sin(2 * kPi * (50 + 90 * std::exp(-t * 30)) * t));
    } else {
      float white = noise.Next();
      // the higher pads keep only the noise's top end
      v = slot == 1 ? white : white - last;
      last = white;
    }
    s[start + i] += float(0.5 * env) * v;
  }
}

// A sung tone with a little vibrato.
void Sing(Stem& s, const VocalNote& note) {
  size_t start = size_t(note.mMs * kRate / 1000);
  size_t n = size_t(note.mDurationMs * kRate / 1000);
  Grow(s, start + n);
  double phase = 0;
  for (size_t i = 0; i < n; i++) {
    double f = double(i) / double(n);
    double pitch = note.mStartPitch + (note.mEndPitch - note.mStartPitch) * f;
    double hz = NoteHz(pitch) * (1 + 0.004 * std::sin(2 * kPi * 5.5 * double(i) / kRate));
    phase += 2 * kPi * hz / kRate;
    double env = std::min({1.0, double(i) / 400.0, double(n - i) / 400.0});
    s[start + i] += float(0.2 * env * (std::sin(phase) + 0.3 * std::sin(2 * phase)));
  }
}

struct Song {
  SongData* mData;
  std::vector<Stem> mStems;
  float mEndMs = 0;
};

std::vector<int> SpecChannels(DataArray* spec) {
  std::vector<int> out;
  if (spec->Type(1) == kDataInt) out.push_back(spec->Int(1));
  if (spec->Type(1) != kDataArray) return out;
  DataArray* a = spec->Array(1);
  for (int i = 0; i < a->Size(); i++) {
    if (a->Type(i) == kDataInt) out.push_back(a->Int(i));
    if (a->Type(i) == kDataArray) {
      for (int j = 0; j < a->Array(i)->Size(); j++) out.push_back(a->Array(i)->Int(j));
    }
  }
  return out;
}

// Guitar-like parts: each slot its own note of a chord shape, an octave lower on the bass.
void MakeGemPart(Song& song, int track, const std::vector<int>& channels, bool bass) {
  static const int kSlotNotes[] = {52, 55, 57, 59, 62};
  const GameGemList* gems = song.mData->GetGemListByDiff(track, kExpert);
  Stem part;
  for (int g = 0; gems && g < gems->NumGems(); g++) {
    const GameGem& gem = gems->GetGem(g);
    float length = std::max(float(gem.GetDurationMs()), 150.0f);
    for (int slot = 0; slot < 5; slot++) {
      if (!(gem.GetSlots() & (1 << slot))) continue;
      int note = kSlotNotes[slot] - (bass ? 24 : 0);
      Pluck(part, gem.GetMs(), length, NoteHz(note), bass ? 0.35f : 0.18f, bass ? 2 : 5, bass ? 900.0f : 500.0f);
    }
    song.mEndMs = std::max(song.mEndMs, gem.GetMs() + length);
  }
  for (int c : channels) song.mStems[size_t(c)] = part;
}

// Drums: each pad's bursts go to the channels the track's first channel spec gives its slot.
void MakeDrumPart(Song& song, int track, DataArray* spec, SubmixCollection* submixes) {
  const GameGemList* gems = song.mData->GetGemListByDiff(track, kExpert);
  SlotChannelMapping* mapping = spec->Type(1) == kDataArray ? NewSlotChannelMapping(submixes, spec->Array(1), false)
                                                             : new SingleSlotChannelMapping(spec->Int(1));
  Noise noise;
  for (int g = 0; gems && g < gems->NumGems(); g++) {
    const GameGem& gem = gems->GetGem(g);
    for (int slot = 0; slot < 5; slot++) {
      if (!(gem.GetSlots() & (1 << slot))) continue;
      std::list<int> channels;
      mapping->FillChannelList(channels, mapping->GetNumSlots() > 1 ? slot : 0);
      channels.sort();
      channels.unique();
      Stem burst;
      Hit(burst, gem.GetMs(), slot, noise);
      for (int c : channels) {
        Stem& s = song.mStems[size_t(c)];
        Grow(s, burst.size());
        for (size_t i = size_t(gem.GetMs() * kRate / 1000); i < burst.size(); i++) s[i] += burst[i];
      }
    }
    song.mEndMs = std::max(song.mEndMs, gem.GetMs() + 200.0f);
  }
  delete mapping;
}

void MakeVocalPart(Song& song, const std::vector<int>& channels) {
  Stem part;
  for (int p = 0; p < song.mData->NumVocalNoteLists(); p++) {
    for (const VocalNote& note : song.mData->GetVocalNoteList(p)->Notes()) {
      if (note.mStartPitch <= 0) continue;  // spoken
      Sing(part, note);
      song.mEndMs = std::max(song.mEndMs, note.EndMs());
    }
  }
  for (int c : channels) song.mStems[size_t(c)] = part;
}

// The backing: a soft chord a measure and a tick on every beat; the crowd a low murmur.
void MakeBacking(Song& song, Stem& s, bool crowd) {
  size_t n = size_t((song.mEndMs + 2000.0f) * kRate / 1000);
  Grow(s, n);
  if (crowd) {
    Noise noise;
    float low = 0;
    for (size_t i = 0; i < n; i++) {
      low += 0.02f * (noise.Next() - low);
      s[i] += 0.3f * low;
    }
    return;
  }
  TempoMap* tempo = song.mData->GetTempoMap();
  for (int beat = 0;; beat++) {
    float ms = tempo->TickToTime(float(beat * 480));
    if (ms > song.mEndMs) break;
    Pluck(s, ms, 60.0f, 1760.0, 0.05f, 1, 30.0f);
    if (beat % 4 == 0) {
      for (int note : {45, 52, 57}) Pluck(s, ms, 1800.0f, NoteHz(note), 0.06f, 3, 2500.0f);
    }
  }
}
// The peak of the stems' sum (samples at full scale 1) at the song's levels and pans, weighed as
// the mixer weighs them (constant power), each channel counted as often as `plays` says.
template <class Sample>
double MixPeak(const std::vector<std::vector<Sample>>& stems, double scale, DataArray* vols, DataArray* pans,
               const std::vector<int>& plays) {
  std::vector<double> left(stems.size()), right(stems.size());
  for (size_t c = 0; c < stems.size(); c++) {
    double db = int(c) < vols->Size() ? vols->Float(int(c)) : 0.0;
    double pan = pans && int(c) < pans->Size() ? std::clamp(double(pans->Float(int(c))), -1.0, 1.0) : 0.0;
    double level = std::pow(10.0, db / 20) * scale * plays[c], angle = (pan + 1) * kPi / 4;
    left[c] = level * std::cos(angle);
    right[c] = level * std::sin(angle);
  }
  size_t length = 0;
  for (const std::vector<Sample>& s : stems) length = std::max(length, s.size());
  std::vector<double> l(length), r(length);
  for (size_t c = 0; c < stems.size(); c++) {
    for (size_t i = 0; i < stems[c].size(); i++) {
      l[i] += double(stems[c][i]) * left[c];
      r[i] += double(stems[c][i]) * right[c];
    }
  }
  // The mixer plays 32 kHz at 48 kHz through a Catmull-Rom converter, which overshoots between
  // samples: its output falls a third and two thirds of the way between them too.
  auto at = [](const std::vector<double>& p, size_t i, double f) {
    double p0 = i > 0 ? p[i - 1] : 0, p1 = p[i], p2 = i + 1 < p.size() ? p[i + 1] : 0,
           p3 = i + 2 < p.size() ? p[i + 2] : 0;
    return p1 + 0.5 * f * (p2 - p0 + f * (2 * p0 - 5 * p1 + 4 * p2 - p3 + f * (3 * (p1 - p2) + p3 - p0)));
  };
  double peak = 0;
  for (size_t i = 0; i < length; i++) {
    for (double f : {0.0, 1.0 / 3, 2.0 / 3}) peak = std::max({peak, std::fabs(at(l, i, f)), std::fabs(at(r, i, f))});
  }
  return peak;
}

// The loudest the song can be: every channel once, or the channels of one instrument track twice
// (a second player of that instrument hears copies of them; vocals are never copied).
template <class Sample>
double LoudestPeak(const std::vector<std::vector<Sample>>& stems, double scale, DataArray* vols, DataArray* pans,
                   const std::vector<std::vector<int>>& copied) {
  std::vector<int> plays(stems.size(), 1);
  double peak = MixPeak(stems, scale, vols, pans, plays);
  for (const std::vector<int>& track : copied) {
    for (int c : track) plays[size_t(c)]++;
    peak = std::max(peak, MixPeak(stems, scale, vols, pans, plays));
    for (int c : track) plays[size_t(c)]--;
  }
  return peak;
}

// The preview: the stems at their levels and pans mixed into left and right over the window,
// faded in and out, scaled to peak at -1 dB of full scale.
bool PreviewMix(const std::vector<Stem>& stems, DataArray* vols, DataArray* pans, float startMs, float lengthMs,
                std::vector<std::vector<int16_t>>& out, std::string& error) {
  size_t length = 0;
  for (const Stem& s : stems) length = std::max(length, s.size());
  size_t start = size_t(startMs * kRate / 1000), n = size_t(lengthMs * kRate / 1000);
  if (start + n > length) {
    error = "the preview runs past the song's end";
    return false;
  }
  std::vector<double> l(n), r(n);
  for (size_t c = 0; c < stems.size(); c++) {
    double db = int(c) < vols->Size() ? vols->Float(int(c)) : 0.0;
    double pan = pans && int(c) < pans->Size() ? std::clamp(double(pans->Float(int(c))), -1.0, 1.0) : 0.0;
    double level = std::pow(10.0, db / 20), angle = (pan + 1) * kPi / 4;
    for (size_t i = 0; i < n && start + i < stems[c].size(); i++) {
      l[i] += stems[c][start + i] * level * std::cos(angle);
      r[i] += stems[c][start + i] * level * std::sin(angle);
    }
  }
  const size_t fade = size_t(kRate / 10);
  double peak = 0;
  for (size_t i = 0; i < n; i++) {
    double f = std::min({1.0, double(i) / fade, double(n - 1 - i) / fade});
    l[i] *= f;
    r[i] *= f;
    peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
  }
  if (peak <= 0) {
    error = "the preview is silent";
    return false;
  }
  // Under the mixer's overshoot between samples, as the song's own gain allows for.
  const double gain = std::pow(10.0, -1.5 / 20) / peak;
  out.assign(2, std::vector<int16_t>(n));
  for (size_t i = 0; i < n; i++) {
    out[0][i] = int16_t(std::lround(std::clamp(l[i] * gain, -1.0, 1.0) * kPcmScale));
    out[1][i] = int16_t(std::lround(std::clamp(r[i] * gain, -1.0, 1.0) * kPcmScale));
  }
  return true;
}

std::vector<std::vector<int16_t>> Quantized(const std::vector<Stem>& stems, float gain) {
  std::vector<std::vector<int16_t>> out;
  for (const Stem& s : stems) {
    std::vector<int16_t> pcm(s.size());
    for (size_t i = 0; i < s.size(); i++) pcm[i] = int16_t(std::lround(std::clamp(s[i] * gain, -1.0f, 1.0f) * kPcmScale));
    out.push_back(std::move(pcm));
  }
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return Usage();
  std::string config = ZORA_SOURCE_DIR "/data/config/tqgame.dta";
  float previewStart = -1, previewLength = 0;
  for (int i = 5; i < argc; i++) {
    if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
      config = argv[++i];
    } else if (std::strcmp(argv[i], "--preview") == 0 && i + 2 < argc) {
      previewStart = float(std::atof(argv[i + 1]));
      previewLength = float(std::atof(argv[i + 2]));
      i += 2;
      if (previewStart < 0 || previewLength < 500 || previewLength > 60000) {
        std::fprintf(stderr, "songstems: a preview starts at 0 ms or later and lasts 0.5 to 60 s\n");
        return 2;
      }
    } else {
      return Usage();
    }
  }
  ToolStart("songstems");
  BeatMatchInit();
  std::string text;
  if (!ToolReadFile(config.c_str(), text)) {
    std::fprintf(stderr, "songstems: cannot read the configuration %s\n", config.c_str());
    return 1;
  }
  DataArray* tree = DataReadBuffer(text.data(), int(text.size()), config.c_str());
  if (!tree) return 1;
  SetSystemConfig(tree);
  tree->Release();

  DataArray* songs = ToolReadDescription(argv[2]);
  if (!songs) return 1;
  DataArrayPtr held(songs);
  songs->Release();
  DataArray* entry = songs->FindArray(Symbol(argv[3]), false);
  DataArray* audio = entry ? entry->FindArray(Symbol("song"), false) : nullptr;
  DataArray* tracks = SongData::SongTracks(audio);
  DataArray* vols = audio ? audio->FindArray(Symbol("vols"), false) : nullptr;
  if (!tracks || !vols || vols->Size() != 2 || vols->Type(1) != kDataArray) {
    std::fprintf(stderr, "songstems: %s has no song %s with (song (tracks (...)) (vols (...)) ...)\n", argv[2], argv[3]);
    return 1;
  }
  int numChannels = vols->Array(1)->Size();
  if (numChannels < 1 || numChannels > 16) {
    std::fprintf(stderr, "songstems: song %s has %d channels; a stream holds 1 to 16\n", argv[3], numChannels);
    return 1;
  }
  std::string chart;
  if (!ToolReadFile(argv[1], chart)) {
    std::fprintf(stderr, "songstems: cannot read %s\n", argv[1]);
    return 1;
  }

  // One expert player of every part, so every part is parsed.
  PlayerTrackConfigList players(tracks->Size());
  for (int i = 0; i < tracks->Size(); i++) {
    players.AddConfig(UserGuid(uint32_t(i + 1), 0, 0, 0), i, tracks->Array(i)->Sym(0), kExpert, i, false);
  }
  bool harmony = false;
  if (DataArray* h = entry->FindArray(Symbol("vocal_harmony"), false); h && h->Size() > 1) harmony = h->Int(1) != 0;
  players.SetUseVocalHarmony(harmony);
  SongData data;
  std::vector<MidiReceiver*> receivers;
  data.Load(audio, chart.data(), int(chart.size()), argv[1], 4, &players, receivers, true, Symbol());

  Song song{&data, std::vector<Stem>(size_t(numChannels))};
  std::vector<std::vector<int>> copied;  // the channels of each instrument track a second player copies
  DataArray* submixDefs = SystemConfig(Symbol("beatmatcher"), Symbol("audio"));
  SubmixCollection submixes(submixDefs ? submixDefs->FindArray(Symbol("submixes"), false) : nullptr);
  for (int i = 0; i < tracks->Size(); i++) {
    DataArray* spec = tracks->Array(i);
    Symbol instrument = spec->Sym(0);
    std::vector<int> channels = SpecChannels(spec);
    for (int c : channels) {
      if (c < 0 || c >= numChannels) {
        std::fprintf(stderr, "songstems: track %s names channel %d of %d\n", instrument.Str(), c, numChannels);
        return 1;
      }
    }
    int track = -1;
    for (int t = 0; t < data.NumTracks() && track < 0; t++) {
      if (data.GetTrackInfo(t)->mInstrument == instrument) track = t;
    }
    BeatmatchTrackType type = InstrumentToTrackType(instrument);
    if (type != kBeatmatchTrackVocals) copied.push_back(channels);
    if (type == kBeatmatchTrackVocals) {
      MakeVocalPart(song, channels);
    } else if (track < 0) {
      std::fprintf(stderr, "songstems: the chart has no %s part\n", instrument.Str());
      return 1;
    } else if (type == kBeatmatchTrackDrum) {
      MakeDrumPart(song, track, spec, &submixes);
    } else {
      MakeGemPart(song, track, channels, instrument == Symbol("bass"));
    }
  }
  DataArray* crowd = audio->FindArray(Symbol("crowd_channels"), false);
  for (int c = 0; c < numChannels; c++) {
    if (!IsNumberAnywhereInArray(tracks, c)) MakeBacking(song, song.mStems[size_t(c)], crowd && IsNumberAnywhereInArray(crowd, c));
  }
  if (gToolNotices > 0) return 1;

  size_t length = size_t((song.mEndMs + 2000.0f) * kRate / 1000);
  for (Stem& s : song.mStems) Grow(s, length);
  // One gain for every stem, so that the loudest mix at the song's levels peaks at -1 dB of full
  // scale as the game decodes it: set from the stems, then corrected by the peak of their decoded
  // sum.
  DataArray* pansEntry = audio->FindArray(Symbol("pans"), false);
  DataArray* pans = pansEntry && pansEntry->Type(1) == kDataArray ? pansEntry->Array(1) : nullptr;
  const double target = std::pow(10.0, -1.0 / 20);
  double peak = LoudestPeak(song.mStems, kPcmScale / 32768.0, vols->Array(1), pans, copied);
  float gain = peak > 0 ? float(target / peak) : 1.0f;
  BinkAudioOptions options;
  options.mRate = kRate;
  std::vector<uint8_t> file;
  std::string error;
  if (previewStart >= 0) {
    std::vector<std::vector<int16_t>> mix;
    if (!PreviewMix(song.mStems, vols->Array(1), pans, previewStart, previewLength, mix, error) ||
        !BinkAudioWrite(mix, options, file, error)) {
      std::fprintf(stderr, "songstems: %s\n", error.c_str());
      return 1;
    }
  }
  for (int pass = 0; pass < 2 && previewStart < 0; pass++) {
    if (!BinkAudioWrite(Quantized(song.mStems, gain), options, file, error)) {
      std::fprintf(stderr, "songstems: %s\n", error.c_str());
      return 1;
    }
    if (pass == 1) break;
    std::vector<std::vector<int16_t>> decoded;
    if (!BinkAudioDecode(file, decoded, error)) {
      std::fprintf(stderr, "songstems: the stream does not decode: %s\n", error.c_str());
      return 1;
    }
    double decodedPeak = LoudestPeak(decoded, 1.0 / 32768, vols->Array(1), pans, copied);
    if (decodedPeak > 0) gain *= float(target / decodedPeak);
  }
  std::ofstream out(argv[4], std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  if (!out) {
    std::fprintf(stderr, "songstems: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
