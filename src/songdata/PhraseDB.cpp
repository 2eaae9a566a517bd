// PhraseDB: the per-track phrase collections.
#include "songdata/PhraseDB.h"

// Passes each phrase and lookup on to the collection of its track, where the type picks the list.
// AddTrack ignores its number, and a list returned by GetPhraseList stays open to changes.
void PhraseDB::AddTrack(int) { mTracks.Add(new PhraseListCollection); }

void PhraseDB::CopyTrack(int track) { mTracks.Share(track); }

void PhraseDB::AddPhrase(BeatmatchPhraseType type, int track, float ms, int tick, float durationMs,
                         int durationTicks) {
  if (PhraseListCollection* c = mTracks.Get(track)) c->AddPhrase(type, ms, tick, durationMs, durationTicks);
}

PhraseList* PhraseDB::GetPhraseList(int track, BeatmatchPhraseType type) const {
  PhraseListCollection* c = mTracks.Get(track);
  return c ? c->GetList(type) : nullptr;
}
