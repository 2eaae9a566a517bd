// Panel directories: focus navigation by the components' links as a table (disabled components
// passed over, loops of them ended, up and down through horizontal rows for left-handed
// controllers), enabling and disabling, the initial focus and a focused component that goes, the
// transition events, the overflow dialog taking presses, and the saved form of every revision.
#include "LabelTestUtil.h"
#include "UITestUtil.h"

#include "platform/JoypadMsgs.h"
#include "platform/PlatformMgr.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "ui/UITrigger.h"

namespace {

using Log = std::vector<std::string>;

// A grid whose middle of the lower row is disabled, a horizontal row with no links down, a chain
// of disabled components that loops, and a pair whose disabled second leads back to the first:
//
//   g00 g01 g02     h0 h1 h2     d0 > d1 > d2 > d1     e0 > e1 > e0
//   g10 g11 g12
class PanelNavTest : public UITest {
 protected:
  PanelNavTest() {
    mDir = new PanelDir;
    mDir->SetName("grid", mDir);
    for (const char* n : {"g00", "g01", "g02", "g10", "g11", "g12", "h0", "h1", "h2", "d0", "d1", "d2", "e0", "e1"}) {
      (new UIComponent)->SetName(n, mDir);
    }
    Link("g00", "g01", "g10");
    Link("g01", "g02", "g11");
    Link("g02", nullptr, "g12");
    Link("g10", "g11", nullptr);
    Link("g11", "g12", nullptr);
    Link("h0", "h1", nullptr);
    Link("h1", "h2", nullptr);
    Link("d0", "d1", nullptr);
    Link("d1", "d2", nullptr);
    Link("d2", "d1", nullptr);
    Link("e0", "e1", nullptr);
    Link("e1", "e0", nullptr);
    mDir->SyncObjects();
    for (const char* n : {"g11", "d1", "d2", "e1"}) C(n)->SetState(UIComponent::kDisabled);
  }
  ~PanelNavTest() override { delete mDir; }

  UIComponent* C(const char* name) { return mDir->FindComponent(name); }
  void Link(const char* c, const char* right, const char* down) {
    if (right) C(c)->SetNavRight(C(right));
    if (down) C(c)->SetNavDown(C(down));
  }
  const char* Focus() { return mDir->FocusComponent() ? mDir->FocusComponent()->Name() : "none"; }

  PanelDir* mDir;
};

TEST_F(PanelNavTest, TheFocusFollowsTheLinksAndPassesOverDisabledComponents) {
  struct Case {
    const char* from;
    JoypadAction action;
    JoypadButton button;
    const char* type;
    const char* to;  // the from component when the focus does not move
  };
  const Case cases[] = {
      {"g00", kActionNavDown, kPadDDown, "remote", "g10"},
      {"g00", kActionNavRight, kPadDRight, "remote", "g01"},
      {"g01", kActionNavLeft, kPadDLeft, "remote", "g00"},
      {"g10", kActionNavUp, kPadDUp, "remote", "g00"},
      // Nothing links up from the top row, or down from the bottom one.
      {"g00", kActionNavUp, kPadDUp, "remote", "g00"},
      {"g10", kActionNavDown, kPadDDown, "remote", "g10"},
      // Over the disabled g11 to g12, and back left to g10; below g01 only g11, which leads nowhere.
      {"g10", kActionNavRight, kPadDRight, "remote", "g12"},
      {"g12", kActionNavLeft, kPadDLeft, "remote", "g10"},
      {"g01", kActionNavDown, kPadDDown, "remote", "g01"},
      {"g12", kActionNavUp, kPadDUp, "remote", "g02"},
      // A row with no links down: up and down move along it only for a left-handed type's
      // d-pad presses.
      {"h0", kActionNavDown, kPadDDown, "guitar", "h1"},
      {"h1", kActionNavUp, kPadDUp, "guitar", "h0"},
      {"h0", kActionNavDown, kPadDDown, "remote", "h0"},
      {"h0", kActionNavDown, kPadDDown, "none", "h0"},
      {"h0", kActionNavDown, kPadLStickDown, "guitar", "h0"},
      {"h1", kActionNavDown, kPadDUp, "guitar", "h1"},
      // A loop of disabled components, and one back to the focus, end the walk.
      {"d0", kActionNavRight, kPadDRight, "remote", "d0"},
      {"e0", kActionNavRight, kPadDRight, "remote", "e0"},
      {"e0", kActionPageDown, kPadDRight, "remote", "e0"},
  };
  for (const Case& c : cases) {
    mDir->SetFocusComponent(C(c.from), Symbol());
    mUI.Take();
    bool moved = mDir->PanelNav(c.action, c.button, Symbol(c.type));
    std::string what = std::string(c.from) + " action " + std::to_string(c.action) + " " + c.type;
    EXPECT_STREQ(Focus(), c.to) << what;
    EXPECT_EQ(moved, std::string(c.from) != c.to) << what;
    Log expected;
    if (moved) expected.push_back(std::string("component_focus ") + c.to + " " + c.from + " grid " + c.type);
    EXPECT_EQ(mUI.Take(), expected) << what;
  }
}

TEST_F(PanelNavTest, APressNavigatesWhenTheFocusedComponentLeavesItAndTheOverflowDialogTakesIt) {
  mDir->SetFocusComponent(C("g00"), Symbol());
  // Pad 0 is not connected: its controller type is "none".
  EXPECT_EQ(mDir->Handle(ButtonDownMsg(nullptr, kPadDDown, kActionNavDown, 0), false).Int(), 0);
  EXPECT_STREQ(Focus(), "g10");
  EXPECT_EQ(mDir->Handle(ButtonDownMsg(nullptr, kPadDDown, kActionNavDown, 0), false).Type(), kDataUnhandled);
  ThePlatformMgr.SetControllerOverflow(true);
  ThePlatformMgr.Poll();
  ASSERT_TRUE(ThePlatformMgr.OverflowDialogUp());
  EXPECT_EQ(mDir->Handle(ButtonDownMsg(nullptr, kPadDUp, kActionNavUp, 0), false).Int(), 1);
  EXPECT_STREQ(Focus(), "g10");
  ThePlatformMgr.SetControllerOverflow(false);
  ThePlatformMgr.Poll();
  EXPECT_EQ(mDir->Handle(ButtonDownMsg(nullptr, kPadDUp, kActionNavUp, 0), false).Int(), 0);
  EXPECT_STREQ(Focus(), "g00");
}

TEST_F(PanelNavTest, DisablingTheFocusMovesItAndEnablingFocusesAsAsked) {
  struct Case {
    const char* focus;
    const char* disable;
    JoypadAction nav;
    const char* after;
  };
  const Case cases[] = {
      {"g00", "g00", -1, "g10"},                // down first
      {"g12", "g12", -1, "g02"},                // then up
      {"g01", "g01", kActionNavRight, "g02"},   // the direction asked
      {"e0", "e0", -1, "none"},                 // nowhere to go
      {"g00", "g02", -1, "g00"},                // not the focus: it stays
  };
  for (const Case& c : cases) {
    for (const char* n : {"g00", "g01", "g02", "g10", "g12", "e0"}) C(n)->SetState(UIComponent::kNormal);
    mDir->SetFocusComponent(C(c.focus), Symbol());
    mUI.Take();
    Send(mDir, {S("disable"), DataNode(static_cast<Cvn::Object*>(C(c.disable))), DataNode(c.nav)});
    EXPECT_STREQ(Focus(), c.after) << c.disable;
    EXPECT_EQ(C(c.disable)->GetState(), UIComponent::kDisabled) << c.disable;
    Log log = mUI.Take();
    if (std::string(c.after) != c.focus && std::string(c.after) != "none") {
      EXPECT_EQ(log, Log({std::string("component_focus ") + c.after + " " + c.focus + " grid none"})) << c.disable;
    } else {
      EXPECT_TRUE(log.empty()) << c.disable;
    }
  }
  // Focus only when nothing has it (1), or always (2); 0 only enables.
  mDir->SetFocusComponent(nullptr, Symbol());
  Send(mDir, {S("enable"), DataNode(static_cast<Cvn::Object*>(C("e0")))});
  EXPECT_EQ(C("e0")->GetState(), UIComponent::kNormal);
  EXPECT_STREQ(Focus(), "none");
  Send(mDir, {S("enable"), DataNode(static_cast<Cvn::Object*>(C("g11"))), DataNode(1)});
  EXPECT_STREQ(Focus(), "g11");
  Send(mDir, {S("enable"), DataNode(static_cast<Cvn::Object*>(C("e0"))), DataNode(1)});
  EXPECT_STREQ(Focus(), "g11");
  Send(mDir, {S("enable"), DataNode(static_cast<Cvn::Object*>(C("e0"))), DataNode(2)});
  EXPECT_STREQ(Focus(), "e0");
  EXPECT_EQ(C("g11")->GetState(), UIComponent::kNormal);
  // A wrong number of arguments does nothing.
  Send(mDir, {S("disable"), DataNode(static_cast<Cvn::Object*>(C("e0"))), DataNode(-1), DataNode(0)});
  EXPECT_EQ(C("e0")->GetState(), UIComponent::kFocused);
  EXPECT_EQ(Send(mDir, {S("focus_name")}).LiteralStr(), std::string("e0"));
}

TEST_F(UITest, TheFirstComponentTakesTheFocusSilentlyAndAFocusedOneThatGoesHandsItOn) {
  PanelDir* dir = NewScene("ui/two.vesk", {"first", "second"});
  dir->SyncObjects();
  ASSERT_EQ(dir->Components().size(), 2);
  UIComponent* focus = dir->FocusComponent();
  ASSERT_EQ(focus, dir->Components()[0]);
  EXPECT_EQ(focus->GetState(), UIComponent::kFocused);
  EXPECT_TRUE(mUI.Take().empty());
  std::string other = dir->Components()[1]->Name();
  delete focus;
  EXPECT_EQ(dir->Components().size(), 1);
  EXPECT_EQ(mUI.Take(), Log({"component_focus " + other + " null two "}));
  delete dir;
}

// Keeps the messages a directory exports to its sinks.
class EventSink : public Cvn::Object {
  OBJ_CLASS_NAMED("EventSink")
  Log mGot;
};
DataNode EventSink::Handle(DataArray* msg, bool) {
  mGot.push_back(Cvn::MsgSelector(msg).Str());
  return DataNode(kDataUnhandled, 0);
}
bool EventSink::SyncProperty(DataNode&, DataArray*, int, PropOp) { return false; }

TEST_F(UITest, EnteringAndLeavingSendTheTransitionEventsByTheDirectionOfTheChange) {
  PanelDir* dir = NewScene("ui/events.vesk", {"only"});
  dir->SyncObjects();
  EventSink sink;
  dir->AddSink(&sink);
  dir->Enter();
  dir->Exit();
  EXPECT_EQ(sink.mGot, Log({"ui_enter", "ui_enter_forward", "ui_exit", "ui_exit_forward"}));
  sink.mGot.clear();
  // A back transition (to no screen) under way.
  mUI.GotoScreen(nullptr, true, true);
  dir->Enter();
  EXPECT_EQ(sink.mGot, Log({"ui_enter", "ui_enter_back"}));
  dir->RemoveSink(&sink);
  delete dir;
}

TEST_F(UITest, AComponentSelectingOrATriggerHoldingMakesTheDirectoryExiting) {
  PanelDir* dir = NewScene("ui/hold.vesk", {"only"});
  // A trigger that holds the transition while its one second of animation plays.
  UITestAnim* anim = new UITestAnim;
  anim->SetName("hold.anim", dir);
  anim->mEnd = 30;
  UITrigger* trigger = new UITrigger;
  trigger->SetName("hold.trig", dir);
  trigger->SetBlockTransition(true);
  AddTriggerAnim(trigger, anim);
  dir->SyncObjects();
  ASSERT_EQ(dir->Triggers().size(), 1);
  EXPECT_FALSE(dir->Entering());
  EXPECT_FALSE(dir->Exiting());
  trigger->Trigger();
  EXPECT_TRUE(dir->Entering());
  EXPECT_TRUE(dir->Exiting());
  TheTaskMgr.SetUISeconds(1, false);
  dir->FocusComponent()->SetState(UIComponent::kSelecting);
  EXPECT_FALSE(dir->Entering());
  EXPECT_TRUE(dir->Exiting());
  delete trigger;
  EXPECT_TRUE(dir->Triggers().empty());
  delete dir;
}

// Writes the directory record of an older revision, field by field as that revision had them.
class LegacyPanelDir : public PanelDir {
 public:
  explicit LegacyPanelDir(int rev) : mRev(rev) {}
  void Save(BinStream& s) override {
    s << int32_t(mRev);
    RndDir::Save(s);
    if (mRev >= 1) s << "panel.cam";
    if (mRev == 2) s << Symbol("dropped");
    if (mRev >= 4) s << false;
    if (mRev >= 5) {
      s << int32_t(2) << "ui/back.vesk" << "../../outside.vesk";
      s << int32_t(1) << "ui/front.vesk";
    }
    if (mRev >= 6) s << true;
  }
  int mRev;
};

TEST_F(UITest, PanelDirectoriesOfEveryRevisionLoad) {
  for (int rev = 0; rev <= 7; rev++) {
    SCOPED_TRACE(rev);
    PanelDir* dir = rev == 7 ? new PanelDir : new LegacyPanelDir(rev);
    dir->SetName("legacy", dir);
    RndCam* cam = new RndCam;
    cam->SetName("panel.cam", dir);
    (new UIComponent)->SetName("only", dir);
    if (rev == 7) {
      dir->SetCam(cam);
      dir->SetProperty(Symbol("can_end_world"), DataNode(0));
    }
    NoticeCatcher notices;
    SaveScene("ui/legacy.vesk", dir);
    ObjectDir* loaded = DirLoader::LoadObjects(FilePath("ui/legacy.vesk"), nullptr, nullptr);
    PanelDir* back = dynamic_cast<PanelDir*>(loaded);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Cam() != nullptr, rev >= 1);
    EXPECT_EQ(back->CurViewportID() == ObjectDir::kCustomViewport, rev < 1);
    EXPECT_EQ(back->CanEndWorld(), rev < 4);
    // The path that leaves the data root is left out, with a notice.
    EXPECT_EQ(back->BackPanelFiles().size(), rev >= 5 && rev < 7 ? 1u : 0u);
    EXPECT_EQ(back->FrontPanelFiles().size(), rev >= 5 && rev < 7 ? 1u : 0u);
    if (rev >= 5 && rev < 7) {
      EXPECT_EQ(back->BackPanelFiles()[0], FilePath("ui/back.vesk"));
      EXPECT_TRUE(notices.Saw("outside.vesk lies outside the data root"));
    }
    EXPECT_EQ(back->EditMode(), rev == 6);
    EXPECT_EQ(back->Components().size(), 1);
    EXPECT_EQ(Cvn::Object::NumRevs(), 0);
    delete back;
  }
}

TEST_F(UITest, AFutureRevisionIsRefusedAsDamage) {
  PanelDir* dir = new LegacyPanelDir(8);
  dir->SetName("future", dir);
  SaveScene("ui/future.vesk", dir);
  NoticeCatcher notices;
  EXPECT_EQ(DirLoader::LoadObjects(FilePath("ui/future.vesk"), nullptr, nullptr), nullptr);
  EXPECT_TRUE(notices.Saw("PanelDir revision 8 is not one this program reads"));
  EXPECT_EQ(Cvn::Object::NumRevs(), 0);
}

TEST_F(UITest, DrawingEndsTheWorldAndSelectsTheUICameraAndLightWithoutItsOwn) {
  PanelDir* dir = NewScene("ui/draw.vesk", {"only"});
  dir->SyncObjects();
  RndCam other;
  other.Select();
  dir->DrawShowing();
  EXPECT_EQ(RndCam::sCurrent, mUI.GetCam());
  EXPECT_EQ(RndEnviron::sCurrent, mUI.GetEnv());
  EXPECT_EQ(mUI.GetCam()->YFov(), 30.0f * 0.017453292f);
  RndCam* own = new RndCam;
  own->SetName("own.cam", dir);
  Send(dir, {S("set"), S("cam"), DataNode(static_cast<Cvn::Object*>(own))});
  EXPECT_EQ(dir->CamOverride(), own);
  dir->DrawShowing();
  EXPECT_EQ(RndCam::sCurrent, own);
  delete dir;
  RndCam::sCurrent = nullptr;
}

}  // namespace
