// DataArrayMsg: the array's bytes, and the checks before it runs.
#include "online/DataArrayMsg.h"

#include <cstring>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/NetSession.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataBinary.h"
#include "util/BufStream.h"
#include "util/MemStream.h"
#include "util/TextStream.h"

namespace {
const char* const kNotAllowed = "its command is not one other consoles may run here";
}  // namespace

DataArrayMsg::DataArrayMsg(DataArray* array) {
  MemStream s(false);
  array->Save(s);
  mBytes.assign(s.Buffer(), s.Buffer() + s.BufferSize());
}

void DataArrayMsg::Save(BinStream& s) const {
  s << uint32_t(mBytes.size());
  s.Write(mBytes.data(), int(mBytes.size()));
}

void DataArrayMsg::Load(BinStream& s) {
  if (!ReadNetBytes(s, mBytes, kMaxDataArrayMsgBytes) && !s.Fail()) Refuse("its array is longer than a message may carry");
}

DataArray* DataArrayMsg::Array() const {
  if (mBytes.empty()) return nullptr;
  BufStream s(const_cast<char*>(mBytes.data()), int(mBytes.size()), false);
  DataArray* array = DataLoadOutsideArray(s, "net");
  if (array && !s.Eof()) {
    array->Release();
    return nullptr;
  }
  return array;
}

namespace {

// The configuration's entry that lets other consoles run the command of that name: the name
// alone (any message), or an array of the name and the only messages it may be sent; null when
// none does.
const DataNode* AllowedEntry(const char* head) {
  DataArray* allowed = SystemConfig("net", "remote_commands");
  for (int i = 1; allowed && i < allowed->Size(); i++) {
    const DataNode& n = allowed->Node(i);
    if (n.Type() == kDataSymbol && std::strcmp(n.LiteralSym().Str(), head) == 0) return &n;
    if (n.Type() == kDataArray && n.LiteralArray()->Size() > 0 && n.LiteralArray()->Type(0) == kDataSymbol &&
        std::strcmp(n.LiteralArray()->LiteralSym(0).Str(), head) == 0) {
      return &n;
    }
  }
  return nullptr;
}

bool Allowed(const char* head) { return AllowedEntry(head) != nullptr; }

// A command of a restricted entry carries one of the messages it lists, and nothing after it.
bool AllowedMessage(const DataArray* array) {
  const DataNode* entry = AllowedEntry(array->LiteralSym(0).Str());
  if (!entry || entry->Type() != kDataArray) return entry != nullptr;
  const DataArray* messages = entry->LiteralArray();
  if (array->Size() != 2 || array->Type(1) != kDataSymbol) return false;
  for (int i = 1; i < messages->Size(); i++) {
    if (messages->Type(i) == kDataSymbol && messages->LiteralSym(i) == array->LiteralSym(1)) return true;
  }
  return false;
}

// A command of a restricted entry is one the session's leader runs for another console of its
// session: refused on any other console, and from a station none of the session's players is on.
// A message dispatched here without a station (this console's own) is not checked.
const char* RestrictedRefusal(const DataArray* array, int sender) {
  const DataNode* entry = AllowedEntry(array->LiteralSym(0).Str());
  if (!entry || entry->Type() != kDataArray || sender < 0) return nullptr;
  if (!IsLeaderLocal()) return "this console does not lead the session";
  std::vector<BandUser*> members;
  if (TheBandUserMgr) TheBandUserMgr->GetBandUsersInSession(members);
  for (BandUser* u : members) {
    if (u && !u->IsLocal() && u->GetMachineID() == sender) return nullptr;
  }
  return "its console has no player in the session";
}

bool OnlyValues(const DataArray* a, int depth) {
  if (depth > 16) return false;
  for (int i = 0; i < a->Size(); i++) {
    switch (a->Type(i)) {
      case kDataInt:
      case kDataFloat:
      case kDataSymbol:
      case kDataString:
        break;
      case kDataArray:
        if (!OnlyValues(a->Array(i), depth + 1)) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

const char* DataArrayMsg::Refusal(const DataArray* array) {
  if (!array || array->Size() == 0 || array->Type(0) != kDataSymbol) return "it is not a command";
  if (!OnlyValues(array, 0)) return "it holds more than values (a command, variable, property or object)";
  return AllowedMessage(array) ? nullptr : kNotAllowed;
}

const char* DataArrayMsg::HeadRefusal() const {
  // The array's header, then its first node: a symbol's kind and its text.
  BufStream s(const_cast<char*>(mBytes.data()), int(mBytes.size()), false);
  int16_t count = 0, line = 0, reserved = 0;
  int32_t kind = 0;
  s >> count >> line >> reserved >> kind;
  char head[128];
  if (!s.Fail() && count > 0 && kind == kDataSymbol) s.ReadString(head, sizeof(head));
  if (s.Fail() || count <= 0 || kind != kDataSymbol) return "it is not a command";
  return Allowed(head) ? nullptr : kNotAllowed;
}

void DataArrayMsg::Dispatch() {
  // A command this console does not run is refused before its array is read, so that nothing of
  // it (its symbols among them) is kept.
  const char* why = HeadRefusal();
  DataArray* array = why ? nullptr : Array();
  if (!why) why = array ? Refusal(array) : "its bytes hold no array";
  if (!why) why = RestrictedRefusal(array, Sender());
  if (why) {
    TheDebug.Notify(kNoticeNet, "a script array from another console is not run: %s", why);
  } else {
    array->Execute();
  }
  if (array) array->Release();
}

void DataArrayMsg::Print(TextStream& s) const {
  if (DataArray* array = Array()) {
    array->Print(s, kDataArray, false);
    array->Release();
  }
  s << "\n";
}
