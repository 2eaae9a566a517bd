// BandList: the scrolling list of the game's menus. Each element plays the list's "focus_anim"
// forward as it gains the focus and backward as it loses it, from wherever it stands, and loops
// the "pulse_anim" once it is fully focused; the evaluated transform goes on top of the
// element's own placement as the list lays it out.
#pragma once

#include <unordered_map>

#include "render/TransAnim.h"
#include "script/ObjPtr.h"
#include "ui/UIList.h"

class BandList : public UIList {
  OBJ_CLASS(BandList)

  enum AnimState { kUnfocused = 0, kFocusing = 1, kFocused = 2, kUnfocusing = 3 };

  BandList();
  ~BandList() override;

  // The class's shared resources and its factory.
  static void Init();

  // Revision 18: the list's own data (with its revision), then the two animations by name.
  // Revisions below 18 hold the list's data under the band list's revision and no names.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The selected element shows fully focused (and pulsing) at once, without playing in.
  void Enter() override;
  void Exit() override { UIComponent::Exit(); }
  void AdjustTrans(Transform& xfm, const UIListElementDrawState& e) override;

  void StartAnim(int element, AnimState target);
  void UpdateAnim(int element, Transform& out);
  void StartPulse(int element);
  void UpdatePulse(int element, Transform& out);

  RndTransAnim* FocusAnim() const { return mFocusAnim; }
  RndTransAnim* PulseAnim() const { return mPulseAnim; }
  void SetFocusAnim(RndTransAnim* a) { mFocusAnim = a; }
  void SetPulseAnim(RndTransAnim* a) { mPulseAnim = a; }
  // An element's state and the frame last evaluated for it (0 for one never laid out).
  AnimState ElementState(int element) const;
  float ElementFrame(int element) const;

 private:
  std::unordered_map<int, AnimState> mAnimStates;
  std::unordered_map<int, float> mAnimStartTimes;
  std::unordered_map<int, float> mAnimFrames;
  ObjPtr<RndTransAnim> mFocusAnim;
  ObjPtr<RndTransAnim> mPulseAnim;
};
