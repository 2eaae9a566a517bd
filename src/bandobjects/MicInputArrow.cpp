// MicInputArrow: the arrow's animations and triggers, the stored form.
#include "bandobjects/MicInputArrow.h"

#include "bandobjects/MenuWidget.h"
#include "platform/Debug.h"
#include "render/Anim.h"
#include "render/EventTrigger.h"
#include "render/Group.h"
#include "script/PropSync.h"
#include "ui/UIManager.h"

namespace {
// Update binds the look's groups, triggers and animations to pointers that SetMicConnected and
// DrawShowing then use, so it has to run before either has an effect. The level and the connection
// arrive by script message and are only held until the next draw poses the scene from them. The
// arrow number picks both the group shown and the trigger fired. It alone of this class's state is
// saved, loaded and copied.
const int32_t kMicInputArrowRev = 0;

}  // namespace

MicInputArrow::MicInputArrow()
    : mArrowNum(0), mMicLevel(0), mConnected(false), mLevelAnim(nullptr), mConnectedAnim(nullptr) {}

MicInputArrow::~MicInputArrow() {}

void MicInputArrow::Init() {
  if (TheUI) TheUI->InitResources(StaticClassName());
  REGISTER_OBJ_FACTORY(MicInputArrow);
}

void MicInputArrow::Update() {
  UIComponent::Update();
  RndDir* dir = MenuResourceDir(this);
  DataArray* def = TypeDef();
  MenuBindNames(def, Symbol("arrow_groups"), dir, mArrowGroups);
  MenuBindNames(def, Symbol("connect_triggers"), dir, mConnectTriggers);
  MenuBindNames(def, Symbol("disconnect_triggers"), dir, mDisconnectTriggers);
  mLevelAnim = MenuBindOne<RndAnimatable>(def, Symbol("level_anim"), dir);
  mConnectedAnim = MenuBindOne<RndAnimatable>(def, Symbol("connected_anim"), dir);
}

void MicInputArrow::SetMicConnected(bool connected) {
  // A repeated report of the same state stops here, so a panel may send the connection at every
  // poll and the trigger still fires once a change.
  if (connected == mConnected) return;
  const std::vector<EventTrigger*>& triggers = connected ? mConnectTriggers : mDisconnectTriggers;
  // The number is not limited when it is set, and an entry may be null, so both are checked. With
  // number 2 and two triggers nothing fires, but the new state is still recorded below.
  if (mArrowNum >= 0 && mArrowNum < int(triggers.size()) && triggers[size_t(mArrowNum)]) {
    triggers[size_t(mArrowNum)]->Trigger();
  }
  mConnected = connected;
}

void MicInputArrow::DrawShowing() {
  RndDir* dir = MenuResourceDir(this);
  if (!dir) return;
  for (size_t i = 0; i < mArrowGroups.size(); i++) {
    // A number outside the list matches no entry and hides every group.
    if (mArrowGroups[i]) mArrowGroups[i]->SetShowing(int(i) == mArrowNum);
  }
  if (mLevelAnim) mLevelAnim->SetFrame(mMicLevel, 1.0f);
  if (mConnectedAnim) mConnectedAnim->SetFrame(mConnected ? 1.0f : 0.0f, 1.0f);
  dir->SetWorldXfm(WorldXfm());
  dir->DrawShowing();
}

void MicInputArrow::Copy(const Cvn::Object* from, CopyType type) {
  // The number is taken only from another MicInputArrow, while the component's part is copied from
  // a source of either kind.
  if (const auto* a = dynamic_cast<const MicInputArrow*>(from)) mArrowNum = a->mArrowNum;
  UIComponent::Copy(from, type);
}

void MicInputArrow::Save(BinStream& s) {
  s << kMicInputArrowRev << int32_t(mArrowNum);
  UIComponent::Save(s);
}

void MicInputArrow::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void MicInputArrow::PreLoad(BinStream& s) {
  int32_t rev = 0, num = 0;
  s >> rev >> num;
  // A failed read keeps the number the arrow had and skips the component's part.
  if (s.Fail()) return;
  mArrowNum = num;
  UIComponent::PreLoad(s);
}

void MicInputArrow::PostLoad(BinStream& s) {
  UIComponent::PostLoad(s);
  Update();
}

BEGIN_HANDLERS(MicInputArrow)
  {
    OBJ_NAME_MATCHES(set_mic_level) {
      // The argument is node 2 of the message; without it the level stays and the answer is still
      // 0.
      if (_msg->Size() > 2) SetMicLevel(_msg->Float(2));
      return DataNode(0);
    }
  }
  {
    OBJ_NAME_MATCHES(set_mic_connected) {
      if (_msg->Size() > 2) SetMicConnected(_msg->Int(2) != 0);
      return DataNode(0);
    }
  }
  HANDLE_SUPERCLASS(UIComponent)
END_HANDLERS

BEGIN_PROPSYNCS(MicInputArrow)
  SYNC_PROP(arrow_num, mArrowNum)
  SYNC_SUPERCLASS(UIComponent)
END_PROPSYNCS
