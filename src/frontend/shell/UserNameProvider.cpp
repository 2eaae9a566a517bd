// UserNameProvider: the slot's users read again, sorted by pad, and their slots' texts.
#include "frontend/shell/UserNameProvider.h"

#include <algorithm>

#include "frontend/matchmaking/MatchmakingSlot.h"
#include "frontend/shell/TqLabel.h"
#include "gameplay/BandUser.h"
#include "platform/User.h"
#include "script/DataArray.h"
#include "ui/UIListSlots.h"
#include "ui/UILabel.h"

// Copies the name and pad of each local user the slot offers into mNames, from which Text later
// answers the list one row at a time. The copy is a snapshot: a user who joins or leaves shows
// only after the next Reload. Without a slot the list is empty, and users with equal pad numbers
// keep the slot's order.
void UserNameProvider::Reload() {
  mNames.clear();
  if (!mSlot) return;
  std::vector<LocalBandUser*> users;
  mSlot->PopulateUserNameList(users);
  for (LocalBandUser* u : users) {
    if (u) mNames.push_back({u->UserName(), u->GetPadNum()});
  }
  std::stable_sort(mNames.begin(), mNames.end(),
                   [](const UserName& a, const UserName& b) { return a.mPadNum < b.mPadNum; });
}

void UserNameProvider::Text(int, int data, UIListLabel* slot, UILabel* label) const {
  if (!label) return;
  // A row outside the snapshot blanks the label, so that text set earlier does not stay on it.
  if (data < 0 || size_t(data) >= mNames.size() || !slot) {
    label->SetTextToken(Symbol(""));
    return;
  }
  static const Symbol sPadFmt("matchmaker_gamertag_pad_num_fmt");
  const UserName& entry = mNames[size_t(data)];
  if (slot->Matches("name")) {
    if (auto* tq = dynamic_cast<TqLabel*>(label)) {
      tq->SetUserName(entry);
    } else {
      label->SetTextToken(Symbol(""));
    }
  } else if (slot->Matches("pad")) {
    DataArrayPtr args{DataNode(sPadFmt), DataNode(entry.mPadNum + 1)};
    label->SetTokenFmt(args.Ptr());
  } else {
    label->SetTextToken(Symbol(""));
  }
}
