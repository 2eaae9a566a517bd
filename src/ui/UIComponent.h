// UIComponent: the base of every on-screen widget in a panel's scene: a widget state that
// subclasses turn into looks, links to the neighbours right and below that the panel directory
// follows when the focus moves, the select sequence (selecting for a configured number of polls
// between "component_select" and "component_select_done"), and a binding to the shared resource
// directory of its type, whose meshes it shows with one material per state.
#pragma once

#include <vector>

#include "render/Draw.h"
#include "render/Poll.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class RndMat;
class RndMesh;
class UIResource;
class UIScreen;
class User;

class UIComponent : public RndDrawable, public RndTransformable, public RndPollable {
  OBJ_CLASS(UIComponent)

  enum State { kNormal = 0, kFocused = 1, kDisabled = 2, kSelecting = 3, kSelected = 4, kNumStates = 5 };

  // A mesh of the resource directory and its material in each state (null: none).
  struct UIMesh {
    RndMesh* mMesh = nullptr;
    RndMat* mMats[kNumStates] = {};
  };

  UIComponent();
  ~UIComponent() override;

  // The factory "UIComponent" and the length of the select sequence ("objects" "UIComponent"
  // "select_frames"); once, from the UI manager's start-up, before any component is made.
  static void Init();

  // The class's type of that name; the empty symbol or a type it lacks gives none.
  void SetType(Symbol type) override;
  // Revision 1: the object, transform and drawable parts, then the two links by name.
  // Revision 0 has no links.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Highlight() override { RndDrawable::Highlight(); }

  // A class whose configuration has "init" never goes without a type: none gives its "default".
  void SetTypeDef(DataArray* def) override;
  void PreLoad(BinStream& s) override;
  // Counts the component as a user of its resource, once the background load is done.
  void PostLoad(BinStream& s) override;
  // For list widgets cloning a template: its type, members and resource, without binding anew.
  virtual void ResourceCopy(const UIComponent* from);
  virtual void SetState(State state);
  virtual Symbol StateSym() const;
  // A component holds a screen's entering only when a subclass says so.
  virtual bool Entering() { return false; }
  // Selecting holds the screen's exit.
  virtual bool Exiting() { return mState == kSelecting; }
  // Cancels a running select sequence without a message.
  void Enter() override;
  void Exit() override;
  // Advances the select countdown; one poll is one UI frame.
  void Poll() override;
  virtual void CopyMembers(const UIComponent* from, CopyType type);
  // Builds the mesh table from the type's "meshes" and the resource directory.
  virtual void Update();

  // The select sequence for a local user; only a focused component starts it.
  void SendSelect(User* user);
  // A select sequence that announces nothing (replayed from another console).
  void MockSelect();
  void FinishSelecting();
  // Lets go of the resource and binds to the one of the current type.
  void UpdateResource();
  // Puts on every mesh of the table its material for the state.
  void UpdateMeshes(State state);

  State GetState() const { return mState; }
  UIComponent* NavRight() const { return mNavRight; }
  UIComponent* NavDown() const { return mNavDown; }
  void SetNavRight(UIComponent* c) { mNavRight = c; }
  void SetNavDown(UIComponent* c) { mNavDown = c; }
  UIResource* Resource() const { return mResource; }
  const std::vector<UIMesh>& Meshes() const { return mMeshes; }
  int SelectCountdown() const { return mSelectCountdown; }
  bool MockSelecting() const { return mMockSelect; }
  // Being read from a scene file (its type's loads then run in the background).
  bool Loading() const { return mLoading; }

  static int sSelectFrames;

 private:
  // Binds to the resource of the type without counting (the caller does).
  void BindResource(UIResource* resource);

  State mState;
  ObjPtr<UIComponent> mNavRight;
  ObjPtr<UIComponent> mNavDown;
  ObjPtr<User> mSelectUser;
  ObjPtr<UIScreen> mSelectScreen;
  int mSelectCountdown;
  UIResource* mResource;
  // The component is one of the resource's counted users.
  bool mCounted;
  std::vector<UIMesh> mMeshes;
  bool mLoading;
  bool mMockSelect;
};

Symbol UIComponentStateToSym(UIComponent::State state);
// kNumStates for a symbol that names no state.
UIComponent::State SymToUIComponentState(Symbol sym);
