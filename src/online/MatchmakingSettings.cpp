// The matchmaking descriptions and a search's result.
#include "online/MatchmakingSettings.h"

#include <cstdint>

#include "gameplay/NetSession.h"
#include "online/RVSession.h"
#include "online/Net.h"
#include "online/SessionData.h"
#include "platform/Debug.h"
#include "script/Msg.h"
#include "util/BinStream.h"
#include "util/MemStream.h"

namespace {

// Every console's bit.
constexpr unsigned int kAllConsoles = 0xFFFFFFFFu;

}  // namespace

// The ids and values are parallel lists joined by index. A stored value of -1 looks the same to
// the caller as a missing id.
int MatchmakingSettings::GetCustomValueByID(int id) const {
  for (size_t i = 0; i < mCustomIDs.size(); i++) {
    if (mCustomIDs[i] == id) return mCustomValues[i];
  }
  return -1;
}

void MatchmakingSettings::Save(BinStream& s) const {
  s << mMode << int32_t(mModeNumber) << mRanked;
  uint8_t count = uint8_t(mCustomIDs.size());
  s << count;
  // The loop runs to the byte just written, not to the list's size, so the count and the pairs
  // agree: 258 settings write a count of 2 and two pairs.
  for (size_t i = 0; i < count; i++) s << int32_t(mCustomIDs[i]) << int32_t(mCustomValues[i]);
}

void MatchmakingSettings::Load(BinStream& s) {
  // The name arrives from another console: read as text and cut before it becomes a symbol.
  String mode;
  s >> mode;
  if (mode.length() > kMaxModeName) mode.resize(kMaxModeName);
  int32_t number = 0;
  uint8_t ranked = 0, count = 0;
  s >> number >> ranked >> count;
  ClearCustomSettings();
  // A head that does not read leaves the mode, number and ranked flag as they were, but the custom
  // settings are already emptied.
  if (s.Fail()) return;
  mMode = Symbol(mode.c_str());
  mModeNumber = number;
  mRanked = ranked != 0;
  for (int i = 0; i < count; i++) {
    int32_t id = 0, value = 0;
    s >> id >> value;
    // Both halves of a pair are read before either is stored, which keeps the two lists the same
    // length when the stream ends early.
    if (s.Fail()) return;
    // Stored directly and not through AddCustomSetting, whose override in SessionSettings would
    // mark received settings as changed here.
    mCustomIDs.push_back(id);
    mCustomValues.push_back(value);
  }
}

// ---- SessionSettings ----------------------------------------------------------------------------

SessionSettings::SessionSettings() : Synchronizable("sessionsettings") { Clear(); }

// Nothing is marked for sending; other consoles hear of the cleared state only with a later
// change.
void SessionSettings::Clear() {
  mModeNumber = -1;
  ClearCustomSettings();
  mPublic = false;
}

void SessionSettings::SetPublic(bool open) {
  if (open != mPublic) {
    mPublic = open;
    SetSyncDirty(kAllConsoles);
  }
  if (TheNetSession) TheNetSession->OnSetPublic();
}

void SessionSettings::SetMode(Symbol mode, int number) {
  // Compared before the base class call, which overwrites the old name.
  bool changed = mode != mMode;
  MatchmakingSettings::SetMode(mode, number);
  if (changed) SetSyncDirty(kAllConsoles);
}

void SessionSettings::SetRanked(bool ranked) {
  bool changed = ranked != mRanked;
  MatchmakingSettings::SetRanked(ranked);
  if (changed) SetSyncDirty(kAllConsoles);
}

void SessionSettings::AddCustomSetting(int id, int value) {
  MatchmakingSettings::AddCustomSetting(id, value);
  SetSyncDirty(kAllConsoles);
}

// SyncLoad reads in this same order, so the two must change together. The bits are not used.
void SessionSettings::SyncSave(BinStream& s, unsigned int) const {
  Save(s);
  s << mPublic;
}

void SessionSettings::SyncLoad(BinStream& s, unsigned int) {
  // Only the host describes the session.
  RVSession* session = TheNet.GetSession();
  // A negative sender, or having no session, skips the check. A refused record is left unread and
  // changes nothing.
  if (SyncSender() >= 0 && session && unsigned(SyncSender()) != session->HostStation()) {
    TheDebug.Notify(kNoticeNet, "the session's settings from station %d, which does not host it, are refused",
                    SyncSender());
    return;
  }
  Load(s);
  uint8_t open = 0;
  s >> open;
  // Assigned directly, since SetPublic would mark the settings again and call OnSetPublic for a
  // change that came from the host.
  if (!s.Fail()) mPublic = open != 0;
}

bool SessionSettings::HasSyncPermission() const {
  return !TheNetSession || TheNetSession->IsLocal() || TheNetSession->IsHost();
}

void SessionSettings::OnSynchronizing(unsigned int) {
  if (TheNetSession && !TheNetSession->IsDisabled()) TheNetSession->UpdateSettings();
}

void SessionSettings::OnSynchronized(unsigned int) {
  static const Symbol kSettingsChanged("settings_changed");
  if (TheNetSession) TheNetSession->Handle(Message(kSettingsChanged), false);
}

// ---- NetSearchResult ----------------------------------------------------------------------------

NetSearchResult::NetSearchResult() : mSessionData(SessionData::New()) {
  if (SessionSettings* current = CurrentSessionSettings()) {
    // Copying through the stream form takes the description alone, without the public flag.
    // Writing leaves the position at the end, so the stream is rewound before it is read.
    MemStream copy;
    current->MatchmakingSettings::Save(copy);
    copy.Seek(0, BinStream::kSeekBegin);
    mSettings.Load(copy);
  }
  mOpenSlots = TheNetSession ? TheNetSession->NumOpenSlots() : 0;
}

// The result owns its session data from construction on, so a pointer from GetSessionData is good
// only as long as the result.
NetSearchResult::~NetSearchResult() { delete mSessionData; }

void NetSearchResult::Write(BinStream& s) const {
  mSessionData->Save(s);
  mSettings.Save(s);
  s << uint8_t(mOpenSlots) << mName;
}

// The fields are read in the order Write puts them down; they carry no tags, so a change to one
// method needs the same change in the other.
void NetSearchResult::Load(BinStream& s) {
  mSessionData->Load(s);
  mSettings.Load(s);
  uint8_t slots = 0;
  String name;
  s >> slots >> name;
  mOpenSlots = slots;
  mName = name;
}

// A null argument compares as different.
bool NetSearchResult::Equals(const NetSearchResult* other) const {
  return other && mSessionData->Equals(other->mSessionData) && mOpenSlots == other->mOpenSlots &&
         mName == other->mName;
}

BEGIN_HANDLERS(NetSearchResult)
  HANDLE_EXPR(get_mode_name, mSettings.GetMode())
END_HANDLERS

BEGIN_PROPSYNCS(NetSearchResult)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

SessionSettings* CurrentSessionSettings() {
  // The pointer leads into the session itself, so it is fetched anew for each use and must not be
  // kept past the session's end.
  RVSession* session = TheNet.GetSession();
  return session ? &session->GetSettings() : nullptr;
}
