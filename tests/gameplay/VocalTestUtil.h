// VocalTestUtil: what the vocal scoring tests share: the "scoring" "vocals" keys, vocal charts
// written to MIDI and loaded into the song database, a synth whose microphones the test feeds,
// and one frame of the vocal player's scoring in its order (parts, singers, pairing, phrase ends).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/MicClientMapper.h"
#include "audio/MicNull.h"
#include "audio/Synth.h"
#include "gameplay/Singer.h"
#include "gameplay/VocalPart.h"
#include "gameplay/VocalPlayer.h"
#include "math/SongPos.h"
#include "midi/MidiWriter.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "songdata/DataEventList.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongDB.h"
#include "support/ScopedConfig.h"
#include "util/MakeString.h"

// The vocal keys at difficulties easy to expert (keys in extraVocals come first and so win); the
// parser's vocal tracks; the synth's three microphones.
inline const char* VocalTestConfig(const char* extraVocals = "") {
  return MakeString(
      "(scoring (vocals %s"
      "  (slop 100 100 100 100) (pitch_margin 1.0 1.0 1.0 1.0) (phrase_value 1000 1000 1000 1000)"
      "  (pitch_hit_multiplier 1.0 1.0 1.0 1.0) (nonpitch_hit_multiplier 0.5 0.5 0.5 0.5)"
      "  (nonpitch_easy_multiplier 2.0) (vocal_cap_growth 1.0 1.0 1.0 1.0)"
      "  (short_note_threshold_ms 0.0) (short_note_multiplier 1.0 1.0 1.0 1.0)"
      "  (scream_energy_threshold 0.8) (mic_volume_clamp 0.25)"
      "  (rating_thresholds 0.1 0.3 0.5 0.7)"
      "  (freestyle_min_duration 1500.0) (freestyle_pad 250.0)))"
      "(beatmatcher (parser (hopo_threshold 170) (low_vocal_pitch 36) (high_vocal_pitch 85)"
      "  (track_mapping (VOCALS vocals) (HARM1 vocals) (HARM2 vocals) (HARM3 vocals))"
      "  (vocal_style_instruments vocals)))"
      "(synth (mics 3))",
      extraVocals);
}

// Song time at 120 beats a minute and 480 ticks a beat: 24 ticks are 25 ms.
inline int MsToTicks(float ms) { return int(ms * 24.0f / 25.0f + 0.5f); }

// One vocal track of a chart, by song milliseconds.
class VocalTrack {
 public:
  explicit VocalTrack(MidiTrackWriter& t) : mTrack(t) {}
  // A sung note; a lyric ending "#" is spoken, "^" spoken leniently; "+" starts a slide's end.
  VocalTrack& Sing(float ms, float durationMs, int pitch, const char* lyric = "la") {
    int tick = MsToTicks(ms);
    mTrack.Lyric(tick, lyric);
    mTrack.Note(tick, MsToTicks(ms + durationMs) - tick, 0, pitch);
    return *this;
  }
  // A phrase the band plays together (the band-energy phrase of the part).
  VocalTrack& CommonPhrase(float ms, float durationMs) {
    int tick = MsToTicks(ms);
    mTrack.Note(tick, MsToTicks(ms + durationMs) - tick, 0, 116);
    return *this;
  }
  VocalTrack& Phrase(float ms, float durationMs) {
    int tick = MsToTicks(ms);
    mTrack.Note(tick, MsToTicks(ms + durationMs) - tick, 0, 105);
    return *this;
  }

 private:
  MidiTrackWriter& mTrack;
};

// The song database of a chart of vocal tracks, installed as TheSongDB while it lives.
class VocalSong {
 public:
  VocalSong() { mChart.AddTrack("tempo").Tempo(0, 500000); }
  ~VocalSong() {
    if (TheSongDB == mDB.get()) TheSongDB = nullptr;
  }
  VocalTrack Track(const char* name) { return VocalTrack(mChart.AddTrack(name)); }
  // Parses the chart (three parts when harmony), ending the song at endMs.
  SongDB& Load(float endMs, bool harmony = false) {
    mDB = std::make_unique<SongDB>();
    PlayerTrackConfigList players(1);
    players.SetUseVocalHarmony(harmony);
    std::vector<uint8_t> bytes = mChart.Bytes();
    DataArray* read = DataReadString("(song (name \"vocals\") (tracks ((vocals))))");
    std::vector<MidiReceiver*> receivers;
    mDB->GetSongData()->Load(read->Array(0), bytes.data(), int(bytes.size()), "vocals.mid", 4, &players, receivers,
                             true, Symbol());
    read->Release();
    DataArray* end = DataReadString("(target end)");
    mEvents.InsertEvent(endMs / 500.0f, endMs / 500.0f, DataNode(end->Array(0), kDataArray), 0);
    end->Release();
    mDB->PostLoad(&mEvents);
    TheSongDB = mDB.get();
    return *mDB;
  }

 private:
  MidiFileWriter mChart{480};
  DataEventList mEvents;
  std::unique_ptr<SongDB> mDB;
};

// A microphone that hands over what the test gives it, at 11025 samples a second.
class FedMic : public MicNull {
 public:
  int16_t* GetBuf(int& samples) override {
    samples = int(mPending.size());
    mHanded.swap(mPending);
    mPending.clear();
    return mHanded.data();
  }
  int GetSampleRate() const override { return 11025; }
  int GetType() const override { return mType; }
  bool IsRunning() const override { return mRunning; }
  void Start() override { mRunning = true; }
  void Stop() override { mRunning = false; }
  int GetDroppedSamples() override {
    int d = mDropped;
    mDropped = 0;
    return d;
  }
  void StartPlayback() override { mPlaying = true; }
  void StopPlayback() override { mPlaying = false; }
  bool IsPlaying() override { return mPlaying; }
  void SetFxSend(FxSend* send) override { mSend = send; }

  std::vector<int16_t> mPending;
  std::vector<int16_t> mHanded;
  int mDropped = 0;
  int mType = 2;
  bool mRunning = true;
  bool mPlaying = false;
  FxSend* mSend = nullptr;
};

// A synth with microphones 0 to 2 plugged in, handed to the clients in order.
class MicSynth : public Synth {
 public:
  MicSynth() {
    TheSynth = this;
    for (auto& m : mMics) m = std::make_unique<FedMic>();
    GetMicClientMapper()->RefreshMics();
  }
  ~MicSynth() override {
    if (TheSynth == this) TheSynth = nullptr;
  }
  Mic* GetMic(int n) override { return n >= 0 && n < 3 ? mMics[size_t(n)].get() : nullptr; }
  bool IsMicConnected(int id) override { return id >= 0 && id < mConnected; }
  int GetNextAvailableMicID() override {
    for (int id = 0; id < mConnected; id++) {
      if (!mCaptured[size_t(id)]) return id;
    }
    return -1;
  }
  void CaptureMic(int id) override { mCaptured[size_t(id)] = true; }
  void ReleaseMic(int id) override { mCaptured[size_t(id)] = false; }
  FedMic* Fed(int n) { return mMics[size_t(n)].get(); }

  int mConnected = 3;

 private:
  std::unique_ptr<FedMic> mMics[3];
  bool mCaptured[3] = {};
};

// One frame of the vocal player's scoring, in its order, with the player's own pitch margin taken
// to be the parts'. The lists are fixed arrays of three: nothing here allocates. Returns the lead
// part's rating of a phrase that ended (-1: not rated), or -2 when none ended.
inline int PollVocals(VocalPlayer& player, float ms) {
  SongPos pos;
  const int numParts = player.NumParts(), numSingers = player.NumSingers();
  int open[3], numOpen = 0;
  for (int p = 0; p < numParts; p++) {
    VocalPart* part = player.GetPart(p);
    part->Poll(ms, pos);
    part->ClearSingerCandidates();
    if (part->NearNote(ms) && part->ScoringEnabled() && numOpen < 3) open[numOpen++] = p;
  }
  Singer* candidates[3];
  int numCandidates = 0;
  for (int s = 0; s < numSingers && s < 3; s++) {
    Singer* singer = player.GetSinger(s);
    singer->Poll(ms, pos, 0.0f, 0.0f);
    candidates[numCandidates++] = singer;
    for (int p = 0; p < numParts; p++) {
      VocalScoreCache& cache = singer->AccessScoreCache(p);
      int octave = 0;
      player.GetPart(p)->ScoreSinger(ms, singer->GetFramePitch(), singer->GetFrameLevel(),
                                     singer->GetFrameLevel() - singer->GetSmoothedLevel(), singer->GetOctaveOffset(),
                                     cache, octave);
      singer->AppendToScoreHistory(ms, p, cache.mHitQuality, octave);
    }
    for (int i = 0; i < numParts; i++) {
      for (int j = i + 1; j < numParts; j++) {
        const VocalScoreCache &a = singer->AccessScoreCache(i), &b = singer->AccessScoreCache(j);
        if (a.mHitQuality == 0.0f && b.mHitQuality == 0.0f) continue;
        if (a.mHitQuality == b.mHitQuality) {
          if (a.mRawFramePoints != 0.0f || b.mRawFramePoints != 0.0f) singer->AddAmbiguousPart(i, j);
        } else {
          singer->DisableAmbiguousPart(i, j);
        }
      }
    }
  }
  int assigned[3], numAssigned = 0;
  while (numOpen > 0 && numCandidates > 0) {
    bool found = false;
    for (int c = 0; c < numCandidates; c++) {
      Singer* singer = candidates[c];
      float pitch = singer->GetFramePitch(), best = 0.0f, target = 0.0f;
      VocalPart* bestPart = nullptr;
      for (int o = 0; o < numOpen && pitch != 0.0f; o++) {
        VocalPart* part = player.GetPart(open[o]);
        if (part->GetFrameMatchType() != VocalPart::kMatchPitched) continue;
        float shifted = pitch + 12.0f * float(singer->AccessScoreHistory(open[o]).GetOctaveOffset()), reported = 0.0f;
        if (part->CouldScoreAgainstPart(ms, shifted, part->PitchMargin(), reported) &&
            singer->GetHistoricalScore(ms, open[o]) > best) {
          best = singer->GetHistoricalScore(ms, open[o]);
          bestPart = part;
          target = reported;
        }
      }
      if (bestPart) {
        bestPart->AddSingerCandidate(singer, best);
        singer->SetCandidateTarget(target);
        found = true;
      }
    }
    if (!found) break;
    for (int o = 0; o < numOpen; o++) {
      VocalPart* part = player.GetPart(open[o]);
      if (Singer* winner = part->GetBestSingerCandidate()) {
        winner->SetAssignedPart(open[o], 1.25f);
        winner->SetFrameTarget(winner->GetCandidateTarget());
        assigned[numAssigned++] = open[o];
      }
    }
    int keptOpen = 0, keptCandidates = 0;
    for (int o = 0; o < numOpen; o++) {
      if (!player.GetPart(open[o])->HasBestSingerCandidate()) open[keptOpen++] = open[o];
    }
    for (int c = 0; c < numCandidates; c++) {
      if (!candidates[c]->HasAssignedPart()) candidates[keptCandidates++] = candidates[c];
    }
    numOpen = keptOpen;
    numCandidates = keptCandidates;
  }
  for (int s = 0; s < numSingers && s < 3; s++) {
    Singer* singer = player.GetSinger(s);
    singer->AllScoresAreIn(assigned, numAssigned);
    singer->ResolveAmbiguity();
    if (singer->HasAssignedPart()) {
      const VocalScoreCache& cache = singer->AccessScoreCache(singer->GetAssignedPart());
      player.GetPart(singer->GetAssignedPart())->AddScore(cache);
      singer->SetFrameScore(cache.mHitQuality);
    }
    singer->UpdateGhostPitch(ms);
    singer->UpdatePitchHistory();
  }
  for (int p = 0; p < numParts; p++) player.GetPart(p)->AfterPoll(ms);
  int leadRating = -2;
  if (numParts > 0 && player.GetPart(0)->AtPhraseEnd(ms)) {
    float maxima[3] = {};
    for (int p = 0; p < numParts && p < 3; p++) {
      VocalPart* part = player.GetPart(p);
      maxima[p] = part->PhraseMaximum();
      int rating, points;
      float nextEnd, followingEnd;
      part->HandlePhraseEnd(rating, nextEnd, followingEnd, points, ms);
      if (p == 0) leadRating = rating;
    }
    for (int s = 0; s < numSingers; s++) player.GetSinger(s)->HandlePhraseEnd(ms, maxima, numParts < 3 ? numParts : 3);
  }
  return leadRating;
}
