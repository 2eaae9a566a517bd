/*
 * Runs the check-layers script over small made-up source trees, and over its default tree, to pin
 * down which includes it refuses. A helper starts the script, keeps its output in a file and cuts
 * each line down to the file and line number. The main test puts allowed and refused includes into
 * one tree and compares the whole set, so a missed refusal and a needless one both fail. The other
 * two tests expect a status of zero.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "support/TempDir.h"

namespace {

// Runs scripts/check-layers over the tree; its exit status, and the file:line of each refusal.
int CheckLayers(const TempDir& tree, std::set<std::string>& refused) {
  std::string cmd = std::string(ZORA_SOURCE_DIR) + "/scripts/check-layers " + tree.Path() + " >" +
                    tree.File("out.txt") + " 2>/dev/null";
  int status = std::system(cmd.c_str());
  std::istringstream out(tree.Read("out.txt"));
  for (std::string line; std::getline(out, line);) {
    // Finds the second colon, so "src/script/Task.h:2: text" is cut to "src/script/Task.h:2". A
    // line with fewer colons is kept whole and shows up as an unexpected entry.
    size_t colon = line.find(':', line.find(':') + 1);
    // The set drops repeated entries and the order of the output, neither of which the tests
    // depend on.
    refused.insert(line.substr(0, colon));
  }
  return status;
}

TEST(LayerCheck, RefusesEachIncludeThatReachesUp) {
  struct Case {
    const char* file;
    const char* text;
    const char* refused;  // file:line, or null when the includes are allowed
  };
  const Case cases[] = {
      {"src/script/Task.h", "#pragma once\n#include \"songdata/SongPos.h\"\n", "src/script/Task.h:2"},
      {"src/util/Option.cpp", "#include \"platform/System.h\"\n#include \"script/DataArray.h\"\n", nullptr},
      {"src/sdk/os/OS.cpp", "#include \"sdk/os/OS.h\"\n#include \"util/Symbol.h\"\n", "src/sdk/os/OS.cpp:2"},
      {"src/render/Rnd.cpp", "#include \"audio/Synth.h\"\n", "src/render/Rnd.cpp:1"},
      {"src/audio/Emitter.cpp", "#include \"render/Rnd.h\"\n#include \"math/Vec.h\"\n", nullptr},
      {"src/world/Crowd.cpp", "  #  include <frontend/Panel.h>\n", "src/world/Crowd.cpp:1"},
      {"src/ui/Label.cpp", "// #include \"app/App.h\"\n#include \"Label.h\"\n#include <vector>\n", nullptr},
      {"tests/ui/LabelTest.cpp", "#include \"support/TestEnv.h\"\n#include \"track/Track.h\"\n",
       "tests/ui/LabelTest.cpp:2"},
      {"tests/support/Helper.h", "#include \"render/Rnd.h\"\n", "tests/support/Helper.h:1"},
      {"tools/pitchscan/pitchscan.cpp", "#include \"audio/vocal/PitchDetector.h\"\n", nullptr},
      {"tests/tools/PitchscanTest.cpp", "#include \"support/Tones.h\"\n#include \"audio/Synth.h\"\n",
       nullptr},
      {"fuzz/support/FuzzEnv.cpp", "#include \"support/TestEnv.h\"\n#include \"ui/UI.h\"\n",
       "fuzz/support/FuzzEnv.cpp:2"},
      {"fuzz/midi.cpp", "#include \"support/FuzzEnv.h\"\n#include \"songdata/Midi.h\"\n", nullptr},
      {"bench/app.cpp", "#include \"app/App.h\"\n", nullptr},
      {"fuzz/seeds/midi/seed.h", "#include \"app/App.h\"\n", nullptr},
  };
  TempDir tree;
  std::set<std::string> expected;
  for (const Case& c : cases) {
    tree.Write(c.file, c.text);
    // An allowed file adds nothing here, so if the script refuses it, the comparison below shows
    // it as an extra entry.
    if (c.refused) expected.insert(c.refused);
  }
  std::set<std::string> refused;
  // One refusal is enough for a nonzero status, even though many files in the tree are fine.
  EXPECT_NE(CheckLayers(tree, refused), 0);
  EXPECT_EQ(refused, expected);
}

TEST(LayerCheck, PassesATreeThatKeepsTheOrder) {
  TempDir tree;
  // songdata may include both audio and render, and app may include online and sdk, so a tree of
  // these two files must pass without output.
  tree.Write("src/songdata/SongData.cpp", "#include \"audio/Synth.h\"\n#include \"render/Rnd.h\"\n");
  tree.Write("src/app/App.cpp", "#include \"online/Net.h\"\n#include \"sdk/vi/VI.h\"\n");
  std::set<std::string> refused;
  EXPECT_EQ(CheckLayers(tree, refused), 0);
  EXPECT_TRUE(refused.empty());
}

TEST(LayerCheck, TheRepositoryKeepsTheOrder) {
  // Run without a tree argument, and with its output left alone, so that refusals appear in the
  // test's own output.
  std::string cmd = std::string(ZORA_SOURCE_DIR) + "/scripts/check-layers";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
