// SaveEntryProviders: the band chooser's rows, their labels, the default row, and the script
// functions that hand out the two providers.
#include "frontend/SaveEntryProviders.h"

#include "frontend/Profile.h"
#include "frontend/ProfileMgr.h"
#include "frontend/StoryChapter.h"
#include "frontend/StoryProgress.h"
#include "gameplay/BandUser.h"
#include "gameplay/GameMode.h"
#include "platform/DateTime.h"
#include "platform/PlatformMgr.h"
#include "script/DataArray.h"
#include "script/DataFunc.h"
#include "script/PropSync.h"
#include "ui/UILabel.h"
#include "ui/UIListSlots.h"

// Turns the front end's profiles into two flat lists of rows and answers questions about them by
// row index. Init makes each instance and registers the script function that returns it; Reload
// then rebuilds the rows, and an index means something only until the next Reload. Text gets a row
// and a label slot, and decides from the slot's name and the row's contents what the label shows.
// Rows borrow their user and progress pointers, and nothing here frees them. The remembered save
// is kept outside the rows, so a Reload does not lose it.
BandProvider* BandProvider::sInstance = nullptr;
PlayerEntryProvider* PlayerEntryProvider::sInstance = nullptr;

namespace {
// The profile's first local band user, whoever plays on it.
LocalBandUser* FirstUser(const FrontEndProfile* p) {
  // A profile nobody plays on gives null. The rows carry that null on, so readers of a row's user
  // have to allow for it.
  std::vector<LocalBandUser*> users;
  p->GetAssociatedUsers(users, false);
  return users.empty() ? nullptr : users[0];
}

std::vector<FrontEndProfile*> Profiles() {
  std::vector<FrontEndProfile*> out;
  for (Profile* p : TheFrontEndProfileMgr.GetAll()) out.push_back(static_cast<FrontEndProfile*>(p));
  return out;
}

bool Named(const UIListLabel* slot, const char* name) { return slot && slot->Matches(name); }

// The class has two bases, and the cast picks the script object for the node. Before Init the
// instance is null, and so is the object handed out.
DataNode OnGetBandProvider(DataArray*) { return DataNode(static_cast<Cvn::Object*>(BandProvider::GetInstance())); }
DataNode OnGetPlayerEntryProvider(DataArray*) {
  return DataNode(static_cast<Cvn::Object*>(PlayerEntryProvider::GetInstance()));
}
}  // namespace

// ---- BandProvider -------------------------------------------------------------------------------

void BandProvider::Init() {
  // A repeated Init keeps the first instance, so pointers already handed to scripts stay good.
  if (!sInstance) sInstance = new BandProvider;
  DataRegisterFunc(Symbol("get_band_provider"), OnGetBandProvider);
}

void BandProvider::Add(SaveEntryType type, LocalBandUser* user, StoryProgress* progress, int slot) {
  mRows.push_back(SaveEntry{type, user, progress, slot});
}

void BandProvider::Reload() {
  // With save data and five slots the rows are: 0 and 1 spacers, 2 to 6 the slots, 7 a spacer, 8
  // the online row. Without save data they are: 0 to 2 spacers, 3 the guest, 4 and 5 spacers, 6
  // the online row.
  mRows.clear();
  Add(kSpacer);
  for (FrontEndProfile* p : Profiles()) {
    LocalBandUser* user = FirstUser(p);
    if (p->HasValidSaveData()) {
      Add(kSpacer);
      for (int slot = 0; slot < FrontEndProfile::MaxProgressSaves(); slot++) {
        StoryProgress* progress = p->GetProgress(slot);
        // The slot number is stored for a free slot too, so GetPosSlot can tell a script which one
        // was chosen.
        Add(progress ? kSave : kCreateSave, user, progress, slot);
      }
    } else {
      Add(kSpacer);
      Add(kSpacer);
      Add(kGuest);
      Add(kSpacer);
    }
  }
  const DataNode* local = TheGameMode ? TheGameMode->Property(Symbol("local_network"), false) : nullptr;
  // Only a non-zero integer hides the online row. No game mode, no such property, or a property of
  // another type all leave it in.
  if (!local || local->Type() != kDataInt || local->Int() == 0) {
    Add(kSpacer);
    Add(kJoinOnline);
  }
}

bool BandProvider::IsActive(int row) const {
  SaveEntryType t = Type(row);
  return t == kSave || t == kCreateSave || t == kJoinOnline;
}

StoryProgress* BandProvider::GetProgress(int row) const {
  return row >= 0 && row < NumData() ? mRows[size_t(row)].progress : nullptr;
}

LocalBandUser* BandProvider::GetPosUser(int row) const {
  return row >= 0 && row < NumData() ? mRows[size_t(row)].user : nullptr;
}

int BandProvider::GetPosSlot(int row) const { return row >= 0 && row < NumData() ? mRows[size_t(row)].slot : -1; }

Symbol BandProvider::GetSlotNumberSymbol(int slot) {
  static const Symbol kSlots[] = {"story_saveselect_slot1", "story_saveselect_slot2", "story_saveselect_slot3",
                                  "story_saveselect_slot4", "story_saveselect_slot5"};
  return slot >= 0 && slot < 5 ? kSlots[slot] : Symbol();
}

// Each branch needs both the row type and the slot name to fit. The last branch blanks every other
// pairing, so a label reused for another row does not keep its old text.
void BandProvider::Text(int, int row, UIListLabel* slot, UILabel* label) const {
  static const Symbol kDate("date_format"), kComplete("story_complete"),
      kPhotos("story_saveselect_photos_progress"), kEmpty("story_saveselect_empty"), kGuestText("story_saveselect_guest"),
      kJoin("band_chooser_join");
  if (!label) return;
  if (row < 0 || row >= NumData()) {
    label->SetTextToken(Symbol());
    return;
  }
  const SaveEntry& e = mRows[size_t(row)];
  if (e.type == kSave && e.progress && Named(slot, "timestamp")) {
    label->SetDateTime(DateTime(e.progress->GetLastTouchTime()), kDate);
  } else if (e.type == kSave && e.progress && Named(slot, "chapternum")) {
    // A complete story wins over the chapter name, and a null chapter leaves the label blank.
    StoryChapter* chapter = e.progress->GetChapter(e.progress->GetHighestCompletedChapter());
    label->SetTextToken(e.progress->IsStoryComplete() ? kComplete : chapter ? chapter->ChapterName() : Symbol());
  } else if (e.type == kSave && e.progress && Named(slot, "photos_progress")) {
    DataArrayPtr fmt(DataNode(kPhotos), DataNode(e.progress->GetNumUnlockedMemorabilia()),
                     DataNode(e.progress->GetNumTotalMemorabilia(true)));
    label->SetTokenFmt(fmt.Ptr());
  } else if ((e.type == kSave || e.type == kCreateSave) && Named(slot, "slot_number")) {
    label->SetTextToken(GetSlotNumberSymbol(e.slot));
  } else if (e.type == kCreateSave && Named(slot, "empty")) {
    label->SetTextToken(kEmpty);
  } else if (e.type == kGuest && Named(slot, "information")) {
    label->SetTextToken(kGuestText);
  } else if (e.type == kJoinOnline && Named(slot, "instruction")) {
    label->SetTextToken(kJoin);
  } else {
    label->SetTextToken(Symbol());
  }
}

int BandProvider::GetDefaultPos() const {
  if (mRemembered) {
    // The remembered pointer is only compared, not followed. A save that has left the rows finds
    // no match, and the search below decides.
    for (int row = NumData() - 1; row >= 0; row--) {
      if (mRows[size_t(row)].type == kSave && mRows[size_t(row)].progress == mRemembered) return row;
    }
  }
  int best = -1, first = -1;
  unsigned int latest = 0;
  for (int row = 0; row < NumData(); row++) {
    const SaveEntry& e = mRows[size_t(row)];
    if (e.type != kSave || !e.progress) continue;
    if (first < 0) first = row;
    // The comparison is strict, so the earlier row wins a tie: times 50, 90 and 90 in rows 2, 3
    // and 4 give row 3. A time of 0 never beats the starting value; first covers the case where
    // all saves have it.
    if (e.progress->GetLastTouchTime() > latest) {
      latest = e.progress->GetLastTouchTime();
      best = row;
    }
  }
  if (best >= 0) return best;
  return first >= 0 ? first : 0;
}

// Highlighting a free slot or the online row also forgets the remembered save, so the next
// GetDefaultPos goes by touch time.
void BandProvider::HandleNewSelection(int row) { mRemembered = IsPosSave(row) ? GetProgress(row) : nullptr; }

// A message's arguments begin at node 2. The two does_user_own queries take the row from node 3
// instead and leave node 2 unread.
BEGIN_HANDLERS(BandProvider)
  HANDLE_EXPR(get_progress, static_cast<Cvn::Object*>(GetProgress(_msg->Int(2))))
  HANDLE_EXPR(is_band_local, 1)
  HANDLE_EXPR(is_pos_create_save, IsPosCreateSave(_msg->Int(2)) ? 1 : 0)
  HANDLE_EXPR(is_pos_join_online, IsPosJoinOnline(_msg->Int(2)) ? 1 : 0)
  HANDLE_EXPR(is_pos_save, IsPosSave(_msg->Int(2)) ? 1 : 0)
  HANDLE_EXPR(is_pos_slot, IsPosSlot(_msg->Int(2)) ? 1 : 0)
  HANDLE_EXPR(get_default_pos, GetDefaultPos())
  // The console has one profile: whoever asks owns every save and slot.
  HANDLE_EXPR(does_user_own_save, IsPosSave(_msg->Int(3)) ? 1 : 0)
  HANDLE_EXPR(does_user_own_slot, IsPosSlot(_msg->Int(3)) ? 1 : 0)
  HANDLE_EXPR(are_all_connected_users_signed_in, 1)
  HANDLE_EXPR(get_pos_user, static_cast<Cvn::Object*>(GetPosUser(_msg->Int(2))))
  HANDLE_EXPR(get_pos_slot, GetPosSlot(_msg->Int(2)))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(BandProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- PlayerEntryProvider ------------------------------------------------------------------------

void PlayerEntryProvider::Init() {
  if (!sInstance) sInstance = new PlayerEntryProvider;
  DataRegisterFunc(Symbol("get_player_entry_provider"), OnGetPlayerEntryProvider);
}

void PlayerEntryProvider::Reload() {
  mRows.clear();
  for (FrontEndProfile* p : Profiles()) {
    // There are no spacers here, so a row's index is also its profile's index in the manager's
    // list.
    mRows.push_back(PlayerEntry{p->HasValidSaveData() ? kWithSave : kWithoutSave, FirstUser(p)});
  }
}

bool PlayerEntryProvider::IsActive(int row) const {
  return row >= 0 && row < NumData() && (mRows[size_t(row)].type == kWithSave || mRows[size_t(row)].type == kWithoutSave);
}

void PlayerEntryProvider::Text(int, int row, UIListLabel* slot, UILabel* label) const {
  static const Symbol kHeader("band_chooser_profile_header");
  if (!label) return;
  LocalBandUser* user = row >= 0 && row < NumData() ? mRows[size_t(row)].user : nullptr;
  // Pads count from 0 and labels from 1, so pad 0 is shown as 1. A row without a user blanks every
  // slot.
  const int pad = user ? user->GetPadNum() : -1;
  if (user && Named(slot, "padnum")) {
    label->SetInt(pad + 1, false);
  } else if (user && Named(slot, "gamertag")) {
    DataArrayPtr fmt(DataNode(kHeader), DataNode(ThePlatformMgr.GetName(pad).c_str()));
    label->SetTokenFmt(fmt.Ptr());
  } else if (user && Named(slot, "instrument")) {
    switch (user->ConnectedControllerType()) {
      case kControllerDrum: label->SetIcon('D'); break;
      case kControllerGuitar: label->SetIcon('G'); break;
      case kControllerVocals: label->SetIcon('V'); break;
      default: label->SetTextToken(Symbol()); break;
    }
  } else {
    label->SetTextToken(Symbol());
  }
}

BEGIN_HANDLERS(PlayerEntryProvider)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(PlayerEntryProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
