// CommonPhraseCapturer: the band's referee of the phrases its tracks play together. A common
// phrase played by more than one of the band's tracks, with two players or more in a band
// arrangement, is a unison phrase: each taking part completes it, and when every one has the
// whole band is rewarded; one miss fails it. The gem players report every judged gem of a common
// phrase, the singers every sung phrase that is one; both report misses and drop-outs by the tick
// they happened at. The track display, once it exists, shows the phrase's start, end and
// results.
#pragma once

#include <cstddef>
#include <vector>

class GemPlayer;
class Player;

class CommonPhraseCapturer {
 public:
  struct PhraseState {
    int mState = 0;  // 0 open, 1 completed by every track taking part, 2 failed
    int mCompletedTracks = 0;
    int mFailedTracks = 0;
  };

  CommonPhraseCapturer();

  // Every phrase open again; the tracks of disconnected players are not expected to play.
  void Reset();
  void ExtendPhraseStates(int id);
  // In a band arrangement the phrase's tracks but the disabled ones; otherwise the track alone.
  int ComputeTracks(int phrase, int track) const;
  bool IsUnisonPhrase(int phrase) const;
  // A judged gem of the track: the unison's start and end on the display, then the phrase
  // completed for the track by a hit that leaves nothing of it to play, or failed by a miss.
  void HandlePhraseNote(GemPlayer* player, int track, int gem, bool hit);
  // Every gem of the phrase on the track that the player can play has been dealt with, and the
  // track has not failed it.
  bool HasPlayedWholePhrase(GemPlayer* player, int phrase, int track, int gem) const;
  // A sung common phrase ended: a hit completes it for the track, a miss fails it; nothing once
  // it is settled.
  void HandleVocalPhrase(Player* player, int track, int phrase, bool hit);
  // A gem missed or passed at the tick, inside an open phrase, fails it.
  void Miss(Player* player, int track, int tick);
  // A player came back, or dropped out at the tick (failing the phrase it dropped out in).
  void Enabled(Player* player, int track, int tick, bool enabled);
  bool DidTrackFail(int phrase, int track) const;
  // For a local player applied here, then relayed through the player's type; nothing for a
  // player of another console, whose result arrives relayed.
  void HitLastGem(Player* player, int phrase, int track);
  void Fail(Player* player, int phrase, int track);
  // The relayed results applied; the caller checks the phrase and track are the song's.
  void LocalHitLastGem(Player* player, int phrase, int track);
  void LocalFail(Player* player, int phrase, int track);
  void OneTrackCompletedPhrase(int phrase, int track);
  void AllTracksCompletedPhrase(int phrase, int track, bool allInstruments);

  const PhraseState& GetPhraseState(int phrase) const { return mPhraseStates[size_t(phrase)]; }
  int NumPhraseStates() const { return int(mPhraseStates.size()); }
  int GetDisabledTracks() const { return mDisabledTracks; }

 private:
  // The common phrase of the track's gem, or at the track's tick; -1 outside any.
  static int PhraseOfGem(int track, int gem);
  static int PhraseAtTick(int track, int tick);
  // The tracks taking part in the phrase.
  static int PhraseTracks(int phrase);

  std::vector<PhraseState> mPhraseStates;
  int mDisabledTracks = 0;
  int mEndedTracks = 0;
  bool mUnisonStarted = false;
  int mCurrentUnison = -1;
};
