// The multi-focus screen: each band slot's panel in its own option (one init a change of option,
// then its update), presses and component messages routed to the slot of the player who made
// them, another console's choices reaching that player's slot only, and the whole-screen
// queries.
#include <gtest/gtest.h>

#include <string>

#include "frontend/ShellFixture.h"
#include "frontend/shell/MultiFocusScreen.h"
#include "frontend/shell/TqMiniLeaderboardDisplay.h"
#include "support/NoticeCatcher.h"
#include "ui/UISlider.h"

namespace {

// Four slots, each a panel in an option of its own: "want" (a typed value the test sets) is the
// option the slot reports; every option counts its inits and updates in the slot, and the
// part choice counts the slot's presses. A slot is ready in diff_selected; the guitar slot is
// slot 0.
const char* kPlayerPanels = R"(
   (player_panels
      (panel band_panel)
      (type slot_panel
         (current_option {$this get want part_select})
         (is_guitar_slot {== {$this get slot_num} 0}))
      (slots guitar bass drum vocals)
      (options
         (part_select
            (init {$this set inits {+ {$this get inits 0} 1}} {$this set last_init part_select})
            (update {$this set updates {+ {$this get updates 0} 1}})
            (is_ready 0)
            (button_down ($user $button $action $pad) {$this set presses {+ {$this get presses 0} 1}} 1)
            (component_select ($component $user) {$this set selects {+ {$this get selects 0} 1}} 1))
         (diff_select
            (init {$this set inits {+ {$this get inits 0} 1}} {$this set last_init diff_select})
            (update {$this set updates {+ {$this get updates 0} 1}})
            (is_ready 0))
         (diff_selected
            (init {$this set inits {+ {$this get inits 0} 1}} {$this set last_init diff_selected})
            (update {$this set updates {+ {$this get updates 0} 1}})
            (is_ready 1))))
)";

class MultiFocusScreenTest : public ShellTest {
 protected:
  MultiFocusScreenTest() {
    REGISTER_OBJ_FACTORY(PanelDir);
    REGISTER_OBJ_FACTORY(MultiFocusScreen);
    REGISTER_OBJ_FACTORY(UISlider);
    MakeShell();
    // The panel holding the slots, with a difficulty slider and a ready button in each.
    mHolder = Make<UIPanel>("band_panel", "plain");
    auto* dir = new PanelDir;
    dir->SetName("band", dir);
    for (int i = 0; i < 4; i++) {
      auto* slot = new PanelDir;
      slot->SetName(MakeString("slot%d", i), dir);
      auto* slider = new UISlider;
      slider->SetName("diff.sld", slot);
      slider->SetNumSteps(4);
      mSliders[i] = slider;
      auto* button = new UIComponent;
      button->SetName("ready.btn", slot);
      mButtons[i] = button;
    }
    mHolder->SetLoadedDir(dir, false);
    mScreen = Make<MultiFocusScreen>("band_screen");
    // The screen's type, and the same with a veto of its own on being ready.
    mType = DataReadString((std::string("(band (panels panel_main)") + kPlayerPanels + ")" +
                            "(band_veto (panels panel_main) (is_ready 0)" + kPlayerPanels + ")")
                               .c_str());
    mScreen->SetTypeDef(mType->Array(0));
    for (int i = 0; i < 4; i++) Slot(i)->SetProperty(Symbol("want"), DataNode(Symbol("part_select")));
  }
  ~MultiFocusScreenTest() override { mType->Release(); }

  PanelDir* Slot(int i) const { return mHolder->LoadedDir()->Find<PanelDir>(MakeString("slot%d", i), false); }
  static int Count(PanelDir* slot, const char* what) {
    const DataNode* n = slot->Property(Symbol(what), false);
    return n && n->Type() == kDataInt ? n->Int() : 0;
  }
  static std::string SymOf(PanelDir* slot, const char* what) {
    const DataNode* n = slot->Property(Symbol(what), false);
    return n && n->Type() == kDataSymbol ? n->LiteralSym().Str() : "";
  }
  void Want(int slot, const char* option) { Slot(slot)->SetProperty(Symbol("want"), DataNode(Symbol(option))); }
  int Ask(const char* query) { return mScreen->Handle(Message(Symbol(query)), true).Int(); }

  UIPanel* mHolder = nullptr;
  MultiFocusScreen* mScreen = nullptr;
  DataArray* mType = nullptr;
  UISlider* mSliders[4] = {};
  UIComponent* mButtons[4] = {};
};

}  // namespace

TEST_F(MultiFocusScreenTest, EachSlotRunsOneInitForEachChangeOfItsOptionThenItsUpdate) {
  Goto(mScreen);
  ASSERT_EQ(mScreen->SlotPanels().size(), 4u);
  for (int i = 0; i < 4; i++) {
    PanelDir* s = Slot(i);
    EXPECT_EQ(Count(s, "slot_num"), i);
    EXPECT_EQ(SymOf(s, "slot"), std::string(i == 0 ? "guitar" : i == 1 ? "bass" : i == 2 ? "drum" : "vocals"));
    EXPECT_EQ(SymOf(s, "option"), "part_select");
    EXPECT_EQ(Count(s, "inits"), 1);
    EXPECT_GE(Count(s, "updates"), 1);
  }
  // Slot 1 moves on; every update after it keeps the option without another init.
  Want(1, "diff_select");
  const int updates = Count(Slot(1), "updates");
  mScreen->Handle(Message(Symbol("update"), static_cast<Cvn::Object*>(Slot(1))), true);
  mScreen->Handle(Message(Symbol("export_all"), Symbol("update")), true);
  mScreen->Handle(Message(Symbol("remote_user_updated"), static_cast<Cvn::Object*>(nullptr)), false);
  EXPECT_EQ(SymOf(Slot(1), "option"), "diff_select");
  EXPECT_EQ(SymOf(Slot(1), "last_init"), "diff_select");
  EXPECT_EQ(Count(Slot(1), "inits"), 2);
  EXPECT_EQ(Count(Slot(1), "updates"), updates + 3);
  EXPECT_EQ(Count(Slot(0), "inits"), 1);
  // Two changes between updates: only the last option's init runs.
  Want(2, "diff_select");
  Want(2, "diff_selected");
  mScreen->Handle(Message(Symbol("export_all"), Symbol("update")), true);
  EXPECT_EQ(SymOf(Slot(2), "last_init"), "diff_selected");
  EXPECT_EQ(Count(Slot(2), "inits"), 2);
  // A slot's own script hands itself and the message through variables.
  Want(3, "diff_select");
  *DataVariable(Symbol("slot")) = DataNode(static_cast<Cvn::Object*>(Slot(3)));
  DataArray* cmd = DataReadString("{band_screen update $slot} {set $what update} {band_screen export_all $what}");
  cmd->Command(0)->Execute();
  EXPECT_EQ(SymOf(Slot(3), "last_init"), "diff_select");
  const int before = Count(Slot(3), "updates");
  cmd->Command(1)->Execute();
  cmd->Command(2)->Execute();
  cmd->Release();
  EXPECT_EQ(Count(Slot(3), "updates"), before + 1);
}

TEST_F(MultiFocusScreenTest, PressesAndSelectsReachThePlayersOwnSlotAndAnotherConsolesScrollOnlyItsPlayers) {
  Seat(Local(0), 0);
  Seat(Local(1), 1);
  RemoteBandUser* remote = Remote(0);
  Join(remote);
  Seat(remote, 2);
  Goto(mScreen);
  // Two people side by side: each press lands in its own slot.
  Press(0, kPadFaceBottom, kActionConfirm);
  Press(1, kPadFaceBottom, kActionConfirm);
  Press(1, kPadFaceBottom, kActionConfirm);
  EXPECT_EQ(Count(Slot(0), "presses"), 1);
  EXPECT_EQ(Count(Slot(1), "presses"), 2);
  EXPECT_EQ(Count(Slot(2), "presses"), 0);
  // A select names its user as the second argument.
  mScreen->Handle(UIComponentSelectMsg(mButtons[1], Local(1)), true);
  EXPECT_EQ(Count(Slot(1), "selects"), 1);
  EXPECT_EQ(Count(Slot(0), "selects"), 0);
  // A slot whose focused button is still selecting swallows the press.
  Slot(0)->SetFocusComponent(mButtons[0], Symbol());
  mButtons[0]->SetState(UIComponent::kSelecting);
  EXPECT_EQ(mScreen->Handle(ButtonDownMsg(Local(0), kPadFaceBottom, kActionConfirm, 0), true).Int(), 0);
  EXPECT_EQ(Count(Slot(0), "presses"), 1);
  mButtons[0]->SetState(UIComponent::kNormal);
  // The other console's player scrolls its own slot's slider; nobody else's moves.
  EXPECT_EQ(mScreen->Handle(Message(Symbol("net_component_scroll"), static_cast<Cvn::Object*>(remote), "diff.sld", 3, 0), true)
                .Int(),
            1);
  for (int i = 0; i < 4; i++) EXPECT_EQ(mSliders[i]->Current(), i == 2 ? 3 : 0) << i;
  // Its select plays on its own slot's button.
  EXPECT_EQ(mScreen->Handle(Message(Symbol("net_component_select"), static_cast<Cvn::Object*>(remote), "ready.btn"), true)
                .Int(),
            1);
  for (int i = 0; i < 4; i++) EXPECT_EQ(mButtons[i]->MockSelecting(), i == 2) << i;
  // A component the slot does not have, and a user with no slot, are not routed.
  NoticeCatcher notices;
  EXPECT_EQ(mScreen->Handle(Message(Symbol("net_component_select"), static_cast<Cvn::Object*>(remote), "none.btn"), false)
                .Type(),
            kDataUnhandled);
  EXPECT_TRUE(notices.Saw("no component none.btn"));
  EXPECT_EQ(mScreen->Handle(Message(Symbol("net_component_select"), static_cast<Cvn::Object*>(Remote(1)), "ready.btn"), false)
                .Type(),
            kDataUnhandled);
  // During a screen change local component messages are swallowed.
  mUI.GotoScreen(mScreenMain, false, false);
  EXPECT_EQ(mScreen->Handle(UIComponentSelectMsg(mButtons[1], Local(1)), true).Int(), 0);
  EXPECT_EQ(Count(Slot(1), "selects"), 1);
}

TEST_F(MultiFocusScreenTest, TheQueriesAskEverySlotAndTheScreensOwnType) {
  Seat(Local(0), 0);
  RemoteBandUser* remote = Remote(0);
  Join(remote);
  Seat(remote, 1);
  Goto(mScreen);
  EXPECT_EQ(Ask("all_ready"), 0);
  EXPECT_EQ(Ask("locals_can_select"), 1);
  EXPECT_EQ(Ask("guitar_parts_locked"), 0);
  for (int i = 0; i < 4; i++) Want(i, "diff_selected");
  mScreen->Handle(Message(Symbol("export_all"), Symbol("update")), true);
  EXPECT_EQ(Ask("all_ready"), 1) << "no is_ready of the screen's own counts as ready";
  EXPECT_EQ(Ask("guitar_parts_locked"), 1);
  EXPECT_EQ(Ask("locals_can_select"), 0);
  // Only the remote player can still choose: no local one can.
  Want(1, "part_select");
  EXPECT_EQ(Ask("locals_can_select"), 0);
  Want(0, "diff_select");
  EXPECT_EQ(Ask("locals_can_select"), 1);
  Want(0, "diff_selected");
  Want(1, "diff_selected");
  // The screen's own type may veto.
  mScreen->SetTypeDef(mType->Array(1));
  EXPECT_EQ(Ask("all_ready"), 0);
  mScreen->SetTypeDef(mType->Array(0));
  EXPECT_EQ(Ask("all_ready"), 1);
  // The leaderboard preferences.
  mScreen->Handle(Message(Symbol("set_prefer_harmony_leaderboard"), 1), true);
  mScreen->Handle(Message(Symbol("set_prefer_bass_leaderboard"), 0), true);
  EXPECT_TRUE(TqMiniLeaderboardDisplay::preferHarmonyLeaderboard);
  EXPECT_FALSE(TqMiniLeaderboardDisplay::preferBassLeaderboard);
  TqMiniLeaderboardDisplay::preferHarmonyLeaderboard = false;
}
