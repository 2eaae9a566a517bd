// Leaderboard: laying a page out around the player, paging, landmarks and what the screen prints.
#include "online/Leaderboard.h"

#include <algorithm>

#include "bandobjects/PlayerDiffIcon.h"
#include "frontend/shell/TqLabel.h"
#include "gameplay/BandUser.h"
#include "online/LeaderboardsMgr.h"
#include "render/Dir.h"
#include "render/Mat.h"
#include "ui/UIListSlots.h"
#include "ui/UIManager.h"
#include "util/Locale.h"

namespace {
void TellUI(Symbol what, const DataNode& arg) {
  if (TheUI) TheUI->Handle(Message(what, arg), false);
}

// A row's column on the game's label (the name alone for a landmark); no row: the empty token.
void ShowRow(UILabel* label, const PlayerResultRow* row, const char* column) {
  auto* tq = dynamic_cast<TqLabel*>(label);
  if (!row) {
    label->SetTextToken(Symbol());
  } else if (tq && column) {
    tq->SetLeaderboardTextFromRow(row, Symbol(column));
  } else if (tq) {
    tq->SetLeaderboardNameFromRow(row);
  }
}
}  // namespace

Leaderboard::Leaderboard(LeaderboardData* data, const EntityID& centre) : mData(data), mCentre(centre) {}

int Leaderboard::PageSize() { return TheLeaderboards ? std::max(TheLeaderboards->GetPageSize(), 1) : 1; }

void Leaderboard::Fail() {
  CancelEnumerate();
  if (TheLeaderboards) TheLeaderboards->HandleIOError();
}

bool Leaderboard::AdvanceSource() {
  switch (mData->GetEnumState()) {
    case LeaderboardData::kNone:
      StartSource();
      return false;
    case LeaderboardData::kWaiting:
    case LeaderboardData::kSelecting:
      return false;
    case LeaderboardData::kFailed:
      Fail();
      return false;
    case LeaderboardData::kArrived:
      return OnEnumComplete();
    default:
      return true;
  }
}

void Leaderboard::SetChampText(TqLabel* label, Symbol column) {
  label->SetLeaderboardTextFromRow(ChampionSource()->GetRowFromIndex(0), column);
}

int Leaderboard::GetChampNumPlayers() {
  const PlayerResultRow* r = ChampionSource()->GetRowFromIndex(0);
  return r ? r->GetNumPlayers() : 0;
}

int Leaderboard::GetChampDifficulty() {
  const PlayerResultRow* r = ChampionSource()->GetRowFromIndex(0);
  return r ? r->GetDifficulty() : 0;
}

void Leaderboard::Text(int showing, int, UIListLabel* slot, UILabel* label) const {
  const PlayerResultRow* row =
      mData->GetEnumState() == LeaderboardData::kShown && showing < mShown ? GetDisplayRow(showing) : nullptr;
  ShowRow(label, row, slot->MatchName());
}

RndMat* Leaderboard::Mat(int showing, int, UIListMesh* slot) const {
  if (slot->Matches("song_bg")) return mSongMat;
  if (slot->Matches("hardcore_bg")) {
    const PlayerResultRow* row = GetDisplayRow(showing);
    int status = row ? row->GetHardcoreStatus() : 0;
    return status >= 1 && status <= 3 ? mHardCoreMats[status - 1] : nullptr;
  }
  return nullptr;
}

void Leaderboard::Custom(int showing, int, UIListCustom* slot, Cvn::Object* obj) const {
  auto* icon = dynamic_cast<PlayerDiffIcon*>(obj);
  if (!icon || !slot->Matches("players_difficulty")) return;
  const PlayerResultRow* row = showing < mShown ? GetDisplayRow(showing) : nullptr;
  static const Symbol kCareer("career");
  if (!row || !TheLeaderboards || TheLeaderboards->GetSongSym() == kCareer) {
    icon->SetShowing(false);
    return;
  }
  icon->SetShowing(true);
  icon->SetNumPlayersDiff(row->GetNumPlayers(), row->GetDifficulty());
  icon->SetPlayerCountShowing(TheLeaderboards->GetScoreType() == kScoreBand);
}

void Leaderboard::InitData(RndDir* dir) {
  if (!dir) return;
  mSongMat = dir->Find<RndMat>("song.mat", false);
  mHardCoreMats[0] = dir->Find<RndMat>("silver.mat", false);
  mHardCoreMats[1] = dir->Find<RndMat>("gold.mat", false);
  mHardCoreMats[2] = dir->Find<RndMat>("psychedelic.mat", false);
}

Symbol Leaderboard::OnSelectRow(int row, BandUser* user) {
  const PlayerResultRow* r = GetDisplayRow(row);
  if (!r) return Symbol();
  mCentre = r->GetEntity();
  return mData->OnSelectRow(r, user);
}

bool Leaderboard::CanRowsBeSelected() const { return mShown > 0 && mData->CanRowsBeSelected(); }

bool Leaderboard::CancelEnumerate() {
  mData->CleanUp();
  return true;
}

bool Leaderboard::OnEnumComplete() {
  int p = PageSize();
  mTotal = mData->NumRows();
  if (mTotal == 0) {
    if (mMode == kByRank && mUserPos > 0 && mRequestRank > p) {
      // A page past the end: the one before it.
      mRequestRank -= p;
      mBackwards = true;
      mData->EnumerateFromRank(mRequestRank, p);
      return false;
    }
    mShown = mOffset = mUserPos = mRequestRank = 0;
    mData->SetEnumState(LeaderboardData::kShown);
    if (TheLeaderboards && TheLeaderboards->GetCurrentBoard() == this) ShowData();
    return true;
  }
  if (mMode == kCentre) {
    int found = -1;
    for (int i = 0; i < mTotal && found < 0; i++) {
      if (mCentre.SameAs(mData->RawRow(i)->GetEntity())) found = i;
    }
    if (found >= 0) {
      mLowScore = 0;
      mUserPos = found;
      mOffset = 0;
      mShown = std::min(mTotal, p);
      while (mUserPos > p / 2 && mTotal - mOffset > p) {
        mOffset++;
        mUserPos--;
      }
      mRequestRank = mData->RawRow(mOffset)->GetRanking();
    } else {
      const PlayerResultRow* last = mData->RawRow(mTotal - 1);
      int limit = TheLeaderboards ? TheLeaderboards->GetBoardLimit() : 0;
      mLowScore = last->GetRanking() >= limit ? last->GetScore() + 1 : 1;
      mMode = kByRank;
      mOffset = std::max(mTotal - p, 0);
      mShown = mTotal - mOffset;
      mUserPos = mShown - 1;
    }
  } else {
    mShown = std::min(p, mTotal);
    mOffset = 0;
    mUserPos = mBackwards ? mShown - 1 : 0;
    mBackwards = false;
  }
  mData->SetEnumState(LeaderboardData::kShown);
  if (TheLeaderboards && TheLeaderboards->GetCurrentBoard() == this) ShowData();
  return true;
}

void Leaderboard::ShowData() {
  static const Symbol kWarning("update_warning"), kUnranked("update_unranked"), kBoard("update_leaderboard");
  if (mData->NumRows() == 0) {
    TellUI(kWarning, DataNode(mEmptyText));
    TellUI(kUnranked, DataNode(""));
  } else if (mLowScore != 0) {
    if (mLowScore == 1) {
      TellUI(kUnranked, DataNode(Symbol("not_on_board_any")));
    } else {
      int low = int(std::min<int64_t>(mLowScore, INT32_MAX));
      DataArrayPtr words(DataNode(Symbol("leaderboards_not_ranked")), DataNode(LocalizeSeparatedInt(low)),
                         DataNode(mData->Units()));
      TellUI(kUnranked, DataNode(words));
    }
    TellUI(kWarning, DataNode(""));
  } else {
    TellUI(kWarning, DataNode(""));
    TellUI(kUnranked, DataNode(""));
  }
  if (TheUI) TheUI->Handle(Message(kBoard), false);
  if (TheLeaderboards) TheLeaderboards->UpdateFilter();
}

DataNode Leaderboard::Handle(DataArray* _msg, bool _warn) {
  const Symbol _sym = Cvn::MsgSelector(_msg);
  auto arg = [_msg](int i) { return _msg->Size() > i ? _msg->Int(i) : 0; };
  auto obj = [_msg](int i) { return _msg->Size() > i ? _msg->Obj<Cvn::Object>(i) : nullptr; };
  HANDLE_EXPR(num_data, NumData())
  HANDLE_EXPR(get_user_pos, GetUserPos())
  HANDLE_ACTION(set_user_pos, SetUserPos(arg(2)))
  {
    OBJ_NAME_MATCHES(set_champ_text) {
      auto* label = dynamic_cast<TqLabel*>(obj(2));
      if (label && _msg->Size() > 3) SetChampText(label, _msg->ForceSym(3));
      return DataNode(0);
    }
  }
  HANDLE_EXPR(get_champ_num_players, GetChampNumPlayers())
  HANDLE_EXPR(get_champ_difficulty, GetChampDifficulty())
  HANDLE_EXPR(get_shortcut_provider, dynamic_cast<Cvn::Object*>(GetShortcutProvider()))
  HANDLE_EXPR(get_current_shortcut, IxCurrentLandmark(arg(2)))
  HANDLE_ACTION(request_new_page, RequestNewPage(arg(2) != 0))
  HANDLE_ACTION(next_landmark, OnNextLandmark(arg(2)))
  HANDLE_ACTION(enumerate_landmark, EnumerateLandmark(arg(2)))
  HANDLE_EXPR(select_row, OnSelectRow(arg(2), dynamic_cast<BandUser*>(obj(3))))
  HANDLE_EXPR(can_rows_be_selected, CanRowsBeSelected())
  HANDLE_SUPERCLASS(Cvn::Object)
  END_HANDLERS

BEGIN_PROPSYNCS(Leaderboard)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- The champion's landmarks ------------------------------------------------------------------

bool ChampShortcutProvider::IsChampFriend() {
  if (mChampFriendKnown) return mChampFriend;
  mChampFriendKnown = true;
  const PlayerResultRow* champ = ChampRow();
  mChampFriend = false;
  if (!champ) return false;
  for (int i = 0; i < mFriends->NumRows(); i++) {
    if (champ->GetEntity().SameAs(mFriends->RawRow(i)->GetEntity())) mChampFriend = true;
  }
  return mChampFriend;
}

int ChampShortcutProvider::NumData() const {
  if (!mChamp->GetResultList().Updated()) return 0;
  auto* self = const_cast<ChampShortcutProvider*>(this);
  int friends = mFriends->NumRows();
  return self->IsChampFriend() ? friends : friends + mChamp->NumRows();
}

const PlayerResultRow* ChampShortcutProvider::GetRow(int i) {
  if (i == 0 && !IsChampFriend()) return ChampRow();
  return mFriends->RawRow(IxToFriendIx(i));
}

int ChampShortcutProvider::GetRowIxFromRank(int rank) {
  const PlayerResultRow* first = mFriends->RawRow(0);
  if (!first || first->GetRanking() > rank) return 0;
  return FriendIxToIx(mFriends->GetRowIxFromRank(rank));
}

void ChampShortcutProvider::Text(int showing, int, UIListLabel*, UILabel* label) const {
  ShowRow(label, const_cast<ChampShortcutProvider*>(this)->GetRow(showing), nullptr);
}

BEGIN_HANDLERS(ChampShortcutProvider)
  HANDLE_EXPR(num_data, NumData())
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(ChampShortcutProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- The live board ----------------------------------------------------------------------------

LeaderboardLive::LeaderboardLive(LeaderboardData* pages, LeaderboardData* champ, const EntityID& centre)
    : Leaderboard(pages, centre), mChamp(champ) {
  mEmptyText = Symbol("leaderboard_nobody_ranked");
}

void LeaderboardLive::AskPage() {
  if (mCentre.IsAbsent()) {
    mMode = kByRank;
    mRequestRank = 1;
    mData->EnumerateFromRank(1, PageSize());
  } else {
    mMode = kCentre;
    mData->EnumerateFromID(mCentre, PageSize());
  }
}

bool LeaderboardLive::EnumComplete() {
  if (!mData || !mChamp) return false;
  switch (mChamp->GetEnumState()) {
    case LeaderboardData::kShown:
      break;
    case LeaderboardData::kNone:
      mChamp->EnumerateFromRank(1, 1);
      return false;
    case LeaderboardData::kFailed:
      Fail();
      return false;
    case LeaderboardData::kArrived:
      mChamp->SetEnumState(LeaderboardData::kShown);
      AskPage();
      return false;
    default:
      return false;
  }
  return AdvanceSource();
}

void LeaderboardLive::StartSource() {
  mMode = kCentre;
  mData->EnumerateFromID(mCentre, PageSize());
}

void LeaderboardLive::RequestNewPage(bool forward) {
  int p = PageSize();
  int limit = TheLeaderboards ? TheLeaderboards->GetBoardLimit() : 0;
  if (!forward && mRequestRank <= 1) return;
  if (forward && (mShown < p || int64_t(limit) < int64_t(p) + mRequestRank)) return;
  if (forward) {
    mBackwards = false;
    mRequestRank += p;
  } else {
    mBackwards = true;
    mRequestRank = std::max(mRequestRank - p, 1);
  }
  mMode = kByRank;
  mData->EnumerateFromRank(mRequestRank, p);
}

int LeaderboardLive::IxCurrentLandmark(int row) {
  const PlayerResultRow* r = GetDisplayRow(row);
  return mShortcuts && r ? mShortcuts->GetRowIxFromRank(r->GetRanking()) : 0;
}

void LeaderboardLive::EnumerateLandmark(int i) {
  const PlayerResultRow* target = mShortcuts ? mShortcuts->GetRow(i) : nullptr;
  if (!target) return;
  mCentre = target->GetEntity();
  mMode = kCentre;
  for (int r = 0; r < mShown; r++) {
    const PlayerResultRow* shown = GetDisplayRow(r);
    if (shown && mCentre.SameAs(shown->GetEntity())) {
      mUserPos = r;
      ShowData();
      return;
    }
  }
  mData->EnumerateFromID(mCentre, PageSize());
}

void LeaderboardLive::OnNextLandmark(int row) {
  int n = mShortcuts ? mShortcuts->NumData() : 0;
  if (mShown == 0 || n == 0) return;
  EnumerateLandmark((IxCurrentLandmark(row) + 1) % n);
}

BEGIN_HANDLERS(LeaderboardLive)
  HANDLE_SUPERCLASS(Leaderboard)
END_HANDLERS

BEGIN_PROPSYNCS(LeaderboardLive)
  SYNC_SUPERCLASS(Leaderboard)
END_PROPSYNCS

// ---- Cached boards -----------------------------------------------------------------------------

int ShortcutProviderWrapper::NumData() const { return mBoard->GetData()->NumRows(); }

void ShortcutProviderWrapper::Text(int showing, int, UIListLabel* slot, UILabel* label) const {
  ShowRow(label, mBoard->GetData()->GetRowFromIndex(showing), slot->MatchName());
}

BEGIN_HANDLERS(ShortcutProviderWrapper)
  HANDLE_EXPR(num_data, NumData())
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(ShortcutProviderWrapper)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

LeaderboardCached::LeaderboardCached(LeaderboardData* data, const EntityID& centre)
    : Leaderboard(data, centre), mShortcuts(this) {}

int LeaderboardCached::NumData() const {
  int left = mTotal - mOffset;
  return left < PageSize() ? left : mShown;
}

void LeaderboardCached::SpecializedEnumerate() {
  mMode = mCentre.IsAbsent() ? kByRank : kCentre;
  AskSource();
}

bool LeaderboardCached::EnumComplete() { return AdvanceSource(); }

void LeaderboardCached::RequestNewPage(bool forward) {
  int p = PageSize();
  if (!forward && mOffset == 0) return;
  if (forward && mOffset + p >= mTotal) return;
  if (forward) {
    mOffset += p;
    mUserPos = 0;
  } else {
    mOffset = std::max(mOffset - p, 0);
    mUserPos = p - 1;
  }
  mShown = std::min(p, mTotal - mOffset);
  mMode = kByRank;
  ShowData();
}

int LeaderboardCached::IxCurrentLandmark(int row) {
  const PlayerResultRow* r = GetDisplayRow(row);
  return r ? mData->GetRowIxFromRank(r->GetRanking()) : 0;
}

void LeaderboardCached::EnumerateLandmark(int i) {
  const PlayerResultRow* target = mData->RawRow(i);
  if (!target) return;
  mCentre = target->GetEntity();
  mMode = kCentre;
  OnEnumComplete();
}

void LeaderboardCached::OnNextLandmark(int row) {
  if (mShown == 0 || mTotal == 0) return;
  EnumerateLandmark((DisplayToDataIx(row) + 1) % mTotal);
}

LeaderboardFriends::LeaderboardFriends(LeaderboardData* data, const EntityID& centre)
    : LeaderboardCached(data, centre) {
  mEmptyText = Symbol("leaderboard_no_ranked_friends");
}

LeaderboardLocal::LeaderboardLocal(LeaderboardData* data, const EntityID& centre) : LeaderboardCached(data, centre) {
  mEmptyText = Symbol("leaderboards_no_local_bands");
}

BEGIN_HANDLERS(LeaderboardCached)
  HANDLE_SUPERCLASS(Leaderboard)
END_HANDLERS

BEGIN_PROPSYNCS(LeaderboardCached)
  SYNC_SUPERCLASS(Leaderboard)
END_PROPSYNCS

BEGIN_HANDLERS(LeaderboardFriends)
  HANDLE_SUPERCLASS(LeaderboardCached)
END_HANDLERS

BEGIN_PROPSYNCS(LeaderboardFriends)
  SYNC_SUPERCLASS(LeaderboardCached)
END_PROPSYNCS

BEGIN_HANDLERS(LeaderboardLocal)
  HANDLE_SUPERCLASS(LeaderboardCached)
END_HANDLERS

BEGIN_PROPSYNCS(LeaderboardLocal)
  SYNC_SUPERCLASS(LeaderboardCached)
END_PROPSYNCS
