// InstrumentDifficultyDisplay: how hard one instrument part of a song is, for song rows: the
// instrument's name, a meter whose animation slides at constant speed to the part's tier, a label
// shown when the song has no such part, and for vocals a mesh whose material shows the number of
// harmony parts. Which values a song has is data: SetSong hands the song to the type's "set_song"
// handler, which answers with "set_values".
#pragma once

#include "script/ObjPtr.h"
#include "ui/UIColor.h"
#include "ui/UIComponent.h"

class BandLabel;
class RndMat;
class RndMesh;
class RndPropAnim;

class InstrumentDifficultyDisplay : public UIComponent {
  OBJ_CLASS(InstrumentDifficultyDisplay)

  InstrumentDifficultyDisplay();
  ~InstrumentDifficultyDisplay() override;

  // The resources of the class's types, then its factory.
  static void Init();

  // Revision 3: instrument type, difficulty, has part (a byte), the colour override by name,
  // vocal parts, show instrument (a byte), then the component. Revision 0 lacks the last three,
  // 1 the last two, 2 the last one; they keep their defaults.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // Moves the meter toward its target at the speed of the type, then draws the labels, the
  // resource scene at the display's place and the vocal part mesh.
  void DrawShowing() override;
  // Binds the type's "difficulty_anim", the three vocal part materials, "vocal_part_mesh",
  // "instrument_label", "no_part_label" and "anim_speed".
  void Update() override;

  void SetSong(Symbol song);
  void SetValues(Symbol instrument, int difficulty, int vocalParts, bool hasPart);

  float CurrentFrame() const { return mCurrentFrame; }
  float TargetFrame() const { return mHasPart ? float(1 + mDifficulty) : 0.0f; }
  float AnimSpeed() const { return mAnimSpeed; }
  bool HasPart() const { return mHasPart; }
  bool ShowInstrument() const { return mShowInstrument; }
  int Difficulty() const { return mDifficulty; }
  int VocalParts() const { return mVocalParts; }
  Symbol InstrumentType() const { return mInstrumentType; }
  UIColor* ColorOverride() const { return mColorOverride.Ptr(); }
  bool Bound() const { return mBound; }
  RndPropAnim* DifficultyAnim() const { return mDifficultyAnim; }
  RndMesh* VocalPartMesh() const { return mVocalPartMesh; }
  BandLabel* InstrumentLabel() const { return mInstrumentLabel; }
  BandLabel* NoPartLabel() const { return mNoPartLabel; }

 private:
  void UpdateDisplay();

  RndPropAnim* mDifficultyAnim;
  RndMesh* mVocalPartMesh;
  RndMat* mVocalPartMats[3];
  BandLabel* mInstrumentLabel;
  BandLabel* mNoPartLabel;
  float mCurrentFrame;
  float mFrameDistance;
  float mAnimSpeed;
  bool mHasPart;
  bool mShowInstrument;
  int mDifficulty;
  int mVocalParts;
  Symbol mInstrumentType;
  ObjPtr<UIColor> mColorOverride;
  bool mBound;
};
