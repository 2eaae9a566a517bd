// AppChild: connecting to the tool, and reading and running its batches.
#include "platform/AppChild.h"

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

AppChild::AppChild(const char*) : mEnabled(true), mStream(new NetStream), mSynced(false) {
  NetAddress address;
  address.mIP = TesselResolveIP();
  address.mPort = sPort;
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
  DataArray* cmd = new DataArray(0);
  // Commands from the tool are run, but what they are read as is data only: no directive runs
  // and no macro expands while they are read.
  DataArray::SetFile("app_child");
  bool wasDataOnly = DataLoadDataOnly();
  DataSetLoadDataOnly(true);
  bool ok = cmd->Load(s) && !s.Fail();
  DataSetLoadDataOnly(wasDataOnly);
  if (ok) return cmd;
  cmd->Release();
  return nullptr;
}

void AppChild::Poll() {
  while (mStream && mEnabled && !mSynced) {
    DataArray* cmd = ReadCommand(*mStream);
    if (!cmd) {
      // A stream that failed, or one whose bytes no longer make arrays: nothing more can be read.
      Drop(mStream->Fail() ? "the tool went away" : "the tool sent a damaged command");
      break;
    }
    cmd->Execute();
    cmd->Release();
  }
  mSynced = false;
}
