// The world map screen of the data root, gone to straight from the title once it is at rest: the
// globe snapped to the tour's first town, its far-side towns culled; then, a town chosen, the
// globe easing toward it and at rest on it, in pictures against golden ones
// (tests/data/golden/world_map_*.png; ZORA_UPDATE_GOLDEN=1 writes them afresh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "bandobjects/WorldMapDir.h"
#include "math/Rot.h"
#include "render/Draw.h"
#include "render/Trans.h"
#include "script/DataContext.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "sdk/os/OS.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"

namespace {
// Passes of the main loop: the first town at rest, the next town chosen, halfway there, at rest.
constexpr int kFirst = 150, kChoose = 160, kEasing = kChoose + 12, kThere = kChoose + 150;

WorldMapDir* Map() {
  auto* panel = ObjectDir::sMainDir->Find<UIPanel>("world_map_panel", false);
  return panel ? dynamic_cast<WorldMapDir*>(panel->LoadedDir()) : nullptr;
}

// Moves the run's clock on by a sixtieth of a second a pass, goes to the map once the title has
// settled, and chooses the town to the right at a fixed pass, as the player's press would.
class MapVisitor : public Task {
  OBJ_ABSTRACT_CLASS(MapVisitor)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    ++mPass;
    UIScreen* screen = TheUI->CurrentScreen();
    const std::string name = screen && screen->Name() ? screen->Name() : "-";
    if (!mGone && mPass >= 40 && !TheUI->InTransition() && name == "title_screen") {
      if (auto* map = ObjectDir::sMainDir->Find<UIScreen>("world_map_screen", false)) TheUI->GotoScreen(map, false, false);
      mGone = true;
    }
    if (mPass == kChoose) {
      if (auto* panel = ObjectDir::sMainDir->Find<UIPanel>("world_map_panel", false)) {
        panel->Handle(Message(Symbol("button_down"), 0, 0, 7, 0), false);
      }
    }
    if (mPass >= kThere) End();
  }

 public:
  int mPass = 0;
  bool mGone = false;
};
BEGIN_HANDLERS(MapVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(MapVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void VisitMap() { TheTaskMgr.Start(new MapVisitor, kTaskUISeconds, 0); }

void RecordMap() {
  std::ofstream out(gAppRunResult);
  UIScreen* screen = TheUI->CurrentScreen();
  out << "screen " << (screen ? screen->Name() : "-") << "\n";
  WorldMapDir* map = Map();
  out << "town " << (map ? map->Town().Str() : "-") << "\n";
  if (!map) return;
  auto* globe = map->Find<RndTransformable>("world_all.trans", false);
  Cvn::Quat q;
  q.Set(globe->LocalXfm().m);
  out << "at rest " << (std::fabs(Dot(q, map->TargetRotation())) > 0.9999f) << "\n";
  for (const char* town : {"hometown", "rivermouth", "northport", "bigcity", "farshore"}) {
    auto* group = map->Find<RndDrawable>((std::string(town) + ".grp").c_str(), false);
    out << town << " " << (group && group->Showing() ? "shown" : "culled") << "\n";
  }
}
}  // namespace

TEST(WorldMapScreen, TheGlobeSnapsToTheFirstTownThenEasesToTheNextCullingTheFarSide) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  const int passes[] = {kFirst, kEasing, kThere};
  const char* const names[] = {"world_map_first", "world_map_easing", "world_map_there"};
  std::vector<std::string> args = {"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path(),
                                   "-host_frames", std::to_string(kThere + 1), "-host_shot_lead", "20"};
  std::vector<std::string> shots;
  for (int pass : passes) {
    shots.push_back(dir.File(("shot" + std::to_string(pass) + ".png").c_str()));
    args.insert(args.end(), {"-host_shot_at", std::to_string(pass), shots.back()});
  }
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::vector<std::string> lines = RunAppRecording(argv, RecordMap, 0, "", VisitMap);
  EXPECT_EQ(lines, (std::vector<std::string>{"screen world_map_screen", "town rivermouth", "at rest 1",
                                             "hometown shown", "rivermouth shown", "northport shown",
                                             "bigcity shown", "farshore culled"}));
  for (int i = 0; i < 3; i++) {
    GXHostImage img = ReadAppShot(shots[size_t(i)]);
    ASSERT_EQ(img.width, 608) << names[i];
    EXPECT_TRUE(MatchesGolden(names[i], img, 4, 0.01)) << names[i];
  }
}
