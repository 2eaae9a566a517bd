// The band's classes as the started program has them: a "BandLabel" made by name is the front
// end's label, the HUD's directories answer to their directory names, and the menu widgets of
// the data root's types bind their looks (the difficulty display's set_song reading the song
// library).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "bandobjects/BandButton.h"
#include "bandobjects/InstrumentDifficultyDisplay.h"
#include "bandobjects/MeterDisplay.h"
#include "bandobjects/PitchArrow.h"
#include "bandobjects/StarDisplay.h"
#include "frontend/shell/TqLabel.h"
#include "gameplay/SongMgr.h"

namespace {
// Makes an object through the factory registered under cls and gives it the data type named. The
// dynamic_cast yields null when that factory makes some other class, so callers check before use;
// the object is the caller's to delete.
template <class T>
T* Made(const char* cls, const char* type) {
  T* t = dynamic_cast<T*>(Cvn::Object::NewObject(Symbol(cls)));
  if (t && type) t->SetType(Symbol(type));
  return t;
}

// Runs as the program's exit callback, while the system is still up. The test reads the lines by
// index, so their order here and the expectations there must change together.
void RecordBandClasses() {
  std::ofstream out(gAppRunResult);
  Cvn::Object* label = Cvn::Object::NewObject(Symbol("BandLabel"));
  out << "BandLabel " << (dynamic_cast<TqLabel*>(label) ? "TqLabel" : "other") << "\n";
  delete label;
  Cvn::Object* arrow = Cvn::Object::NewObject(Symbol("PitchArrowDir"));
  // The second half records whether the bare class name has a factory too; the test expects 0, so
  // only the directory name makes the object.
  out << "PitchArrowDir " << (dynamic_cast<PitchArrow*>(arrow) ? "PitchArrow" : "other") << " PitchArrow "
      << Cvn::Object::RegisteredFactory(Symbol("PitchArrow")) << "\n";
  delete arrow;
  auto* stars = Made<StarDisplay>("StarDisplay", "row");
  // A null object prints 0 and "other" instead of being dereferenced, so the line is still written
  // and the test fails on its text.
  out << "StarDisplay bound " << (stars && stars->Bound()) << " labels "
      << (stars && dynamic_cast<TqLabel*>(stars->StarsLabel()) ? "TqLabel" : "other") << "\n";
  delete stars;
  auto* diff = Made<InstrumentDifficultyDisplay>("InstrumentDifficultyDisplay", "row");
  // Without the object no line is written, which leaves five and fails the test's count.
  if (diff) {
    diff->SetProperty(Symbol("instrument_type"), DataNode(Symbol("vocals")));
    diff->SetSong(Symbol("demo"));
    // The library's own answers go on the same line, so the test compares the two and needs no
    // fixed tier for the demo song.
    out << "InstrumentDifficultyDisplay bound " << diff->Bound() << " vocals tier " << diff->Difficulty()
        << " parts " << diff->VocalParts() << " has " << diff->HasPart() << " library "
        << TheSongMgr->RankTier(Symbol("demo"), Symbol("vocals")) << " "
        << TheSongMgr->GetNumVocalParts(Symbol("demo")) << "\n";
  }
  delete diff;
  auto* meter = Made<MeterDisplay>("MeterDisplay", "progress");
  out << "MeterDisplay bound " << (meter && meter->Bound()) << "\n";
  delete meter;
  auto* button = Made<BandButton>("BandButton", "menu");
  out << "BandButton anims " << (button && button->FocusAnim() && button->PulseAnim()) << "\n";
  delete button;
}
}  // namespace

TEST(BandClasses, AfterStartUpTheWidgetsAreTheFrontEndsAndBindTheDataRootsLooks) {
  // The run lasts until the content refresh is done, so the song library can answer for the demo
  // song when the callback asks.
  std::vector<std::string> lines = RunAppRecording({"-host_frames", "3000", "-host_headless", "-fast"}, RecordBandClasses, 0, "",
                                                     StartContentRefreshWait);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "BandLabel TqLabel");
  EXPECT_EQ(lines[1], "PitchArrowDir PitchArrow PitchArrow 0");
  EXPECT_EQ(lines[2], "StarDisplay bound 1 labels TqLabel");
  // The data's set_song asks the song library for the part's tier and harmony parts.
  std::string diff = lines[3];
  // Searching backwards from position 0 matches only at the very start, so this is a prefix test.
  ASSERT_EQ(diff.rfind("InstrumentDifficultyDisplay bound 1 vocals tier ", 0), 0u) << diff;
  size_t library = diff.find(" library ");
  ASSERT_NE(library, std::string::npos);
  // The starting values differ between the pairs, -1 against -2, so values left unread could not
  // compare equal.
  int tier = -1, parts = -1, has = -1, libTier = -2, libParts = -2;
  // sscanf returns how many numbers it converted: "tier 2 parts 1 has 1 library 2 1" would give 5,
  // and a line cut short gives fewer.
  ASSERT_EQ(std::sscanf(diff.c_str(), "InstrumentDifficultyDisplay bound 1 vocals tier %d parts %d has %d library %d %d",
                        &tier, &parts, &has, &libTier, &libParts),
            5)
      << diff;
  EXPECT_EQ(tier, libTier);
  EXPECT_EQ(parts, libParts);
  EXPECT_GE(parts, 1) << "the demo song has vocals";
  EXPECT_EQ(has, 1);
  EXPECT_EQ(lines[4], "MeterDisplay bound 1");
  EXPECT_EQ(lines[5], "BandButton anims 1");
}
