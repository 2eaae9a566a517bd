// ScopedUnseen: the host booted as a run nobody sees (headless, the mix pumped, no picture asked
// for, no executor chosen) or as one somebody might watch (headless alone), for the life of a
// test; then put back as a watched run on the disc and with the executor's choice that were there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/HostWatch.h"
#include "platform/System.h"
#include "sdk/dvd/DVD.h"
#include "sdk/gx/GXHost.h"
#include "sdk/vi/VI.h"

class ScopedUnseen {
 public:
  explicit ScopedUnseen(bool unseen) : mRoot(DVDRoot()), mChosen(GXHostExecutorChosen()) {
    // An executor an earlier test chose would take the pictures nobody asks for here.
    GXHostSetExecutorChosen(false);
    std::vector<const char*> args = {"zora", "-host_headless", "-host_data", mTemp.c_str()};
    if (unseen) args.insert(args.end(), {"-host_audio", "pump"});
    SystemHostBoot(int(args.size()), const_cast<char**>(args.data()));
  }
  ~ScopedUnseen() {
    const char* args[] = {"zora", "-host_headless", "-host_data", mTemp.c_str()};
    SystemHostBoot(4, const_cast<char**>(args));
    VISetPaced(true);
    DVDSetRoot(mRoot.c_str());
    GXHostSetExecutorChosen(mChosen);
  }
  ScopedUnseen(const ScopedUnseen&) = delete;
  ScopedUnseen& operator=(const ScopedUnseen&) = delete;

 private:
  std::string mRoot;
  bool mChosen;
  std::string mTemp = std::filesystem::temp_directory_path().string();
};
