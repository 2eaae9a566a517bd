// User: identities, names, pads and the sync record.
#include "platform/User.h"

#include "platform/Debug.h"
#include "platform/Joypad.h"
#include "platform/PlatformMgr.h"
#include "util/BinStream.h"
#include "util/UTF8.h"

User::User() : mOnlineID(new OnlineID), mMachineID(-1) { mUserGuid.Generate(); }

User::~User() { delete mOnlineID; }

void User::SyncSave(BinStream& s, unsigned int mask) const {
  s << int32_t(mMachineID);
  s << UserName();
  mOnlineID->SyncSave(s);
}

BEGIN_HANDLERS(User)
  HANDLE_EXPR(is_local, IsLocal())
  HANDLE_EXPR(get_player_name, UserName())
  HANDLE_ACTION(reset, Reset())
  {
    OBJ_NAME_MATCHES(comes_before) {
      User* other = dynamic_cast<User*>(_msg->GetObj(2));
      return DataNode(other && *this < *other);
    }
  }
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(User)
END_PROPSYNCS

// ---- LocalUser ----------------------------------------------------------------------------------

int LocalUser::GetPadNum() const { return JoypadGetUsersPadNum(const_cast<LocalUser*>(this)); }

void LocalUser::UpdateOnlineID() { mSignedIn = ThePlatformMgr.IsUserSignedIn(this); }

bool LocalUser::IsJoypadConnected() const { return JoypadIsConnectedPadNum(GetPadNum()); }

String LocalUser::UserName() const { return ThePlatformMgr.GetName(GetPadNum()); }

// Only its pad: every other message, those of User and Cvn::Object too, is left unanswered.
BEGIN_HANDLERS(LocalUser)
  HANDLE_EXPR(get_pad_num, GetPadNum())
END_HANDLERS

BEGIN_PROPSYNCS(LocalUser)
  SYNC_SUPERCLASS(User)
END_PROPSYNCS

// ---- RemoteUser ---------------------------------------------------------------------------------

namespace {
// Printable text only: control characters and bytes that are not UTF-8 become '?'.
bool CleanName(String& name) {
  String clean;
  bool changed = false;
  const char* p = name.c_str();
  while (*p) {
    unsigned short code;
    int n = DecodeUTF8(code, p);
    bool bad = code < 0x20 || code == 0x7F || (code == '*' && *p != '*');
    if (bad) {
      clean += '?';
      changed = true;
    } else {
      for (int i = 0; i < n; i++) clean += p[i];
    }
    p += n;
  }
  name = clean;
  return changed;
}
}  // namespace

void RemoteUser::SyncLoad(BinStream& s, unsigned int mask) {
  int32_t machine = -1;
  s >> machine;
  uint32_t length = 0;
  s >> length;
  if (s.Fail()) return;
  uint32_t keep = length < uint32_t(kMaxNameBytes) ? length : uint32_t(kMaxNameBytes);
  char buf[kMaxNameBytes + 1] = {};
  s.Read(buf, int(keep));
  // The rest of a long name is read and dropped, so the record's later fields stay in step.
  for (uint32_t left = length - keep; left > 0 && !s.Fail();) {
    char scratch[256];
    uint32_t n = left < sizeof(scratch) ? left : uint32_t(sizeof(scratch));
    s.Read(scratch, int(n));
    left -= n;
  }
  if (s.Fail()) return;
  mMachineID = machine;
  // A cut can split a character: an incomplete last one is dropped.
  int end = int(keep);
  if (length > keep && end > 0) {
    int lead = end - 1;
    while (lead > 0 && (static_cast<unsigned char>(buf[lead]) & 0xC0) == 0x80) lead--;
    unsigned char c = static_cast<unsigned char>(buf[lead]);
    int need = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (lead + need > end) end = lead;
  }
  buf[end] = 0;
  mName = buf;
  if (CleanName(mName) || length > keep) {
    TheDebug.Notify(kNoticeUser, "the name a remote console sent (%d bytes) was cut or cleaned to \"%s\"",
                               int(length), mName.c_str());
  }
  mOnlineID->SyncLoad(s);
}

BEGIN_HANDLERS(RemoteUser)
  HANDLE_SUPERCLASS(User)
END_HANDLERS

BEGIN_PROPSYNCS(RemoteUser)
  SYNC_SUPERCLASS(User)
END_PROPSYNCS
