// cliptool: a scene of clips written through the engine's own save code, then listed for
// people in both forms; a file that does not load.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "character/CharClipBuilder.h"
#include "character/CharClipGroup.h"
#include "character/CharClipSamples.h"
#include "platform/Paths.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "support/TempDisc.h"

namespace {
// Returns the tool's own exit code, or -1 when it could not be started or did not exit normally.
// The output is appended to out, so a caller that compares it must pass an empty string.
int RunCliptool(const std::string& args, std::string* out) {
  const std::string cmd = std::string(ZORA_BUILD_DIR) + "/tools/cliptool " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) out->append(buf, n);
  // The pipe is read to its end first, since closing it early could cut the tool off while it
  // still writes; pclose then waits for its status.
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Saves the same objects twice, once with cache mode off and once on. The mode is global, so the
// caller's setting is put back at the end.
void SaveForms(TempDisc& disc, const char* file, ObjectDir* dir) {
  const bool old = DirLoader::CacheMode();
  for (bool platform : {false, true}) {
    std::filesystem::create_directories(disc.File(FileGetPath(file)) + "/gen");
    DirLoader::SetCacheMode(platform);
    ASSERT_TRUE(DirLoader::SaveObjects(file, dir));
  }
  DirLoader::SetCacheMode(old);
}
}  // namespace

TEST(Cliptool, ListsEveryClipWithItsChannelsTransitionsAndEvents) {
  TempDisc disc;
  auto* dir = new ObjectDir;
  dir->SetName("clips", dir);
  auto* walk = new CharClipSamples;
  walk->SetName("walk", dir);
  auto* idle = new CharClipSamples;
  idle->SetName("idle", dir);
  CharClipBuilder b(3);
  // The y values are 0, 1 and 2, but the listing shows 0, 0.991852 and 1.9837: compressed vectors
  // do not come back exactly.
  for (int s = 0; s < 3; s++) b.Set(Symbol("bone_pelvis.pos"), s, Vector3(0, float(s), 1));
  // Only the last of the three samples is set, and the other two list as 0. Half a radian is
  // 28.6479 degrees; the stored value reads back as 28.6409.
  b.Set(Symbol("bone_head.rotz"), 2, 0.5f);
  // A held channel has one value for the whole clip, so it is listed under "held" and not among
  // the samples.
  b.Hold(Symbol("bone_jaw.quat"), Cvn::Quat(0, 0, 0, 1));
  b.Build(*walk, CharBones::kCompressionVectors);
  walk->SetEnd(2);
  // The listing splits this value into its parts: 0x3 is the blend, 0x20 the loop and 0x4000
  // BeatAlign4.
  walk->SetPlayFlags(0x4023);
  walk->SetBlendWidth(1);
  // Two nodes to the same clip share one "to idle" line in the listing, in the order they were
  // added.
  walk->AddNode(idle, {1, 0});
  walk->AddNode(idle, {2, 0.5f});
  walk->AddFrameEvent(Symbol("step"), 1.5f);
  idle->SetEnd(4);
  // The group is saved with the clips but has no entry in the expected listing, which holds clips
  // only.
  auto* group = new CharClipGroup;
  group->SetName("moves", dir);
  group->AddClip(walk);
  SaveForms(disc, "char/clips.vesk", dir);
  delete dir;
  // One text serves both forms, so the platform form must list exactly like the source form. idle
  // comes before walk although walk was created first.
  const std::string want =
      "clip idle: CharClipSamples\n"
      "  beats 0 to 4, 1 a second; flags 0x0; play flags 0x0: blend 0, loop 0x0, NoAlign\n"
      "  blend width 0, range 0, relative none\n"
      "  full samples: 0 at compression 0, evenly spaced\n"
      "clip walk: CharClipSamples\n"
      "  beats 0 to 2, 1 a second; flags 0x0; play flags 0x4023: blend 3, loop 0x20, BeatAlign4\n"
      "  blend width 1, range 0, relative none\n"
      "  full samples: 3 at compression 2, evenly spaced\n"
      "    bone_pelvis.pos (1): 0 0 0.991852 | 0 0.991852 0.991852 | 0 1.9837 0.991852\n"
      "    bone_head.rotz (1): deg 0 raw 0 | deg 0 raw 0 | deg 28.6409 raw 819\n"
      "  held:\n"
      "    bone_jaw.quat (1): quat(0 0 0 1) euler(0 -0 -0)\n"
      "  transitions:\n"
      "    to idle: leave 1 enter 0, leave 2 enter 0.5\n"
      "  events:\n"
      "    1.5 step\n";
  for (const char* form : {"", " --platform"}) {
    SCOPED_TRACE(form);
    std::string out;
    EXPECT_EQ(RunCliptool("dump " + disc.Path() + " char/clips.vesk" + form, &out), 0);
    EXPECT_EQ(out, want);
  }
  std::string out;
  // The exact codes matter here: 1 for a scene that does not load, 2 for a command line the tool
  // does not accept.
  EXPECT_EQ(RunCliptool("dump " + disc.Path() + " char/none.vesk", &out), 1);
  EXPECT_EQ(RunCliptool("list", &out), 2);
}
