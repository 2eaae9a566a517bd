// BandScoreDisplay: a score drawn as a row of digit meshes, each showing its digit by material.
// The number is right-aligned: leading positions take the blank material, and a number longer
// than the row shows its lowest digits.
#pragma once

#include "render/Dir.h"
#include "script/ObjPtr.h"

class RndMat;
class RndMesh;

class BandScoreDisplay : public RndDir {
  OBJ_CLASS(BandScoreDisplay)

  static constexpr int kNumDigits = 10;

  BandScoreDisplay();

  // Revision 3: as the root of its own file the meshes, the digit and blank materials, then the
  // score and player, then the directory part. Revisions 1 and 2 kept their fields after it.
  void Save(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The directory's, then the digits.
  void Enter() override;
  void SetFrame(float frame, float blend) override {}

  void SyncScore();
  // A null mesh entry is skipped.
  void SetDigitMat(int index, RndMat* mat);

  int Score() const { return mScore; }
  void SetScore(int score);
  int Player() const { return mPlayer; }
  const ObjPtrList<RndMesh>& DisplayMeshes() const { return mDisplayMeshes; }
  const ObjPtrList<RndMat>& DigitMats() const { return mDigitMats; }
  RndMat* BlankMat() const { return mBlankMat; }

 private:
  // The material of digit d, or the blank one (with a notice) when the list lacks it.
  RndMat* DigitMat(int d) const;

  int mScore;
  ObjPtrList<RndMesh> mDisplayMeshes;
  ObjPtrList<RndMat> mDigitMats;
  ObjPtr<RndMat> mBlankMat;
  int mPlayer;
};
