// Matchmaker: the find, join and open-to-the-public loop, and the settings it advertises.
#include "online/Matchmaker.h"

#include "frontend/shell/BandUI.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameMode.h"
#include "gameplay/NetSession.h"
#include "online/MatchmakingSettings.h"
#include "online/Net.h"
#include "online/RVSession.h"
#include "online/SessionSearcher.h"
#include "platform/System.h"
#include "sdk/os/OS.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "util/ProgramRandom.h"

namespace {
int64_t MmNowMs() { return OSTicksToMilliseconds(OSGetTime()); }
// Built on the first call of MmK and kept from then on, so the constructor and the destructor name
// the same three messages.
struct MmKeys {
  Symbol joinResult{"join_result"}, modeChanged{"mode_changed"}, searchFinished{"search_finished"};
};
const MmKeys& MmK() {
  static const MmKeys k;
  return k;
}

// Without a game mode the answer is 0, so "ranked" and "separate_parts" both read as off.
int MmModeInt(const char* name) { return TheGameMode ? TheGameMode->IntProperty(Symbol(name)) : 0; }

// The pause's share drawn at random is what keeps two consoles that found each other from
// joining each other at once again and again: drawn from the program's own source, since the
// game's generator draws the same for two consoles started in the same second.
float MmJitter(float most) { return ProgramRandomFloat(most); }

// Having no net session counts as local, so FindPlayers then searches instead of opening a
// session.
bool MmSessionLocal() { return !TheNetSession || TheNetSession->IsLocal(); }

// Null when there is no user manager or no user at the index; the callers turn that into type -1,
// which counts for nothing.
BandUser* MmParticipant(int i) {
  User* u = TheBandUserMgr ? TheBandUserMgr->GetParticipantByIndex(i) : nullptr;
  return u ? TheBandUserMgr->GetBandUser(u) : nullptr;
}

int MmNumParticipants() { return TheBandUserMgr ? TheBandUserMgr->GetNumParticipants() : 0; }
}  // namespace

// The three messages subscribed to here come back through the handler table at the end of the
// file, so a name changed in MmKeys must change there too.
Matchmaker::Matchmaker() {
  SetName("matchmaker", ObjectDir::sMainDir);
  if (TheNetSession) TheNetSession->AddSink(this, MmK().joinResult);
  if (TheGameMode) TheGameMode->AddSink(this, MmK().modeChanged);
  if (SessionSearcher* s = TheNet.GetSearcher()) s->AddSink(this, MmK().searchFinished);
  // Element 0 of the entry is its key and element 1 the value, hence the size test. Without a
  // value the interval is 0 and an empty search is followed by the next with no pause.
  DataArray* interval = RequiredSystemConfig(Symbol("net"), Symbol("session_mgr"), Symbol("searching_interval"));
  mSearchingInterval = interval && interval->Size() > 1 ? interval->Float(1) : 0.0f;
}

Matchmaker::~Matchmaker() {
  if (TheNetSession) TheNetSession->RemoveSink(this, MmK().joinResult);
  if (TheGameMode) TheGameMode->RemoveSink(this, MmK().modeChanged);
  if (SessionSearcher* s = TheNet.GetSearcher()) s->RemoveSink(this, MmK().searchFinished);
  SetName(nullptr, nullptr);
}

// The subtraction is done on 64-bit integers and only the difference becomes a float, since a
// float could not hold a large clock reading to the millisecond.
float Matchmaker::TimerMs() const { return mTimerRunning ? float(MmNowMs() - mTimerStartMs) : 0.0f; }

// Works in two steps: the first makes a search due when finding has stalled with nothing
// scheduled, the second starts a search whose time has passed. A search or join still under way,
// or a session with remote members, keeps the first step from acting.
void Matchmaker::Poll() {
  SessionSearcher* searcher = TheNet.GetSearcher();
  // An idle local session while finding: search again on the next frame.
  if (mFinding && mNextSearchTime == 0.0f && MmSessionLocal() && !(TheNetSession && TheNetSession->IsBusy()) &&
      !(searcher && searcher->IsSearching())) {
    mNextSearchTime = TimerMs();
  }
  if (mNextSearchTime != 0.0f && TimerMs() > mNextSearchTime) {
    // Cleared before the search starts, so one due time gives one search; OnSearchFinished sets
    // the next.
    mNextSearchTime = 0.0f;
    StartSearch();
  }
}

// With hostOnly, or when the session is no longer local, nothing is searched for: the session is
// opened and others have to come to it. neverHost matters only on the searching path, where
// OnSearchFinished reads it through mOpenWhenEmpty.
void Matchmaker::FindPlayers(bool hostOnly, bool neverHost) {
  if (hostOnly || !MmSessionLocal()) {
    if (SessionSettings* s = CurrentSessionSettings()) s->SetPublic(true);
  } else {
    mFinding = true;
    mOpenWhenEmpty = !neverHost;
    mTimerRunning = true;
    // The timer's zero is a search "not due": start it a millisecond back.
    mTimerStartMs = MmNowMs() - 1;
    StartSearch();
  }
  UpdateUI();
}

bool Matchmaker::IsFinding() const {
  SessionSettings* s = CurrentSessionSettings();
  return mFinding || (s && s->GetPublic());
}

// The finding state is cleared before the searcher is stopped, so a "search_finished" that still
// arrives is ignored by OnSearchFinished. The public flag is withdrawn only with sync permission;
// in a session hosted elsewhere it belongs to the host.
void Matchmaker::CancelFind() {
  mFinding = false;
  mOpenWhenEmpty = false;
  mNextSearchTime = 0.0f;
  mTimerRunning = false;
  SessionSettings* s = CurrentSessionSettings();
  bool owner = s && s->HasSyncPermission();
  if (owner) s->SetPublic(false);
  if (SessionSearcher* searcher = TheNet.GetSearcher()) searcher->StopSearching();
  if (owner) UpdateUI();
}

// The channel is kept even when this console may not change the session's settings, because the
// next search reads it as well.
void Matchmaker::SetChannel(int channel) {
  mChannel = channel;
  UpdateMatchmakingSettings();
}

// Reached when a search ends and again from OnJoinResult when a join fails, so each call tries one
// more result until none is left and the pause begins.
void Matchmaker::OnSearchFinished() {
  if (!mFinding) return;
  // Others have joined in the meantime, so no further search is scheduled; Poll does not schedule
  // one either while the session is not local.
  if (!MmSessionLocal()) {
    mNextSearchTime = 0.0f;
    return;
  }
  SessionSearcher* searcher = TheNet.GetSearcher();
  if (NetSearchResult* result = searcher ? searcher->GetNextResult() : nullptr) {
    // The outcome arrives later as "join_result"; no search time is set here, since a failed join
    // comes back to this method.
    if (RVSession* session = TheNet.GetSession()) session->Join(result);
    UpdateUI();
    return;
  }
  // The due time is on the search timer. With an interval of 5000 and the timer at 2000, the next
  // search falls between 7000 and 12000.
  mNextSearchTime = mSearchingInterval + MmJitter(mSearchingInterval) + TimerMs();
  if (mOpenWhenEmpty) {
    if (SessionSettings* s = CurrentSessionSettings()) s->SetPublic(true);
  }
}

// Zero is success and ends the finding. Any other value is a failure and moves on to the next
// result, provided finding was not cancelled while the join ran.
void Matchmaker::OnJoinResult(int result) {
  UpdateUI();
  if (result == 0) {
    mFinding = false;
    if (TheBandUI) TheBandUI->SetInviteAccepted(false);
    if (TheSessionMgr) TheSessionMgr->ClearLeader();
  } else if (mFinding) {
    OnSearchFinished();
  }
}

void Matchmaker::OnModeChanged() {
  SessionSettings* s = CurrentSessionSettings();
  if (!s || !s->HasSyncPermission()) return;
  s->SetMode(TheGameMode ? TheGameMode->Mode() : Symbol(), CurrentModeFilter());
  s->SetRanked(IsRanked());
}

void Matchmaker::UpdateMatchmakingSettings() {
  SessionSettings* s = CurrentSessionSettings();
  if (!s || !s->HasSyncPermission()) return;
  // The mode and the ranked flag go first, because AddCustomSettings reads the ranked flag to
  // choose which settings to write.
  OnModeChanged();
  AddCustomSettings(s, false);
}

void Matchmaker::StartSearch() {
  bool ranked = IsRanked();
  // The ranked flag is given to the settings at construction, before AddCustomSettings reads it.
  // Ranked searches run query 1, the others query 0.
  SearchSettings settings(CurrentModeFilter(), ranked, ranked ? 1 : 0);
  AddCustomSettings(&settings, true);
  RVSession* session = TheNet.GetSession();
  if (SessionSearcher* searcher = TheNet.GetSearcher()) {
    searcher->StartSearching(session ? session->GetLocalHost() : nullptr, settings);
  }
}

void Matchmaker::AddCustomSettings(MatchmakingSettings* settings, bool forSearch) const {
  // Adding only appends, and a lookup by id returns the first match, so without this an old value
  // would hide the new one.
  settings->ClearCustomSettings();
  settings->AddCustomSetting(kChannelID, mChannel);
  if (settings->GetRanked()) {
    // One past the last difficulty stands for "not known": it stays when the panel or its property
    // is missing, is not a symbol, or matches no difficulty.
    int difficulty = kNumDifficulties;
    Cvn::Object* panel = ObjectDir::sMainDir ? ObjectDir::sMainDir->FindObject("main_panel", false) : nullptr;
    const DataNode* d = panel ? panel->Property(Symbol("difficulty"), false) : nullptr;
    if (d && d->Type() == kDataSymbol) {
      for (int i = 0; i < kNumDifficulties; i++) {
        if (DifficultyToSym(Difficulty(i)) == d->Sym()) difficulty = i;
      }
    }
    settings->AddCustomSetting(kDifficultyID, difficulty);
    return;
  }
  // Searching counts up from zero, so a lone drummer gives one drum and nothing else. Hosting
  // counts down from the full band of two guitars, one drum and one vocal, so the same drummer
  // leaves two guitars, no drum and one vocal open.
  int count[3] = {0, 0, 0};
  int step = 1;
  if (!forSearch) {
    step = -1;
    if (TheGameMode && TheGameMode->InMode(Symbol("h2h"))) {
      if (MmNumParticipants() == 1) {
        BandUser* u = MmParticipant(0);
        int type = u ? int(u->GetControllerType()) : -1;
        // The loop below takes the player's own place off again, leaving one open place of the
        // same controller type.
        if (type >= 0 && type < 3) count[type] = 2;
      }
    } else {
      count[kControllerGuitar] = 2;
      count[kControllerDrum] = 1;
      count[kControllerVocals] = 1;
    }
  }
  for (int i = 0; i < MmNumParticipants(); i++) {
    BandUser* u = MmParticipant(i);
    int type = u ? int(u->GetControllerType()) : -1;
    // A missing user or a controller type outside 0 to 2 has no slot in the array and is passed
    // over.
    if (type >= 0 && type < 3) count[type] += step;
  }
  settings->AddCustomSetting(kDrumsID, count[kControllerDrum]);
  settings->AddCustomSetting(kVocalsID, count[kControllerVocals]);
  settings->AddCustomSetting(kGuitarsID, count[kControllerGuitar]);
}

// An integer "online_mode" other than -1 decides alone. Otherwise the first participant's track
// type picks from a table: type 2 gives 9 with separate parts and 5 without. With no participant,
// or a type outside 0 to 3, the result is 12.
int Matchmaker::CurrentModeFilter() const {
  const DataNode* online = TheGameMode ? TheGameMode->Property(Symbol("online_mode"), false) : nullptr;
  int mode = online && online->Type() == kDataInt ? online->Int() : -1;
  if (mode != -1) return mode;
  if (MmNumParticipants() == 0) return 12;
  BandUser* u = MmParticipant(0);
  int type = u ? int(u->GetTrackType()) : -1;
  static const int kSeparate[] = {10, 8, 9, 11};
  static const int kTogether[] = {6, 4, 5, 7};
  if (type < 0 || type > 3) return 12;
  return MmModeInt("separate_parts") != 0 ? kSeparate[type] : kTogether[type];
}

bool Matchmaker::IsRanked() const { return MmModeInt("ranked") != 0; }

void Matchmaker::UpdateMatchmakingScreen() {
  UIScreen* current = TheUI ? TheUI->CurrentScreen() : nullptr;
  if (!current || !ObjectDir::sMainDir) return;
  // The matchmaking screen answers "update_all" (it refreshes every slot).
  UIScreen* mm = ObjectDir::sMainDir->Find<UIScreen>("matchmaking_screen", false);
  if (mm && mm == current) {
    // Made once and never deleted, so repeated updates reuse one message.
    static Message& sUpdate = *new Message(Symbol("update_all"));
    mm->Handle(sUpdate, false);
  }
}

void Matchmaker::UpdateUI() {
  UpdateMatchmakingScreen();
  UIScreen* current = TheUI ? TheUI->CurrentScreen() : nullptr;
  if (!current || !ObjectDir::sMainDir) return;
  UIScreen* finding = ObjectDir::sMainDir->Find<UIScreen>("finding_screen", false);
  if (finding && finding == current) {
    static Message& sUpdate = *new Message(Symbol("matchmaker_update"));
    finding->Handle(sUpdate, false);
  }
}

DataNode Matchmaker::OnFindPlayers(DataArray* msg) {
  // The arguments start at element 2, so both are present only from size 4 on; a shorter message
  // counts as having neither.
  if (msg->Size() < 4) {
    FindPlayers(false, false);
  } else {
    FindPlayers(msg->Int(2) != 0, msg->Int(3) != 0);
  }
  return DataNode(1);
}

// A "join_result" without a code is passed on as -1, which OnJoinResult treats as a failed join.
BEGIN_HANDLERS(Matchmaker)
  HANDLE_EXPR(is_finding, IsFinding() ? 1 : 0)
  HANDLE_ACTION(cancel_find, CancelFind())
  HANDLE_ACTION(set_channel, SetChannel(_msg->Int(2)))
  HANDLE_EXPR(get_channel, mChannel)
  HANDLE_ACTION(search_finished, OnSearchFinished())
  HANDLE(find_players, OnFindPlayers)
  HANDLE_ACTION(update_matchmaking_settings, UpdateMatchmakingSettings())
  HANDLE_EXPR(join_result, (OnJoinResult(_msg->Size() > 2 ? _msg->Int(2) : -1), 1))
  HANDLE_EXPR(mode_changed, (OnModeChanged(), 1))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(Matchmaker)
  SYNC_PROP(searching_interval, mSearchingInterval)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
