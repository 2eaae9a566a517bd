// BandUserProvider: the rows, what each slot of a row shows, and the script messages.
#include "gameplay/BandUserProvider.h"

#include "gameplay/BandUser.h"
#include "gameplay/FrontEndServices.h"
#include "gameplay/ProfileMgr.h"
#include "platform/Debug.h"
#include "script/Dir.h"
#include "ui/UILabel.h"
#include "ui/UIListSlots.h"

// Turns the profile manager's users into list rows. Reload fills mUsers according to mState, and
// the list then asks NumData, IsActive and Text about rows by index. SetState and InitData both go
// through Reload; the other methods work on the stored pointers, so a change in who is signed in
// shows up only after the next Reload.
BandUserProvider::BandUserProvider() { SetName("user_provider", ObjectDir::sMainDir); }

void BandUserProvider::SetState(int state) {
  mState = state;
  Reload();
}

void BandUserProvider::Reload() {
  // Cleared before the manager is checked, so a reload without a profile manager leaves an empty
  // list and not the old rows.
  mUsers.clear();
  if (!TheProfileMgr) return;
  if (mState == kStateCanOwnBands) {
    TheProfileMgr->GetUsersWhoCanOwnBands(mUsers, true);
  } else if (mState == kStateSignedIn) {
    // Each signed-in profile's own user; a profile with no user on this console has no row.
    for (Profile* p : TheProfileMgr->GetSignedIn()) {
      if (LocalBandUser* user = p ? p->GetAssociatedLocalBandUser() : nullptr) mUsers.push_back(user);
    }
  }
}

LocalBandUser* BandUserProvider::GetUser(int row) const {
  if (row < 0 || row >= NumUsers()) {
    TheDebug.Notify(kNoticeUser, "%s: no row %d among %d", PathName(this), row, NumUsers());
    return nullptr;
  }
  return mUsers[size_t(row)];
}

// The row of an empty list has no user behind it, so an index below NumData must still be checked
// against NumUsers before it reaches mUsers.
int BandUserProvider::NumData() const { return mUsers.empty() ? 1 : NumUsers(); }

bool BandUserProvider::IsActive(int data) const {
  if (data < 0 || data >= NumUsers()) return false;
  if (mState == kStateSignedIn) return true;
  if (mState != kStateCanOwnBands || !TheProfileMgr) return false;
  // A full profile keeps its row but cannot be chosen: with a maximum of 4, 3 saves leave the row
  // active and 4 do not.
  Profile* profile = TheProfileMgr->GetProfile(mUsers[size_t(data)]);
  return profile && profile->NumProgressSaves() < TheProfileMgr->GetMaxBands();
}

int BandUserProvider::GetFirstActive() const {
  for (int i = 0; i < NumData(); i++) {
    if (IsActive(i)) return i;
  }
  // An empty list also ends here, because its single row fails IsActive; a caller cannot tell 0
  // from "none" without asking IsActive(0).
  return 0;
}

void BandUserProvider::Text(int showing, int data, UIListLabel* slot, UILabel* label) const {
  if (!slot || !label) return;
  if (mUsers.empty()) {
    static const Symbol kEmpty("band_user_provider_empty");
    // The message goes in the name slot and the other slots are blanked, so a reused label keeps
    // no old text.
    label->SetTextToken(slot->Matches("name") ? kEmpty : Symbol());
    return;
  }
  if (data < 0 || data >= NumUsers()) return;
  LocalBandUser* user = mUsers[size_t(data)];
  bool owning = mState == kStateCanOwnBands;
  if (slot->Matches("name")) {
    if (TheFrontEndServices.showUserName) TheFrontEndServices.showUserName(label, user->GetPadNum());
  } else if (slot->Matches("pad")) {
    // Pads count from 0 and are shown from 1, so pad 0 reads 1.
    label->SetInt(user->GetPadNum() + 1, false);
  } else if (slot->Matches("count")) {
    Profile* profile = owning && TheProfileMgr ? TheProfileMgr->GetProfile(user) : nullptr;
    if (profile) {
      label->SetInt(profile->NumProgressSaves(), false);
    } else {
      label->SetTextToken(Symbol());
    }
  } else if (slot->Matches("max")) {
    if (owning && TheProfileMgr) {
      label->SetInt(TheProfileMgr->GetMaxBands(), false);
    } else {
      label->SetTextToken(Symbol());
    }
  } else if (slot->Matches("slash")) {
    if (owning) {
      label->SetIcon('/');
    } else {
      label->SetTextToken(Symbol());
    }
  }
}

BEGIN_HANDLERS(BandUserProvider)
  HANDLE_ACTION(set_state, SetState(_msg->Int(2)))
  HANDLE_EXPR(get_user, static_cast<Cvn::Object*>(GetUser(_msg->Int(2))))
  HANDLE_EXPR(first_active, GetFirstActive())
  HANDLE_EXPR(get_num_users, NumUsers())
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(BandUserProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
