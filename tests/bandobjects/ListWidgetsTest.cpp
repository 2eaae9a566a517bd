// The menus' list widgets: a band list's per-element focus and pulse animations (a reversal
// mid-way keeps the frame reached), the highlight gliding to the focused component with its text
// edge, colour swatches over a palette, 3-D labels laid out from glyph meshes, the player count
// and difficulty icon, the microphone arrow's triggers and its level from a WAV singer, the mini leaderboard's base; their stored
// forms and the bad input they answer with notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "WidgetTestUtil.h"
#include "bandobjects/BandHighlight.h"
#include "bandobjects/BandList.h"
#include "bandobjects/BandSwatch.h"
#include "bandobjects/ColorPalette.h"
#include "bandobjects/Label3d.h"
#include "bandobjects/MicInputArrow.h"
#include "bandobjects/MiniLeaderboardDisplay.h"
#include "bandobjects/PlayerDiffIcon.h"
#include "gameplay/SaytrMic.h"
#include "math/Rand.h"
#include "platform/File.h"
#include "render/EventTrigger.h"
#include "render/Group.h"
#include "render/Mesh.h"
#include "render/ScopedNullRnd.h"
#include "render/TransAnim.h"
#include "script/Task.h"
#include "ui/PanelDir.h"
#include "ui/UIList.h"
#include "ui/UIListDir.h"
#include "ui/UIListSlots.h"
#include "ui/UIResource.h"
#include "util/MemStream.h"
#include "util/WaveFile.h"

namespace {

// A transform animation moving along x from `from` to `to` over frames `start` to `end`, on
// the UI clock (30 frames a second).
RndTransAnim* SlideAnim(const char* name, ObjectDir* dir, float from, float to, float start, float end) {
  auto* a = new RndTransAnim;
  a->SetName(name, dir);
  a->TransKeys().Add(Vector3(from, 0, 0), start, false);
  a->TransKeys().Add(Vector3(to, 0, 0), end, false);
  a->SetRate(RndAnimatable::k30_fps_ui);
  return a;
}

// A mesh whose vertices span x from lo to hi (its box's width hi - lo).
RndMesh* Span(const char* name, ObjectDir* dir, float lo, float hi) {
  auto* m = new RndMesh;
  m->SetName(name, dir);
  m->Verts().resize(2, true);
  m->Verts()[0].pos.Set(lo, 0, 0);
  m->Verts()[1].pos.Set(hi, 0, 1);
  return m;
}

class ListWidgets : public WidgetTest {
 protected:
  ListWidgets() {
    REGISTER_OBJ_FACTORY(RndTransAnim);
    REGISTER_OBJ_FACTORY(RndGroup);
    REGISTER_OBJ_FACTORY(EventTrigger);
    REGISTER_OBJ_FACTORY(ColorPalette);
    WriteListLooks();
  }

  void WriteListLooks() {
    // A vertical list of one label a row.
    auto* list = new UIListDir;
    list->SetName("list", list);
    auto* text = In<UIListLabel>("text", list);
    text->SetProperty(Symbol("label"), DataNode(ResourceLabel("text.lbl", list, 0)));
    SaveScene("ui/res/list.vesk", list);

    // A row of swatches of one material.
    auto* swatch = new UIListDir;
    swatch->SetName("swatch", swatch);
    swatch->SetProperty(Symbol("orientation"), DataNode(1));
    auto* cell = In<UIListMesh>("cell", swatch);
    RndMesh* mesh = Span("cell.mesh", swatch, -5, 5);
    auto* mat = In<RndMat>("color.mat", swatch);
    mesh->SetMat(mat);
    cell->SetMesh(mesh);
    cell->SetDefaultMat(mat);
    SaveScene("ui/res/swatch.vesk", swatch);

    // The highlight: a bar, its text edge and the help text.
    auto* hl = new RndDir;
    hl->SetName("highlight", hl);
    Span("bar.mesh", hl, -50, 50);
    Span("edge.mesh", hl, 0, 2)->SetLocalPos(Vector3(7, 0, 0));
    ResourceLabel("helptext.lbl", hl, 0)->SetTextToken(Symbol("help"));
    SaveScene("ui/res/highlight.vesk", hl);

    // The icon: four player meshes, two materials, four difficulty labels, a label elsewhere.
    auto* icon = new RndDir;
    icon->SetName("diff_icon", icon);
    for (const char* m : {"p0.mesh", "p1.mesh", "p2.mesh", "p3.mesh"}) In<RndMesh>(m, icon);
    In<RndMat>("player.mat", icon);
    In<RndMat>("no_player.mat", icon);
    for (const char* l : {"easy.lbl", "medium.lbl", "hard.lbl", "expert.lbl"}) ResourceLabel(l, icon, 0);
    SaveScene("ui/res/diff_icon.vesk", icon);

    // The arrow: three groups, each trigger showing a mesh of its own, two animations.
    auto* arrow = new RndDir;
    arrow->SetName("mic_arrow", arrow);
    for (int i = 0; i < 3; i++) In<RndGroup>(MakeString("arrow%d.grp", i), arrow);
    for (const char* t : {"connect0", "connect1", "disconnect0", "disconnect1", "disconnect2"}) {
      RndMesh* shown = In<RndMesh>(MakeString("%s.mesh", t), arrow);
      shown->SetShowing(false);
      auto* trig = In<EventTrigger>(MakeString("%s.trig", t), arrow);
      trig->InsertProperty(DataArrayPtr(DataNode(Symbol("shows")), DataNode(0)).Ptr(),
                           DataNode(static_cast<Cvn::Object*>(shown)));
    }
    SlideAnim("level.anim", arrow, 0, 100, 0, 100);
    SlideAnim("connected.anim", arrow, 0, 1, 0, 1);
    SaveScene("ui/res/mic_arrow.vesk", arrow);
  }

  // The element's placement at layout as the list asks for it: its own, then the animation's.
  static float LaidOutX(BandList* list, int showing, bool focused) {
    UIListElementDrawState e;
    e.mShown = true;
    e.mShowing = showing;
    e.mElementState = focused ? kUIListWidgetHighlight : kUIListWidgetActive;
    Transform xfm;
    xfm.Reset();
    list->AdjustTrans(xfm, e);
    return xfm.v.x;
  }
  static void At(float seconds) { TheTaskMgr.SetUISeconds(seconds, false); }
};

// ---- BandList ------------------------------------------------------------------------------------

TEST_F(ListWidgets, ABandListsFocusTurnsRoundHalfwayWithoutAJump) {
  auto* panel = Make<PanelDir>("panel");
  auto* list = new BandList;
  list->SetName("list", panel);
  // 10 frames a third of a second: x from 0 to 10.
  list->SetFocusAnim(SlideAnim("focus.tnm", panel, 0, 10, 0, 10));
  At(10);
  EXPECT_FLOAT_EQ(LaidOutX(list, 2, true), 0) << "the focus starts at the start frame";
  EXPECT_EQ(list->ElementState(2), BandList::kFocusing);
  At(10 + 5.0f / 30);
  EXPECT_NEAR(LaidOutX(list, 2, true), 5, 1e-3) << "halfway";
  // The focus moves on to element 3: element 2 plays backward from where it stands.
  EXPECT_NEAR(LaidOutX(list, 2, false), 5, 1e-3) << "no jump as it turns round";
  EXPECT_EQ(list->ElementState(2), BandList::kUnfocusing);
  EXPECT_FLOAT_EQ(LaidOutX(list, 3, true), 0);
  At(10 + 7.0f / 30);
  EXPECT_NEAR(LaidOutX(list, 2, false), 3, 1e-3);
  EXPECT_NEAR(LaidOutX(list, 3, true), 2, 1e-3);
  // Back again before it settles: forward from 3.
  EXPECT_NEAR(LaidOutX(list, 2, true), 3, 1e-3);
  At(10 + 9.0f / 30);
  EXPECT_NEAR(LaidOutX(list, 2, true), 5, 1e-3);
  // Played out: at rest, at the end frame with no pulse, at the start frame unfocused.
  At(12);
  EXPECT_FLOAT_EQ(LaidOutX(list, 2, true), 10);
  EXPECT_EQ(list->ElementState(2), BandList::kFocused);
  EXPECT_FLOAT_EQ(LaidOutX(list, 2, true), 10);
  EXPECT_NEAR(LaidOutX(list, 3, false), 2, 1e-3) << "turning back from 4 frames on";
  At(13);
  EXPECT_FLOAT_EQ(LaidOutX(list, 3, false), 0);
  EXPECT_EQ(list->ElementState(3), BandList::kUnfocused);
}

TEST_F(ListWidgets, ABandListPulsesOnceFocusedAndWithoutAFocusAnimLeavesItsElementsAlone) {
  auto* panel = Make<PanelDir>("panel");
  auto* list = new BandList;
  list->SetName("list", panel);
  list->SetPulseAnim(SlideAnim("pulse.tnm", panel, 100, 130, 0, 30));
  At(1);
  EXPECT_FLOAT_EQ(LaidOutX(list, 0, true), 0) << "a pulse alone moves nothing";
  EXPECT_EQ(list->ElementState(0), BandList::kUnfocused);

  list->SetFocusAnim(SlideAnim("focus.tnm", panel, 0, 10, 0, 3));
  At(2);
  LaidOutX(list, 0, true);
  At(3);
  // The focus played out on this layout: the end frame, and the pulse starts now.
  EXPECT_FLOAT_EQ(LaidOutX(list, 0, true), 10);
  At(3.5f);
  EXPECT_NEAR(LaidOutX(list, 0, true), 115, 1e-3) << "15 frames into the pulse";
  At(4.25f);
  EXPECT_NEAR(LaidOutX(list, 0, true), 107.5f, 1e-3) << "the pulse loops";

  // A pulse of no length stays at its frame.
  list->SetPulseAnim(SlideAnim("still.tnm", panel, 50, 50, 0, 0));
  list->StartPulse(0);
  At(9);
  EXPECT_FLOAT_EQ(LaidOutX(list, 0, true), 50);
  EXPECT_FLOAT_EQ(list->ElementFrame(0), 0);
}

TEST_F(ListWidgets, EnteringShowsTheSelectedElementFocusedAtOnce) {
  auto* panel = Make<PanelDir>("panel");
  auto* list = new BandList;
  list->SetName("list", panel);
  list->SetFocusAnim(SlideAnim("focus.tnm", panel, 0, 10, 0, 10));
  list->SetPulseAnim(SlideAnim("pulse.tnm", panel, 10, 12, 0, 30));
  At(100);
  list->Enter();
  EXPECT_FLOAT_EQ(LaidOutX(list, list->Selected(), true), 10) << "fully focused without playing in";
  EXPECT_EQ(list->ElementState(list->Selected()), BandList::kFocused);
  At(100.5f);
  EXPECT_NEAR(LaidOutX(list, list->Selected(), true), 11, 1e-3) << "and pulsing";
  EXPECT_FLOAT_EQ(LaidOutX(list, 4, false), 0) << "the others at rest";
}

TEST_F(ListWidgets, ABandListStoresItsAnimationsAndReadsTheListsOlderForm) {
  auto* panel = Make<PanelDir>("panel");
  auto* list = new BandList;
  list->SetName("list", panel);
  list->SetProperty(Symbol("focus_anim"), DataNode(SlideAnim("focus.tnm", panel, 0, 10, 0, 10)));
  list->SetProperty(Symbol("pulse_anim"), DataNode(SlideAnim("pulse.tnm", panel, 0, 1, 0, 1)));
  list->SetNumDisplay(7);
  auto* back = new BandList;
  back->SetName("back", panel);
  SaveThenLoad(list, back);
  EXPECT_EQ(back->FocusAnim(), list->FocusAnim());
  EXPECT_EQ(back->PulseAnim(), list->PulseAnim());
  EXPECT_EQ(back->NumDisplay(), 7);
  // Another class's object is no animation.
  back->SetProperty(Symbol("pulse_anim"), DataNode(static_cast<Cvn::Object*>(panel)));
  EXPECT_EQ(back->PulseAnim(), nullptr);

  // Revision 17: the list's data under the band list's revision, no names after it.
  UIList plain;
  plain.SetNumDisplay(3);
  // Its own revision, 17, then its data: the old band list's form.
  LoadStoredForm(back, [&](BinStream& s) { plain.Save(s); });
  EXPECT_EQ(back->NumDisplay(), 3);
  EXPECT_EQ(back->FocusAnim(), list->FocusAnim()) << "no names read: the animations stay";
}

// ---- BandHighlight -------------------------------------------------------------------------------

class Highlights : public ListWidgets {
 protected:
  Highlights() {
    mPanel = Make<PanelDir>("panel");
    mLabel = new BandLabel;
    mLabel->SetName("title.lbl", mPanel);
    mLabel->SetType(Symbol("mono"));
    mLabel->SetTextSize(10);
    mLabel->SetDisplayText("ABCD", true);
    mLabel->SetLocalPos(Vector3(0, 0, 100));
    mButton = new UIComponent;
    mButton->SetName("button", mPanel);
    mPanel->SyncObjects();
    mPanel->SetFocusComponent(mLabel, Symbol());
  }
  BandHighlight* NewHighlight(const char* type) {
    auto* h = new BandHighlight;
    h->SetName(MakeString("%s%d.hl", type, mMade++), mPanel);
    h->SetType(Symbol(type));
    return h;
  }
  static Vector3 World(RndTransformable* t) { return t->WorldXfm().v; }
  int mMade = 0;
  PanelDir* mPanel;
  BandLabel* mLabel;
  UIComponent* mButton;
};

TEST_F(Highlights, TheHighlightGlidesToTheFocusedComponentInItsAnimDuration) {
  BandHighlight* h = NewHighlight("glide");
  EXPECT_FLOAT_EQ(h->AnimDuration(), 0.5f);
  ASSERT_NE(h->HelpLabel(), nullptr);
  At(20);
  h->Enter();
  h->Poll();
  EXPECT_EQ(h->TransParent(), mLabel) << "placed on the focused component on entering";
  EXPECT_FLOAT_EQ(World(h).z, 100) << "without gliding";
  mPanel->SetFocusComponent(mButton, Symbol());
  EXPECT_EQ(h->TransParent(), mButton);
  At(20.25f);
  h->Poll();
  EXPECT_NEAR(World(h).z, 50, 1e-3) << "halfway after half the duration";
  At(20.5f);
  h->Poll();
  EXPECT_NEAR(World(h).z, 0, 1e-3);
  At(30);
  h->Poll();
  EXPECT_NEAR(World(h).z, 0, 1e-3);

  BandHighlight* instant = NewHighlight("instant");
  instant->Enter();
  mPanel->SetFocusComponent(mLabel, Symbol());
  instant->Poll();
  EXPECT_NEAR(World(instant).z, 100, 1e-3) << "a duration of 0 arrives at once";
  instant->Exit();
  h->Exit();

  // Focus moving before the first poll: the glide starts where entering placed it.
  BandHighlight* early = NewHighlight("glide");
  At(40);
  early->Enter();
  mPanel->SetFocusComponent(mButton, Symbol());
  At(40.25f);
  early->Poll();
  EXPECT_NEAR(World(early).z, 50, 1e-3);
  early->Exit();
}

TEST_F(Highlights, TheTextEdgeFollowsTheFocusedLabelsWidth) {
  BandHighlight* h = NewHighlight("glide");
  RndTransformable* edge = h->TextEdge();
  ASSERT_NE(edge, nullptr);
  const float width = mLabel->TextObj()->GetStringWidthUTF8("ABCD", nullptr, false, nullptr);
  ASSERT_GT(width, 0);
  At(40);
  h->Enter();
  At(41);
  h->Poll();
  EXPECT_NEAR(edge->LocalXfm().v.x, width, 1e-3) << "the edge stands at the label's text width";
  // A component that is no label leaves the edge's slide as it was: it ends where it stands.
  mPanel->SetFocusComponent(mButton, Symbol());
  At(41.75f);
  h->Poll();
  EXPECT_NEAR(edge->LocalXfm().v.x, width, 1e-3);
  h->Exit();

  NoticeCatcher notices;
  BandHighlight* edgeless = NewHighlight("edgeless");
  EXPECT_EQ(edgeless->TextEdge(), nullptr);
  EXPECT_TRUE(notices.Saw("no text edge no_such.mesh"));
}

TEST_F(Highlights, FocusTrackingCountsItsRegistrations) {
  BandHighlight* h = NewHighlight("instant");
  h->Handle(Message(Symbol("register_focus")), true);
  h->Handle(Message(Symbol("register_focus")), true);
  h->Handle(Message(Symbol("unregister_focus")), true);
  EXPECT_EQ(h->RegisterCount(), 1);
  mPanel->SetFocusComponent(mButton, Symbol());
  EXPECT_EQ(h->TransParent(), mButton) << "still following";
  h->Handle(Message(Symbol("unregister_focus")), true);
  mPanel->SetFocusComponent(mLabel, Symbol());
  EXPECT_EQ(h->TransParent(), mButton) << "no longer following";
  h->Handle(Message(Symbol("unregister_focus")), true);
  EXPECT_EQ(h->RegisterCount(), 0);
}

TEST_F(Highlights, AHighlightOutsideTheFocusPanelIsDisabledAndHidesItsHelp) {
  BandHighlight* h = NewHighlight("glide");
  ScopedNullRnd rnd;
  h->DrawShowing();
  EXPECT_TRUE(h->HelpLabel()->Showing()) << "active until a poll says otherwise";
  h->Poll();
  EXPECT_EQ(h->GetState(), UIComponent::kDisabled);
  h->DrawShowing();
  EXPECT_FALSE(h->HelpLabel()->Showing());
}

// ---- BandSwatch ----------------------------------------------------------------------------------

TEST_F(ListWidgets, SwatchEntriesAreThePalettesColours) {
  auto* swatch = Make<BandSwatch>("swatch", "colors");
  EXPECT_EQ(swatch->NumData(), 0) << "no palette: the placeholder's none";
  auto* palette = Make<ColorPalette>("outfit.pal");
  for (int i = 0; i < 8; i++) palette->Colors().push_back(Cvn::Color(0.1f * float(i), 0.5f, 1 - 0.1f * float(i)));
  swatch->SetProperty(Symbol("color_palette"), DataNode(static_cast<Cvn::Object*>(palette)));
  EXPECT_EQ(swatch->NumData(), 8);
  RndMat* mat = swatch->Mat(3, 3, nullptr);
  ASSERT_NE(mat, nullptr);
  EXPECT_EQ(mat, swatch->Mat(0, 0, nullptr)) << "one material for every entry";
  const Cvn::Color* c = swatch->ColorOverride(3, 3, nullptr, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_FLOAT_EQ(c->r, 0.3f);
  // Each entry's colour reaches the material as the entry draws.
  swatch->PreDraw(3, 3, nullptr);
  EXPECT_FLOAT_EQ(mat->GetColor().r, 0.3f);
  EXPECT_FLOAT_EQ(mat->GetColor().b, 0.7f);
  // A palette that grows hands itself in again.
  palette->Colors().push_back(Cvn::Color(1, 1, 1));
  palette->Sync();
  EXPECT_EQ(swatch->NumData(), 9);
  // "set_colors" with another class's object clears the palette.
  swatch->Handle(Message(Symbol("set_colors"), static_cast<Cvn::Object*>(swatch)), true);
  EXPECT_EQ(swatch->Palette(), nullptr);
  EXPECT_EQ(swatch->NumData(), 0);
  const Cvn::Color fallback(0, 0, 0);
  EXPECT_EQ(swatch->ColorOverride(0, 0, nullptr, &fallback), &fallback);
}

TEST_F(ListWidgets, ASwatchStoresItsPaletteAndAMissingMaterialIsANotice) {
  auto* palette = Make<ColorPalette>("outfit.pal");
  palette->Colors().push_back(Cvn::Color(1, 0, 0));
  auto* swatch = Make<BandSwatch>("swatch", "colors");
  swatch->SetColors(palette);
  auto* back = Make<BandSwatch>("back", "colors");
  SaveThenLoad(swatch, back);
  EXPECT_EQ(back->Palette(), palette);
  // Revision 0: the list's data straight after the revision.
  auto* old = Make<BandSwatch>("old", "colors");
  UIList plain;
  plain.SetNumDisplay(4);
  LoadStoredForm(old, [&](BinStream& s) {
    s << int32_t(0);
    plain.Save(s);
  });
  EXPECT_EQ(old->Palette(), nullptr);
  EXPECT_EQ(old->NumDisplay(), 4);

  NoticeCatcher notices;
  auto* bare = Make<BandSwatch>("bare", "bare");
  EXPECT_EQ(bare->Mat(0, 0, nullptr), nullptr);
  EXPECT_TRUE(notices.Saw("no color.mat"));
}

// ---- Label3d -------------------------------------------------------------------------------------

class Labels3d : public ListWidgets {
 protected:
  // Glyphs at the origin for A (box width a = 10) and B (b = 6), a glyph with a child for C,
  // and, when asked, the space's box (4 wide).
  void WriteGlyphs(bool space) {
    auto* dir = new ObjectDir;
    dir->SetName("glyphs", dir);
    Span("41.mesh", dir, -2, 2);
    Span("41_box.mesh", dir, -5, 5);
    Span("42.mesh", dir, -1, 1);
    Span("42_box.mesh", dir, 0, 6);
    RndMesh* c = Span("43.mesh", dir, -1, 1);
    Span("43_dot.mesh", dir, 0, 1)->SetTransParent(c, false);
    Span("43_box.mesh", dir, 0, 2);
    if (space) Span("20_box.mesh", dir, -2, 2);
    SaveScene("ui/res/glyphs.vesk", dir);
  }
  Label3d* NewLabel(const char* text) {
    auto* l = Make<Label3d>(MakeString("%s.l3d", text));
    l->SetText(text);
    l->SetLocalize(false);
    l->SetResource(FilePath(FileRoot(), "ui/res/glyphs.vesk"));
    l->UpdateResource();
    return l;
  }
  static std::vector<float> Xs(Label3d* l) {
    std::vector<float> xs;
    for (RndMesh* m : l->Meshes()) xs.push_back(m->LocalXfm().v.x);
    return xs;
  }
};

TEST_F(Labels3d, TheLettersABStandSideBySideCentredOnTheOrigin) {
  WriteGlyphs(true);
  Label3d* l = NewLabel("AB");
  ASSERT_NE(l->ResourceDir(), nullptr);
  // Before centring a / 2 = 5 and a + b / 2 = 13; the line is a + b = 16 wide.
  EXPECT_EQ(Xs(l), (std::vector<float>{5 - 8, 13 - 8}));
  EXPECT_FLOAT_EQ(l->GetSphere().radius, 0.5f * 1.1f * 16);
  EXPECT_FLOAT_EQ(l->TextRoot()->LocalXfm().m.x.x, 1);
  // The same layout every time without jitter; the meshes are made anew.
  l->UpdateText();
  EXPECT_EQ(Xs(l), (std::vector<float>{-3, 5}));
  EXPECT_EQ(l->Meshes().size(), 2);
}

TEST_F(Labels3d, GapsSqueezesJitterAndTheShownText) {
  WriteGlyphs(true);
  // A character without a glyph leaves a space's width: 10 + 4 + 6.
  Label3d* gap = NewLabel("A?B");
  EXPECT_EQ(Xs(gap), (std::vector<float>{5 - 10, 17 - 10}));
  // A glyph's child comes along, parented to its character.
  Label3d* child = NewLabel("C");
  ASSERT_EQ(child->Meshes().size(), 2);
  // Wider than the maximum: squeezed along x to it; narrower: as it is.
  Label3d* wide = NewLabel("AAB");  // 26 wide
  wide->SetProperty(Symbol("max_width"), DataNode(13.0f));
  EXPECT_FLOAT_EQ(wide->TextRoot()->LocalXfm().m.x.x, 0.5f);
  wide->SetProperty(Symbol("max_width"), DataNode(30.0f));
  EXPECT_FLOAT_EQ(wide->TextRoot()->LocalXfm().m.x.x, 1);
  // Jitter in depth: y within [0, 2) of the glyph's.
  SeedRand(7);
  Label3d* jitter = NewLabel("ABABAB");
  jitter->SetProperty(Symbol("jitter_depth"), DataNode(2.0f));
  for (RndMesh* m : jitter->Meshes()) {
    EXPECT_GE(m->LocalXfm().v.y, 0);
    EXPECT_LT(m->LocalXfm().v.y, 2);
    EXPECT_FLOAT_EQ(m->LocalXfm().v.z, 0);
  }
  // Localised and capitalised: a token with a text shows it, one without shows itself.
  DataArray* texts = DataReadString("(ab_token \"ba\")");
  TheLocale.Build(&texts, 1);
  texts->Release();
  Label3d* loc = NewLabel("ab_token");
  loc->SetProperty(Symbol("localize"), DataNode(1));
  loc->SetProperty(Symbol("all_caps"), DataNode(1));
  EXPECT_EQ(Xs(loc), (std::vector<float>{3 - 8, 11 - 8})) << "BA";
  Label3d* plain = NewLabel("ab");
  plain->SetProperty(Symbol("localize"), DataNode(1));
  plain->SetProperty(Symbol("all_caps"), DataNode(1));
  EXPECT_EQ(Xs(plain), (std::vector<float>{-3, 5})) << "AB, as written but capitalised";
}

TEST_F(Labels3d, WithoutASpaceBoxAMissingGlyphLeavesNoGapAndAMissingResourceIsANotice) {
  WriteGlyphs(false);
  NoticeCatcher notices;
  Label3d* gap = NewLabel("A?B");
  EXPECT_EQ(Xs(gap), (std::vector<float>{-3, 5}));
  EXPECT_TRUE(notices.Saw("no glyph for the character 3f"));
  Label3d* lost = Make<Label3d>("lost.l3d");
  lost->SetText("AB");
  lost->SetResource(FilePath(FileRoot(), "ui/res/no_such.vesk"));
  lost->UpdateResource();
  EXPECT_TRUE(notices.Saw("Couldn't load"));
  EXPECT_EQ(lost->Meshes().size(), 0);
  ScopedNullRnd rnd;
  lost->DrawShowing();
  Sphere s;
  EXPECT_FALSE(lost->MakeWorldSphere(s, true));
}

TEST_F(Labels3d, ALabelStoresItsSettingsAndRevisionZeroLocalizes) {
  WriteGlyphs(true);
  Label3d* l = NewLabel("AB");
  l->SetProperty(Symbol("max_width"), DataNode(12.0f));
  l->SetProperty(Symbol("all_caps"), DataNode(1));
  auto* back = Make<Label3d>("back.l3d");
  SaveThenLoad(l, back);
  EXPECT_EQ(back->Text(), "AB");
  EXPECT_FLOAT_EQ(back->MaxWidth(), 12);
  EXPECT_TRUE(back->AllCaps());
  EXPECT_FALSE(back->LocalizeText());
  EXPECT_EQ(back->ResourcePath(), l->ResourcePath());
  EXPECT_EQ(Xs(back), Xs(l)) << "laid out from the resource it loaded";

  auto* old = Make<Label3d>("old.l3d");
  LoadStoredForm(old, [&](BinStream& s) {
    s << int32_t(0) << String("A") << "ui/res/glyphs.vesk" << 0.0f << uint8_t(0) << 0.0f << 0.0f;
    old->Cvn::Object::Save(s);
    old->RndTransformable::Save(s);
    old->RndDrawable::Save(s);
  });
  EXPECT_TRUE(old->LocalizeText());
  EXPECT_EQ(old->Meshes().size(), 1);
}

// ---- PlayerDiffIcon --------------------------------------------------------------------------------

TEST_F(ListWidgets, TheIconShowsItsPlayersAndDifficultyOnTheSharedLook) {
  auto* icon = Make<PlayerDiffIcon>("icon", "row");
  ASSERT_EQ(icon->PlayerMeshes().size(), 4);
  ASSERT_EQ(icon->DiffLabels().size(), 4);
  EXPECT_FLOAT_EQ(icon->Alpha(), 1);
  EXPECT_FLOAT_EQ(icon->Color().g, 1) << "white when made";
  ScopedNullRnd rnd;
  struct Case {
    int players, diff;
    const char* mats;   // p for the player material, n for the other, a mesh each
    int shownLabel;     // -1: none
  };
  const Case cases[] = {{2, 3, "ppnn", 3}, {0, 0, "nnnn", 0}, {4, 4, "pppp", -1}, {1, -1, "pnnn", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.players << " players, difficulty " << c.diff);
    icon->Handle(Message(Symbol("set_num_players_diff"), c.players, c.diff), true);
    icon->DrawShowing();
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(icon->PlayerMeshes()[i]->Mat(), c.mats[i] == 'p' ? icon->PlayerMat() : icon->NoPlayerMat()) << i;
      EXPECT_EQ(icon->DiffLabels()[i]->Showing(), i == c.shownLabel) << i;
    }
  }
  // The row's alpha reaches every label and material; a null colour keeps the last one.
  UIColor* gold = Color("gold.color", ObjectDir::sMainDir, 1, 0.8f, 0.1f);
  mMade.push_back(gold);
  icon->SetAlphaColor(0.7f, gold);
  icon->SetAlphaColor(0.5f, nullptr);
  EXPECT_FLOAT_EQ(icon->Alpha(), 0.5f);
  EXPECT_FLOAT_EQ(icon->Color().g, 0.8f);
  icon->DrawShowing();
  EXPECT_FLOAT_EQ(icon->PlayerMat()->GetColor().a, 0.5f);
  EXPECT_FLOAT_EQ(icon->DiffLabels()[1]->Alpha(), 0.5f);
  icon->SetPlayerCountShowing(false);
  for (RndMesh* m : icon->PlayerMeshes()) EXPECT_FALSE(m->Showing());
  icon->SetPlayerCountShowing(true);

  // A list's clone shares the look's bindings; names the look lacks leave empty entries.
  PlayerDiffIcon clone;
  clone.ResourceCopy(icon);
  EXPECT_EQ(clone.PlayerMeshes(), icon->PlayerMeshes());
  auto* gapped = Make<PlayerDiffIcon>("gapped", "gapped");
  ASSERT_EQ(gapped->PlayerMeshes().size(), 2);
  EXPECT_EQ(gapped->PlayerMeshes()[1], nullptr);
  EXPECT_EQ(gapped->DiffLabels()[0], nullptr);
  gapped->SetNumPlayersDiff(2, 0);
  gapped->DrawShowing();
  auto* back = Make<PlayerDiffIcon>("back", "row");
  icon->SetNumPlayersDiff(3, 2);
  SaveThenLoad(icon, back);
  EXPECT_EQ(back->NumPlayers(), 3);
  EXPECT_EQ(back->Diff(), 2);
}

// ---- MicInputArrow ---------------------------------------------------------------------------------

TEST_F(ListWidgets, TheMicrophoneArrowFiresItsTriggerOnceAChange) {
  auto* arrow = Make<MicInputArrow>("arrow", "setup");
  RndDir* look = arrow->Resource()->Dir();
  auto shown = [&](const char* mesh) { return look->Find<RndMesh>(mesh, false)->Showing(); };
  auto hide = [&](const char* mesh) { look->Find<RndMesh>(mesh, false)->SetShowing(false); };
  arrow->SetMicConnected(false);
  EXPECT_FALSE(shown("disconnect0.mesh")) << "a new arrow is disconnected already";
  arrow->Handle(Message(Symbol("set_mic_connected"), 1), true);
  EXPECT_TRUE(shown("connect0.mesh"));
  hide("connect0.mesh");
  arrow->SetMicConnected(true);
  EXPECT_FALSE(shown("connect0.mesh")) << "connected twice fires once";
  arrow->SetMicConnected(false);
  EXPECT_TRUE(shown("disconnect0.mesh"));
  // Arrow 2 of two connect triggers: connecting fires nothing, but disconnecting fires the third.
  arrow->SetProperty(Symbol("arrow_num"), DataNode(2));
  arrow->SetMicConnected(true);
  EXPECT_TRUE(arrow->MicConnected());
  EXPECT_FALSE(shown("connect1.mesh"));
  arrow->SetMicConnected(false);
  EXPECT_TRUE(shown("disconnect2.mesh"));

  // Drawing: only the arrow's group, the level's frame, the connection's frame.
  ScopedNullRnd rnd;
  arrow->SetArrowNum(1);
  arrow->Handle(Message(Symbol("set_mic_level"), 37.5f), true);
  arrow->SetMicConnected(true);
  arrow->DrawShowing();
  for (int i = 0; i < 3; i++) EXPECT_EQ(arrow->ArrowGroups()[i]->Showing(), i == 1) << i;
  EXPECT_FLOAT_EQ(arrow->LevelAnim()->GetFrame(), 37.5f);
  EXPECT_FLOAT_EQ(arrow->ConnectedAnim()->GetFrame(), 1);
  auto* back = Make<MicInputArrow>("back", "setup");
  SaveThenLoad(arrow, back);
  EXPECT_EQ(back->ArrowNum(), 1);
  EXPECT_FALSE(back->MicConnected()) << "the connection is not stored";

  // A type without its names draws the look alone.
  auto* bare = Make<MicInputArrow>("bare", "bare");
  bare->SetMicConnected(true);
  bare->DrawShowing();
  EXPECT_EQ(bare->LevelAnim(), nullptr);
}

// The set-up screen's microphone wrapper fed by a WAV singer: half a second of silence, a second
// sung at 220 Hz, then silence. Each frame the arrow takes the wrapper's level; its level
// animation stands at that level, up while the note is sung and back down after it.
TEST_F(ListWidgets, TheArrowFollowsAWavSingersLevel) {
  const int rate = 11025;
  std::vector<int16_t> wav(size_t(rate * 5 / 2), 0);
  for (int i = rate / 2; i < rate * 3 / 2; i++) wav[size_t(i)] = int16_t(9000 * std::sin(2 * 3.14159265 * 220 * i / rate));
  WriteWav("singer.wav", rate, wav.data(), int(wav.size() * 2));
  SaytrMic mic(0);
  ASSERT_EQ(mic.SetInputFile("singer.wav"), rate);
  mic.StartDetection();
  auto* arrow = Make<MicInputArrow>("arrow", "setup");
  arrow->SetMicConnected(true);
  ScopedNullRnd rnd;
  float silent = 0, sung = 0, after = 1;
  for (int frame = 0; frame < 150; frame++) {
    TheTaskMgr.SetSeconds(frame / 60.0f, false);
    mic.Update();
    arrow->SetMicLevel(mic.GetLevel());
    arrow->DrawShowing();
    ASSERT_FLOAT_EQ(arrow->LevelAnim()->GetFrame(), mic.GetLevel()) << frame;
    if (frame < 25) silent = std::max(silent, mic.GetLevel());
    if (frame >= 40 && frame < 90) sung = std::max(sung, mic.GetLevel());
    if (frame == 149) after = mic.GetLevel();
  }
  EXPECT_EQ(silent, 0.0f);
  EXPECT_GT(sung, 0.3f);
  EXPECT_LT(after, sung * 0.05f);
  EXPECT_FLOAT_EQ(arrow->ConnectedAnim()->GetFrame(), 1);
}

// ---- MiniLeaderboardDisplay ------------------------------------------------------------------------

class CountingBoard : public MiniLeaderboardDisplay {
 public:
  void Update() override { mUpdates++; }
  int mUpdates = 0;
};

TEST_F(ListWidgets, TheMiniLeaderboardsBaseKeepsItsFlagAndStoresItFirst) {
  CountingBoard board;
  EXPECT_TRUE(board.AllowSoloScores());
  board.SetProperty(Symbol("allow_solo_scores"), DataNode(0));
  EXPECT_EQ(board.mUpdates, 1);
  EXPECT_EQ(board.Property(Symbol("allow_solo_scores"), true)->Int(), 0);
  EXPECT_EQ(board.mUpdates, 1) << "a read refreshes nothing";
  MemStream s;
  board.Save(s);
  s.Seek(0, BinStream::kSeekBegin);
  int32_t rev = 0, componentRev = 0;
  uint8_t flag = 9;
  s >> rev >> flag >> componentRev;
  EXPECT_EQ(rev, 1);
  EXPECT_EQ(flag, 0) << "the flag's byte stands before the component's revision";
  EXPECT_EQ(componentRev, 1);
  s.Seek(0, BinStream::kSeekBegin);
  CountingBoard back;
  back.Load(s);
  EXPECT_FALSE(back.AllowSoloScores());
  EXPECT_EQ(back.mUpdates, 1);
  // Revision 0 has no flag: true.
  MemStream old;
  old << int32_t(0);
  back.UIComponent::Save(old);
  old.Seek(0, BinStream::kSeekBegin);
  CountingBoard older;
  older.Load(old);
  EXPECT_TRUE(older.AllowSoloScores());
  EXPECT_FALSE(old.Fail());
}

}  // namespace
