// UIComponent: the states, the select sequence, the binding to the shared resource and its mesh
// table, the saved form.
#include "ui/UIComponent.h"

#include <algorithm>

#include "platform/Debug.h"
#include "platform/System.h"
#include "platform/User.h"
#include "render/Dir.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "script/DirLoader.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "ui/UIManager.h"
#include "ui/UIMessages.h"
#include "ui/UIResource.h"
#include "ui/UIScreen.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

// Gives a widget its state, its timed select sequence and its look, which comes from a resource
// shared through the UI manager. SetTypeDef leads to UpdateResource, which binds the resource, and
// Update then builds the table of materials by state that UpdateMeshes applies. SendSelect sets a
// countdown that Poll runs down until FinishSelecting. In a scene load PreLoad starts the resource
// and PostLoad counts this component as a user of it; mCounted remembers that for BindResource.
int UIComponent::sSelectFrames = 0;

namespace {
const int32_t kUIComponentRev = 1;

// While Update puts the class's default type in place of one whose resource did not load: the
// nested type change must not update again.
bool gResettingType = false;

// The order must follow the State values, because a state is used as the index.
const char* const kUIComponentStates[UIComponent::kNumStates] = {"normal", "focused", "disabled", "selecting",
                                                                 "selected"};

struct UIComponentKeys {
  Symbol init{"init"}, types{"types"}, dflt{"default"}, meshes{"meshes"}, objects{"objects"},
      selectFrames{"select_frames"};
};
const UIComponentKeys& UIComponentK() {
  // Built on the first call, so these symbols are not made during static initialisation.
  static const UIComponentKeys sKeys;
  return sKeys;
}

// The class's "default" type, or null.
DataArray* DefaultType(Symbol cls) {
  DataArray* types = SystemConfig(UIComponentK().objects, cls, UIComponentK().types);
  return types ? types->FindArray(UIComponentK().dflt, false) : nullptr;
}
}  // namespace

Symbol UIComponentStateToSym(UIComponent::State state) {
  if (state < 0 || state >= UIComponent::kNumStates) return Symbol();
  static const Symbol sSyms[UIComponent::kNumStates] = {Symbol(kUIComponentStates[0]), Symbol(kUIComponentStates[1]),
                                                        Symbol(kUIComponentStates[2]), Symbol(kUIComponentStates[3]),
                                                        Symbol(kUIComponentStates[4])};
  return sSyms[state];
}

UIComponent::State SymToUIComponentState(Symbol sym) {
  for (int s = 0; s < UIComponent::kNumStates; s++) {
    if (sym == UIComponentStateToSym(UIComponent::State(s))) return UIComponent::State(s);
  }
  // The value kNumStates stands for a name that is no state; callers must test for it before using
  // the result as an index.
  return UIComponent::kNumStates;
}

UIComponent::UIComponent()
    : mState(kNormal),
      mNavRight(this),
      mNavDown(this),
      mSelectUser(this),
      mSelectScreen(this),
      mSelectCountdown(0),
      mResource(nullptr),
      mCounted(false),
      mLoading(false),
      mMockSelect(false) {}

UIComponent::~UIComponent() {
  // Gives back a counted use of the resource, or abandons a load this component had not counted
  // yet.
  BindResource(nullptr);
  mMeshes.clear();
}

void UIComponent::Init() {
  REGISTER_OBJ_FACTORY(UIComponent);
  sSelectFrames = 0;
  DataArray* frames = SystemConfig(UIComponentK().objects, StaticClassName(), UIComponentK().selectFrames);
  // Element 0 is the entry's own name, and the number follows it.
  if (frames && frames->Size() > 1) sSelectFrames = frames->Int(1);
  // A select sequence of no polls would never end, and would hold every transition.
  if (sSelectFrames < 1) {
    TheDebug.Notify(kNoticeUI, "objects UIComponent select_frames is missing or not positive; a select lasts 1 poll");
    sSelectFrames = 1;
  }
  if (TheUI) TheUI->InitResources(StaticClassName());
}

// ---- Types and the resource ---------------------------------------------------------------------

void UIComponent::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

void UIComponent::SetTypeDef(DataArray* def) {
  if (!def) {
    DataArray* entry = ClassEntry(ClassName());
    if (entry && entry->FindArray(UIComponentK().init, false)) {
      // Such a class always carries a type: its default, or the one it has.
      if (DataArray* dflt = DefaultType(ClassName())) SetTypeDef(dflt);
      return;
    }
  }
  Cvn::Object::SetTypeDef(def);
  UpdateResource();
}

// A component that goes (or rebinds) before it has counted itself, its scene's load having failed
// between its two halves, abandons the background load it started when no one else counts.
void UIComponent::BindResource(UIResource* resource) {
  if (UIResource* old = mResource) {
    mResource = nullptr;
    if (mCounted) {
      old->Release();
    } else if (old->RefCount() == 0 && old->Loading()) {
      old->ForceRelease();
    }
  }
  mResource = resource;
  // A new binding starts uncounted. Whoever loads the resource next sets the flag, and setting it
  // without a matching load would release a use that was not taken.
  mCounted = false;
}

void UIComponent::UpdateResource() {
  BindResource(TheUI ? TheUI->Resource(this) : nullptr);
  if (mResource) {
    mResource->Load(mLoading);
    // A background load is not counted until PostLoad; a direct one is counted at once.
    mCounted = !mLoading;
  }
  // Skipped during a background load, when the resource may not be ready, and during a type reset,
  // where the outer Update runs again itself.
  if (!mLoading && !gResettingType) Update();
}

void UIComponent::Update() {
  mMeshes.clear();
  if (!mResource) return;
  RndDir* dir = mResource->Dir();
  if (!dir) {
    // The file did not load: the class's default type, once.
    DataArray* dflt = DefaultType(ClassName());
    // This ends the retry: if the default type's own file is missing, the second pass arrives here
    // and leaves the mesh table empty.
    if (!dflt || dflt == TypeDef()) return;
    gResettingType = true;
    SetTypeDef(dflt);
    gResettingType = false;
    Update();
    return;
  }
  DataArray* meshes = TypeDef() ? TypeDef()->FindArray(UIComponentK().meshes, false) : nullptr;
  // Element 0 is the list's name. An entry such as (a.mesh (normal x.mat) (focused y.mat)) gives
  // one table row with two materials.
  for (int i = 1; meshes && i < meshes->Size(); i++) {
    if (meshes->Type(i) != kDataArray) continue;
    DataArray* entry = meshes->Array(i);
    if (entry->Size() < 1) continue;
    RndMesh* mesh = dir->Find<RndMesh>(entry->Str(0), false);
    if (!mesh) {
      TheDebug.Notify(kNoticeUI, "%s: the resource %s has no mesh %s", Cvn::PathName(this),
                      mResource->ResourcePath().c_str(), entry->Str(0));
      continue;
    }
    UIMesh m;
    m.mMesh = mesh;
    for (int j = 1; j < entry->Size(); j++) {
      if (entry->Type(j) != kDataArray || entry->Array(j)->Size() < 2) continue;
      DataArray* pair = entry->Array(j);
      State s = SymToUIComponentState(pair->ForceSym(0));
      if (s == kNumStates) continue;
      m.mMats[s] = dir->Find<RndMat>(pair->Str(1), false);
      // A missing material is reported, but the mesh stays in the table with null for that state.
      if (!m.mMats[s]) {
        TheDebug.Notify(kNoticeUI, "%s: the resource %s has no material %s", Cvn::PathName(this),
                        mResource->ResourcePath().c_str(), pair->Str(1));
      }
    }
    mMeshes.push_back(m);
  }
}

void UIComponent::UpdateMeshes(State state) {
  if (state < 0 || state >= kNumStates) return;
  for (UIMesh& m : mMeshes) {
    // The meshes belong to the resource, which other components may share, so the material found
    // here can be one that another component set.
    if (m.mMesh->Mat() != m.mMats[state]) m.mMesh->SetMat(m.mMats[state]);
  }
}

// ---- States and the select sequence ------------------------------------------------------------

void UIComponent::SetState(State state) { mState = state; }

Symbol UIComponent::StateSym() const { return UIComponentStateToSym(mState); }

void UIComponent::SendSelect(User* user) {
  // A component that is disabled, or already selecting, ignores the request, so a running
  // countdown is not restarted.
  if (mState != kFocused) return;
  SetState(kSelecting);
  if (TheUI) TheUI->Handle(UIComponentSelectMsg(this, user), false);
  // A handler of the message may have ended the selection already.
  if (mState == kSelecting) {
    // Recorded after the message, so this is the screen that is current once the handlers have
    // run. FinishSelecting compares against it.
    mSelectScreen = TheUI ? TheUI->CurrentScreen() : nullptr;
    mSelectUser = user;
    mSelectCountdown = std::max(1, sSelectFrames);
  } else {
    mSelectScreen = nullptr;
  }
}

// Plays the same countdown without the select message; the flag keeps the closing message back
// too.
void UIComponent::MockSelect() {
  mSelectCountdown = std::max(1, sSelectFrames);
  SetState(kSelecting);
  mMockSelect = true;
}

void UIComponent::FinishSelecting() {
  // A component made normal or disabled during the countdown stays that way.
  if (mState != kNormal && mState != kDisabled) SetState(kFocused);
  UIScreen* current = TheUI ? TheUI->CurrentScreen() : nullptr;
  // If the screen has changed since the press, the selection ends without its closing message.
  if (mMockSelect || current != mSelectScreen) {
    mMockSelect = false;
    return;
  }
  if (TheUI) TheUI->Handle(UIComponentSelectDoneMsg(this, mSelectUser), false);
}

void UIComponent::Poll() {
  if (mSelectCountdown == 0) return;
  // With a countdown of 3, the third poll finishes the sequence. Zero means idle and returns
  // above, so the count does not go below it.
  if (--mSelectCountdown == 0) FinishSelecting();
}

void UIComponent::Enter() {
  RndPollable::Enter();
  // Entering cancels a sequence left over from before, without a closing message, and gives the
  // component its focus state back.
  mSelectCountdown = 0;
  if (mState == kSelecting) SetState(kFocused);
}

void UIComponent::Exit() { RndPollable::Exit(); }

// ---- Copies -------------------------------------------------------------------------------------

void UIComponent::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  if (const UIComponent* c = dynamic_cast<const UIComponent*>(from)) CopyMembers(c, type);
}

void UIComponent::CopyMembers(const UIComponent* from, CopyType type) {
  RndTransformable::Copy(from, type);
  RndDrawable::Copy(from, type);
  // The links lead to the same components as the source's. The state and any running select
  // sequence are not copied.
  mNavRight = from->mNavRight.Ptr();
  mNavDown = from->mNavDown.Ptr();
}

void UIComponent::ResourceCopy(const UIComponent* from) {
  // The base version is called directly, so no resource lookup runs; the source's resource is
  // bound below instead. It must be bound and loaded before Update reads its meshes.
  Cvn::Object::SetTypeDef(from->TypeDef());
  CopyMembers(from, kCopyShared);
  BindResource(from->mResource);
  if (mResource) {
    mResource->PostLoad();
    mCounted = true;
  }
  Update();
}

// ---- The saved form ----------------------------------------------------------------------------

void UIComponent::Save(BinStream& s) {
  s << kUIComponentRev;
  Cvn::Object::Save(s);
  RndTransformable::Save(s);
  RndDrawable::Save(s);
  s << mNavRight << mNavDown;
}

void UIComponent::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void UIComponent::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kUIComponentRev) {
    SceneDamage(s, MakeString("%s: UIComponent revision %d is not one this program reads (0 to %d)",
                              Cvn::PathName(this), rev, kUIComponentRev));
    // Nothing after a refused revision is read, and no resource is bound here.
    return;
  }
  // The stored type binds the resource in the background.
  mLoading = true;
  Cvn::Object::Load(s);
  // Lowered straight after the object part; left up, later type changes would skip Update and stay
  // uncounted.
  mLoading = false;
  RndTransformable::Load(s);
  RndDrawable::Load(s);
  // Revision 0 has no navigation links.
  if (rev >= 1) s >> mNavRight >> mNavDown;
}

void UIComponent::PostLoad(BinStream& s) {
  // The mCounted test keeps one component from counting itself twice, which its single release
  // could not balance.
  if (mResource && !mCounted) {
    mResource->PostLoad();
    mCounted = true;
  }
}

// ---- Messages and properties -------------------------------------------------------------------

BEGIN_HANDLERS(UIComponent)
  HANDLE_EXPR(get_state, int(mState))
  {
    OBJ_NAME_MATCHES(set_state) {
      int s = _msg->Int(2);
      // The number comes from script, so it is checked before the cast; -1, for example, is
      // reported and the state stays unchanged.
      if (s < 0 || s >= kNumStates) {
        TheDebug.Notify(kNoticeUI, "%s: set_state %d is no state (0 to %d)", Cvn::PathName(this), s, kNumStates - 1);
      } else {
        SetState(State(s));
      }
      return DataNode(0);
    }
  }
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(UIComponent)
  SYNC_PROP(nav_right, mNavRight)
  SYNC_PROP(nav_down, mNavDown)
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
