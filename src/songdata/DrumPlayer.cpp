// DrumPlayer: choosing the drum sequence of a lane and playing it through the synth's banks.
#include "songdata/DrumPlayer.h"

#include "audio/Sequence.h"
#include "audio/Synth.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"

namespace {
// By sample lane, for lanes beyond the song's list.
const char* const kBuiltInSamples[] = {"kick.cue", "snare.cue", "tom1.cue",  "tom2.cue", "crash.cue",
                                       "hat.cue",  "hatopen.cue", "ride.cue", "tom3.cue"};
constexpr int kNumBuiltInSamples = int(sizeof(kBuiltInSamples) / sizeof(kBuiltInSamples[0]));

// The name at element i of the list, when it is text.
const char* NameAt(const DataArray* list, int i) {
  if (i < 0 || i >= list->Size()) return nullptr;
  DataType t = list->Type(i);
  return t == kDataString || t == kDataSymbol ? list->LiteralStr(i) : nullptr;
}
}  // namespace

DrumPlayer::DrumPlayer(DataArray* audioData) : mAudioData(audioData) {
  static const Symbol kAttenuation("drum_sample_attenuation");
  DataArray* audio = SystemConfig("beatmatcher", "audio");
  if (!audio || !audio->FindData(kAttenuation, mAttenuation, false)) {
    TheDebug.Notify(kNoticeBeatMatch, "beatmatcher audio has no drum_sample_attenuation; drum samples play unattenuated");
  }
}

DrumPlayer::~DrumPlayer() {
  if (mOverride) mOverride->Release();
}

void DrumPlayer::OverrideDrumSamples(DataArray* samples) {
  if (samples) samples->AddRef();
  if (mOverride) mOverride->Release();
  mOverride = samples;
}

void DrumPlayer::ResetDrumSamples() { OverrideDrumSamples(nullptr); }

DataArray* DrumPlayer::SampleList() const {
  static const Symbol kDrumSolo("drum_solo"), kSeqs("seqs");
  if (mOverride) return mOverride;
  DataArray* solo = mAudioData ? mAudioData->FindArray(kDrumSolo, false) : nullptr;
  if (!solo) return nullptr;
  DataArray* seqs = solo->FindArray(kSeqs, false);
  if (!seqs) TheDebug.Notify(kNoticeBeatMatch, "the song's drum_solo has no seqs; no drum sample plays");
  return seqs;
}

const char* DrumPlayer::SequenceName(int sampleLane) const {
  DataArray* list = SampleList();
  if (!list) return nullptr;
  // The song's list begins with its key; an override is names only.
  int first = list == mOverride ? 0 : 1;
  if (sampleLane >= 0 && sampleLane < list->Size() - first) return NameAt(list, sampleLane + first);
  return sampleLane >= 0 && sampleLane < kNumBuiltInSamples ? kBuiltInSamples[sampleLane] : nullptr;
}

void DrumPlayer::Play(int sampleLane, float db, Symbol) {
  const char* name = SequenceName(sampleLane);
  Sequence* seq = name && TheSynth ? TheSynth->Find<Sequence>(name) : nullptr;
  if (seq) seq->Play(db - mAttenuation, 0, 0);
}
