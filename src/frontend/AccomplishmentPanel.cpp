// AccomplishmentPanel: the list of accomplishments, its order and rows, and the entries' list.
#include "frontend/AccomplishmentPanel.h"

#include <algorithm>

#include "bandobjects/MeterDisplay.h"
#include "frontend/Accomplishment.h"
#include "frontend/AccomplishmentManager.h"
#include "frontend/Profile.h"
#include "frontend/ProfileMgr.h"
#include "frontend/shell/InputMgr.h"
#include "frontend/shell/UIEventMgr.h"
#include "gameplay/BandUser.h"
#include "platform/PlatformMgr.h"
#include "render/EventTrigger.h"
#include "render/Mat.h"
#include "script/DataArray.h"
#include "script/ObjClass.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"
#include "ui/UIList.h"
#include "ui/UIListSlots.h"
#include "util/Locale.h"
#include "util/MakeString.h"

namespace {
const char* const kArtFormat = "ui/accomplishments/accomplishment_art/%s_keep.png";
// Serves both as the picture's file name in Load and as the key under which Mat finds it again.
const char* const kSecretArt = "acc_secret";

// The symbol is built at the first call, not during static initialisation, whose order across
// source files C++ does not fix. Enter and Exit both use it, so the sink is removed under the same
// name it was added with.
const Symbol& SigninChanged() {
  static const Symbol s("signin_changed");
  return s;
}
}  // namespace

// Without a profile nothing counts as earned, which lets the list be built and drawn when no user
// has one.
bool IsAccomplished(Symbol name, const FrontEndProfile* profile) {
  return profile && profile->HasAccomplishment(name);
}

// A null definition is not secret, so callers must handle null separately. Without a profile, each
// definition that names a prerequisite is secret, because the prerequisite cannot count as earned.
bool IsAccomplishmentSecret(const Accomplishment* def, const FrontEndProfile* profile) {
  if (!def || IsAccomplished(def->GetName(), profile)) return false;
  if (def->GetRevealPrereq().Null()) return false;
  return !IsAccomplished(def->GetRevealPrereq(), profile);
}

// Three keys are compared in turn, and a later one matters only when the earlier ones tie. Take A
// unearned and visible with index 7, B unearned and secret with index 2, and C earned with index
// 1: the order is A, B, C. A name without a definition counts as not secret with index 0. The
// manager must not be null here.
bool AccomplishmentCmp::operator()(Symbol a, Symbol b) const {
  const bool earnedA = IsAccomplished(a, mProfile), earnedB = IsAccomplished(b, mProfile);
  if (earnedA != earnedB) return !earnedA;
  const Accomplishment* da = mMgr->GetAccomplishment(a);
  const Accomplishment* db = mMgr->GetAccomplishment(b);
  const bool secretA = IsAccomplishmentSecret(da, mProfile), secretB = IsAccomplishmentSecret(db, mProfile);
  if (secretA != secretB) return !secretA;
  return (da ? da->GetIndex() : 0) < (db ? db->GetIndex() : 0);
}

// ---- The accomplishments' list -----------------------------------------------------------------

AccomplishmentProvider::AccomplishmentProvider(const AccomplishmentManager* mgr, const FrontEndProfile* profile,
                                               const std::vector<DynamicTex*>* texs)
    : mMgr(mgr), mProfile(profile), mTexs(texs) {
  // Sorts a copy, so the manager keeps its names in the order they were read. The manager is
  // tested first because the comparison dereferences it; the profile may be null.
  if (mMgr) mNames = mMgr->Names();
  if (mMgr) std::stable_sort(mNames.begin(), mNames.end(), AccomplishmentCmp(mMgr, mProfile));
}

// An index outside the list, or any index into an empty one, gives the null symbol instead of
// reading past the vector.
Symbol AccomplishmentProvider::DataSymbol(int data) const {
  return data >= 0 && data < NumData() ? mNames[size_t(data)] : Symbol();
}

const Accomplishment* AccomplishmentProvider::Def(int data) const {
  return mMgr ? mMgr->GetAccomplishment(DataSymbol(data)) : nullptr;
}

// The slot's name decides which text the label receives. Each path sets the label, if only to the
// null symbol, so a label used for another row before does not keep its old text.
void AccomplishmentProvider::Text(int, int data, UIListLabel* slot, UILabel* label) const {
  static const Symbol kSecretTitle("accomplishment_secret_title"), kSecretDesc("accomplishment_secret_desc"),
      kBest("accomplishment_bestscore");
  if (!label) return;
  const Accomplishment* def = Def(data);
  // A null slot matches no name, so its label ends up with the null symbol.
  auto matches = [slot](const char* name) { return slot && slot->Matches(name); };
  if (!def) {
    label->SetTextToken(Symbol());
    return;
  }
  const bool secret = IsAccomplishmentSecret(def, mProfile);
  const bool earned = IsAccomplished(def->GetName(), mProfile);
  if (matches("name")) {
    label->SetTextToken(secret ? kSecretTitle : def->GetName());
  } else if (matches("description")) {
    // A secret row hides both real texts; an earned one shows the description, and an unearned one
    // tells how to earn it.
    label->SetTextToken(secret ? kSecretDesc : earned ? def->GetDescription() : def->GetHowToDescription());
  } else if (matches("best_score")) {
    int progress = 0, goal = 0;
    // All three conditions are needed for a best result: earned, a definition that shows its best
    // afterwards, and progress values that could be read. The goal is fetched only because
    // InqProgressValues returns both.
    if (earned && def->ShowBestAfterEarn() && def->InqProgressValues(mProfile, progress, goal)) {
      DataArrayPtr fmt(DataNode(kBest), DataNode(LocalizeSeparatedInt(progress)));
      label->SetTokenFmt(fmt.Ptr());
    } else {
      label->SetTextToken(Symbol());
    }
  } else {
    label->SetTextToken(Symbol());
  }
}

// Searches by the key given to AddTex in Load. Null means that no picture was requested under that
// key, for instance when the definition has no gray art.
RndMat* AccomplishmentProvider::TexMat(const char* name) const {
  if (!mTexs) return nullptr;
  for (const DynamicTex* t : *mTexs) {
    if (*t == String(name)) return t->mMat;
  }
  return nullptr;
}

// Slots other than the icon are left to the base class. The secret test comes before the gray one,
// since a secret row is also unearned and would otherwise reveal its own picture. For a definition
// named big_win the keys are big_win once earned and big_win_gray before, and they must match
// those made in Load.
RndMat* AccomplishmentProvider::Mat(int showing, int data, UIListMesh* slot) const {
  if (!slot || !slot->Matches("icon")) return UIListProvider::Mat(showing, data, slot);
  const Accomplishment* def = Def(data);
  if (!def) return nullptr;
  if (IsAccomplishmentSecret(def, mProfile)) return TexMat(kSecretArt);
  if (IsAccomplished(def->GetName(), mProfile)) return TexMat(def->GetName().Str());
  return TexMat(MakeString("%s_gray", def->GetName()));
}

void AccomplishmentProvider::Custom(int, int data, UIListCustom* slot, Cvn::Object* obj) const {
  auto* meter = dynamic_cast<MeterDisplay*>(obj);
  // Unlike in Mat, a null slot is accepted here. Past this point each path sets whether the meter
  // shows, so it does not keep the state of an earlier row.
  if (!meter || (slot && !slot->Matches("progress"))) return;
  const Accomplishment* def = Def(data);
  if (!def || IsAccomplishmentSecret(def, mProfile)) {
    meter->SetShowing(false);
    return;
  }
  // Once earned, a best result shows as the best, without the meter's text.
  meter->SetShowText(!(IsAccomplished(def->GetName(), mProfile) && def->ShowBestAfterEarn()));
  int progress = 0, goal = 0;
  if (def->InqProgressValues(mProfile, progress, goal)) {
    meter->SetValues(progress, goal);
    meter->SetShowing(true);
  } else {
    meter->SetShowing(false);
  }
}

UIComponent::State AccomplishmentProvider::ComponentStateOverride(int, int data, UIComponent::State state) const {
  return IsAccomplished(DataSymbol(data), mProfile) ? state : UIComponent::kDisabled;
}

BEGIN_HANDLERS(AccomplishmentProvider)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(AccomplishmentProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- The entries' list -------------------------------------------------------------------------

void AccomplishmentEntryProvider::Set(const Accomplishment* def, const FrontEndProfile* profile,
                                      const std::vector<Symbol>* entries) {
  // All three pointers are borrowed, not copied: the definition, the profile and the entries must
  // outlive their use by the list, or Set must be called again.
  mDef = def;
  mProfile = profile;
  mEntries = entries;
}

// A single entry would add nothing to the accomplishment's own row, so one entry gives 0 rows and
// two give 2. The result is also 0 for null entries, which is what keeps DataSymbol from
// dereferencing them.
int AccomplishmentEntryProvider::NumData() const {
  return mEntries && mEntries->size() >= 2 ? int(mEntries->size()) : 0;
}

Symbol AccomplishmentEntryProvider::DataSymbol(int data) const {
  return data >= 0 && data < NumData() ? (*mEntries)[size_t(data)] : Symbol();
}

void AccomplishmentEntryProvider::Text(int, int data, UIListLabel* slot, UILabel* label) const {
  if (!label) return;
  const Symbol entry = DataSymbol(data);
  if (slot && slot->Matches("name") && mDef && !entry.Null()) {
    mDef->UpdateIncrementalEntryName(label, entry);
  } else if (slot && slot->Matches("check") && mDef) {
    // The definition is asked at each draw, so a refresh picks up entries fulfilled since the last
    // one.
    label->SetIcon(mDef->IsSymbolEntryFulfilled(mProfile, entry) ? '+' : 'i');
  } else {
    label->SetTextToken(Symbol());
  }
}

BEGIN_HANDLERS(AccomplishmentEntryProvider)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(AccomplishmentEntryProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- The panel ---------------------------------------------------------------------------------

AccomplishmentPanel::~AccomplishmentPanel() {
  delete mProvider;
  delete mEntryProvider;
}

void AccomplishmentPanel::SetType(Symbol type) {
  SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type));
}

void AccomplishmentPanel::Load() {
  TexLoadPanel::Load();
  if (!TheAccomplishmentMgr) return;
  for (Symbol name : TheAccomplishmentMgr->Names()) {
    const Accomplishment* def = TheAccomplishmentMgr->GetAccomplishment(name);
    // The colour picture is keyed by the accomplishment's name, not by its art name, because Mat
    // knows only the name. Two definitions may therefore share one art file. The definition is
    // used untested since each of the manager's names has one.
    if (!def->GetIconArt().Null()) AddTex(MakeString(kArtFormat, def->GetIconArt()), name.Str(), true);
    const String gray = def->GetIconGrayArt();
    if (!gray.empty()) AddTex(MakeString(kArtFormat, gray.c_str()), MakeString("%s_gray", name), true);
  }
  AddTex(MakeString(kArtFormat, kSecretArt), kSecretArt, true);
}

// Null until the scene is loaded, and also when the scene has no list of that name, so callers
// that use the list must test it.
UIList* AccomplishmentPanel::List(const char* name) const {
  return LoadedDir() ? LoadedDir()->Find<UIList>(name, false) : nullptr;
}

void AccomplishmentPanel::Fire(const char* trigger) {
  if (auto* t = LoadedDir() ? LoadedDir()->Find<EventTrigger>(trigger, false) : nullptr) t->Trigger();
}

LocalBandUser* AccomplishmentPanel::GetUser() const {
  if (mOtherUser) return mOtherUser;
  BandUser* user = TheInputMgr ? TheInputMgr->GetUser() : nullptr;
  return user ? user->GetLocalBandUser() : nullptr;
}

void AccomplishmentPanel::Enter() {
  UIPanel::Enter();
  // Exit leaves the flag as it is, so a panel left while browsing entries gets its focus and
  // triggers put back here.
  if (mNavigatingList) StopNavigatingList();
  ThePlatformMgr.AddSink(this, SigninChanged());
  // Fetched before the provider is made, because the provider sorts by this profile in its
  // constructor.
  mProfile = TheFrontEndProfileMgr.GetSaveData(GetUser(), false);
  // A new provider is what gives the list a fresh order. The list still points to the old one
  // until SetProvider below, so nothing may draw in between.
  delete mProvider;
  mProvider = new AccomplishmentProvider(TheAccomplishmentMgr, mProfile, &Requests());
  if (UIList* list = List("accomplishments.lst")) {
    list->SetProvider(mProvider);
  } else {
    TheDebug.Notify(kNoticeUI, "%s: the scene has no accomplishments.lst", Cvn::PathName(this));
  }
  // Comes last because the selection is read through the new provider.
  UpdateForSelection();
}

void AccomplishmentPanel::Exit() {
  UIPanel::Exit();
  ThePlatformMgr.RemoveSink(this, SigninChanged());
}

// The other user is forgotten, so the next visit falls back to the front end's user unless a
// script sets one again. The provider is deleted after the base unload because the scene's list
// points to it. The entry provider stays until the destructor.
void AccomplishmentPanel::Unload() {
  mOtherUser = nullptr;
  TexLoadPanel::Unload();
  delete mProvider;
  mProvider = nullptr;
}

Symbol AccomplishmentPanel::SelectedAccomplishment() const {
  UIList* list = List("accomplishments.lst");
  return list && mProvider ? mProvider->DataSymbol(list->SelectedData()) : Symbol();
}

void AccomplishmentPanel::UpdateForSelection() {
  static const Symbol kNewSelection("handle_new_selection");
  const Accomplishment* def = TheAccomplishmentMgr ? TheAccomplishmentMgr->GetAccomplishment(SelectedAccomplishment()) : nullptr;
  const bool secret = IsAccomplishmentSecret(def, mProfile);
  if (!mEntryProvider) mEntryProvider = new AccomplishmentEntryProvider;
  // Null entries make a secret selection list no rows while the definition itself is still passed.
  mEntryProvider->Set(def, mProfile, secret || !def ? nullptr : def->GetIncrementalSymbols());
  if (UIList* entries = List("entries.lst")) {
    entries->SetProvider(mEntryProvider);
    entries->Refresh();
  }
  DataArrayPtr msg;
  msg->Insert(0, DataNode(kNewSelection));
  // The script is told after the entries' list is refreshed, so a handler that asks
  // can_navigate_list gets the answer for the new selection.
  Handle(msg.Ptr(), false);
}

// Browsing is offered only when some entries do not fit: with 6 visible rows, 8 entries allow it
// and 6 do not. It is refused while already browsing.
bool AccomplishmentPanel::CanNavigateList() const {
  if (!IsUp() || mNavigatingList || !mEntryProvider) return false;
  UIList* entries = List("entries.lst");
  return entries && mEntryProvider->NumData() > entries->NumDisplay();
}

// Does not ask CanNavigateList itself, so the caller has to do that first.
void AccomplishmentPanel::StartNavigatingList() {
  SetFocusComponent(List("entries.lst"));
  Fire("entry_select.trg");
  mNavigatingList = true;
}

void AccomplishmentPanel::StopNavigatingList() {
  SetFocusComponent(List("accomplishments.lst"));
  Fire("entry_unselect.trg");
  mNavigatingList = false;
}

DataNode AccomplishmentPanel::OnSigninChanged(DataArray*) {
  static const Symbol kSignOut("sign_out");
  LocalBandUser* user = GetUser();
  // A change that concerns another user is reported as unhandled, so the handlers further down the
  // chain can still take the message.
  if (!user || !ThePlatformMgr.HasUserSigninChanged(user)) return DataNode(kDataUnhandled, 0);
  if (TheUIEventMgr) {
    DataArrayPtr args(DataNode(Symbol("init")), DataNode(0));
    TheUIEventMgr->TriggerEvent(kSignOut, args.Ptr());
  }
  return DataNode(1);
}

DataNode AccomplishmentPanel::OnComponentScroll(DataArray* msg) {
  // Scrolling entries.lst must not get in here, since UpdateForSelection would set that list's
  // provider again while the player moves through it. The message stays unhandled either way, so
  // the base class sees the scroll too.
  if (IsUp() && msg->Size() > 2 && msg->Type(2) == kDataObject && msg->GetObj(2) == List("accomplishments.lst")) {
    UpdateForSelection();
  }
  return DataNode(kDataUnhandled, 0);
}

BEGIN_HANDLERS(AccomplishmentPanel)
  HANDLE_EXPR(selected_name, SelectedAccomplishment())
  {
    OBJ_NAME_MATCHES(set_other_user_to_view) {
      // Evaluated, so a script may pass an expression. Anything but a local band user clears the
      // override. The profile is fetched in Enter, so the user has to be set before the panel
      // enters to affect its rows.
      const DataNode& user = _msg->Size() > 2 ? _msg->Evaluate(2) : DataNode();
      mOtherUser = user.Type() == kDataObject ? dynamic_cast<LocalBandUser*>(user.GetObj()) : nullptr;
      return DataNode(0);
    }
  }
  HANDLE_EXPR(get_user, DataNode(static_cast<Cvn::Object*>(GetUser())))
  HANDLE_EXPR(can_navigate_list, CanNavigateList() ? 1 : 0)
  HANDLE_EXPR(is_navigating_list, mNavigatingList ? 1 : 0)
  HANDLE_ACTION(start_navigating_list, StartNavigatingList())
  HANDLE_ACTION(stop_navigating_list, StopNavigatingList())
  HANDLE(component_scroll, OnComponentScroll)
  HANDLE(signin_changed, OnSigninChanged)
  HANDLE_SUPERCLASS(TexLoadPanel)
END_HANDLERS

BEGIN_PROPSYNCS(AccomplishmentPanel)
  SYNC_SUPERCLASS(TexLoadPanel)
END_PROPSYNCS
