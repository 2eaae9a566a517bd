// TqMiniLeaderboardDisplay: choosing the board, the delayed online request and its reply, the
// local board from the profiles, the title and the list's rows.
#include "frontend/shell/TqMiniLeaderboardDisplay.h"

#include <algorithm>

#include "bandobjects/BandLabel.h"
#include "bandobjects/BandList.h"
#include "bandobjects/MenuWidget.h"
#include "bandobjects/PlayerDiffIcon.h"
#include "frontend/shell/ShellNet.h"
#include "frontend/shell/TqLabel.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/ProfileMgr.h"
#include "gameplay/SongMgr.h"
#include "platform/Debug.h"
#include "render/EventTrigger.h"
#include "script/DataArray.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "ui/UIListSlots.h"

namespace {
// Keeps a small score board in step with the chosen song. UpdateLeaderboard picks the filter, then
// either builds rows from the profiles at once or starts a delay that Poll turns into an online
// request. Both routes end in DataReady, which hands the rows to the list's provider and lets the
// board draw. mStatus and mEnabled together decide whether Poll may send and DrawShowing may draw.
// Update has to bind the look and make the provider before rows can reach the list.
void Fire(EventTrigger* t) {
  if (t) t->Trigger();
}
}  // namespace

// ---- The provider ----------------------------------------------------------------------------------

bool MiniLeaderboardProvider::IsLocalRow(int data) const {
  if (mLocal) return true;
  // Without a server connection there are no player IDs to compare, so the row counts as local.
  if (!TheShellNetServices.isServerConnected || !TheShellNetServices.isServerConnected()) return true;
  if (!mRows || data < 0 || data >= int(mRows->size())) return false;
  // Only the low 32 bits of the row's ID take part in the comparison: 0x100000005 is matched as 5.
  uint32_t id = uint32_t((*mRows)[size_t(data)].GetOnlineID() & 0xffffffffu);
  for (LocalBandUser* u : mUsers) {
    if (u && TheShellNetServices.serverPlayerID && TheShellNetServices.serverPlayerID(u->GetPadNum()) == id) return true;
  }
  return false;
}

void MiniLeaderboardProvider::Text(int, int data, UIListLabel* slot, UILabel* label) const {
  // The list may ask before SetData has run or for an index past the end; the label then gets the
  // empty token.
  if (!mRows || data < 0 || data >= int(mRows->size())) {
    label->SetTextToken(Symbol());
    return;
  }
  const shell::PlayerResultRow& row = (*mRows)[size_t(data)];
  if (slot->Matches("rank")) {
    label->SetInt(row.GetTieRanking(), false);
  } else if (slot->Matches("name")) {
    // Only a TqLabel can format a whole row; another label gets the plain name.
    if (auto* tq = dynamic_cast<TqLabel*>(label)) {
      tq->SetLeaderboardNameFromRow(&row);
    } else {
      label->SetDisplayText(row.GetName());
    }
  } else if (slot->Matches("score")) {
    int64_t score = row.GetScore();
    // The label takes an int, so a 64-bit score is pinned to its range: 3,000,000,000 shows as
    // 2,147,483,647 instead of wrapping to a negative number.
    label->SetInt(int(std::clamp<int64_t>(score, INT32_MIN, INT32_MAX)), true);
  } else {
    label->SetTextToken(Symbol());
  }
}

// Fills only a PlayerDiffIcon in the "players_difficulty" slot; another object, slot or a row out
// of range is left untouched. mBand comes from DataReady, which sets it for score type 5.
void MiniLeaderboardProvider::Custom(int, int data, UIListCustom* slot, Cvn::Object* obj) const {
  auto* icon = dynamic_cast<PlayerDiffIcon*>(obj);
  if (!icon || !slot->Matches("players_difficulty") || !mRows || data < 0 || data >= int(mRows->size())) return;
  const shell::PlayerResultRow& row = (*mRows)[size_t(data)];
  icon->SetNumPlayersDiff(row.GetNumPlayers(), row.GetDifficulty());
  icon->SetPlayerCountShowing(mBand);
}

// The list's own state is ignored: the result depends on IsLocalRow alone.
UIComponent::State MiniLeaderboardProvider::ComponentStateOverride(int, int data, UIComponent::State) const {
  return IsLocalRow(data) ? UIComponent::kFocused : UIComponent::kNormal;
}

// ---- The display -----------------------------------------------------------------------------------

bool TqMiniLeaderboardDisplay::preferBassLeaderboard = false;
bool TqMiniLeaderboardDisplay::preferHarmonyLeaderboard = true;

// mSong starts null, so the first real song counts as a change in UpdateLeaderboard whatever its
// type. mResults stays null when the online hook is absent, and SendRequest then fails at once.
TqMiniLeaderboardDisplay::TqMiniLeaderboardDisplay()
    : mStatus(kWaiting),
      mFilterMode(kGlobal),
      mTitleLabel(nullptr),
      mList(nullptr),
      mResetTrigger(nullptr),
      mFadeInTrigger(nullptr),
      mFadeOutTrigger(nullptr),
      mProvider(nullptr),
      mResults(TheShellNetServices.newOnlineResults ? TheShellNetServices.newOnlineResults() : nullptr),
      mEnabled(false),
      mScoreType(ScoreType(2)),
      mRequestTime(0) {}

// The pending call was given this object and mResults, so it is cancelled before either goes. The
// list is made its own provider again before mProvider is deleted, or it would keep a dangling
// pointer.
TqMiniLeaderboardDisplay::~TqMiniLeaderboardDisplay() {
  CancelOldServerRequest();
  if (mList) mList->SetProvider(mList);
  delete mProvider;
  delete mResults;
}

void TqMiniLeaderboardDisplay::Init() { Cvn::Object::RegisterFactory(StaticClassName(), NewObject); }

void TqMiniLeaderboardDisplay::CancelOldServerRequest() {
  SkyhallCancelCalls(this);
}

// Only the friends and local values pass through; anything else falls back to global, so 2 gives
// kLocal and 7 gives kGlobal.
TqMiniLeaderboardDisplay::LBFilterType TqMiniLeaderboardDisplay::ComputeDesiredLeaderboardMode() const {
  int t = TheProfileMgr ? TheProfileMgr->GetDefaultLeaderboardType() : 0;
  return t == kFriends || t == kLocal ? LBFilterType(t) : kGlobal;
}

// Clearing the song stops Poll from sending a request, and makes the same song count as a change
// the next time it is chosen.
void TqMiniLeaderboardDisplay::HideLeaderboard() {
  mEnabled = false;
  mSong = Symbol();
}

void TqMiniLeaderboardDisplay::SetLeaderboardStatus(LeaderboardStatus status) {
  if (status == mStatus) return;
  mStatus = status;
  UpdateTitle();
}

void TqMiniLeaderboardDisplay::SetLeaderboardFilterMode(LBFilterType mode) {
  if (mode == mFilterMode) return;
  mFilterMode = mode;
  UpdateTitle();
}

// A null song keeps the one already held, so a caller can change the score type alone. Repeating
// the same song and type returns early and leaves the board and any running delay as they are.
void TqMiniLeaderboardDisplay::UpdateLeaderboard(Symbol song, ScoreType type) {
  if (song == mSong && type == mScoreType) return;
  if (!song.Null()) mSong = song;
  if (mSong.Null()) return;
  // Cancelled before mResults is cleared, because the pending call was handed that same object for
  // the earlier song.
  CancelOldServerRequest();
  if (mResults) mResults->Clear();
  // Stored before the filter mode is set, since a filter change rebuilds the title from
  // mScoreType.
  mScoreType = type;
  SetLeaderboardFilterMode(ComputeDesiredLeaderboardMode());
  bool hide = false;
  // A board is hidden when the song lacks its part: types 1 to 3 need a non-zero rank for the
  // part, type 4 at least two vocal parts.
  if (TheSongMgr && (type == 1 || type == 2 || type == 3)) {
    Symbol part = TrackTypeToSym(ScoreTypeToTrackType(type));
    hide = TheSongMgr->SongPartRank(mSong, part) == 0;
  } else if (TheSongMgr && type == 4) {
    hide = TheSongMgr->GetNumVocalParts(mSong) < 2;
  }
  if (hide) {
    HideLeaderboard();
  } else if (mFilterMode == kLocal) {
    BuildLocalBoard();
  } else {
    SetLeaderboardStatus(kWaiting);
    // Each change restarts the delay: songs chosen at 10.0 and 10.6 seconds lead to one request,
    // at about 11.6.
    mRequestTime = TheTaskMgr.UISeconds();
    mEnabled = false;
  }
}

void TqMiniLeaderboardDisplay::Poll() {
  UIComponent::Poll();
  // kRequesting prevents a second request while one is out, and kFailed prevents retrying every
  // frame; choosing another online board sets kWaiting again.
  if (mEnabled || mSong.Null() || mStatus == kRequesting || mStatus == kFailed) return;
  float now = TheTaskMgr.UISeconds();
  // If the UI clock falls behind the stored time, the wait starts over from the new time;
  // otherwise a drop from 50 to 0 would hold the request back for 51 seconds.
  if (now < mRequestTime) mRequestTime = now;
  if (now - mRequestTime >= kRequestDelay) SendRequest();
}

void TqMiniLeaderboardDisplay::SendRequest() {
  std::vector<Profile*> profiles = TheProfileMgr ? TheProfileMgr->GetValidProfiles() : std::vector<Profile*>();
  // Set before the call so that an immediate failure can replace it with kFailed.
  SetLeaderboardStatus(kRequesting);
  int board = mFilterMode == kFriends ? 0 : 1;
  if (!mResults || !TheShellNetServices.getMiniLeaderboard) {
    // A console without online play: the request fails at once.
    OnReply(false);
    return;
  }
  TheShellNetServices.getMiniLeaderboard(profiles, mSong, mScoreType, board, kNumRows, mResults, this);
}

void TqMiniLeaderboardDisplay::BuildLocalBoard() {
  mRows.clear();
  std::vector<Profile*> profiles = TheProfileMgr ? TheProfileMgr->GetValidProfiles() : std::vector<Profile*>();
  int id = TheSongMgr ? TheSongMgr->GetSongIDFromShortName(mSong, false) : 0;
  for (Profile* p : profiles) {
    int score = p->GetSongHighScore(id, mScoreType);
    // A profile without a score on this song gets no row.
    if (score < 1) continue;
    const String name = p->GetName();
    shell::PlayerResultRow row(name.c_str(), 0, score, 0, p->GetSongHighScoreDifficulty(id, mScoreType),
                               p->GetSongHighScoreNumPlayers(id, mScoreType));
    row.SetSecondText(name.c_str());
    row.SetOnlineID(p->GetOnlineID());
    mRows.push_back(row);
  }
  // Highest score first; equal scores keep the order of the profiles.
  std::stable_sort(mRows.begin(), mRows.end(), [](const shell::PlayerResultRow& a, const shell::PlayerResultRow& b) {
    return uint64_t(a.GetScore()) > uint64_t(b.GetScore());
  });
  // Ranks follow the sorted position, so scores 900, 900 and 500 are given 1, 2 and 3.
  for (size_t i = 0; i < mRows.size(); i++) mRows[i].SetRanking(int(i) + 1);
  DataReady();
}

// Takes the outcome of a request. A failure only changes the status; a success replaces mRows with
// the usable rows and shows them.
void TqMiniLeaderboardDisplay::OnReply(bool success) {
  if (!success) {
    SetLeaderboardStatus(kFailed);
    return;
  }
  std::vector<shell::PlayerResultRow> reply;
  if (mResults) mResults->GetRows(reply);
  mRows.clear();
  for (const shell::PlayerResultRow& r : reply) {
    // Rows without a positive ranking are dropped before the count is checked, so they don't use
    // up places.
    if (r.GetRanking() > 0) mRows.push_back(r);
  }
  if (int(mRows.size()) > kNumRows) {
    TheDebug.Notify(kNoticeUI, "%s: the leaderboard reply holds %d rows of the %d asked for; the rest are left out",
                    Cvn::PathName(this), int(mRows.size()), kNumRows);
    mRows.erase(mRows.begin() + kNumRows, mRows.end());
  }
  DataReady();
}

void TqMiniLeaderboardDisplay::DataReady() {
  SetLeaderboardStatus(kReady);
  mEnabled = true;
  if (mProvider) {
    std::vector<LocalBandUser*> users;
    if (TheBandUserMgr) users = TheBandUserMgr->GetLocalBandUsers();
    // The provider gets a pointer to mRows, not a copy, so the vector must outlive it and the list
    // needs a Refresh after the rows change.
    mProvider->SetData(&mRows, mFilterMode == kLocal, mScoreType == 5, users);
  }
  if (mList && mProvider) {
    mList->SetProvider(mProvider);
    mList->Refresh();
  }
  Fire(mFadeInTrigger);
}

void TqMiniLeaderboardDisplay::UpdateTitle() {
  if (!mTitleLabel) return;
  static const Symbol kLocalFmt("mini_leaderboards_title_local"), kFriendsFmt("mini_leaderboards_title_friends"),
      kGlobalFmt("mini_leaderboards_title_global"), kSoloVocals("leaderboards_solovocals");
  Symbol fmt = mFilterMode == kLocal ? kLocalFmt : mFilterMode == kFriends ? kFriendsFmt : mFilterMode == kGlobal ? kGlobalFmt : Symbol();
  Symbol arg = mScoreType == 3 ? kSoloVocals : ScoreTypeToSym(mScoreType);
  // The format token comes first and its argument second: a friends board of type 3 gives
  // "mini_leaderboards_title_friends" with "leaderboards_solovocals".
  DataArrayPtr args{DataNode(fmt), DataNode(arg)};
  mTitleLabel->SetTokenFmtImp(args.Ptr(), 0);
}

void TqMiniLeaderboardDisplay::Update() {
  MiniLeaderboardDisplay::Update();
  RndDir* dir = MenuResourceDir(this);
  DataArray* def = TypeDef();
  mList = MenuBindOne<BandList>(def, Symbol("leaderboard"), dir);
  mTitleLabel = MenuBindOne<BandLabel>(def, Symbol("title_label"), dir);
  mResetTrigger = MenuBindOne<EventTrigger>(def, Symbol("reset_trigger"), dir);
  mFadeInTrigger = MenuBindOne<EventTrigger>(def, Symbol("fade_in_trigger"), dir);
  mFadeOutTrigger = MenuBindOne<EventTrigger>(def, Symbol("fade_out_trigger"), dir);
  if (dir && (!mList || !mTitleLabel)) {
    TheDebug.Notify(kNoticeUI, "%s: the look lacks its leaderboard list or title label", Cvn::PathName(this));
  }
  // Detaches the old provider from the list before it is deleted. The new one has no rows until
  // DataReady calls SetData.
  if (mList) mList->SetProvider(mList);
  delete mProvider;
  mProvider = new MiniLeaderboardProvider;
  if (mList) mList->SetProvider(mProvider);
  Fire(mResetTrigger);
  mEnabled = false;
}

// Both conditions are needed, because SetEnabled can switch mEnabled on from outside while no rows
// are ready.
void TqMiniLeaderboardDisplay::DrawShowing() {
  if (!mEnabled || mStatus != kReady) return;
  MiniLeaderboardDisplay::DrawShowing();
}

// Forgetting the song keeps Poll idle and makes the same song load afresh on the next visit.
void TqMiniLeaderboardDisplay::Exit() {
  UIComponent::Exit();
  CancelOldServerRequest();
  mSong = Symbol();
  mRequestTime = 0;
}

// The completion message carries its success flag in element 2; a message too short to hold one
// counts as a failure.
BEGIN_HANDLERS(TqMiniLeaderboardDisplay)
  HANDLE_EXPR(is_functional, HasSourceSymbol() ? 1 : 0)
  HANDLE_ACTION(fade_in, Fire(mFadeInTrigger))
  HANDLE_ACTION(fade_out, Fire(mFadeOutTrigger))
  {
    OBJ_NAME_MATCHES(sky_hall_op_complete_msg) {
      OnReply(_msg->Size() > 2 && _msg->Int(2) != 0);
      return DataNode(1);
    }
  }
  HANDLE_SUPERCLASS(MiniLeaderboardDisplay)
END_HANDLERS

BEGIN_PROPSYNCS(TqMiniLeaderboardDisplay)
  SYNC_SUPERCLASS(MiniLeaderboardDisplay)
END_PROPSYNCS

BEGIN_HANDLERS(MiniLeaderboardProvider)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(MiniLeaderboardProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
