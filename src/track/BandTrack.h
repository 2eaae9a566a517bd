// BandTrack: the HUD of one player's track (solo meter, fill and streak feedback, the ending's
// result). The HUD lives above gameplay; gameplay reaches it through this base, whose steps show
// nothing until the HUD derives from it.
#pragma once

class BandTrack {
 public:
  virtual ~BandTrack() {}
  virtual void SoloStart() {}
  virtual void SoloHit(int percent) {}
  // Takes the solo meter away without a result (a restart in practice).
  virtual void SoloHide() {}
  virtual void FillReset() {}
  // The ending was blown; mine says this player blew it.
  virtual void CodaFail(bool mine) {}
  virtual void CodaSuccess() {}
  virtual void BreakStreak(bool show) {}
  virtual void SetTambourine(bool on) {}
};
