// NetMessage: the table of message codes and the bounded readers of message fields.
#include "gameplay/NetMessage.h"

#include <algorithm>
#include <cstring>

#include "platform/Debug.h"
#include "util/BinStream.h"

// Ties message class names to one-byte codes and creator functions, and reads length-prefixed
// bytes and text under a caller's limit. Registration stores a creator, a sender looks its code up
// by name, and the receiver turns the code back into a new message. Codes below kNumCodes index
// the fixed table; higher ones index mExtra after kNumCodes is taken off, so appended entries get
// their codes from the order of registration.
NetMessageFactory TheNetMessageFactory;

// The order is the wire protocol: the sync store's, the session's, the song sort's, the session
// manager's, the front end's, gameplay's, the screen synchroniser's and the lock-step manager's
// messages, then the synchronised start's.
const char* const NetMessageFactory::kCodeNames[kNumCodes] = {
    "SyncObjMsg",            "SyncUserMsg",            "SyncAllMsg",              "JoinRequestMsg",
    "JoinResponseMsg",       "NewUserMsg",             "AddUserRequestMsg",       "AddUserResponseMsg",
    "UserLeftMsg",           "UpdateUserDataMsg",      "BeginArbitrationMsg",     "FinishedArbitrationMsg",
    "StartGameOnTimeMsg",    "EndGameMsg",             "VoiceDataMsg",            "DataArrayMsg",
    "SyncSortMsg",           "SyncHighlightMsg",       "SyncSetlistModeMsg",      "KickPlayerMsg",
    "CoattailsAchievementMsg", "BandEventPreviewMsg",  "TriggerBackSoundMsg",     "VerifyBuildVersionMsg",
    "PlayerGameplayMsg",     "RestartGameMsg",         "PlayerStatsMsg",          "SetUserTrackTypeMsg",
    "SetUserDifficultyMsg",  "ReassignUserTrackTypeMsg", "H2HSetTrackTypesMsg",   "ReadyForSongsMsg",
    "LocalSongsMsg",         "SharedSongsMsg",         "ChapterSelectMsg",        "AccomplishmentMsg",
    "SetUpMicsMsg",          "ComponentFocusNetMsg",   "ComponentSelectNetMsg",   "ComponentScrollNetMsg",
    "NetGotoScreenMsg",      "NetPushScreenMsg",       "NetPopScreenMsg",         "NetSyncScreenMsg",
    "BasicStartLockMsg",     "LockResponseMsg",        "EndLockMsg",              "StartGameReadyMsg",
};

void NetMessageFactory::RegisterNetMessage(const String& name, Creator creator) {
  for (int i = 0; i < kNumCodes; i++) {
    if (std::strcmp(kCodeNames[i], name.c_str()) != 0) continue;
    if (!mCreators[i]) {
      mCreators[i] = creator;
      return;
    }
    // The name's place is already filled, so the search ends and the class is appended below.
    break;
  }
  // The loop ends alike for a taken place and an unknown name; this tells them apart, so only the
  // unknown name is reported.
  bool inTable = std::any_of(std::begin(kCodeNames), std::end(kCodeNames),
                             [&](const char* n) { return std::strcmp(n, name.c_str()) == 0; });
  // Codes 0 to 255 fit in the byte, so beyond the 48 of the table there is room for 208 appended
  // classes.
  if (NumEntries() >= 256) {
    TheDebug.Notify(kNoticeNet, "the message class %s cannot be registered: every one-byte code is taken",
                    name.c_str());
    return;
  }
  // A class the table lacks has no code another console knows.
  if (!inTable) {
    // NumEntries is read before the push, so it is the code the new entry is about to get: 48 for
    // the first one.
    TheDebug.Notify(kNoticeNet, "the message class %s is not in the table of codes; it takes code %d", name.c_str(),
                    NumEntries());
  }
  mExtra.push_back(Extra{name, creator});
}

// The table is searched first, so a name registered twice keeps its table code; its appended entry
// is reached only by number.
unsigned char NetMessageFactory::GetNetMessageByteCode(const char* name) const {
  for (int i = 0; i < kNumCodes; i++) {
    if (std::strcmp(kCodeNames[i], name) == 0) return (unsigned char)i;
  }
  for (size_t i = 0; i < mExtra.size(); i++) {
    if (mExtra[i].name == name) return (unsigned char)(kNumCodes + int(i));
  }
  return 0;
}

unsigned char NetMessageFactory::GetNetMessageByteCode(const String& name) const {
  return GetNetMessageByteCode(name.c_str());
}

NetMessage* NetMessageFactory::CreateNetMessage(unsigned char code) const {
  Creator creator = nullptr;
  if (code < kNumCodes) {
    creator = mCreators[code];
  } else if (size_t(code - kNumCodes) < mExtra.size()) {
    // Code 50 is the appended entry at index 2.
    creator = mExtra[size_t(code - kNumCodes)].creator;
  }
  return creator ? creator() : nullptr;
}

const char* NetMessageFactory::EntryName(int code) const {
  if (code >= 0 && code < kNumCodes) return kCodeNames[code];
  // The text belongs to the entry's String, so use it before the next registration or Clear, which
  // may move or free it.
  if (code >= kNumCodes && size_t(code - kNumCodes) < mExtra.size()) return mExtra[size_t(code - kNumCodes)].name.c_str();
  return nullptr;
}

bool NetMessageFactory::IsRegistered(int code) const {
  if (code >= 0 && code < kNumCodes) return mCreators[code] != nullptr;
  // An appended entry counts as registered by being there, while a place in the table needs a
  // creator.
  return code >= kNumCodes && size_t(code - kNumCodes) < mExtra.size();
}

void NetMessageFactory::Clear() {
  std::fill(std::begin(mCreators), std::end(mCreators), nullptr);
  mExtra.clear();
}

bool ReadNetBytes(BinStream& s, std::vector<char>& out, uint32_t max) {
  uint32_t n = 0;
  s >> n;
  // Emptied before the checks, so a refused length leaves no old bytes behind. A length equal to
  // max is accepted, and a length of 0 succeeds with out empty.
  out.clear();
  if (s.Fail() || n > max) return false;
  // In steps, so a length that lies costs no more than the bytes that came.
  constexpr uint32_t kStep = 1 << 16;
  while (out.size() < n) {
    size_t got = out.size();
    // A length of 150000 is read as 65536, 65536 and 18928 bytes.
    size_t step = std::min<size_t>(kStep, n - got);
    out.resize(got + step);
    s.Read(out.data() + got, int(step));
    if (s.Fail()) {
      out.clear();
      return false;
    }
  }
  return true;
}

bool ReadNetString(BinStream& s, String& out, uint32_t max) {
  std::vector<char> bytes;
  // The assignment below stops at the first zero byte, so text holding one is refused rather than
  // cut short. On failure out keeps its old value.
  if (!ReadNetBytes(s, bytes, max) || std::find(bytes.begin(), bytes.end(), '\0') != bytes.end()) return false;
  // Added after the read, so max limits the text alone.
  bytes.push_back('\0');
  out = bytes.data();
  return true;
}
