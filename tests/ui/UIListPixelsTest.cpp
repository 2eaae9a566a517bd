// A list of seven slots drawn on the software rasteriser: twenty entries scrolled by three, each
// entry's bar in its own material, the highlight behind the selected slot and both arrows shown.
#include <gtest/gtest.h>

#include <vector>

#include "render_console/RndTestUtil.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiMesh.h"
#include "ui/UIListArrow.h"
#include "ui/UIListDir.h"
#include "ui/UIListHighlight.h"
#include "ui/UIListSlots.h"
#include "util/MakeString.h"

namespace {

// A flat quad facing the camera (which looks along +y), from lo to hi in x and z, at depth y.
void ListPixelsQuad(RndMesh* m, float x0, float z0, float x1, float z1, float y) {
  RndMesh::VertVector& v = m->Verts();
  v.resize(4, true);
  const float corners[4][2] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
  for (int i = 0; i < 4; i++) {
    v[i].pos.Set(corners[i][0], y, corners[i][1]);
    v[i].norm.Set(0, -1, 0);
    v[i].uv.Set(0, 0);
  }
  std::vector<RndMesh::Face>& f = m->Faces();
  f.clear();
  RndMesh::Face a, b;
  a.Set(0, 1, 2);
  b.Set(0, 2, 3);
  f.push_back(a);
  f.push_back(b);
}

// A triangle pointing up (or down) at depth y.
void ListPixelsArrow(RndMesh* m, float tipZ, float baseZ, float y) {
  RndMesh::VertVector& v = m->Verts();
  v.resize(3, true);
  v[0].pos.Set(-24, y, baseZ);
  v[1].pos.Set(24, y, baseZ);
  v[2].pos.Set(0, y, tipZ);
  for (int i = 0; i < 3; i++) v[i].norm.Set(0, -1, 0);
  std::vector<RndMesh::Face>& f = m->Faces();
  f.clear();
  RndMesh::Face a;
  a.Set(0, 1, 2);
  f.push_back(a);
}

// Twenty entries, each bar a shade from blue to green by its data index; the fourth inactive.
class ListPixelsRows : public UIListProvider {
 public:
  int NumData() const override { return 20; }
  RndMat* Mat(int, int data, UIListMesh*) const override { return mMats[size_t(data)]; }
  bool IsActive(int data) const override { return data != 3; }
  std::vector<RndMat*> mMats;
};

class ListPixelsSteps : public UIListStateCallback {
 public:
  ListPixelsSteps(UIListDir* dir, std::vector<UIListWidget*>* widgets) : mDir(dir), mWidgets(widgets) {}
  void StartScroll(const UIListState& s, int dir, bool display) override { mDir->StartScroll(s, *mWidgets, dir, display); }
  void CompleteScroll(const UIListState& s) override { mDir->CompleteScroll(s, *mWidgets); }
  UIListDir* mDir;
  std::vector<UIListWidget*>* mWidgets;
};

class UIListPixels : public RndPixelTest {
 protected:
  WiiMat* Flat(int rgb) { return Mat({{"use_environ", DataNode(0)}, {"cull", DataNode(0)}, {"color", DataNode(rgb)}}); }
  WiiMesh* Mesh(const char* name, UIListDir* dir, WiiMat* mat) {
    auto* m = new WiiMesh;
    m->SetName(name, dir);
    m->SetMat(mat);
    return m;
  }
};

TEST_F(UIListPixels, SevenSlotsScrolledByThreeWithTheHighlightAndBothArrows) {
  REGISTER_OBJ_FACTORY(UIListMesh);
  REGISTER_OBJ_FACTORY(UIListHighlight);
  REGISTER_OBJ_FACTORY(UIListArrow);
  auto* dir = Own(new UIListDir);
  dir->SetName("list", dir);
  // The bars sit in front of the highlight, which sits in front of nothing.
  WiiMesh* row = Mesh("row.mesh", dir, nullptr);
  ListPixelsQuad(row, -150, -18, 150, 18, 0);
  row->Sync(RndMesh::kSyncAll);
  WiiMesh* bar = Mesh("hl.mesh", dir, Flat(0x30D0F8));
  ListPixelsQuad(bar, -164, -24, 164, 24, 10);
  bar->Sync(RndMesh::kSyncAll);
  WiiMesh* up = Mesh("up.mesh", dir, Flat(0xF0F0F0));
  ListPixelsArrow(up, 62, 34, 0);
  up->Sync(RndMesh::kSyncAll);
  WiiMesh* down = Mesh("down.mesh", dir, Flat(0xF0F0F0));
  ListPixelsArrow(down, -62, -34, 0);
  down->Sync(RndMesh::kSyncAll);

  auto* rows = new UIListMesh;
  rows->SetName("rows", dir);
  rows->SetMesh(row);
  rows->SetDrawOrder(1);
  auto* hl = new UIListHighlight;
  hl->SetName("hl", dir);
  hl->SetMesh(bar);
  auto* upArrow = new UIListArrow;
  upArrow->SetName("up", dir);
  upArrow->SetMesh(up);
  upArrow->SetShowOnlyScroll(true);
  auto* downArrow = new UIListArrow;
  downArrow->SetName("down", dir);
  downArrow->SetMesh(down);
  downArrow->SetPosition(UIListArrow::kForward);
  downArrow->SetShowOnlyScroll(true);

  ListPixelsRows provider;
  for (int i = 0; i < 20; i++) {
    int blue = 230 - i * 9, green = 60 + i * 9;
    provider.mMats.push_back(Flat(i == 3 ? 0x505050 : (40 | (green << 8) | (blue << 16))));
  }
  std::vector<UIListWidget*> widgets;
  ListPixelsSteps steps(dir, &widgets);
  UIListState state(&provider, &steps);
  state.SetNumDisplay(7, false);
  dir->CreateElements(nullptr, widgets, 7);
  ASSERT_EQ(widgets.size(), 4u);
  state.SetProvider(&provider, dir);
  state.SetSelected(5, 3, true);
  dir->FillElements(state, widgets);
  ASSERT_EQ(state.FirstShowing(), 3);
  ASSERT_EQ(state.SelectedDisplay(), 2);

  auto* cam = Own(new WiiCam);
  cam->SetFrustum(10, 2000, 30 * 0.017453292f);
  Transform at;
  at.Reset();
  at.v.Set(0, -900, 0);
  cam->SetWorldXfm(at);
  TheWiiRnd.BeginDrawing();
  TheWiiRnd.DrawRect(Cvn::Rect(0, 0, 608, 456), Cvn::Color(0.08f, 0.06f, 0.1f, 1), nullptr, nullptr, nullptr);
  cam->Select();
  // The list's first slot a little above the middle of the screen.
  Transform world;
  world.Reset();
  world.v.Set(0, 0, 150);
  dir->DrawWidgets(state, widgets, world, UIComponent::kFocused, nullptr);
  GXHostImage img = Efb(124, 0, 360, 456);
  TheWiiRnd.EndDrawing();
  // The template meshes are back where they were.
  EXPECT_EQ(row->WorldXfm().v, Vector3(0, 0, 0));
  EXPECT_TRUE(MatchesGolden("ui_list_seven_slots", img));
  UIListDeleteWidgets(widgets);
}

}  // namespace
