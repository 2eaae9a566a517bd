// TrackPanelDir: the track panel directory of band play: one scene holding a gem track directory
// for each of guitar, drum and bass, the vocal track directory, the band's crowd meter, the
// multiplier display, the ending bonus and the overlays. At every game reset it lays out one to
// three gem tracks in the game's track order, puts the vocal track on top when it shares the
// screen, applies the configuration named after the number of gem tracks and the screen shape,
// and hands each gem track its numbered intro, popup and feedback displays. During the song it
// relays band-wide events (intro, game won and lost, coda, unison phrases, solos, the band
// multiplier, the crowd rating) to the tracks and displays.
#pragma once

#include "bandobjects/TrackPanelDirBase.h"
#include "gameplay/GameConfig.h"
#include "script/ObjPtr.h"

class BandCrowdMeter;
class EndingBonus;
class EventTrigger;
class GemTrackDir;
class RndGroup;
class VocalTrackDir;

class TrackPanelDir : public TrackPanelDirBase {
  OBJ_CLASS(TrackPanelDir)

  TrackPanelDir();
  ~TrackPanelDir() override;

  void SetType(Symbol type) override;
  // Revision 0: the base's part, then the bass, guitar, drum and vocals flags.
  void Save(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // Binds the named parts still unbound.
  void SyncObjects() override;
  // The crowd meter reset and tied to the in-game panel.
  void Enter() override;

  void ConfigureTracks() override;
  void Reset() override;
  void ResetAll() override;
  void PlayIntro() override;
  void GameOver() override;
  void Coda() override;
  void CodaEnd() override;
  void SetCodaScore(int score) override;
  void SoloEnd(BandTrack* track, int score, Symbol rating) override;
  void ResetPlayers() override;
  // The band multiplier shows only from 2 up, and only when more than one plays.
  void SetMultiplier(int m) override;
  void SetCrowdRating(float rating) override;
  void CodaSuccess() override;
  void UnisonStart() override;
  void UnisonEnd() override;
  void UnisonSucceed() override;
  EndingBonus* GetEndingBonus() override;
  BandCrowdMeter* GetCrowdMeter() override;
  void DisablePlayer(Symbol instrument, bool atStart) override;
  void EnablePlayer(Symbol instrument) override;
  void StartPulseAnims(float delay) override;

  // The band track half of the instrument's directory; null for another value or an unbound one.
  BandTrack* GetTrack(TrackInstrument i) const;
  void GameWon();
  void GameLost();

  bool Flag(TrackInstrument i) const;
  void SetFlag(TrackInstrument i, bool on);
  GemTrackDir* GemTrack(TrackInstrument i) const;
  VocalTrackDir* VocalTrack() const { return mVocalTrack; }
  RndDir* StarMeter() const { return mStarMeter; }
  // The streak meter offsets the drum and guitar tracks had when this panel first laid them out.
  bool DefaultOffsetsKept() const { return mDefaultOffsetsKept; }
  float DrumDefaultOffset() const { return mDrumDefaultOffset; }
  float GuitarDefaultOffset() const { return mGuitarDefaultOffset; }

 private:
  // The flagged tracks' band track halves: vocal, guitar, bass, drum.
  template <class F>
  void ForEachFlagged(F f);
  void PlaceDrumStreakMeter(const std::vector<TrackInstrument>& order);
  void SetupOverlays(bool practice, bool vocalsShare);
  void SetupCrowdMeter(bool practice);
  void FillEndingBonusOrder();
  // The game mode ("gamemode" here, in the owners or the main directory); null without one.
  Cvn::Object* GameMode();
  int GameModeInt(const char* prop);

  int mTestMultiplier;
  int mBass;
  int mDrum;
  int mGuitar;
  int mVocals;
  ObjPtr<VocalTrackDir> mVocalTrack;
  ObjPtr<GemTrackDir> mGuitarTrack;
  ObjPtr<GemTrackDir> mDrumTrack;
  ObjPtr<GemTrackDir> mBassTrack;
  ObjPtr<BandCrowdMeter> mCrowdMeter;
  ObjPtr<RndDir> mStarMeter;
  ObjPtr<EventTrigger> mStarMultiplierTrig;
  ObjPtr<EndingBonus> mEndingBonus;
  ObjPtr<RndGroup> mBeatAnims;
  // Kept per panel, so another panel's scene or a new song's does not inherit them.
  bool mDefaultOffsetsKept;
  float mDrumDefaultOffset;
  float mGuitarDefaultOffset;
  // Looked up once each, as the game mode lives for the run.
  bool mDisableModeLooked;
  ObjPtr<Cvn::Object> mDisableMode;
  bool mEnableModeLooked;
  ObjPtr<Cvn::Object> mEnableMode;
};
