// H2HTrackPanelDir: the track panel directory of a head-to-head duel: two gem tracks or two vocal
// tracks with a meter between them (a score duel or a tug of war), each player's icon that glows
// while that player leads, a name label and an ending-bonus display of their own. At each game
// reset it decides the kind of game, the meter and the screen configuration, binds the two tracks,
// and it holds back the first player's solo result until the other's, so both show together.
#pragma once

#include "bandobjects/EndingBonus.h"
#include "bandobjects/TrackPanelDirBase.h"
#include "script/ObjPtr.h"
#include "util/Symbol.h"

class RndDir;
class UILabel;

class H2HTrackPanelDir : public TrackPanelDirBase {
  OBJ_CLASS(H2HTrackPanelDir)

  H2HTrackPanelDir();
  ~H2HTrackPanelDir() override;

  // Revision 1: the panel base, nothing of its own. Revision 0 kept the vocal-game flag as a byte
  // after it (only as the root of its own file).
  void Save(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // Binds the ending bonuses and the two player icons.
  void SyncObjects() override;

  void ConfigureTracks() override;
  void Reset() override;
  void ResetAll() override;
  void PlayIntro() override;
  void GameOver() override;
  void Coda() override;
  void CodaEnd() override;
  // The first result waits for the second; then both show, the first one's first.
  void SoloEnd(BandTrack* track, int score, Symbol rating) override;
  void H2HCodaSuccess(BandTrack* track) override;
  EndingBonus* GetIndivEndingBonus(BandTrack* track) override;
  bool IsH2HVocalGame() const override { return mVocalGame; }

  // One player's icon (reset, the track's icon, no arrow) and name label; nothing for no track.
  void SetupH2HIcons(BandTrack* track, RndDir* icon, UILabel* label);

  BandTrack* FirstTrack() const { return mFirstTrack; }
  BandTrack* SecondTrack() const { return mSecondTrack; }
  bool ScoreDuel() const { return mScoreDuel; }
  Symbol Instrument() const { return mInstrument; }
  BandTrack* PendingSoloTrack() const { return mPendingSoloTrack; }
  // The configuration name the last ConfigureTracks applied.
  const char* ConfigurationName() const { return mConfigName.c_str(); }

 private:
  template <class T>
  T* Require(ObjectDir* in, const char* name);
  void Fire(const char* name);
  void BindGemTrack(int slot);
  void BindVocalTrack(int slot);

  int mTestScore;
  // Counted references rather than bare pointers, so that a track directory deleted under the
  // panel leaves its slot empty.
  ObjPtr<BandTrack> mFirstTrack;
  ObjPtr<BandTrack> mSecondTrack;
  bool mScoreDuel;
  Symbol mInstrument;
  bool mVocalGame;
  ObjPtr<BandTrack> mPendingSoloTrack;
  Symbol mPendingSoloToken;
  int mPendingSoloPct;
  ObjPtr<EndingBonus> mFirstBonus;
  ObjPtr<EndingBonus> mSecondBonus;
  // Looked up again while absent, as the band track does.
  ObjPtr<Cvn::Object> mGameMode;
  String mConfigName;
};
