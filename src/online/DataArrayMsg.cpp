// DataArrayMsg: the array's bytes, and the checks before it runs.
#include "online/DataArrayMsg.h"

#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataBinary.h"
#include "util/BufStream.h"
#include "util/MemStream.h"
#include "util/TextStream.h"

void SessionMsgsInit() {
  if (!TheNetMessageFactory.IsRegistered(DataArrayMsg::StaticByteCode())) DataArrayMsg::Register();
}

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
  DataArray* allowed = SystemConfig("net", "remote_commands");
  Symbol head = array->LiteralSym(0);
  for (int i = 1; allowed && i < allowed->Size(); i++) {
    if (allowed->Type(i) == kDataSymbol && allowed->LiteralSym(i) == head) return nullptr;
  }
  return "its command is not one other consoles may run here";
}

void DataArrayMsg::Dispatch() {
  DataArray* array = Array();
  if (const char* why = array ? Refusal(array) : "its bytes hold no array") {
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
