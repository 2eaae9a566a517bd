// The front end's four messages as bytes on the wire, and what each does where it arrives: the
// story's band-event preview, the build-version check.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/FrontEndNetMsgs.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "gameplay/NetBytes.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "ui/UIPanel.h"
#include "util/MemStream.h"

namespace {

// The story's band-event panel, keeping the previews it is asked to play.
class PreviewPanel : public UIPanel {
 public:
  DataNode Handle(DataArray* msg, bool warn) override {
    if (msg->Size() > 2 && msg->Sym(1) == Symbol("play_preview")) {
      mPlays.push_back(msg->Int(2));
      return DataNode(0);
    }
    return UIPanel::Handle(msg, warn);
  }
  std::vector<int> mPlays;
};

}  // namespace

TEST(FrontEndNetMsgs, EachWritesItsBytesAndReadsThemBack) {
  ScopedConfig config("(version \"zora 1.2\")");
  EXPECT_EQ(SavedHex(CoattailsAchievementMsg()), "");
  EXPECT_EQ(SavedHex(TriggerBackSoundMsg()), "");
  EXPECT_EQ(SavedHex(BandEventPreviewMsg(true)), "01");
  EXPECT_EQ(SavedHex(BandEventPreviewMsg(false)), "00");
  // A new version check carries this console's version: its length, then its bytes.
  EXPECT_EQ(SavedHex(VerifyBuildVersionMsg()), "00000008" "7a6f726120312e32");
  const struct {
    std::string bytes;
    bool loads, play;
  } previews[] = {{"\x01", true, true}, {std::string(1, '\0'), true, false}, {"\x02", true, true}, {"", false, false}};
  for (const auto& p : previews) {
    BandEventPreviewMsg msg;
    EXPECT_EQ(LoadsWhole(msg, p.bytes), p.loads);
    if (p.loads) { EXPECT_EQ(msg.mPlay, p.play); }
  }
  const struct {
    std::string bytes;
    bool loads;
  } versions[] = {
      {std::string("\0\0\0\x03" "abc", 7), true},
      {std::string("\0\0\0\x05" "abc", 7), false},            // shorter than it says
      {std::string("\x7f\xff\xff\xff" "abc", 7), false},      // a length past any version's
  };
  for (const auto& v : versions) {
    VerifyBuildVersionMsg msg;
    EXPECT_EQ(LoadsWhole(msg, v.bytes), v.loads);
  }
}

TEST(FrontEndNetMsgs, APreviewReachesTheStorysBandEventPanelOnlyWhileItExists) {
  BandEventPreviewMsg msg(true);
  // No panel: nothing happens.
  msg.Dispatch();
  auto panel = std::make_unique<PreviewPanel>();
  panel->SetName("story_band_event_panel", ObjectDir::sMainDir);
  msg.Dispatch();
  BandEventPreviewMsg stop;
  ASSERT_TRUE(LoadsWhole(stop, std::string(1, '\0')));
  stop.Dispatch();
  BandEventPreviewMsg odd;
  ASSERT_TRUE(LoadsWhole(odd, "\x02"));
  odd.Dispatch();
  EXPECT_EQ(panel->mPlays, (std::vector<int>{1, 0, 1}));
}

TEST(FrontEndNetMsgs, AConsoleOfAnotherBuildIsToldOfAndTheSameBuildIsNot) {
  ScopedConfig config("(version \"zora 1.2\")");
  const struct {
    std::string version;
    bool told;
  } cases[] = {{"zora 1.2", false}, {"zora 1.3", true}, {"", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    VerifyBuildVersionMsg msg;
    msg.mVersion = c.version.c_str();
    NoticeCatcher notices;
    msg.Dispatch();
    EXPECT_EQ(notices.Saw("A machine with " + c.version + " just joined our machine with zora 1.2"), c.told)
        << notices.Last();
    EXPECT_EQ(notices.Count(), c.told ? 1 : 0);
  }
}
