// Accomplishments as a player earns them: the demo song played to its end by automatic players
// at expert grants, when the song ends, the accomplishments the profile then fulfils (finishing
// the song and its five stars, and the unbroken streak its players' records now hold; a band's
// song is recorded as the band's score, so no instrument's career score moves), each with its
// passive notice, and the next run on the same flash folder has them from the save.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "frontend/AccomplishmentManager.h"
#include "frontend/ProfileMgr.h"
#include "frontend/shell/PassiveMessagesPanel.h"
#include "script/Dir.h"
#include "support/TempDir.h"

namespace {
// The earned accomplishments in the configuration's order, then how many accomplishment notices
// the passive messages hold (the one on screen and those waiting).
void RecordEarned() {
  std::ofstream out(gAppRunResult);
  FrontEndProfile* p = TheFrontEndProfileMgr.TheProfile();
  out << "earned";
  for (Symbol name : TheAccomplishmentMgr->Names()) {
    if (p && p->HasAccomplishment(name)) out << " " << name.Str();
  }
  out << "\n";
  auto* panel = ObjectDir::sMainDir->Find<PassiveMessagesPanel>("passive_messages_panel", false);
  int notices = panel && panel->DisplayRunning() ? 1 : 0;
  static const Symbol kNotice("passive_message_accomplishment_notification");
  if (panel) {
    for (const DataArrayPtr& m : panel->Queue()) notices += m->Size() > 0 && m->Type(0) == kDataSymbol && m->Sym(0) == kNotice;
  }
  out << "notices " << notices << "\n";
}
}  // namespace

TEST(AccomplishmentRuns, TheDemoAtExpertEarnsWhatItFulfilsAndTheNextRunLoadsIt) {
  TempDir flash;
  std::vector<std::string> first = RunAppRecording(
      {"-host_headless", "-host_audio", "pump", "-host_nand", flash.Path().c_str(), "-host_song", "demo",
       "-host_seat", "guitar=auto:expert", "-host_seat", "bass=auto:expert", "-host_seat", "drums=auto:expert"},
      RecordEarned);
  const std::string earned = "earned acc_first_gig acc_demo_five_stars acc_unbroken";
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0], earned);
  EXPECT_EQ(first[1], "notices 3");
  // The second run plays nothing: what it has, it loaded.
  std::vector<std::string> second = RunAppRecording(
      {"-host_frames", "300", "-host_headless", "-host_audio", "pump", "-host_nand", flash.Path().c_str()},
      RecordEarned);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0], earned);
  EXPECT_EQ(second[1], "notices 0");
}
