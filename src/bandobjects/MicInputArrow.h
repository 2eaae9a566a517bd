// MicInputArrow: one microphone on the microphone set-up screen: the look's arrow group of its
// number shown, its level animation at the microphone's level, its connected animation at 1 or
// 0, and the arrow's connect or disconnect trigger fired as the microphone is plugged in or
// pulled out. The set-up panel feeds it the level and the connection.
#pragma once

#include <vector>

#include "ui/UIComponent.h"

class EventTrigger;
class RndAnimatable;
class RndGroup;

class MicInputArrow : public UIComponent {
  OBJ_CLASS(MicInputArrow)

  MicInputArrow();
  ~MicInputArrow() override;

  static void Init();

  // Revision 0: the arrow number, then the component.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void DrawShowing() override;
  // Binds the type's arrow groups, triggers and the two animations; a name the look lacks
  // leaves an empty entry in its place.
  void Update() override;

  // Unclamped; drawn at the next draw.
  void SetMicLevel(float level) { mMicLevel = level; }
  // A change fires the arrow's trigger of that kind (none when the number is outside the list).
  void SetMicConnected(bool connected);

  int ArrowNum() const { return mArrowNum; }
  void SetArrowNum(int n) { mArrowNum = n; }
  float MicLevel() const { return mMicLevel; }
  bool MicConnected() const { return mConnected; }
  RndAnimatable* LevelAnim() const { return mLevelAnim; }
  RndAnimatable* ConnectedAnim() const { return mConnectedAnim; }
  const std::vector<RndGroup*>& ArrowGroups() const { return mArrowGroups; }

 private:
  int mArrowNum;
  float mMicLevel;
  bool mConnected;
  RndAnimatable* mLevelAnim;
  RndAnimatable* mConnectedAnim;
  std::vector<EventTrigger*> mConnectTriggers;
  std::vector<EventTrigger*> mDisconnectTriggers;
  std::vector<RndGroup*> mArrowGroups;
};
