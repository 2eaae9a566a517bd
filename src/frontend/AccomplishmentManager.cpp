// AccomplishmentManager: no accomplishments until profiles are built.
#include "frontend/AccomplishmentManager.h"

#include "util/ServiceLog.h"

namespace {
AccomplishmentManager gAccomplishmentMgr;
}

AccomplishmentManager* TheAccomplishmentMgr = &gAccomplishmentMgr;

void AccomplishmentManager::Init() { ServiceLog("AccomplishmentManager::Init"); }

void AccomplishmentManager::Poll() { ServiceLog("AccomplishmentManager::Poll"); }
