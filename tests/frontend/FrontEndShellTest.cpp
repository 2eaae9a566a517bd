// The front-end shell's services as gameplay meets them: the user-name label, the passive
// messages of players joining and leaving, and the quick-play performer's song.
#include <gtest/gtest.h>

#include "frontend/FrontEndShell.h"
#include "frontend/MetaPerformer.h"
#include "frontend/shell/PassiveMessagesPanel.h"
#include "frontend/shell/PassiveMessenger.h"
#include "frontend/shell/TqLabel.h"
#include "gameplay/BandUser.h"
#include "gameplay/FrontEndServices.h"
#include "platform/PlatformMgr.h"
#include "script/Dir.h"
#include "support/ScopedConfig.h"

namespace {

// Gameplay reaches the shell through TheFrontEndServices, a global table of calls that
// FrontEndShellInit fills in. The label and message tests therefore copy the table first, call its
// entries as gameplay would, and put the copy back at the end so later tests find it unchanged.
// The performer test does not use the table: it starts from MetaPerformerInit and follows the
// current performer.
TEST(FrontEndShell, OnlyTheUserNameLabelShowsAPadsUserName) {
  ScopedConfig config("#define TRACK_SYMBOLS (drum bass guitar vocals none)\n(instrument_icons (bass \"B\"))");
  FrontEndServices saved = TheFrontEndServices;
  FrontEndShellInit();
  TqLabel tq;
  UILabel plain;
  // A text set beforehand shows that the refused call leaves the label as it was instead of
  // clearing it.
  plain.SetDisplayText("kept");
  EXPECT_TRUE(TheFrontEndServices.showUserName(&tq, 1));
  EXPECT_EQ(tq.Text(), ThePlatformMgr.GetName(1));
  EXPECT_FALSE(TheFrontEndServices.showUserName(&plain, 1));
  EXPECT_EQ(plain.Text(), String("kept"));
  EXPECT_STREQ(TheFrontEndServices.fontCharFromTrackType(kTrackBass, 0), "B");
  TheFrontEndServices = saved;
}

TEST(FrontEndShell, PlayersJoiningAndLeavingReachThePassiveMessagesPanelWhenThereIsOne) {
  ScopedConfig config("(story (default_difficulty 0))");
  FrontEndServices saved = TheFrontEndServices;
  FrontEndShellInit();
  RemoteBandUser user;
  DataArrayPtr joined(nullptr);
  // Laid out as a script message: the selector in node 1, the user in node 2.
  joined->Resize(3);
  joined->Node(1) = Symbol("new_remote_user");
  joined->Node(2) = DataNode(static_cast<Cvn::Object*>(&user));
  // No panel, no messenger: nothing is raised.
  ASSERT_EQ(ThePassiveMessenger, nullptr);
  TheFrontEndServices.newRemoteUser(joined.Ptr());
  {
    // The block bounds the panel's life. ThePassiveMessenger is null before it and must be null
    // again once the panel is destroyed.
    PassiveMessagesPanel panel;
    panel.SetName("passive_messages_panel", ObjectDir::sMainDir);
    TheFrontEndServices.newRemoteUser(joined.Ptr());
    // The same array still carries the new_remote_user selector, yet a leaving message is queued:
    // the service called decides the kind, not node 1.
    TheFrontEndServices.remoteUserLeft(joined.Ptr());
    ASSERT_EQ(panel.Queue().size(), 2u);
    EXPECT_EQ(panel.Queue()[0]->Sym(0), Symbol("passive_message_new_remote_user"));
    EXPECT_EQ(panel.Queue()[1]->Sym(0), Symbol("passive_message_remote_user_left"));
    // A message that names no user raises nothing.
    joined->Node(2) = DataNode(0);
    TheFrontEndServices.newRemoteUser(joined.Ptr());
    EXPECT_EQ(panel.Queue().size(), 2u);
  }
  EXPECT_EQ(ThePassiveMessenger, nullptr);
  TheFrontEndServices = saved;
}

TEST(QuickplayPerformer, ItIsCurrentAfterItsStartAndHoldsTheSelectedSong) {
  MetaPerformerInit();
  // The cast gives null both when no performer is current and when the current one is of another
  // class, so the assertion must come before the first use.
  auto* qp = dynamic_cast<QuickplayPerformer*>(MetaPerformer::Current());
  ASSERT_NE(qp, nullptr);
  qp->SelectSong(0, Symbol("demo"));
  EXPECT_EQ(MetaPerformer::Current()->Song(), Symbol("demo"));
  // A song the library does not know ranks every part but "none".
  EXPECT_TRUE(qp->PartPlaysInSong(Symbol("drum")));
  EXPECT_FALSE(qp->PartPlaysInSong(Symbol("none")));
  EXPECT_FALSE(qp->IsNowUsingVocalHarmony());
  qp->ResetSongs();
  EXPECT_TRUE(qp->Song().Null());
}

}  // namespace
