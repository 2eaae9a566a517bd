// Components: the select sequence with its two messages (input held back meanwhile, nothing done
// when the screen changes during its countdown), mock selects, states by script; shared resources
// counted by their components, the per-state materials of the mesh table, the default type when a
// resource does not load; and the saved form of both revisions.
#include "UITestUtil.h"

#include "platform/JoypadMsgs.h"
#include "render/Dir.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "ui/UIResource.h"

namespace {

using Log = std::vector<std::string>;

// Writes the buttons' scene to disk before each test, so that a component given a button type has
// a file to load. The helpers then make components by type and fetch the resource those components
// share.
class UIComponentTest : public UITest {
 protected:
  UIComponentTest() {
    // The buttons' shared scene: two meshes and their materials.
    RndDir* res = new RndDir;
    res->SetName("button", res);
    // There is no missing.mesh here on purpose: the mesh table test counts on its absence,
    // expecting two entries and a notice.
    for (const char* m : {"frame.mesh", "glow.mesh"}) Cvn::Object::NewObject(Symbol("Mesh"))->SetName(m, res);
    // The glow has a material for the focused state alone, and neither mesh has one for selecting,
    // so the table test can also see materials taken away.
    for (const char* m : {"frame_normal.mat", "frame_focused.mat", "frame_disabled.mat", "glow_on.mat"}) {
      Cvn::Object::NewObject(Symbol("Mat"))->SetName(m, res);
    }
    SaveScene("ui/res/button.vesk", res);
  }

  // Named after its type; "plain" has none.
  UIComponent* NewComponent(const char* type) {
    UIComponent* c = new UIComponent;
    // The name ends up in the UI messages, so a "plain" component logs "component_select plain
    // null".
    c->SetName(type, ObjectDir::sMainDir);
    // Setting the type binds the resource at once: its count has already risen when this helper
    // returns.
    if (std::string(type) != "plain") c->SetType(Symbol(type));
    return c;
  }
  // The resource of the button type.
  UIResource* Button() {
    // The resource is looked up by the type's config entry. Finding it takes no reference, so a
    // test can still read a count of 0 through it.
    DataArray* types = SystemConfig(Symbol("objects"), Symbol("UIComponent"), Symbol("types"));
    return mUI.FindResource(types->FindArray(Symbol("button"), false));
  }
};

TEST_F(UIComponentTest, ASelectRunsItsFramesBetweenItsTwoMessagesAndHoldsInputBackMeanwhile) {
  MakeFlow();
  mUI.GotoScreen(mScreenA, false, false);
  Frame();
  // Empties the log of the messages from entering the screen, so that the next check sees the
  // select alone.
  mUI.Take();
  UIComponent* p1 = mP->LoadedDir()->FocusComponent();
  ASSERT_EQ(p1, mUI.FocusComponent());
  p1->SendSelect(nullptr);
  EXPECT_EQ(mUI.Take(), Log({"component_select p1 null"}));
  EXPECT_EQ(p1->GetState(), UIComponent::kSelecting);
  EXPECT_TRUE(mUI.InComponentSelect());
  EXPECT_EQ(mUI.Handle(ButtonDownMsg(nullptr, kPadDDown, kActionNavDown, 0), false).Int(), 0);
  // Selecting holds the screen's exit: P is A's.
  EXPECT_TRUE(mScreenA->Exiting());
  // The countdown lasts three polls: two frames pass silently, and the third sends the done
  // message and gives the focus back.
  Frame();
  Frame();
  EXPECT_TRUE(mUI.Take().empty());
  Frame();
  EXPECT_EQ(mUI.Take(), Log({"component_select_done p1 null"}));
  EXPECT_EQ(p1->GetState(), UIComponent::kFocused);
  EXPECT_FALSE(mUI.InComponentSelect());
}

TEST_F(UIComponentTest, AScreenChangeDuringTheCountdownSendsNoDoneButTheComponentIsFocusedAgain) {
  MakeFlow();
  mUI.GotoScreen(mScreenA, false, false);
  Frame();
  UIComponent* p1 = mP->LoadedDir()->FocusComponent();
  p1->SendSelect(nullptr);
  // A stays up under C, so P goes on being polled.
  mUI.PushScreen(mScreenC);
  // Four frames are one more than the countdown needs, so a done message would have been sent by
  // now if it were coming.
  for (int i = 0; i < 4; i++) Frame();
  EXPECT_EQ(mUI.CurrentScreen(), mScreenC);
  Log log = mUI.Take();
  // Counted rather than compared with a whole log, because the push puts its own screen messages
  // in there too.
  EXPECT_EQ(std::count(log.begin(), log.end(), "component_select_done p1 null"), 0);
  EXPECT_EQ(p1->GetState(), UIComponent::kFocused);
}

TEST_F(UIComponentTest, OnlyAFocusedComponentSelectsAndTheCountdownLeavesOtherStatesAlone) {
  UIComponent* c = NewComponent("plain");
  // These are the states other than focused. A select sent in one of them must leave the state,
  // the countdown and the log as they were.
  for (UIComponent::State s : {UIComponent::kNormal, UIComponent::kDisabled, UIComponent::kSelecting,
                               UIComponent::kSelected}) {
    c->SetState(s);
    c->SendSelect(nullptr);
    EXPECT_EQ(c->GetState(), s);
    EXPECT_EQ(c->SelectCountdown(), 0);
  }
  EXPECT_TRUE(mUI.Take().empty());
  struct Case {
    const char* what;
    void (*during)(UIComponent*);
    UIComponent::State after;
    bool done;
  };
  // Disabling does not stop the countdown: the done message still comes, but the disabled state is
  // not overwritten with focused. Entering again drops the countdown and focuses at once, so the
  // first message stays the only one.
  const Case cases[] = {
      {"left alone", [](UIComponent*) {}, UIComponent::kFocused, true},
      {"disabled meanwhile", [](UIComponent* c) { c->SetState(UIComponent::kDisabled); }, UIComponent::kDisabled, true},
      {"entered again", [](UIComponent* c) { c->Enter(); }, UIComponent::kFocused, false},
  };
  for (const Case& k : cases) {
    c->SetState(UIComponent::kFocused);
    c->SendSelect(nullptr);
    k.during(c);
    // The component belongs to no panel, so the test polls it by hand, three times to run the
    // countdown out.
    for (int i = 0; i < 3; i++) c->Poll();
    EXPECT_EQ(c->GetState(), k.after) << k.what;
    Log log = mUI.Take();
    EXPECT_EQ(log.size(), k.done ? 2u : 1u) << k.what;
    EXPECT_EQ(log.back() == "component_select_done plain null", k.done) << k.what;
  }
  // A mock select announces nothing.
  c->SetState(UIComponent::kNormal);
  // Unlike SendSelect, this works from the normal state, and the component still ends up focused
  // after the three polls.
  c->MockSelect();
  EXPECT_EQ(c->GetState(), UIComponent::kSelecting);
  for (int i = 0; i < 3; i++) c->Poll();
  EXPECT_EQ(c->GetState(), UIComponent::kFocused);
  EXPECT_FALSE(c->MockSelecting());
  EXPECT_TRUE(mUI.Take().empty());
  // States by script.
  EXPECT_EQ(Send(c, {S("set_state"), DataNode(4)}).Int(), 0);
  EXPECT_EQ(Send(c, {S("get_state")}).Int(), 4);
  EXPECT_EQ(c->StateSym(), Symbol("selected"));
  EXPECT_EQ(SymToUIComponentState(Symbol("disabled")), UIComponent::kDisabled);
  // An unknown name gives kNumStates, which is no real state, so a caller has to check for it
  // before using the result.
  EXPECT_EQ(SymToUIComponentState(Symbol("pressed")), UIComponent::kNumStates);
  delete c;
}

TEST_F(UIComponentTest, TwoComponentsShareOneResourceWhichGoesWithTheLastOfThem) {
  // Three types name one file, one a file that is never written, one a file outside the root;
  // the list and slider types add their three.
  EXPECT_EQ(mUI.Resources().size(), 2u + 3u);
  UIResource* r = Button();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->ResourcePath(), FilePath("ui/res/button.vesk"));
  UIComponent* a = NewComponent("button");
  EXPECT_EQ(a->Resource(), r);
  EXPECT_EQ(r->RefCount(), 1);
  ASSERT_NE(r->Dir(), nullptr);
  // Another type naming the same file gets the same resource object, so the count goes to 2 and no
  // second directory is kept.
  UIComponent* b = NewComponent("other_button");
  EXPECT_EQ(b->Resource(), r);
  EXPECT_EQ(r->RefCount(), 2);
  delete a;
  EXPECT_EQ(r->RefCount(), 1);
  EXPECT_NE(r->Dir(), nullptr);
  delete b;
  // The last component takes the directory with it, but the resource object itself stays with the
  // UI manager, so r may still be read.
  EXPECT_EQ(r->RefCount(), 0);
  EXPECT_EQ(r->Dir(), nullptr);
  // A template's clone counts itself.
  UIComponent* t = NewComponent("button");
  UIComponent clone;
  // The clone gets the resource and mesh table without a type being set on it. It is a local, so
  // it still holds its reference after t is deleted and lets go when the test ends.
  clone.ResourceCopy(t);
  EXPECT_EQ(clone.Resource(), r);
  EXPECT_EQ(r->RefCount(), 2);
  EXPECT_EQ(clone.Meshes().size(), t->Meshes().size());
  delete t;
}

TEST_F(UIComponentTest, TheMeshTableGivesEachMeshItsMaterialInEachState) {
  // Made before the component, because the notice about the missing mesh comes while the type is
  // being set.
  NoticeCatcher notices;
  UIComponent* c = NewComponent("button");
  // missing.mesh is not in the scene: left out, with a notice.
  ASSERT_EQ(c->Meshes().size(), 2u);
  EXPECT_TRUE(notices.Saw("has no mesh missing.mesh"));
  RndDir* dir = c->Resource()->Dir();
  RndMesh* frame = dir->Find<RndMesh>("frame.mesh", false);
  RndMesh* glow = dir->Find<RndMesh>("glow.mesh", false);
  struct Case {
    UIComponent::State state;
    const char* frame;
    const char* glow;
  };
  // The order matters for the glow: it gets glow_on.mat when focused, then must lose it when
  // disabled, which shows that a state without a material clears the old one.
  const Case cases[] = {
      {UIComponent::kNormal, "frame_normal.mat", nullptr},
      {UIComponent::kFocused, "frame_focused.mat", "glow_on.mat"},
      {UIComponent::kDisabled, "frame_disabled.mat", nullptr},
      {UIComponent::kSelecting, nullptr, nullptr},
  };
  for (const Case& k : cases) {
    // This sets materials on the resource's own meshes, which its components share, so the latest
    // call decides what they show.
    c->UpdateMeshes(k.state);
    EXPECT_STREQ(frame->Mat() ? frame->Mat()->Name() : nullptr, k.frame) << k.state;
    EXPECT_STREQ(glow->Mat() ? glow->Mat()->Name() : nullptr, k.glow) << k.state;
  }
  delete c;
}

TEST_F(UIComponentTest, AResourceThatDoesNotLoadGivesTheClassDefaultAndOneOutsideTheRootIsNone) {
  NoticeCatcher notices;
  UIComponent* c = NewComponent("broken");
  EXPECT_EQ(c->Type(), Symbol("default"));
  EXPECT_EQ(c->Resource(), Button());
  // One mesh instead of the button type's two: the file is shared, but the table comes from the
  // default type.
  EXPECT_EQ(c->Meshes().size(), 1u);
  UIComponent* outside = NewComponent("outside");
  EXPECT_EQ(outside->Resource(), nullptr);
  EXPECT_TRUE(outside->Meshes().empty());
  delete outside;
  delete c;
}

TEST_F(UIComponentTest, ALoadStillRunningIsAbandonedByAForcedRelease) {
  UIResource* r = Button();
  // Starts a load without taking a reference, and nothing here runs the load manager, so it is
  // still under way at the release.
  r->Load(true);
  EXPECT_TRUE(r->Loading());
  EXPECT_EQ(r->RefCount(), 0);
  r->ForceRelease();
  EXPECT_FALSE(r->Loading());
  EXPECT_EQ(r->Dir(), nullptr);
  // Released with no directory: nothing changes.
  r->Release();
  // The count stops at 0 and does not go negative.
  EXPECT_EQ(r->RefCount(), 0);
}

// A component's record as revision 0 wrote it: no links.
class LegacyComponent : public UIComponent {
 public:
  void Save(BinStream& s) override {
    s << int32_t(0);
    Cvn::Object::Save(s);
    RndTransformable::Save(s);
    RndDrawable::Save(s);
  }
};

// A record cut after its object part: its type is read, the rest fails.
class CutComponent : public UIComponent {
 public:
  // The object part holds the type, so reading it starts the button's load before the missing
  // parts make the record fail.
  void Save(BinStream& s) override {
    s << int32_t(1);
    Cvn::Object::Save(s);
  }
};

TEST_F(UIComponentTest, AComponentWhoseRecordIsCutAbandonsTheResourceLoadItStarted) {
  PanelDir* dir = NewScene("ui/cut.vesk", {});
  UIComponent* cut = new CutComponent;
  cut->SetName("cut_button", dir);
  cut->SetType(Symbol("button"));
  SaveScene("ui/cut.vesk", dir);
  NoticeCatcher notices;
  // One damaged component fails the whole directory. The checks below make sure that the load it
  // began leaves no reference, directory or queued loader behind.
  EXPECT_EQ(DirLoader::LoadObjects(FilePath("ui/cut.vesk"), nullptr, nullptr), nullptr);
  EXPECT_TRUE(notices.Saw("is not loaded"));
  EXPECT_EQ(Button()->RefCount(), 0);
  EXPECT_FALSE(Button()->Loading());
  EXPECT_EQ(Button()->Dir(), nullptr);
  EXPECT_TRUE(TheLoadMgr.Loaders().empty());
}

TEST_F(UIComponentTest, ComponentsOfBothRevisionsLoadAndBindTheirResourceInTheBackground) {
  for (int rev : {0, 1}) {
    SCOPED_TRACE(rev);
    PanelDir* dir = NewScene("ui/widgets.vesk", {});
    UIComponent* first = rev == 0 ? new LegacyComponent : new UIComponent;
    first->SetName("first", dir);
    first->SetType(Symbol("button"));
    UIComponent* second = new UIComponent;
    second->SetName("second", dir);
    // Links are set for both revisions, so a null link after loading revision 0 comes from the
    // record and not from the setup.
    first->SetNavRight(second);
    first->SetNavDown(second);
    first->SetLocalPos(Vector3(1, 2, 3));
    SaveScene("ui/widgets.vesk", dir);
    // The saved scene's button must have let go by now, so the count of 1 further down belongs to
    // the loaded component.
    ASSERT_EQ(Button()->RefCount(), 0);
    PanelDir* back = dynamic_cast<PanelDir*>(DirLoader::LoadObjects(FilePath("ui/widgets.vesk"), nullptr, nullptr));
    ASSERT_NE(back, nullptr);
    UIComponent* c = back->FindComponent("first");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Type(), Symbol("button"));
    EXPECT_EQ(c->Resource(), Button());
    EXPECT_EQ(Button()->RefCount(), 1);
    EXPECT_NE(Button()->Dir(), nullptr);
    EXPECT_EQ(c->LocalXfm().v, Vector3(1, 2, 3));
    // Revision 1 restores both links to the loaded "second"; revision 0 stored none, so both stay
    // null.
    UIComponent* link = rev == 1 ? back->FindComponent("second") : nullptr;
    EXPECT_EQ(c->NavRight(), link);
    EXPECT_EQ(c->NavDown(), link);
    delete back;
    EXPECT_EQ(Button()->RefCount(), 0);
  }
}

}  // namespace
