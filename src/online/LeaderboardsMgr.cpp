// LeaderboardsMgr: collecting the friends, building and advancing the three boards, the filter.
#include "online/LeaderboardsMgr.h"

#include <climits>

#include "frontend/shell/FrontEndUtl.h"
#include "gameplay/BandUser.h"
#include "gameplay/ProfileMgr.h"
#include "online/Invitations.h"
#include "online/Server.h"
#include "script/Dir.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"

LeaderboardsMgr* TheLeaderboards = nullptr;

LeaderboardsMgr::LeaderboardsMgr() {}

LeaderboardsMgr::~LeaderboardsMgr() {
  TheInvitations.ForgetCaller(this);
  Destroy();
  if (TheLeaderboards == this) TheLeaderboards = nullptr;
}

void LeaderboardsMgr::Init() {
  if (TheLeaderboards) return;
  TheLeaderboards = new LeaderboardsMgr;
  TheLeaderboards->SetName("leaderboards", ObjectDir::sMainDir);
}

void LeaderboardsMgr::Terminate() {
  delete TheLeaderboards;
  TheLeaderboards = nullptr;
}

void LeaderboardsMgr::Destroy() {
  for (Friend* f : mFriends) delete f;
  mFriends.clear();
  for (Friend* f : mBatch) delete f;
  mBatch.clear();
  mEnumState = kIdle;
  mFriendsBoard.reset();
  mAll.reset();
  mLocal.reset();
}

void LeaderboardsMgr::Enumerate() {
  TheInvitations.ForgetCaller(this);
  Destroy();
  if (mApplyDefaultFilter) {
    if (TheProfileMgr) mFilter = TheProfileMgr->GetDefaultLeaderboardType();
    mApplyDefaultFilter = false;
  }
  if (mConnection != kOnline) {
    CreateLocalBoard();
    mEnumState = kLocalBoard;
    mFilter = kFilterLocal;
    return;
  }
  if ((mType == 1 || mType == 2) && mFilter == kFilterLocal) mFilter = kFilterAll;
  mUsersToEnumerate.assign(1, 0);
  CollectFriends();
}

void LeaderboardsMgr::CollectFriends() {
  mFriends.insert(mFriends.end(), mBatch.begin(), mBatch.end());
  mBatch.clear();
  if (mUsersToEnumerate.empty()) {
    mEnumState = kFriendsCollected;
    return;
  }
  mFriends.push_back(new Friend);
  int pad = mUsersToEnumerate.front();
  mUsersToEnumerate.erase(mUsersToEnumerate.begin());
  mEnumState = kWaitingFriends;
  // Nothing asked (no server, or the friends are being fetched for someone else): no message
  // will come, so the batch counts as failed now rather than holding the boards for ever.
  if (!TheInvitations.EnumerateFriends(pad, mBatch, this)) mEnumState = kFriendsFailed;
}

EntityID LeaderboardsMgr::Centre() const {
  // Without a band user the console's own player: every pad plays under one account.
  unsigned pid = TheServer ? TheServer->GetPlayerID(mBandUser ? mBandUser->GetPadNum() : 0) : 0;
  return EntityID{1, pid, 0};
}

void LeaderboardsMgr::CreateFriendsBoard() {
  if (mType != 0) return;
  mFriendsBoard = std::make_unique<LeaderboardFriends>(new SoloScoreLeaderboard(mScoreType, mSong), Centre());
  if (mListDir) mFriendsBoard->InitData(mListDir);
}

void LeaderboardsMgr::CreateAllBoard() {
  if (mType != 0) {
    // Other board types have no data of their own.
    mAll.reset();
    return;
  }
  mAll = std::make_unique<LeaderboardLive>(new SoloScoreLeaderboard(mScoreType, mSong),
                                           new SoloScoreLeaderboard(mScoreType, mSong), Centre());
  if (mFriendsBoard) mAll->SetShortcutProvider(new ChampShortcutProvider(mFriendsBoard->GetData(), mAll->GetChampData()));
  if (mListDir) mAll->InitData(mListDir);
}

void LeaderboardsMgr::CreateLocalBoard() {
  mLocal = std::make_unique<LeaderboardLocal>(new SoloScoreLeaderboard(mScoreType, mSong), Centre());
  if (mListDir) mLocal->InitData(mListDir);
}

void LeaderboardsMgr::ShowCurrent() {
  if (Leaderboard* b = GetCurrentBoard()) b->ShowData();
}

bool LeaderboardsMgr::EnumComplete() {
  switch (mEnumState) {
    case kFriendsFailed:
    case kFriendsArrived:
      CollectFriends();
      return false;
    case kFriendsCollected:
      CreateFriendsBoard();
      mEnumState = kFriendsBoard;
      return false;
    case kFriendsBoard:
      if (!mFriendsBoard || mFriendsBoard->EnumComplete()) {
        CreateAllBoard();
        mEnumState = kAllBoard;
      }
      return false;
    case kAllBoard:
      if (!mAll || mAll->EnumComplete()) {
        if (mType == 1 || mType == 2) {
          mEnumState = kDone;
          ShowCurrent();
        } else {
          CreateLocalBoard();
          mEnumState = kLocalBoard;
        }
      }
      return false;
    case kLocalBoard:
      if (mLocal && mLocal->EnumComplete()) {
        mEnumState = kDone;
        ShowCurrent();
        return true;
      }
      return false;
    case kDone: {
      Leaderboard* b = GetCurrentBoard();
      return b && b->EnumComplete();
    }
    default:
      return false;
  }
}

bool LeaderboardsMgr::CancelEnumerate() {
  TheInvitations.ForgetCaller(this);
  if (mFriendsBoard) mFriendsBoard->CancelEnumerate();
  if (mAll) mAll->CancelEnumerate();
  if (mLocal) mLocal->CancelEnumerate();
  mEnumState = kIdle;
  return true;
}

void LeaderboardsMgr::RotateFilter() {
  if (mConnection != kOnline) return;
  if (mFilter == kFilterAll) {
    mFilter = kFilterFriends;
  } else if (mFilter == kFilterFriends) {
    mFilter = mType == 1 || mType == 2 ? kFilterAll : kFilterLocal;
  } else if (mFilter == kFilterLocal) {
    mFilter = kFilterAll;
  }
  ShowCurrent();
}

Leaderboard* LeaderboardsMgr::GetCurrentBoard() const {
  switch (mFilter) {
    case kFilterAll:
      return mAll.get();
    case kFilterFriends:
      return mAll ? mFriendsBoard.get() : nullptr;
    case kFilterLocal:
      return mLocal.get();
    default:
      return nullptr;
  }
}

int LeaderboardsMgr::GetBoardLimit() const {
  if (mType == 0) return mLimits[4];
  if (mType == 1 || mType == 2) return INT_MAX;
  return 0;
}

void LeaderboardsMgr::SetSizeLimits(DataArray* limits) {
  bool given = limits && limits->Size() >= 5;
  for (int i = 0; i < 5; i++) mLimits[i] = given ? limits->Int(i) : INT_MAX;
}

int64_t LeaderboardsMgr::GetLowScore() const {
  if (mLocal && GetCurrentBoard() == mLocal.get()) return mLocal->GetLowScore();
  return mAll ? mAll->GetLowScore() : 0;
}

void LeaderboardsMgr::UpdateFilter() {
  static const Symbol kUpdateFilter("update_filter");
  if (TheUI) TheUI->Handle(Message(kUpdateFilter, mFilter), false);
}

void LeaderboardsMgr::HandleIOError() {
  static const Symbol kIOError("leaderboards_io_error");
  Cvn::Object* panel = ObjectDir::sMainDir ? ObjectDir::sMainDir->FindObject("leaderboards_netwatcher_panel", false)
                                           : nullptr;
  if (panel) panel->HandleType(Message(kIOError));
}

Symbol LeaderboardsMgr::GetTrackTypeChar() const {
  if (mScoreType == kScoreBand) return Symbol();
  const char* c = GetFontCharFromTrackType(ScoreTypeToTrackType(mScoreType), 0);
  return Symbol(c ? c : "");
}

void LeaderboardsMgr::ClearType() { mAll.reset(); }

void LeaderboardsMgr::Text(int showing, int data, UIListLabel* slot, UILabel* label) const {
  if (Leaderboard* b = GetCurrentBoard()) {
    b->Text(showing, data, slot, label);
  } else {
    label->SetTextToken(Symbol());
  }
}

RndMat* LeaderboardsMgr::Mat(int showing, int data, UIListMesh* slot) const {
  Leaderboard* b = GetCurrentBoard();
  return b ? b->Mat(showing, data, slot) : nullptr;
}

void LeaderboardsMgr::Custom(int showing, int data, UIListCustom* slot, Cvn::Object* obj) const {
  if (Leaderboard* b = GetCurrentBoard()) b->Custom(showing, data, slot, obj);
}

int LeaderboardsMgr::NumData() const {
  Leaderboard* b = GetCurrentBoard();
  return b ? b->NumData() : 0;
}

void LeaderboardsMgr::InitData(RndDir* dir) {
  mListDir = dir;
  if (mLocal) mLocal->InitData(dir);
  if (mFriendsBoard) mFriendsBoard->InitData(dir);
  if (mAll) mAll->InitData(dir);
}

DataNode LeaderboardsMgr::Handle(DataArray* _msg, bool _warn) {
  const Symbol _sym = Cvn::MsgSelector(_msg);
  auto arg = [_msg](int i) { return _msg->Size() > i ? _msg->Int(i) : 0; };
  {
    OBJ_NAME_MATCHES(invitations_op_complete) {
      if (mEnumState == kWaitingFriends) mEnumState = arg(2) ? kFriendsArrived : kFriendsFailed;
      return DataNode(1);
    }
  }
  HANDLE_EXPR(set_offline, (mConnection = arg(2) ? kOffline : kOnline, 0))
  HANDLE_EXPR(get_offline, mConnection != kOnline)
  HANDLE_EXPR(get_filter, mFilter)
  HANDLE_ACTION(rotate_filter, RotateFilter())
  HANDLE_ACTION(set_type, SetBoardType(arg(2)))
  HANDLE_ACTION(set_page_size, SetPageSize(arg(2)))
  HANDLE_ACTION(set_highlight_sym, SetSongSym(_msg->Size() > 2 ? _msg->ForceSym(2) : Symbol()))
  HANDLE_EXPR(get_type, mType)
  HANDLE_ACTION(clear_type, ClearType())
  HANDLE_EXPR(get_provider, dynamic_cast<Cvn::Object*>(GetCurrentBoard()))
  HANDLE_EXPR(num_data, NumData())
  HANDLE_ACTION(set_band_user,
                SetBandUser(_msg->Size() > 2 ? dynamic_cast<LocalBandUser*>(_msg->Obj<Cvn::Object>(2)) : nullptr))
  {
    OBJ_NAME_MATCHES(set_score_type) {
      int t = arg(2);
      if (t >= 0 && t < kNumScoreTypes) mScoreType = ScoreType(t);
      return DataNode(0);
    }
  }
  HANDLE_EXPR(get_score_type, int(mScoreType))
  HANDLE_EXPR(get_track_type_char, GetTrackTypeChar())
  HANDLE_EXPR(get_song_sym, mSong)
  HANDLE_ACTION(destroy, Destroy())
  HANDLE_ACTION(enumerate, Enumerate())
  HANDLE_EXPR(enum_complete, EnumComplete())
  HANDLE_ACTION(cancel_enumerate, CancelEnumerate())
  HANDLE_ACTION(set_limits, SetSizeLimits(_msg->Size() > 2 && _msg->Type(2) == kDataArray ? _msg->Array(2) : nullptr))
  HANDLE_ACTION(clear_filter, mApplyDefaultFilter = true)
  if (Leaderboard* b = GetCurrentBoard()) {
    DataNode r = b->Handle(_msg, false);
    if (r.Type() != kDataUnhandled) return r;
  }
  HANDLE_SUPERCLASS(Cvn::Object)
  END_HANDLERS

BEGIN_PROPSYNCS(LeaderboardsMgr)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
