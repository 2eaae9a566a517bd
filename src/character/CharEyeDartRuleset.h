// CharEyeDartRuleset: the rules of the small darts a character's eyes make around what they look
// at: how far, how many in a row, and how long the pauses between them are. An interest may name
// one to replace the eyes' defaults while it is looked at.
#pragma once

#include "script/Object.h"

class BinStream;

struct EyeDartRulesetData {
  EyeDartRulesetData() { ClearToDefaults(); }
  void ClearToDefaults();
  // The count of a sequence's darts after its first: at least the minimum, below the maximum.
  // A maximum not above the minimum gives the minimum.
  int DrawDartCount() const;
  void Save(BinStream& s) const;
  void Load(BinStream& s);

  float mMinRadius;  // world units, per axis
  float mMaxRadius;
  float mOnTargetAngleThresh;  // degrees
  int mMinDartsPerSequence;
  int mMaxDartsPerSequence;  // excluded
  float mMinSecsBetweenDarts;
  float mMaxSecsBetweenDarts;
  float mMinSecsBetweenSequences;
  float mMaxSecsBetweenSequences;
  bool mScaleWithDistance;
  float mReferenceDistance;  // the distance at which the radii apply unscaled
};

bool PropSync(EyeDartRulesetData& d, DataNode& val, DataArray* path, int i, PropOp op);

class CharEyeDartRuleset : public virtual Cvn::Object {
  OBJ_CLASS(CharEyeDartRuleset)

  // Revision 1: the object part, then the rules; every revision reads the same fields.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  EyeDartRulesetData& Data() { return mData; }
  const EyeDartRulesetData& Data() const { return mData; }

 private:
  EyeDartRulesetData mData;
};
