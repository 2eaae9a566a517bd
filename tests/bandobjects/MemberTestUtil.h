// What the band member tests share: the classes registered on a configuration that knows them, and
// a member named in itself whose "main.drv" plays from a clip set of the stance groups, with an
// optional "main_add.drv", instruments and outfits.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bandobjects/TqCharacter.h"
#include "bandobjects/TqTransDraw.h"
#include "character/CharClipBuilder.h"
#include "character/CharClipDriver.h"
#include "character/CharClipGroup.h"
#include "character/CharClipSamples.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "character/CharTestUtil.h"
#include "character/Waypoint.h"
#include "script/Task.h"

inline std::string MemberTestConfig() {
  std::string c = CharTestConfig();
  const std::string extra =
      "(objects (TqCharacter (types)) (TqTransDraw (types)) (CharClipGroup (types)) (CharLookAt (types))"
      " (CharIKHead (types)) (CharLipSyncDriver (types)) (Mat (types)) (Tex (types)) ";
  c.replace(0, std::string("(objects ").size(), extra);
  return c;
}

// One clip of a group: its name and its clip-choice flags.
struct MemberClip {
  const char* name;
  int flags;
};
// Every choice bit: a clip that matches any stance.
constexpr int kMemberAny = 0x7F300;

class MemberTest : public testing::Test {
 protected:
  MemberTest() : mConfig(MemberTestConfig().c_str()), mOldRnd(TheRnd) {
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndGroup);
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndCam);
    REGISTER_OBJ_FACTORY(RndEnviron);
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(TqCharacter);
    REGISTER_OBJ_FACTORY(TqTransDraw);
    CharClipSamples::Init();
    CharInit();
    TheRnd = &mRnd;
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    mMember = new TqCharacter;
    mMember->SetName("member", mMember);
    mMainSet = Make<CharClipSet>("main_clips");
    Groups(mMainSet, {{"stand", {{"stand_ir_s", 0x1100}, {"stand_im_s", 0x4100}, {"stand_im_ns", 0x4200},
                                 {"stand_p_s", 0x10100}}},
                      {"sit", {{"sit_i", 0x2100}, {"sit_p", 0x10100}}},
                      {"mic_stand", {{"mic_stand_a", kMemberAny}}},
                      {"keys_sit", {{"keys_sit_a", kMemberAny}}},
                      {"realtime_idle", {{"rt_ir", 0x1100}, {"rt_p", 0x10100}}},
                      {"song_dlc_one", {{"dlc_a", 0}}},
                      {"step_in2", {{"step_in_a", kMemberAny}}},
                      {"step_out2", {{"step_out_a", kMemberAny}}}});
    Clip(mMainSet, "still", kMemberAny);
    mMain = Make<CharDriver>("main.drv");
    mMain->SetClips(mMainSet);
  }
  ~MemberTest() override {
    delete mMember;
    TheTaskMgr.Terminate();
    RndCam::sCurrent = nullptr;
    RndEnviron::sCurrent = nullptr;
    TheRnd = mOldRnd;
  }

  template <class T>
  T* Make(const char* name, ObjectDir* in = nullptr) {
    T* t = new T;
    t->SetName(name, in ? in : mMember);
    return t;
  }
  // A clip of 8 beats at 2 beats a second.
  CharClipSamples* Clip(CharClipSet* set, const char* name, int flags) {
    CharClipBuilder b(2);
    b.Set(Symbol("a.pos"), 0, Vector3(0, 0, 0));
    b.Set(Symbol("a.pos"), 1, Vector3(1, 0, 0));
    CharClipSamples* c = Make<CharClipSamples>(name, set);
    c->SetStart(0);
    c->SetEnd(8);
    c->SetBeatsPerSec(2);
    b.Build(*c, CharBones::kCompressionOff);
    c->SetFlags(flags);
    return c;
  }
  void Groups(CharClipSet* set, const std::vector<std::pair<const char*, std::vector<MemberClip>>>& groups) {
    for (const auto& g : groups) {
      CharClipGroup* group = Make<CharClipGroup>(g.first, set);
      for (const MemberClip& c : g.second) group->AddClip(Clip(set, c.name, c.flags));
    }
  }
  // "main_add.drv" with its own "sit" group and "still".
  CharDriver* MakeAddDriver() {
    CharClipSet* set = Make<CharClipSet>("add_clips");
    Groups(set, {{"sit", {{"add_sit_i", 0x2100}, {"add_sit_p", 0x10100}}}});
    Clip(set, "still", kMemberAny);
    CharDriver* d = Make<CharDriver>("main_add.drv");
    d->SetClips(set);
    return d;
  }
  // An instrument character named in the member, its scene file given by path.
  Character* MakeInstrument(const char* name, const char* path = "char/inst/guitar.vesk") {
    Character* c = Make<Character>(name);
    c->SetPathName(path);
    return c;
  }

  // A message to the member; its answer.
  DataNode Send(std::initializer_list<DataNode> args) {
    DataArrayPtr msg;
    msg->Resize(int(args.size()) + 1);
    msg->Node(0) = DataNode(static_cast<Cvn::Object*>(mMember));
    int i = 1;
    for (const DataNode& n : args) msg->Node(i++) = n;
    return mMember->Handle(msg.Ptr(), true);
  }

  // The song moved on by a quarter beat, then the member polled (with its drivers once synced).
  void Frame() {
    mBeat += 0.25f;
    TheTaskMgr.SetSecondsAndBeat(mBeat * 0.5f, mBeat, false);
    mMember->Poll();
  }

  // The newest clip of a driver and the mode it was started with, as "clip/mode"; "-" for none.
  static std::string Newest(CharDriver* d) {
    CharClipDriver* c = d ? d->First() : nullptr;
    if (!c || !c->GetClip()) return "-";
    return std::string(c->GetClip()->Name()) + "/" + std::to_string(c->PlayFlags() & 0xF);
  }

  ScopedConfig mConfig;
  Rnd* mOldRnd;
  CharTestRnd mRnd;
  TqCharacter* mMember;
  CharClipSet* mMainSet;
  CharDriver* mMain;
  float mBeat = 0;
};
