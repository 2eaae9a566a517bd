// BenchMenu: a menu panel's scene for the UI's benchmarks: components in a column, each linked
// down to the next.
#pragma once

#include "ui/PanelDir.h"
#include "ui/UIComponent.h"
#include "util/MakeString.h"

// The panel's column sits at x = panel × 200 − 200.
inline PanelDir* BenchMenuScene(int panel, int components) {
  PanelDir* dir = new PanelDir;
  dir->SetName(MakeString("bench_menu%d", panel), dir);
  UIComponent* last = nullptr;
  for (int i = 0; i < components; i++) {
    auto* c = new UIComponent;
    c->SetName(MakeString("button%d", i), dir);
    c->SetLocalPos(Vector3(float(panel * 200 - 200), 0, float(200 - i * 30)));
    if (last) last->SetNavDown(c);
    last = c;
  }
  dir->SyncObjects();
  return dir;
}
