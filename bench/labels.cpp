// Label layout spikes: a label's update under the shrink fit from size 30 in a box that only a
// size near 0 fits (about 150 measurements of the 0.2-step loop), and under the ellipsis fit of
// a long line cut down to a short box, in a proportional font of the label type's look.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <cstring>
#include <string>

#include "../fuzz/TextScene.h"
#include "platform/System.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Text.h"
#include "render/Trans.h"
#include "script/DirLoader.h"
#include "script/Task.h"
#include "support/ScopedConfig.h"
#include "support/TempDisc.h"
#include "ui/UIColor.h"
#include "ui/UILabel.h"
#include "ui/UILabelDir.h"
#include "ui/UIManager.h"

namespace {

const char* kBenchLabelConfig =
    "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Trans (types)) (Cam (types))"
    " (Environ (types)) (Mesh (types)) (Mat (types)) (Text (types)) (Font (types)) (UIColor (types))"
    " (UILabelDir (types)) (UIComponent (select_frames 6) (types))"
    " (UILabel (types (bench (resource_file \"label.vesk\")))))"
    " (ui (enable_auto_repeat 0) (use_joypad 0) (cam (fov 30) (near 10) (far 2000) (y -900) (z-range 0 1))"
    " (env (ambient 1 1 1)))"
    " (rnd (shadow_plane 0 0 1 0))";

// The look: a packed proportional font (advances of 0.3 to 0.8 cells) in the template text.
void BenchLabelLook() {
  UILabelDir* dir = new UILabelDir;
  dir->SetName("label", dir);
  std::string chars;
  for (int c = 32; c <= 126; c++) chars += char(c);
  RndFont* font = MakePackedFont(dir, "bench.font", chars, 16, [](uint8_t c) { return 0.3f + float(c % 6) * 0.1f; });
  RndText* text = new RndText;
  text->SetName("template.txt", dir);
  text->SetFont(font);
  dir->SetTextObj(text);
  DirLoader::SaveObjects("label.vesk", dir);
  delete dir;
}

class BenchLabelUI {
 public:
  BenchLabelUI() : mConfig(kBenchLabelConfig), mOld(TheUI) {
    RndTransformable::Init();
    RndText::Init();
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(RndCam);
    REGISTER_OBJ_FACTORY(RndEnviron);
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(RndFont);
    TheTaskMgr.Init();
    DirLoader::SetCacheMode(false);
    TheUI = &mUI;
    mUI.Init();
    BenchLabelLook();
  }
  ~BenchLabelUI() {
    mUI.Terminate();
    TheUI = mOld;
    TheTaskMgr.Terminate();
    RndCam::sCurrent = nullptr;
    RndEnviron::sCurrent = nullptr;
  }

 private:
  TempDisc mDisc;
  ScopedConfig mConfig;
  UIManager* mOld;
  UIManager mUI;
};

const char* kBenchLongLine =
    "Tonight the band plays every song of the set list twice, once fast and once slow, until the whole "
    "crowd sings along with the chorus and the drummer breaks another pair of sticks on the last hit";

void BM_LabelShrinkFrom30(benchmark::State& state) {
  BenchLabelUI ui;
  UILabel label;
  label.SetType(Symbol("bench"));
  label.SetTextSize(30);
  label.SetWidth(60);
  label.SetHeight(12);
  label.SetFitType(UILabel::kFitShrink);
  label.SetDisplayText("Tonight's headliner: the rockers");
  int n = 0;
  for (auto _ : state) {
    // Another text each time, so the text object lays out anew.
    label.SetDisplayText(n++ % 2 ? "Tonight's headliner: the rockers" : "Tonight's headliner: the rollers");
    benchmark::DoNotOptimize(label.TextObj()->Size());
  }
  state.counters["size"] = label.TextObj()->Size();
  state.counters["steps"] = (30 - label.TextObj()->Size()) / 0.2f;
}
BENCHMARK(BM_LabelShrinkFrom30)->Unit(benchmark::kMicrosecond);

void BM_LabelEllipsisLongLine(benchmark::State& state) {
  BenchLabelUI ui;
  UILabel label;
  label.SetType(Symbol("bench"));
  label.SetTextSize(10);
  label.SetWidth(60);
  label.SetFitType(UILabel::kFitEllipsis);
  std::string other = std::string(kBenchLongLine) + "!";
  int n = 0;
  for (auto _ : state) {
    label.SetDisplayText(n++ % 2 ? kBenchLongLine : other.c_str());
    benchmark::DoNotOptimize(label.TextObj()->Text());
  }
  state.counters["chars"] = double(std::strlen(kBenchLongLine));
  state.counters["shown"] = double(std::strlen(label.TextObj()->Text()));
}
BENCHMARK(BM_LabelEllipsisLongLine)->Unit(benchmark::kMicrosecond);

}  // namespace
