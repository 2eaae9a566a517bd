// AppChild: connecting to the tool, and reading and running its batches.
#include "platform/AppChild.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string.h>

#include "platform/Debug.h"
#include "platform/NetStream.h"
#include "platform/Tessel.h"
#include "script/DataArray.h"
#include "script/DataBinary.h"
#include "script/DataContext.h"
#include "util/MakeString.h"
#include "util/Option.h"

AppChild* TheAppChild = nullptr;
unsigned short AppChild::sPort = AppChild::kPort;

void AppChild::Init() {
  bool asked = OptionBool("app_child", false);
  [[maybe_unused]] const char* pipe = OptionStr("pipe_name", nullptr);
#ifdef ZORA_DEVELOPMENT
  if (asked && !TheAppChild) TheAppChild = new AppChild(pipe);
#else
  // Running commands from a socket has no place in a release build.
  asked = false;
#endif
  *DataVariable("app_child") = DataNode(int(asked));
}

void AppChild::Terminate() {
  delete TheAppChild;
  TheAppChild = nullptr;
}

AppChild::AppChild(const char*) : mEnabled(true), mStream(nullptr), mSynced(false) {
  // Read once and gone from the environment: what the program starts does not inherit it. The
  // bytes are wiped where they lie first: unsetenv only drops them from the list, and the block
  // the process started with stays readable in /proc/<pid>/environ.
  char* token = std::getenv(kTokenVariable);
  mToken = token ? token : "";
  if (token) explicit_bzero(token, std::strlen(token));
  unsetenv(kTokenVariable);
  if (int(mToken.length()) < kMinTokenLength) {
    TheDebug.Notify(kNoticeNet, "tool link: %s; the link is not opened",
                    mToken.empty() ? "the tool that started the program handed it no token"
                                   : "the token the program was handed is too short");
    return;
  }
  NetAddress address;
  address.mIP = TesselResolveIP();
  address.mPort = sPort;
  if (address.mIP >> 24 != 127) {
    TheDebug.Notify(kNoticeNet, "tool link: the tool's address is not this machine's loopback; the link is not opened");
    return;
  }
  mStream = new NetStream;
  mStream->ClientConnect(address);
  if (mStream->Fail()) Drop("no tool answers");
}

AppChild::~AppChild() { delete mStream; }

void AppChild::Drop(const char* why) {
  TheDebug.Notify(kNoticeNet, "tool link: %s on port %d; the link is closed", why, int(sPort));
  delete mStream;
  mStream = nullptr;
}

void AppChild::Sync() {
  if (mStream) {
    *mStream << int16_t(1);
    mStream->Flush();
  }
  mSynced = true;
}

DataArray* AppChild::ReadCommand(BinStream& s) {
  // Commands from the tool are run, but what they are read as is data only: no directive runs
  // and no macro expands while they are read.
  return DataLoadOutsideArray(s, "app_child");
}

bool AppChild::IsToken(const DataArray* cmd) const {
  static const Symbol kTokenWord("app_child_token");
  if (cmd->Size() != 2 || cmd->Type(0) != kDataSymbol || cmd->LiteralSym(0) != kTokenWord ||
      cmd->Type(1) != kDataString) {
    return false;
  }
  // Compared in full whatever differs, so that the time taken tells nothing of the token.
  const char* given = cmd->LiteralStr(1);
  size_t n = std::strlen(given), want = size_t(mToken.length());
  unsigned diff = unsigned(n != want);
  for (size_t i = 0; i < want; i++) diff |= unsigned(uint8_t(mToken.c_str()[i]) ^ uint8_t(i < n ? given[i] : 0));
  return diff == 0;
}

void AppChild::Poll() {
  while (mStream && mEnabled && !mSynced) {
    DataArray* cmd = ReadCommand(*mStream);
    if (!cmd) {
      // A stream that failed, or one whose bytes no longer make arrays: nothing more can be read.
      Drop(mStream->Fail() ? "the tool went away" : "the tool sent a damaged command");
      break;
    }
    if (!mAccepted) {
      // The peer's first array is the token, or nothing of it runs.
      mAccepted = IsToken(cmd);
      cmd->Release();
      if (!mAccepted) {
        Drop("the peer did not give the token the program was handed");
        break;
      }
      continue;
    }
    cmd->Execute();
    cmd->Release();
  }
  mSynced = false;
}
