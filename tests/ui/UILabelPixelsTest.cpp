// Labels drawn through the console renderer on the software rasteriser in the data root's font:
// one label in each of the five component states, coloured by its label directory, and the fit
// rules side by side, against a golden picture (tests/data/golden/labels.png).
// ZORA_UPDATE_GOLDEN=1 writes the golden picture afresh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "render_console/RndTestUtil.h"
#include "render_console/ShippedFont.h"
#include "script/DirLoader.h"
#include "script/Task.h"
#include "support/TempDisc.h"
#include "ui/UIColor.h"
#include "ui/UILabel.h"
#include "ui/UILabelDir.h"
#include "ui/UIManager.h"
#include "util/LoadMgr.h"

namespace {

// The "sans" type names its resource as res/sans_label.vesk, while WriteLook saves the directory
// as ui/res/sans_label.vesk. The config is parsed under the name ui/labels.dta, so the two paths
// belong together: changing one means changing the other.
const char* kLabelPixelsConfig = R"(
(objects
   (Object (types)) (ObjectDir (types)) (RndDir (types)) (Trans (types)) (Cam (types)) (Environ (types))
   (Mesh (types)) (Mat (types)) (Text (types)) (Font (types)) (Tex (types)) (UIColor (types))
   (UILabelDir (types)) (UIComponent (select_frames 3) (types))
   (UILabel (types (sans (resource_file "res/sans_label.vesk")))) (UIButton (types)))
(ui (enable_auto_repeat 0) (use_joypad 0) (cam (fov 30.0) (near 10.0) (far 2000.0) (y -900.0) (z-range 0.0 1.0))
   (env (ambient 1.0 1.0 1.0)))
(rnd (shadow_plane 0 0 1 0))
)";

class LabelPixels : public GLRndTest {
 protected:
  void SetUp() override {
    GLRndTest::SetUp();
    // GoogleTest runs TearDown even after a skip or a failed assertion in SetUp, so everything
    // below may be missing when TearDown comes. The optionals stay empty and mStarted stays false
    // in that case.
    if (IsSkipped()) return;
    mDisc.emplace();
    ASSERT_TRUE(CopyShippedFontSheet(*mDisc)) << "the data root's glyph sheet is missing";
    mConfig.emplace(kLabelPixelsConfig, "ui/labels.dta");
    mOldCache = DirLoader::CacheMode();
    DirLoader::SetCacheMode(false);
    TheTaskMgr.Init();
    mOldUI = TheUI;
    TheUI = &mUI;
    mUI.Init();
    // Set only once both managers are up and the old cache mode and UI are remembered; TearDown
    // undoes those steps only when it sees this flag.
    mStarted = true;
    WriteLook();
  }
  void TearDown() override {
    // The newest object goes first, and all of them go while the managers and the config they were
    // made under still exist.
    for (auto it = mMade.rbegin(); it != mMade.rend(); ++it) delete *it;
    mMade.clear();
    if (mStarted) {
      mUI.Terminate();
      TheUI = mOldUI;
      TheTaskMgr.Terminate();
    }
    // Without the check, a setup that stopped early would write back the initial false of
    // mOldCache, not the mode that was really in force.
    if (mStarted) DirLoader::SetCacheMode(mOldCache);
    mConfig.reset();
    mDisc.reset();
    // The test's camera has been deleted above, so a pointer left here would dangle into the next
    // test.
    RndCam::sCurrent = nullptr;
    RndEnviron::sCurrent = nullptr;
    GLRndTest::TearDown();
  }

  // The look of the "sans" labels: the shipped font, unlit and blended in its material's colour (which
  // each label sets as it draws), and a colour per state.
  void WriteLook() {
    auto make = [](const char* cls) { return Cvn::Object::NewObject(Symbol(cls)); };
    UILabelDir* dir = new UILabelDir;
    dir->SetName("sans_label", dir);
    RndFont* font = MakeShippedFont(dir, false);
    RndText* text = dynamic_cast<RndText*>(make("Text"));
    text->SetName("template.txt", dir);
    text->SetFont(font);
    dir->SetTextObj(text);
    const struct {
      const char* name;
      UIComponent::State state;
      Cvn::Color color;
    } colors[] = {{"normal.color", UIComponent::kNormal, {1, 1, 1, 1}},
                  {"focused.color", UIComponent::kFocused, {1, 0.85f, 0.1f, 1}},
                  {"disabled.color", UIComponent::kDisabled, {0.4f, 0.4f, 0.4f, 1}},
                  {"selecting.color", UIComponent::kSelecting, {0.2f, 0.6f, 1, 1}},
                  {"selected.color", UIComponent::kSelected, {0.2f, 1, 0.3f, 1}}};
    for (const auto& c : colors) {
      UIColor* color = new UIColor;
      color->SetName(c.name, dir);
      color->SetColor(c.color);
      dir->SetColor(c.state, color);
    }
    // The folder sits on the temporary disc, which starts without it as far as this fixture is
    // concerned.
    std::filesystem::create_directories(mDisc->File("ui/res"));
    EXPECT_TRUE(DirLoader::SaveObjects("ui/res/sans_label.vesk", dir));
    // The labels load the saved file by their type, so the picture also depends on the directory
    // surviving a save and a load.
    delete dir;
  }

  UILabel* Label(const char* text, float x, float z, float width, float height, UILabel::FitType fit,
                 UIComponent::State state = UIComponent::kNormal) {
    UILabel* l = dynamic_cast<UILabel*>(Cvn::Object::NewObject(Symbol("UILabel")));
    mMade.push_back(l);
    l->SetType(Symbol("sans"));
    l->SetAlignment(RndText::kMiddleLeft);
    l->SetTextSize(5);
    l->SetWidth(width);
    l->SetHeight(height);
    l->SetFitType(fit);
    l->SetState(state);
    l->SetLocalPos(Vector3(x, 100, z));
    // The text goes in last, so the layout made for it sees the type, size, box and fit chosen
    // above.
    l->SetDisplayText(text);
    return l;
  }

  std::optional<TempDisc> mDisc;
  std::optional<ScopedConfig> mConfig;
  UIManager mUI;
  UIManager* mOldUI = nullptr;
  bool mStarted = false;
  bool mOldCache = false;
  std::vector<Cvn::Object*> mMade;
};

TEST_F(LabelPixels, LabelsInEveryStateAndFitMatchTheGoldenPicture) {
  std::vector<UILabel*> labels;
  // The states down the left, each in its directory's colour.
  const char* names[] = {"Normal", "Focused", "Disabled", "Selecting", "Selected"};
  for (int s = 0; s < UIComponent::kNumStates; s++) {
    // The state number picks both the name and the row, so names must follow the order of the
    // enum. The rows are 10 apart: state 0 sits at z 24 and state 4 at 24 - 40 = -16.
    labels.push_back(Label(names[s], -38, 24 - 10.0f * float(s), 30, 8, UILabel::kFitWrap, UIComponent::State(s)));
  }
  // The fits down the right: cut with dots, shrunk into a short box, stretched, and wrapped.
  labels.push_back(Label("Hello big world", 2, 24, 26, 8, UILabel::kFitEllipsis));
  labels.push_back(Label("Hello big world", 2, 14, 20, 8, UILabel::kFitShrink));
  labels.push_back(Label("Wide", 2, 4, 34, 8, UILabel::kFitStretch));
  // A height of 0 leaves the box open downwards, so the text may take the second line checked
  // below.
  labels.push_back(Label("Wrapped over two lines", 2, -9, 36, 0, UILabel::kFitWrap));
  ASSERT_NE(labels[5]->TextObj()->GetFont(), nullptr);
  // The five state labels fill indices 0 to 4, so 5 is the ellipsis label, 6 the shrunk one and 8
  // the wrapped one. Adding a label before them shifts these.
  EXPECT_EQ(labels[5]->TextObj()->Text(), std::string("Hello big...")) << labels[5]->TextObj()->MaxLineWidth();
  ASSERT_LT(labels[6]->TextObj()->Size(), 5);
  ASSERT_EQ(labels[8]->TextObj()->Lines().size(), 2u);

  RndCam* cam = dynamic_cast<RndCam*>(Cvn::Object::NewObject(Symbol("Cam")));
  mMade.push_back(cam);
  cam->SetFrustum(1, 1000, 0.75f);
  TheWiiRnd.SetClearColor(Cvn::Color(0.05f, 0.05f, 0.12f, 1));
  for (int i = 0; i < 4; i++) {
    TheWiiRnd.BeginDrawing();
    cam->Select();
    for (UILabel* l : labels) l->Draw();
    TheWiiRnd.EndDrawing();
  }
  ScannedFrame shot;
  ASSERT_TRUE(ReadScannedFrame(shot));
  GXHostImage img;
  img.width = shot.width, img.height = shot.height, img.rgba = shot.rgba;
  // The last argument is 300 of the 277,248 pixels in a 608 by 456 picture, roughly 0.1 percent.
  EXPECT_TRUE(MatchesGolden("labels", img, 48, 300.0 / (608.0 * 456.0)));
  // Each state's label shows its colour somewhere along its row.
  const struct {
    int state;
    bool (*is)(const uint8_t*);
  } checks[] = {
      {UIComponent::kFocused, [](const uint8_t* p) { return p[0] > 180 && p[1] > 150 && p[2] < 80; }},
      {UIComponent::kSelecting, [](const uint8_t* p) { return p[0] < 90 && p[2] > 180; }},
      {UIComponent::kSelected, [](const uint8_t* p) { return p[1] > 180 && p[0] < 90 && p[2] < 120; }},
  };
  // The count runs over the whole picture, four bytes to a pixel. The ranges keep the colours
  // apart: focused text is about (255, 217, 26) and passes the first check, while white fails it
  // because its blue is far above 80. Asking for more than 100 hits keeps a few stray blended
  // pixels from passing.
  for (const auto& c : checks) {
    int hits = 0;
    for (size_t i = 0; i < shot.rgba.size(); i += 4) hits += c.is(&shot.rgba[i]);
    EXPECT_GT(hits, 100) << c.state;
  }
}

}  // namespace
