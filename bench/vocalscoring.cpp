// Vocal scoring: VocalPart::ScoreSinger for one singer and one part, a frame at a time through a
// five-minute part (aim 2 µs); the vocal player's frame for three singers on three harmony parts
// (aim 10 µs); SaytrMic::Update on a frame's samples of a sung vowel from a microphone at 11025
// samples a second (aim 50 µs a microphone); and CalcNoteWeights of the five-minute part, its
// notes' weights integrated in frame steps (aim 2 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "gameplay/SaytrMic.h"
#include "gameplay/VocalPart.h"
#include "gameplay/VocalPlayer.h"
#include "gameplay/VocalTestUtil.h"
#include "script/Task.h"
#include "support/Tones.h"

namespace {
constexpr float kFrame = 1000.0f / 60.0f;
constexpr float kSongMs = 5 * 60 * 1000;

// Five minutes of phrases of 4 s, each of eight notes of 300 ms every 400 ms, every fourth note
// reached by a slide from the one before.
struct FiveMinutePart {
  FiveMinutePart() {
    VocalChartTrack t = song.Track("PART VOCALS");
    for (float phrase = 1000; phrase + 4000 <= kSongMs; phrase += 4000) {
      t.Phrase(phrase, 4000);
      for (int n = 0; n < 8; n++) {
        const float ms = phrase + 200 + 400 * float(n);
        const int pitch = 55 + (int(phrase / 4000) * 3 + n * 2) % 16;
        t.Sing(ms, n % 4 == 3 ? 250 : 300, pitch, n % 4 == 3 ? "+la" : "la");
      }
    }
    song.Load(kSongMs + 1000);
    player = &world.MakePlayer(world.Seat(0), 0);
    player->PostLoad();
    part = player->GetPart(0);
  }
  VocalWorld world;
  VocalSong song;
  VocalPlayer* player = nullptr;
  VocalPart* part = nullptr;
};

FiveMinutePart& Part() {
  static FiveMinutePart* sPart = new FiveMinutePart;
  return *sPart;
}

void BM_ScoreSinger(benchmark::State& state) {
  VocalPart& part = *Part().part;
  part.Restart();
  int bestHits = 0;
  float ms = 0;
  for (auto _ : state) {
    VocalScoreCache cache;
    int octave = 0;
    const float target = part.NoteList()->PitchAt(ms);
    // A singer a little flat, an octave low.
    part.ScoreSinger(ms, target == 0 ? 0.0f : target - 12.3f, 1.0f, 0.0f, 0, cache, octave);
    part.AfterPoll(ms);
    bestHits += cache.mHitQuality > 0.5f;
    benchmark::DoNotOptimize(cache);
    ms += kFrame;
    if (ms > kSongMs) {
      ms = 0;
      part.Restart();
    }
  }
  state.counters["notes"] = double(part.NoteList()->Notes().size());
  benchmark::DoNotOptimize(bestHits);
}
BENCHMARK(BM_ScoreSinger);

// Five minutes in three harmony parts: the phrases of FiveMinutePart, each part a third or a fifth
// apart, three automatic singers.
struct FiveMinuteHarmony {
  FiveMinuteHarmony() {
    const char* names[] = {"PART HARM1", "PART HARM2", "PART HARM3"};
    for (int part = 0; part < 3; part++) {
      VocalChartTrack t = song.Track(names[part]);
      for (float phrase = 1000; phrase + 4000 <= kSongMs; phrase += 4000) {
        t.Phrase(phrase, 4000);
        for (int n = 0; n < 8; n++) {
          const float ms = phrase + 200 + 400 * float(n);
          const int pitch = 55 + (int(phrase / 4000) * 3 + n * 2) % 16 + (part == 0 ? 0 : part == 1 ? -4 : -7);
          t.Sing(ms, n % 4 == 3 ? 250 : 300, pitch, n % 4 == 3 ? "+la" : "la");
        }
      }
    }
    song.Load(kSongMs + 1000, true);
    player = &world.SingerOnStage(3);
    player->SetAutoplay(true);
  }
  VocalWorld world;
  VocalSong song;
  VocalPlayer* player = nullptr;
};

void BM_VocalPlayerPoll(benchmark::State& state) {
  static FiveMinuteHarmony* sSong = new FiveMinuteHarmony;
  VocalWorld& world = sSong->world;
  VocalPlayer& player = *sSong->player;
  player.Restart();
  float ms = 0;
  int frames = 0;
  for (auto _ : state) {
    world.Frame(ms);
    ms += kFrame;
    frames++;
    if (ms > kSongMs) {
      ms = 0;
      player.Restart();
    }
  }
  state.counters["parts"] = player.NumParts();
  state.counters["singers"] = player.NumSingers();
  state.counters["score"] = player.GetScore();
  state.SetLabel("three singers on three parts");
  benchmark::DoNotOptimize(frames);
}
BENCHMARK(BM_VocalPlayerPoll)->Unit(benchmark::kMicrosecond);

void BM_CalcNoteWeights(benchmark::State& state) {
  VocalPart& part = *Part().part;
  double noteMs = 0;
  for (const VocalNote& n : part.NoteList()->Notes()) noteMs += n.mDurationMs;
  for (auto _ : state) {
    part.CalcNoteWeights();
    benchmark::DoNotOptimize(part.NoteWeights().data());
  }
  state.counters["notes"] = double(part.NoteList()->Notes().size());
  state.counters["sung_s"] = noteMs / 1000;
  state.SetLabel("a five-minute part");
}
BENCHMARK(BM_CalcNoteWeights)->Unit(benchmark::kMillisecond);

void BM_SaytrMicUpdate(benchmark::State& state) {
  ScopedConfig config(VocalTestConfig().c_str());
  MicSynth synth;
  FedMic* fed = synth.Fed(0);
  SaytrMic mic(0);
  // Ten seconds of a sung vowel, a frame's 184 samples at a time.
  constexpr int kPerFrame = 184;
  std::vector<short> voice = MakeTone({57.0, Timbre::kVowel, 8000, 30.0, 3}, 11025, kPerFrame * 600);
  int frame = 0;
  float pitch = 0;
  for (auto _ : state) {
    const short* at = voice.data() + size_t(frame) * kPerFrame;
    fed->mPending.assign(at, at + kPerFrame);
    mic.Update();
    pitch = mic.GetPitch();
    frame = (frame + 1) % 600;
  }
  state.counters["pitch"] = pitch;
  state.counters["level"] = mic.GetLevel();
}
BENCHMARK(BM_SaytrMicUpdate)->Unit(benchmark::kMicrosecond);
}  // namespace
