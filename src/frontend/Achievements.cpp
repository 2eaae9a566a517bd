// Achievements: this console has no achievement service.
#include "frontend/Achievements.h"

#include "util/ServiceLog.h"

namespace {
Achievements gAchievements;
}

Achievements* TheAchievements = &gAchievements;

void Achievements::Poll() { ServiceLog("Achievements::Poll"); }
