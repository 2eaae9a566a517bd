// charttool: fixture charts of every kind, written from their descriptions and dumped as the
// parsed song sees them, read back into exactly their hand-checked listings; the demo song's
// chart; descriptions that do not make a chart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/TempDir.h"
#include "support/TestEnv.h"

namespace {
// charttool is run from the build tree, while the charts, their listings and the configuration are
// read from the test data directory.
std::string Tool() { return std::string(ZORA_BUILD_DIR) + "/tools/charttool"; }
std::string Charts() { return std::string(TestDataDir()) + "/charts/"; }

// A file that can't be opened reads as an empty string, so a missing listing shows up as a
// mismatch against the dumped text and not as an error of its own.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the status of std::system as it comes, which is not the plain exit code, so callers
// compare it with 0 only. The arguments pass through the shell: one that holds a space must bring
// its own quotes.
int RunCharttool(const std::string& args, const std::string& out = "/dev/null") {
  return std::system((Tool() + " " + args + " >" + out + " 2>/dev/null").c_str());
}

// The listing of a chart written from its description, dumped with the tests' configuration.
std::string WriteAndDump(const TempDir& dir, const std::string& chart, const std::string& options) {
  std::string mid = dir.File(chart + ".mid");
  // A failed step returns a marker in place of a listing, so the caller's comparison fails and its
  // message tells whether writing or dumping went wrong.
  if (RunCharttool("write " + Charts() + chart + ".chart " + mid) != 0) return "<not written>";
  std::string listing = dir.File(chart + ".txt");
  if (RunCharttool("dump " + mid + " --config " + Charts() + "config.dta " + options, listing) != 0) return "<not dumped>";
  return ReadText(listing);
}
}  // namespace

TEST(Charttool, FixtureChartsDumpAsTheirHandCheckedListings) {
  // A chart can appear more than once: guitar is listed plain and with the CO suffix, harmony with
  // and without its harmonies. The options decide which hand-checked listing applies.
  struct Case {
    const char* chart;
    const char* options;
    const char* listing;
  } cases[] = {
      {"guitar", "", "guitar.dump"},
      {"guitar", "--suffix CO", "guitar.coop.dump"},
      {"drums", "", "drums.dump"},
      {"vocals", "", "vocals.dump"},
      {"harmony", "", "harmony.dump"},
      {"harmony", "--no-harmony", "harmony.solo.dump"},
      {"separate", "--player guitar --player guitar", "separate.dump"},
      {"events", "", "events.dump"},
      {"japanese", "--lang jpn", "japanese.dump"},
      {"faults", "", "faults.dump"},
  };
  // One directory serves all cases. The second guitar case writes guitar.mid and guitar.txt over
  // the first one's, which does no harm because each listing is read back before the next case
  // runs.
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.chart) + " " + c.options);
    EXPECT_EQ(WriteAndDump(dir, c.chart, c.options), ReadText(Charts() + c.listing));
  }
}

TEST(Charttool, DumpsTheDemoSongsChart) {
  std::string listing;
  {
    // The listing is copied into the outer string, so the checks below need nothing from this
    // directory. Unlike the fixtures, the demo is dumped without --config.
    TempDir dir;
    std::string demo = std::string(ZORA_BUILD_DIR) + "/data/songs/demo/demo.mid";
    ASSERT_EQ(RunCharttool("dump " + demo, dir.File("demo.txt")), 0);
    listing = ReadText(dir.File("demo.txt"));
  }
  // Every part, the harmonies in place of the solo vocals, and the song's sections.
  for (const char* line : {"chart demo.mid\n", "track 0 \"PART GUITAR\": guitar, difficulty 0\n",
                           "track 1 \"PART BASS\": bass, difficulty 0\n", "track 2 \"PART DRUMS\": drum (drums), difficulty 0\n",
                           "track 3 \"PART HARM1\": vocals, difficulty 0\n", "vocal part 3 \"PART HARM3\"\n",
                           "  difficulty 3 mixes: 0 drums0; 23040 drums1\n", "events events_parser (EVENTS): 8\n",
                           "  92.00-92.00 coda\n", "  96.00-96.00 end\n", "  64.00-64.00 venue directed_cut (guitar)\n"}) {
    // Each line is looked for on its own, so neither the order nor the lines between are checked.
    // The newline closing each text pins the line's end: a count of 80 would not match "(EVENTS):
    // 8\n".
    EXPECT_NE(listing.find(line), std::string::npos) << line;
  }
  // A single notice anywhere in the dump fails the test, and the whole listing is then printed to
  // show where it stands.
  EXPECT_EQ(listing.find("notice:"), std::string::npos) << listing;
}

TEST(Charttool, DescriptionsWithFaultsMakeNoChart) {
  TempDir dir;
  struct Case {
    // The name serves as the description's file name and as the label of a failed check.
    const char* name;
    // The first text is one bracket short, with three opened and two closed. The others balance,
    // so they must be refused for what they say.
    const char* text;
  } cases[] = {
      {"unclosed", "(track \"PART GUITAR\" (gems 3 (0 g))"},
      {"slots", "(track \"PART GUITAR\" (gems 3 (0 gx)))"},
      {"difficulty", "(track \"PART GUITAR\" (gems 4 (0 g)))"},
      {"event", "(track \"PART GUITAR\" (strum_all 0))"},
      {"form", "(tracks)"},
      {"tempo", "(tempo (0 0))"},
      {"timesig", "(timesig (0 4 3))"},
  };
  for (const Case& c : cases) {
    dir.Write(std::string(c.name) + ".chart", c.text);
    EXPECT_NE(RunCharttool("write " + dir.File(std::string(c.name) + ".chart") + " " + dir.File("out.mid")), 0) << c.name;
    // A refused description must leave no output behind. All cases share out.mid, so a file left
    // by one would fail the later ones too, and the first name reported is the one to look at.
    EXPECT_FALSE(dir.Exists("out.mid")) << c.name;
  }
  // Beyond bad descriptions, a missing input to either command and an unknown command must also
  // end in a nonzero status.
  EXPECT_NE(RunCharttool("write " + dir.File("missing.chart") + " " + dir.File("out.mid")), 0);
  EXPECT_NE(RunCharttool("dump " + dir.File("missing.mid")), 0);
  EXPECT_NE(RunCharttool("explode"), 0);
}

TEST(Charttool, TheLipSyncNeedsASungTrack) {
  TempDir dir;
  const std::string mid = dir.File("vocals.mid"), out = dir.File("vocals.lipsync");
  // Asserted, because without this chart the refusal of the unknown track below would pass for the
  // wrong reason.
  ASSERT_EQ(RunCharttool("write " + Charts() + "vocals.chart " + mid), 0);
  EXPECT_EQ(RunCharttool("lipsync " + mid + " " + out), 0);
  // Only the size is checked, not the content; a file that was never written reads as empty and
  // fails here too.
  EXPECT_GT(ReadText(out).size(), 40u);
  EXPECT_NE(RunCharttool("lipsync " + mid + " " + out + " --track \"PART NONE\""), 0) << "no such track";
  EXPECT_NE(RunCharttool("lipsync " + dir.File("missing.mid") + " " + out), 0);
}
