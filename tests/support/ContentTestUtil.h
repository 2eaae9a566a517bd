// The content manager brought up over a flash folder of the test's own, with a callback that
// records what it is told, and frames that poll what a frame polls.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/CntSdModule.h"
#include "platform/WiiContentMgr.h"
#include "script/DataArray.h"
#include "script/DataLoader.h"
#include "sdk/cnt/CNTTitle.h"
#include "sdk/cntsd/CNTSD.h"
#include "sdk/ec/ECHost.h"
#include "sdk/nand/NAND.h"
#include "support/ScopedConfig.h"
#include "support/TempDir.h"
#include "util/LoadMgr.h"

// Records every call in order: "mounted HOST/001", "loaded HOST/001 song_a song_b", ...
class ContentRecorder : public ContentMgr::Callback {
 public:
  void ContentStarted() override { mEvents.push_back("started"); }
  bool ContentDiscovered(Symbol name) override {
    mEvents.push_back(std::string("discovered ") + name.Str());
    return mKnown;
  }
  void ContentMounted(const char* name, const char* root) override {
    int mounted = 0;
    for (Content* c : TheContentMgr->Contents()) mounted += c->GetState() == Content::kMounted ? 1 : 0;
    if (mounted > mMostMounted) mMostMounted = mounted;
    mEvents.push_back(std::string("mounted ") + name);
  }
  void ContentFailed(const char* name) override { mEvents.push_back(std::string("failed ") + name); }
  void ContentLoaded(Loader* loader, ContentLocT location, Symbol name) override {
    std::string line = std::string("loaded ") + name.Str();
    DataLoader* d = dynamic_cast<DataLoader*>(loader);
    if (d && !d->Data()) line += " <nothing>";
    for (int i = 0; d && d->Data() && i < d->Data()->Size(); i++) {
      DataArray* songs = d->Data();
      if (songs->Type(i) == kDataArray && songs->Array(i)->Size() > 0) line += std::string(" ") + songs->Array(i)->Str(0);
    }
    mEvents.push_back(line);
    mLocations.push_back(location);
  }
  void ContentDone() override { mEvents.push_back("done"); }
  const char* ContentPattern() override { return "songs.dta"; }
  const char* ContentDir() override { return "songs"; }
  const char* ContentDirAlt() override { return "songs"; }

  // The events that begin with the word.
  std::vector<std::string> Only(const char* word) const {
    std::vector<std::string> out;
    for (const std::string& e : mEvents) {
      if (e.rfind(word, 0) == 0) out.push_back(e);
    }
    return out;
  }

  bool mKnown = true;  // the answer to ContentDiscovered
  int mMostMounted = 0;
  std::vector<std::string> mEvents;
  std::vector<ContentLocT> mLocations;
};

class ContentTest : public testing::Test {
 protected:
  ContentTest(const char* config = kConfig) : mConfig(config) {}

  void SetUp() override {
    NANDSetRoot(mFlash.Path().c_str());
    CNTClearFaults();
    ECHostClearFaults();
    CNTSDHostClearFaults();
    CNTSDHostSetCard(nullptr);
    TheWiiContentMgr.PreInit();
    TheWiiContentMgr.Init();
    // The last test's contents go.
    TheWiiContentMgr.StartRefresh();
    Frames([] { return TheContentMgr->RefreshDone(); });
    TheContentMgr->RegisterCallback(&mRecorder);
    mRecorder.mEvents.clear();
  }
  void TearDown() override {
    TheContentMgr->UnregisterCallback(&mRecorder);
    TheWiiContentMgr.Terminate();
    CNTSDHostSetCard(nullptr);
    NANDSetRoot(".");
  }

  // A pair: content n with its song list, n + 1 with the song's data.
  void Pair(int n, const std::string& songs, const char* code = "HOST") {
    char dir[32];
    std::snprintf(dir, sizeof(dir), "title/%s/%03d/", code, n);
    mFlash.Write(std::string(dir) + "content/songs/songs.dta", songs);
    std::snprintf(dir, sizeof(dir), "title/%s/%03d/", code, n + 1);
    mFlash.Write(std::string(dir) + "content/songs/data.bin", "song data");
  }
  void Half(int n, const char* code = "HOST") {
    char path[48];
    std::snprintf(path, sizeof(path), "title/%s/%03d/content/x", code, n);
    mFlash.Write(path, "half");
  }

  // One frame's polls, as the system poll runs them, until done() or the bound.
  virtual void Frame() {
    TheLoadMgr.Poll();
    TheContentMgr->PollRefresh();
  }
  bool Frames(const std::function<bool()>& done, int most = 2000) {
    for (int i = 0; i < most; i++) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  // The card module copies on a thread of its own: frames go on until `done`, however busy the
  // machine, within a bound that only a hung copy reaches.
  bool FramesWhileCopying(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  bool Refresh() {
    TheContentMgr->SetRefreshRequested(true);
    TheContentMgr->StartRefresh();
    return Frames([] { return TheContentMgr->RefreshDone(); });
  }
  std::vector<std::string> ContentNames() {
    std::vector<std::string> names;
    for (Content* c : TheContentMgr->Contents()) names.push_back(c->FileName().Str());
    return names;
  }
  WiiContent* Find(const char* name) {
    for (Content* c : TheContentMgr->Contents()) {
      if (std::string(c->FileName().Str()) == name) return static_cast<WiiContent*>(c);
    }
    return nullptr;
  }

  static constexpr const char* kConfig =
      "(store (titles \"HOST\" \"EXTR\"))"
      "(net (game (code \"HOST\")) (commerce (appid \"app-key-31337\") (pcpw \"\") (tin \"tin-key-4242\")))"
      "(content_mgr (roots))";

  TempDir mFlash;
  ScopedConfig mConfig;
  ContentRecorder mRecorder;
};

// An object that keeps the messages it is sent: "transfer_complete 0".
class MessageRecorder : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool) override {
    std::string line = Cvn::MsgSelector(msg).Str();
    for (int i = 2; i < msg->Size(); i++) {
      if (msg->Type(i) == kDataInt) line += " " + std::to_string(msg->Int(i));
    }
    mMessages.push_back(line);
    return DataNode(0);
  }
  std::vector<std::string> mMessages;
};
