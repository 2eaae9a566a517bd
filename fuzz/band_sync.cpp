// Fuzz target: the band's synchronised forms as another console might send them: a band user's
// (plan bit 1 clear, bits 2-4 the mask's parts) or the game configuration's (bit 1 set; bit 2 a
// leader already known, bit 3 the form from the leader's console). Whatever is accepted must keep
// every value in its range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameConfig.h"
#include "gameplay/NetSession.h"
#include "platform/System.h"
#include "script/DataRead.h"
#include "support/FuzzEnv.h"

namespace {
constexpr int kLeaderStation = 5;

class Leader : public SessionMgr {
 public:
  BandUser* GetLeaderUser() const override { return mGuid.IsNull() ? nullptr : TheBandUserMgr->GetBandUser(mGuid, false); }
  void SetLeader(const UserGuid& guid) override { mGuid = guid; }
  void UpdateMatchmakingSettings() override {}
  void UpdateMatchmakingUI() override {}
  UserGuid mGuid;
};

void Start() {
  static bool sDone = false;
  if (sDone) return;
  sDone = true;
  FuzzConfig("(story (default_difficulty 1))");
  TheBandUserMgr = new BandUserMgr;
  TheBandUserMgr->GetRemoteBandUsers()[0]->SetMachineID(kLeaderStation);
  static Leader sLeader;
  TheSessionMgr = &sLeader;
  // Kept for the whole run, as the game keeps it; TheGameConfig holds it.
  new GameConfig;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Start();
  if (size < 1) return 0;
  FuzzStream s(data, size);
  uint8_t plan = s.Plan();
  if (!(plan & 2)) {
    unsigned mask = ((plan & 4) ? BandUser::kSettingsMask : 0) | ((plan & 8) ? BandUser::kSlotMask : 0) |
                    ((plan & 16) ? BandUser::kReadyMask : 0);
    RemoteBandUser* u = TheBandUserMgr->GetRemoteBandUsers()[1];
    u->SyncLoad(s, mask);
    FuzzCheck(u->GetDifficulty() >= 0 && u->GetDifficulty() < kNumDifficulties);
    FuzzCheck(u->GetTrackType() >= 0 && u->GetTrackType() < kNumTrackTypes);
    FuzzCheck(u->GetPreferredScoreType() >= 0 && u->GetPreferredScoreType() <= kNumScoreTypes);
    FuzzCheck(u->GetControllerType() >= 0 && u->GetControllerType() < kNumControllerTypes);
    FuzzCheck(u->GetOriginalSlot() >= -1 && u->GetOriginalSlot() < BandUserMgr::kNumSlots);
    return 0;
  }
  BandUser* leader = TheBandUserMgr->GetRemoteBandUsers()[0];
  TheSessionMgr->SetLeader((plan & 4) ? leader->GetUserGuid() : UserGuid());
  TheGameConfig->ReceiveSync(s, ~0u, (plan & 8) ? kLeaderStation : kLeaderStation + 1);
  FuzzCheck(TheBandUserMgr->GetNumParticipants() <= BandUserMgr::kNumSlots);
  return 0;
}
