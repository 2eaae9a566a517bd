// The band's users: four local users on pads 0 to 3 and three remote ones, installed as the
// engine's user manager.
#include <gtest/gtest.h>

#include "gameplay/BandUserMgr.h"
#include "platform/Joypad.h"
#include "platform/User.h"
#include "script/Dir.h"

TEST(BandUserMgr, FourLocalUsersTakePadsZeroToThreeAndThreeRemoteUsersWait) {
  BandUserMgrInit();
  ASSERT_NE(TheBandUserMgr, nullptr);
  EXPECT_EQ(TheUserMgr, TheBandUserMgr);
  EXPECT_EQ(ObjectDir::sMainDir->FindObject("user_mgr", false), TheBandUserMgr);
  std::vector<LocalUser*> local;
  std::vector<RemoteUser*> remote;
  TheUserMgr->GetLocalUsers(local);
  TheUserMgr->GetRemoteUsers(remote);
  ASSERT_EQ(local.size(), 4u);
  ASSERT_EQ(remote.size(), 3u);
  for (int p = 0; p < 4; p++) {
    EXPECT_EQ(local[p]->GetPadNum(), p);
    EXPECT_EQ(TheUserMgr->GetLocalUserFromPadNum(p), local[p]);
  }
  EXPECT_EQ(TheUserMgr->GetLocalUserFromPadNum(4), nullptr);
  // Users are found by their guids, each in its own kind.
  EXPECT_EQ(TheUserMgr->GetUser(remote[1]->GetUserGuid(), false), remote[1]);
  EXPECT_EQ(TheUserMgr->GetLocalUser(local[2]->GetUserGuid(), false), local[2]);
  EXPECT_EQ(TheUserMgr->GetLocalUser(remote[0]->GetUserGuid(), false), nullptr);
  EXPECT_EQ(TheUserMgr->GetRemoteUser(remote[0]->GetUserGuid(), false), remote[0]);
  EXPECT_EQ(TheUserMgr->GetUser(UserGuid(1, 2, 3, 4), false), nullptr);
  BandUserMgrTerminate();
  EXPECT_EQ(TheUserMgr, nullptr);
  ResetAllUsersPads();
}
