// BandLeadMeter: the head-to-head lead gauge. From one number, the score difference, it swings
// a needle toward the leader, glows the logo and a glow mesh in the leader's colour, gives the
// lens the leader's material, and past the gauge's full scale runs the leader's pegged
// animation on the song clock.
#pragma once

#include "render/Dir.h"
#include "script/ObjPtr.h"

class RndMat;
class RndMesh;

class BandLeadMeter : public RndDir {
  OBJ_CLASS(BandLeadMeter)

  BandLeadMeter();

  // Revision 8: the difference, as the root of its own file the ten object names, then the
  // directory part. Revisions 6 and 7 kept their fields after the directory part.
  void Save(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // Replaces the directory's poll: only the pegged animations run.
  void Poll() override;
  // The directory's, then SyncScores.
  void Enter() override;
  void SetFrame(float frame, float blend) override {}

  // 0 for a tie, 1 while side 1 leads (a positive difference), 2 while side 2 does.
  static int GetColor(int diff);
  void SyncScores();

  int ScoreDiff() const { return mScoreDiff; }
  void SetScoreDiff(int d);
  int FullScale() const { return mFullScale; }

 private:
  ObjPtr<RndAnimatable> mNeedleAnim;
  ObjPtr<RndAnimatable> mLogoGlowAnim;
  ObjPtr<RndMesh> mGlowMesh1;
  ObjPtr<RndMesh> mGlowMesh2;
  ObjPtr<RndAnimatable> mPeggedAnim1;
  ObjPtr<RndAnimatable> mPeggedAnim2;
  ObjPtr<RndMesh> mLensMesh;
  ObjPtr<RndMat> mLensMatNeutral;
  ObjPtr<RndMat> mLensMat1;
  ObjPtr<RndMat> mLensMat2;
  int mFullScale;
  int mScoreDiff;
};
