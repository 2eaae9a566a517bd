// AccomplishmentPanel: the screen part where a player browses every accomplishment of one local
// user's profile: the list "accomplishments.lst" (icon, title, description, progress meter and best
// result a row) and, for the selected accomplishment, the list "entries.lst" of its sub-entries
// with a mark for each one done. Unearned ones come first, then those not secret, then the order of
// the configuration; the order is taken as the panel enters, the rows' contents at each refresh.
//
// Secret: not earned, with a reveal prerequisite that is not earned either. A secret row shows the
// secret title, text and icon, no meter and no entries.
#pragma once

#include <vector>

#include "frontend/shell/TexLoadPanel.h"
#include "script/Object.h"
#include "ui/UIListProvider.h"

class Accomplishment;
class AccomplishmentManager;
class FrontEndProfile;
class LocalBandUser;
class UIList;

bool IsAccomplished(Symbol name, const FrontEndProfile* profile);
bool IsAccomplishmentSecret(const Accomplishment* def, const FrontEndProfile* profile);

// True when a goes before b.
class AccomplishmentCmp {
 public:
  AccomplishmentCmp(const AccomplishmentManager* mgr, const FrontEndProfile* profile) : mMgr(mgr), mProfile(profile) {}
  bool operator()(Symbol a, Symbol b) const;

 private:
  const AccomplishmentManager* mMgr;
  const FrontEndProfile* mProfile;
};

class AccomplishmentProvider : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS_NAME(AccomplishmentProvider)

 public:
  // Every name of the manager, sorted for the profile; texs are the panel's loaded pictures.
  AccomplishmentProvider(const AccomplishmentManager* mgr, const FrontEndProfile* profile,
                         const std::vector<DynamicTex*>* texs);

  int NumData() const override { return int(mNames.size()); }
  Symbol DataSymbol(int data) const override;
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  RndMat* Mat(int showing, int data, UIListMesh* slot) const override;
  void Custom(int showing, int data, UIListCustom* slot, Cvn::Object* obj) const override;
  // A row not earned is drawn disabled.
  UIComponent::State ComponentStateOverride(int showing, int data, UIComponent::State state) const override;

  const std::vector<Symbol>& Names() const { return mNames; }

 private:
  const Accomplishment* Def(int data) const;
  RndMat* TexMat(const char* name) const;

  const AccomplishmentManager* mMgr;
  std::vector<Symbol> mNames;
  const FrontEndProfile* mProfile;
  const std::vector<DynamicTex*>* mTexs;
};

class AccomplishmentEntryProvider : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS_NAME(AccomplishmentEntryProvider)

 public:
  AccomplishmentEntryProvider() {}

  // The definition's entries, or none (a secret one).
  void Set(const Accomplishment* def, const FrontEndProfile* profile, const std::vector<Symbol>* entries);
  // Two entries or more; fewer show none.
  int NumData() const override;
  Symbol DataSymbol(int data) const override;
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;

 private:
  const Accomplishment* mDef = nullptr;
  const std::vector<Symbol>* mEntries = nullptr;
  const FrontEndProfile* mProfile = nullptr;
};

class AccomplishmentPanel : public TexLoadPanel {
  OBJ_CLASS(AccomplishmentPanel)

 public:
  AccomplishmentPanel() {}
  ~AccomplishmentPanel() override;

  // The type from "objects" "AccomplishmentPanel" "types".
  void SetType(Symbol type) override;
  // The base load, then every definition's colour and gray icon and the secret icon.
  void Load() override;
  void Enter() override;
  void Exit() override;
  void Unload() override;

  // The other user when set, else the front end's user as a local band user.
  LocalBandUser* GetUser() const;
  Symbol SelectedAccomplishment() const;
  void UpdateForSelection();
  bool CanNavigateList() const;
  bool IsNavigatingList() const { return mNavigatingList; }
  void StartNavigatingList();
  void StopNavigatingList();

  const FrontEndProfile* Profile() const { return mProfile; }
  AccomplishmentProvider* ListProvider() const { return mProvider; }
  AccomplishmentEntryProvider* EntryProvider() const { return mEntryProvider; }

 private:
  UIList* List(const char* name) const;
  void Fire(const char* trigger);
  DataNode OnSigninChanged(DataArray* msg);
  DataNode OnComponentScroll(DataArray* msg);

  AccomplishmentProvider* mProvider = nullptr;
  AccomplishmentEntryProvider* mEntryProvider = nullptr;
  const FrontEndProfile* mProfile = nullptr;
  LocalBandUser* mOtherUser = nullptr;
  bool mNavigatingList = false;
};
