// A replay of clip playback on a small character: a walk that moves the character, an idle
// aligned to four beats and a wrapping nod, requested at song beats with different blend modes,
// traced frame by frame (the chain, the events fired, the bones and the character) against the
// committed trace. ZORA_UPDATE_GOLDEN=1 writes the trace instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "CharTestUtil.h"
#include "ClipTestUtil.h"
#include "character/CharClipDriver.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "character/CharServoBone.h"
#include "script/DataFunc.h"
#include "script/Task.h"
#include "support/TestEnv.h"

namespace {
std::string gReplayEvents;

const char* kReplayClipTypes = "(traced (enter {replay_log $this enter}) (exit {replay_log $this exit})"
                               " (step {replay_log $this step}) (nod {replay_log $this nod}))";

class ReplayTest : public CharTest {
 protected:
  ReplayTest() : CharTest(kReplayClipTypes) {
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    DataRegisterFunc(Symbol("replay_log"), [](DataArray* a) {
      char buf[96];
      std::snprintf(buf, sizeof(buf), " %s:%s%s", a->GetObj(1)->Name(), a->Sym(2).Str(),
                    a->Sym(2) == "step" || a->Sym(2) == "nod"
                        ? (DataVariable(Symbol("clip.instant"))->Int() ? "+" : "0")
                        : "");
      gReplayEvents += buf;
      return DataNode(0);
    });
  }
  ~ReplayTest() override { TheTaskMgr.Terminate(); }

  CharClipSamples* MakeClip(const char* name, float end, const CharClipBuilder& b) {
    CharClipSamples* c = Make<CharClipSamples>(name, mSet);
    c->SetEnd(end);
    b.Build(*c, CharBones::kCompressionRotations);
    c->SetType(Symbol("traced"));
    return c;
  }

  CharClipSet* mSet = nullptr;
};

std::string ReplayFmt(const char* fmt, float a, float b = 0, float c = 0) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), fmt, double(a) + 0.0, double(b) + 0.0, double(c) + 0.0);
  return buf;
}

TEST_F(ReplayTest, PlaybackOfAScriptOfRequestsMatchesTheTrace) {
  // The skeleton: a pelvis with a spine and head above it and two hands.
  RndTransformable* pelvis = MakeBone("bone_pelvis.trans", Vector3(0, 0, 1), mChar);
  RndTransformable* spine = MakeBone("bone_spine.trans", Vector3(0, 0, 0.3f), pelvis);
  RndTransformable* head = MakeBone("bone_head.trans", Vector3(0, 0, 0.4f), spine);
  RndTransformable* left = MakeBone("bone_L-hand.trans", Vector3(-0.4f, 0, 0.2f), spine);
  RndTransformable* right = MakeBone("bone_R-hand.trans", Vector3(0.4f, 0, 0.2f), spine);
  RndTransformable* bones[] = {pelvis, spine, head, left, right};
  CharServoBone* servo = Make<CharServoBone>("servo");
  servo->AddBones(std::vector<CharBones::Bone>{
      Sym("bone_pelvis.pos"), Sym("bone_spine.rotz"), Sym("bone_head.rotx"), Sym("bone_L-hand.pos"),
      Sym("bone_R-hand.quat"), Sym("bone_facing.pos"), Sym("bone_facing.rotz"), Sym("bone_facing_delta.pos"),
      Sym("bone_facing_delta.rotz")});

  mSet = Make<CharClipSet>("clips");
  // The walk: a bob of the pelvis, a swing of the hand and the spine, one unit forward a beat.
  CharClipBuilder walk(9);
  for (int i = 0; i < 9; i++) {
    const float t = float(i) * 0.5f;
    walk.Set(Sym("bone_pelvis.pos"), i, Vector3(0, 0, 1 + 0.05f * float(i % 2)));
    walk.Set(Sym("bone_L-hand.pos"), i, Vector3(-0.4f, 0.2f * float(i % 4 == 1) - 0.2f * float(i % 4 == 3), 0.2f));
    walk.Set(Sym("bone_spine.rotz"), i, 0.1f * float(i % 2) - 0.05f);
    walk.Set(Sym("bone_facing.pos"), i, Vector3(t, 0, 0));
    walk.Set(Sym("bone_facing.rotz"), i, 0.0f);
  }
  // Every clip carries every channel, as the clips of one skeleton do: the first clip playing
  // decides what the buffer keeps of the last frame.
  walk.Hold(Sym("bone_head.rotx"), 0.0f);
  walk.Hold(Sym("bone_R-hand.quat"), Cvn::Quat(0, 0, 0, 1));
  CharClipSamples* walkClip = MakeClip("walk", 4, walk);
  walkClip->AddFrameEvent(Symbol("step"), 1);
  walkClip->AddFrameEvent(Symbol("step"), 3);
  walkClip->SetBlendWidth(1);
  walkClip->SetDefaultLoop(0x20);
  // The idle, in phase with the bar: the hand raised and lowered, the right hand turning.
  CharClipBuilder idle(5);
  for (int i = 0; i < 5; i++) {
    idle.Set(Sym("bone_pelvis.pos"), i, Vector3(0, 0, 0.98f));
    idle.Set(Sym("bone_L-hand.pos"), i, Vector3(-0.4f, 0, 0.2f + 0.1f * float(i % 2)));
    idle.Set(Sym("bone_R-hand.quat"), i, Cvn::Quat(0, 0, std::sin(0.2f * float(i)), std::cos(0.2f * float(i))));
    idle.Set(Sym("bone_spine.rotz"), i, 0.0f);
  }
  idle.Hold(Sym("bone_head.rotx"), 0.0f);
  idle.Hold(Sym("bone_facing.pos"), Vector3(0, 0, 0));
  idle.Hold(Sym("bone_facing.rotz"), 0.0f);
  CharClipSamples* idleClip = MakeClip("idle", 4, idle);
  idleClip->SetBlendWidth(2);
  idleClip->SetBeatAlignMode(kPlayBeatAlign4);
  // The nod wraps around its two beats.
  CharClipBuilder nod(3);
  for (int i = 0; i < 3; i++) nod.Set(Sym("bone_head.rotx"), i, 0.3f * float(i == 1));
  nod.Hold(Sym("bone_pelvis.pos"), Vector3(0, 0, 1));
  nod.Hold(Sym("bone_L-hand.pos"), Vector3(-0.4f, 0, 0.2f));
  nod.Hold(Sym("bone_R-hand.quat"), Cvn::Quat(0, 0, 0, 1));
  nod.Hold(Sym("bone_spine.rotz"), 0.0f);
  nod.Hold(Sym("bone_facing.pos"), Vector3(0, 0, 0));
  nod.Hold(Sym("bone_facing.rotz"), 0.0f);
  CharClipSamples* nodClip = MakeClip("nod", 2, nod);
  nodClip->AddFrameEvent(Symbol("nod"), 1);
  nodClip->SetBlendWidth(1);
  nodClip->SetDefaultLoop(0x20);
  idleClip->AddNode(nodClip, CharGraphNode{3, 0});

  CharDriver* driver = Make<CharDriver>("main.drv");
  driver->SetClips(mSet);
  driver->SetBones(servo);
  mChar->Enter();
  servo->Enter();
  driver->Enter();

  struct Request {
    float beat;
    const char* clip;
    int flags;
  } requests[] = {{0, "walk", 0}, {2, "idle", 0}, {2.25f, "nod", 3}, {8, "walk", 2}, {9.5f, "idle", 8}};
  std::ostringstream trace;
  float beat = 0;
  size_t next = 0;
  for (int frame = 0; frame <= 48; frame++) {
    gReplayEvents.clear();
    std::string asked;
    while (next < std::size(requests) && requests[next].beat <= beat) {
      driver->Play(DataNode(Symbol(requests[next].clip)), requests[next].flags, CharDriver::kNoBeat, 0);
      asked += std::string(" play ") + requests[next].clip;
      next++;
    }
    TheTaskMgr.SetSecondsAndBeat(beat * 0.5f, beat, frame == 0);
    driver->Poll();
    servo->Poll();
    trace << ReplayFmt("%5.2f", beat) << asked << " |";
    for (CharClipDriver* d = driver->First(); d; d = d->Next()) {
      trace << " " << d->GetClip()->Name() << ReplayFmt("@%.3f w%.3f", d->Beat(), d->AppliedWeight());
    }
    trace << " |" << gReplayEvents << "\n";
    for (RndTransformable* b : bones) {
      const Transform& x = b->LocalXfm();
      trace << "   " << b->Name() << ReplayFmt(" %.3f %.3f %.3f", x.v.x, x.v.y, x.v.z)
            << ReplayFmt(" x %.3f %.3f %.3f", x.m.x.x, x.m.x.y, x.m.x.z)
            << ReplayFmt(" y %.3f %.3f %.3f\n", x.m.y.x, x.m.y.y, x.m.y.z);
    }
    const Transform& c = mChar->LocalXfm();
    trace << "   char" << ReplayFmt(" %.3f %.3f %.3f\n", c.v.x, c.v.y, c.v.z);
    beat += 0.25f;
  }

  const std::string path = std::string(TestDataDir()) + "/golden/anim_replay.txt";
  const char* update = std::getenv("ZORA_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::ofstream(path) << trace.str();
    return;
  }
  std::ifstream in(path);
  std::stringstream want;
  want << in.rdbuf();
  ASSERT_FALSE(want.str().empty()) << "no trace at " << path;
  // Line by line, so that a difference shows where it starts.
  std::istringstream got(trace.str()), expected(want.str());
  std::string g, e;
  int line = 0;
  while (std::getline(expected, e)) {
    line++;
    ASSERT_TRUE(std::getline(got, g)) << "the trace ends early at line " << line;
    ASSERT_EQ(g, e) << "line " << line;
  }
  EXPECT_FALSE(std::getline(got, g)) << "the trace goes on past line " << line;
}
}  // namespace
