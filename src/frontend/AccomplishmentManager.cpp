// AccomplishmentManager: no accomplishments until profiles are built.
#include "frontend/AccomplishmentManager.h"

#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "util/Locale.h"
#include "util/ServiceLog.h"

namespace {
AccomplishmentManager gAccomplishmentMgr;
}

AccomplishmentManager* TheAccomplishmentMgr = &gAccomplishmentMgr;

void AccomplishmentManager::Init() {
  ServiceLog("AccomplishmentManager::Init");
  ConfigureAccomplishmentRewardData(SystemConfig("accomplishment_rewards"));
}

void AccomplishmentManager::ConfigureAccomplishmentRewardData(DataArray* rewards) {
  if (!rewards) return;
  int (*blocks[2])[4] = {&mLeaderboardThresholds, &mIconThresholds};
  for (int b = 0; b < 2; b++) {
    DataArray* block = rewards->Size() > b + 1 && rewards->Type(b + 1) == kDataArray ? rewards->Array(b + 1) : nullptr;
    for (int k = 0; k < 4; k++) {
      DataArray* pair = block && block->Size() > k + 1 && block->Type(k + 1) == kDataArray ? block->Array(k + 1) : nullptr;
      if (!pair || pair->Size() < 2) {
        TheDebug.Notify(kNoticeSystem, "accomplishment_rewards lacks the threshold of level %d", k);
        continue;
      }
      (*blocks[b])[k] = pair->Int(1);
    }
  }
}

HardCoreStatus AccomplishmentManager::LevelOf(const int (&thresholds)[4], int count) {
  HardCoreStatus level = 0;
  for (int k = 0; k < 4; k++) {
    if (count < thresholds[k]) break;
    level = k;
  }
  return level;
}

String AccomplishmentManager::GetIconNameForHardCoreStatus(HardCoreStatus level) const {
  static const char* const kTokens[4] = {"hardcore_icon_normal", "hardcore_icon_silver", "hardcore_icon_gold",
                                         "hardcore_icon_psychedelic"};
  if (level < 0 || level > 3) return String();
  return String(Localize(Symbol(kTokens[level]), nullptr));
}

void AccomplishmentManager::Poll() { ServiceLog("AccomplishmentManager::Poll"); }
