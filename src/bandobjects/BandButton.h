// BandButton: the push button of the band's menus, a UIButton whose text takes its type's focus
// font while focused, plays the type's focus animation as it gains and loses the focus, and
// pulses in a loop while it stays focused. Each button plays copies of the two animations of its
// own, turned onto its own text, so that buttons of one type animate apart.
#pragma once

#include "render/Anim.h"
#include "script/ObjPtr.h"
#include "ui/UIButton.h"

class RndFont;
class RndPropAnim;

class BandButton : public UIButton {
  OBJ_CLASS(BandButton)

  BandButton();
  ~BandButton() override;

  // The resources of the class's types, then its factory.
  static void Init();

  // Revision 16: the button. Every revision from 0 loads; 0 to 8 are the older band text
  // component's layouts, 13 to 15 hold a mesh name after the label, 14 the old text block.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void DrawShowing() override;
  void SetState(State state) override;
  // The label's layout, then the focus font and the button's own copies of the animations.
  void Update() override;

  // The focus animation at its end (or its start) within one frame.
  void SkipToFocused();
  void SkipToUnfocused();
  void StartPulseAnim();

  RndPropAnim* FocusAnim() const { return mFocusAnim; }
  RndPropAnim* PulseAnim() const { return mPulseAnim; }
  RndFont* NormalFont() const { return mNormalFont; }

 private:
  // Plays the copy over UI seconds from start to end, remembering the task.
  void Play(RndPropAnim* anim, float start, float end, float blend);
  // In both copies, references to from's material become to's.
  void SwapFontMat(RndFont* from, RndFont* to);
  // A copy of the resource's animation turned onto this button's text, made once.
  void CopyAnim(RndPropAnim*& copy, Cvn::Object* source);

  RndFont* mNormalFont;
  RndPropAnim* mFocusAnim;
  RndPropAnim* mPulseAnim;
  // The task last started; it ends (and lets go) on its own.
  ObjPtr<AnimTask> mAnimTask;
  float mAnimStart;
};
