// The widgets that change a value in view: the transition that frames a change, select-to-scroll,
// the slider's steps and the picture that swaps its image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UITestUtil.h"
#include "platform/File.h"
#include "platform/JoypadMsgs.h"
#include "render/Pixels.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "support/NoticeCatcher.h"
#include "ui/UIPicture.h"
#include "ui/UISlider.h"
#include "ui/UITransitionHandler.h"
#include "util/MemStream.h"

namespace {

// Thirty frames on the UI clock: one second.
class Ramp : public RndAnimatable {
  OBJ_CLASS_NAMED("Ramp")
  static Cvn::Object* NewObject() { return new Ramp; }
  // The rate ties the animation to the UI clock, so it moves only when a test sets that clock.
  Ramp() { SetRate(k30_fps_ui); }
  float EndFrame() override { return 30; }
};
BEGIN_HANDLERS(Ramp)
  HANDLE_SUPERCLASS(RndAnimatable)
END_HANDLERS
BEGIN_PROPSYNCS(Ramp)
  SYNC_SUPERCLASS(RndAnimatable)
END_PROPSYNCS

// Counts the values it installs.
class Swapper : public UITransitionHandler {
 public:
  explicit Swapper(Cvn::Object* owner) : UITransitionHandler(owner) {}
  void FinishValueChange() override {
    // Counted before the base class acts, so the number rises by one for each call, whatever state
    // the handler goes to next.
    mInstalled++;
    UITransitionHandler::FinishValueChange();
  }
  // Decides where a finished change comes to rest: kEmpty when true, kShown when false.
  bool IsEmptyValue() const override { return mEmpty; }
  int mInstalled = 0;
  bool mEmpty = false;
};

class UIValueTest : public UITest {
 protected:
  // The ramps are made with plain new and not through Make, so this class deletes them itself.
  UIValueTest() : mIn(new Ramp), mOut(new Ramp) {
    mIn->SetName("in.anim", ObjectDir::sMainDir);
    mOut->SetName("out.anim", ObjectDir::sMainDir);
    TheTaskMgr.SetUISeconds(0, true);
  }
  // Runs before UITest's destructor, so widgets from Make are still alive when the ramps go and
  // must bear losing an animation they were given.
  ~UIValueTest() override {
    delete mIn;
    delete mOut;
  }
  // The UI clock to t, and the animations with it.
  void Clock(float t) {
    // The time is absolute, not a step. It is set before the poll because the poll is what moves
    // the animations to it.
    TheTaskMgr.SetUISeconds(t, false);
    TheTaskMgr.Poll();
  }
  Ramp* mIn;
  Ramp* mOut;
};

TEST_F(UIValueTest, WithoutAnimationsAChangeFinishesAtOnce) {
  Swapper s(nullptr);
  // With neither animation set, the value is installed inside this very call, with no
  // UpdateHandler needed.
  s.StartValueChange();
  EXPECT_EQ(s.GetAnimState(), UITransitionHandler::kShown);
  EXPECT_EQ(s.mInstalled, 1);
  EXPECT_FALSE(s.ChangePending());
  s.mEmpty = true;
  s.StartValueChange();
  EXPECT_EQ(s.GetAnimState(), UITransitionHandler::kEmpty);
  EXPECT_FALSE(s.HasTransitions());
}

TEST_F(UIValueTest, AChangeHidesTheOldValueThenRevealsTheNewOne) {
  Swapper s(nullptr);
  // The names run against intuition: the in animation hides the old value and the out animation
  // reveals the new one.
  s.SetInAnim(mIn);
  s.SetOutAnim(mOut);
  // From empty there is nothing to hide: the reveal plays.
  s.StartValueChange();
  EXPECT_EQ(s.GetAnimState(), UITransitionHandler::kFinishing);
  Clock(1.1f);
  s.UpdateHandler();
  EXPECT_EQ(s.GetAnimState(), UITransitionHandler::kShown);
  // The hiding starts at 1.1 and lasts one second, so it is still running at 1.5 and over at 2.2,
  // where the third value of the clock installs the change and starts the reveal.
  s.StartValueChange();
  EXPECT_EQ(s.GetAnimState(), UITransitionHandler::kStarting);
  EXPECT_TRUE(mIn->IsAnimating());
  Clock(1.5f);
  s.UpdateHandler();
  EXPECT_EQ(s.mInstalled, 1) << "not while the old value is being hidden";
  Clock(2.2f);
  s.UpdateHandler();
  EXPECT_EQ(s.mInstalled, 2);
  EXPECT_EQ(s.GetAnimState(), UITransitionHandler::kFinishing);
  // A second change in the frame the reveal began finishes at once.
  s.StartValueChange();
  EXPECT_EQ(s.mInstalled, 3);
  EXPECT_EQ(s.GetAnimState(), UITransitionHandler::kFinishing);
  // Half way through the reveal, a change runs it backwards, then reveals again.
  s.UpdateHandler();
  Clock(2.7f);
  // The reveal began at 2.2, so at 2.7 it is half a second in and needs as long to run back, until
  // 3.2. At 3.0 nothing is installed yet; at 3.4 the fourth value is.
  s.StartValueChange();
  EXPECT_EQ(s.GetAnimState(), UITransitionHandler::kReverting);
  Clock(3.0f);
  s.UpdateHandler();
  EXPECT_EQ(s.mInstalled, 3);
  Clock(3.4f);
  s.UpdateHandler();
  EXPECT_EQ(s.mInstalled, 4);
  EXPECT_EQ(s.GetAnimState(), UITransitionHandler::kFinishing);
  // An empty value plays no reveal.
  Clock(5);
  s.UpdateHandler();
  s.mEmpty = true;
  // Without an in animation there is no hiding to wait for, so the change reaches kEmpty within
  // the call.
  s.SetInAnim(nullptr);
  s.StartValueChange();
  EXPECT_EQ(s.GetAnimState(), UITransitionHandler::kEmpty);
  EXPECT_FALSE(mOut->IsAnimating());
}

class UISliderTest : public UIValueTest {
 protected:
  UISliderTest() {
    RndDir* look = new RndDir;
    look->SetName("slider.vesk", look);
    // Both slider types name this resource, so it must be on disc before the first slider is made.
    SaveScene("ui/res/slider.vesk", look);
  }
  UISlider* Slider(const char* type) {
    // The type doubles as the object's name, which is why the recorded messages say "across".
    UISlider* s = Make<UISlider>(type, type);
    return s;
  }
  static DataNode Press(UISlider* s, JoypadButton b, JoypadAction a) {
    // The press has no user, hence the "null" in the messages. The result tells whether the slider
    // took the press: 1, or kDataUnhandled when it is left to others.
    return s->Handle(ButtonDownMsg(nullptr, b, a, 0), false);
  }
};

TEST_F(UISliderTest, StepsStayWithinTheirLimitsAndUpRaisesAVerticalSlider) {
  UISlider* across = Slider("across");
  ASSERT_FALSE(across->Vertical());
  across->SetCurrent(9);
  mUI.Take();
  // At the last of ten steps the press is still taken, so it does not move the focus, but nothing
  // changes and no scroll message is sent.
  EXPECT_EQ(Press(across, kPadDRight, kActionNavRight).Int(), 1);
  EXPECT_EQ(across->Current(), 9);
  EXPECT_TRUE(mUI.Take().empty());
  EXPECT_EQ(Press(across, kPadDLeft, kActionNavLeft).Int(), 1);
  EXPECT_EQ(across->Current(), 8);
  EXPECT_EQ(mUI.Take(), (std::vector<std::string>{"component_scroll across null"}));
  UISlider* tall = Slider("tall");
  ASSERT_TRUE(tall->Vertical());
  tall->SetCurrent(3);
  Press(tall, kPadDUp, kActionNavUp);
  EXPECT_EQ(tall->Current(), 4);
  Press(tall, kPadDDown, kActionNavDown);
  Press(tall, kPadDDown, kActionNavDown);
  EXPECT_EQ(tall->Current(), 2);
  struct Case {
    const char* msg;
    int current;
  } cases[] = {{"(s set_frame 0.5)", 5}, {"(s set_frame 0.44)", 4}, {"(s set_current 12)", 4}, {"(s set_current 0)", 0},
               {"(s set_num_steps 0)", 0}, {"(s set_num_steps 3)", 0}, {"(s set_current 2)", 2}};
  // The cases build on each other. With ten steps the frame is scaled by 9 and rounded: 0.5 gives
  // 4.5 and so 5, 0.44 gives 3.96 and so 4. Step 12 is out of range and leaves 4.
  for (const Case& c : cases) {
    DataArray* a = DataReadString(c.msg);
    // The slider handles the inner array directly, so the leading "s" only fills the place before
    // the message's name. The array belongs to the outer one and must not be used after the
    // release.
    across->Handle(a->Array(0), true);
    a->Release();
    EXPECT_EQ(across->Current(), c.current) << c.msg;
  }
  EXPECT_EQ(across->NumSteps(), 3);
  // Step 2 of three is the last one: 2 / (3 - 1) = 1.
  EXPECT_EQ(across->Frame(), 1.0f);
}

TEST_F(UISliderTest, SelectToScrollLocksTheStepsUntilSelectedAndBackPutsThemBack) {
  UISlider* s = Slider("across");
  s->SetProperty("select_to_scroll", DataNode(1));
  s->SetCurrent(5);
  mUI.Take();
  // Unselected, the slider leaves the press unhandled, so navigation can still pass it by.
  EXPECT_EQ(Press(s, kPadDRight, kActionNavRight).Type(), kDataUnhandled);
  EXPECT_EQ(s->Current(), 5);
  EXPECT_EQ(Press(s, kPadFaceBottom, kActionConfirm).Int(), 1);
  EXPECT_TRUE(s->IsScrollSelected());
  EXPECT_EQ(s->DrawState(s), UIComponent::kSelected);
  Press(s, kPadDRight, kActionNavRight);
  Press(s, kPadDRight, kActionNavRight);
  // Up does not move a horizontal slider, and the focus may not leave it.
  EXPECT_EQ(Press(s, kPadDUp, kActionNavUp).Int(), 1);
  EXPECT_EQ(s->Current(), 7);
  // Back restores the step held when the slider was selected: 5, after two steps up to 7.
  EXPECT_EQ(Press(s, kPadFaceRight, kActionCancel).Int(), 1);
  EXPECT_EQ(s->Current(), 5);
  EXPECT_FALSE(s->IsScrollSelected());
  // The deselect is announced before the scroll that restores the old step, and the press of up
  // leaves no trace.
  EXPECT_EQ(mUI.Take(), (std::vector<std::string>{"component_scroll_select across null 1", "component_scroll across null",
                                                  "component_scroll across null", "component_scroll_select across null 0",
                                                  "component_scroll across null"}));
  // Select, back without moving: only the deselect is said. Select twice confirms.
  Press(s, kPadFaceBottom, kActionConfirm);
  Press(s, kPadFaceRight, kActionCancel);
  EXPECT_EQ(mUI.Take(), (std::vector<std::string>{"component_scroll_select across null 1",
                                                  "component_scroll_select across null 0"}));
  // The second select ends the mode just as back does, but keeps the current step.
  Press(s, kPadFaceBottom, kActionConfirm);
  Press(s, kPadFaceBottom, kActionConfirm);
  EXPECT_FALSE(s->IsScrollSelected());
  // With the mode off, select and back are not the slider's.
  s->SetProperty("select_to_scroll", DataNode(0));
  EXPECT_EQ(Press(s, kPadFaceBottom, kActionConfirm).Type(), kDataUnhandled);
  EXPECT_EQ(Press(s, kPadFaceRight, kActionCancel).Type(), kDataUnhandled);
}

TEST_F(UISliderTest, TheSavedFormKeepsSelectToScrollAndRevisionZeroHasItOff) {
  UISlider* s = Slider("across");
  s->SetProperty("select_to_scroll", DataNode(1));
  MemStream out;
  s->Save(out);
  // A second slider that never had the property set, so the flag can only come from the stream.
  UISlider* back = Slider("tall");
  out.Seek(0, BinStream::kSeekBegin);
  back->Load(out);
  EXPECT_TRUE(back->SelectToScroll());
  MemStream old;
  // Revision 0 is the number and the component part alone, with no flag after them.
  old << int32_t(0);
  UIComponent part;
  part.Save(old);
  old.Seek(0, BinStream::kSeekBegin);
  // Loaded over a slider whose flag is already on, so loading has to switch it off and not merely
  // leave it. An unfailed stream shows that nothing was read past the end.
  back->Load(old);
  EXPECT_FALSE(old.Fail());
  EXPECT_FALSE(back->SelectToScroll());
}

// A converted 4 x 4 image.
std::string PictureFile(uint8_t red) {
  RndBitmap src, tiled;
  Paint(src, 4, 4, [red](int, int) { return Rgba{red, 0, 0, 255}; });
  tiled.Create(src, 32, kOrderTiled, nullptr);
  MemStream s(true);
  tiled.Save(s);
  // The length is passed because the image holds zero bytes, at which a plain C string would stop.
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

class UIPictureTest : public UIValueTest {
 protected:
  UIPictureTest() {
    // The fixture is built anew for each test, but this preparation is wanted once per process, so
    // the flag is static.
    static bool sLoaders = false;
    if (!sLoaders) RndUtlPreInit();
    sLoaders = true;
    REGISTER_OBJ_FACTORY(RndTex);
    // Tests ask for "ui/one_keep.png"; what is read is the converted image, in "gen" beside it and
    // with the platform's suffix.
    mDisc.Write("ui/gen/one_keep.png_wii", PictureFile(10));
    mDisc.Write("ui/gen/two_keep.png_wii", PictureFile(20));
    mMesh = Make<RndMesh>("pic.mesh");
    mMat = Make<RndMat>("pic.mat");
    mMesh->SetMat(mMat);
    mPic = Make<UIPicture>("pic", "plain");
    mPic->SetProperty("mesh", DataNode(mMesh));
  }
  static FilePath File(const char* name) { return FilePath(FileRoot(), name); }
  // Frames of loading and polling until the picture has nothing left to do (at most n).
  void Frames(int n = 20) {
    // Does not touch the UI clock, so loads can finish here but an animation cannot.
    for (int i = 0; i < n; i++) {
      TheLoadMgr.Poll();
      mPic->Poll();
    }
  }
  RndMesh* mMesh;
  RndMat* mMat;
  UIPicture* mPic;
};

TEST_F(UIPictureTest, ALoadedImageBecomesTheMaterialsTextureAndTheSameFileIsNotLoadedAgain) {
  mPic->SetTex(File("ui/one_keep.png"));
  EXPECT_FALSE(mMesh->Showing()) << "hidden while the file loads";
  Frames();
  EXPECT_FALSE(mPic->Loading());
  EXPECT_TRUE(mMesh->Showing());
  EXPECT_EQ(mMat->GetDiffuseTex(), mPic->Tex());
  EXPECT_EQ(mPic->Tex()->Width(), 4);
  EXPECT_EQ(mPic->LoadedFile(), File("ui/one_keep.png"));
  mPic->SetTex(File("ui/one_keep.png"));
  EXPECT_FALSE(mPic->Loading());
  // Two in a row: the first load is cancelled.
  mPic->SetTex(File("ui/two_keep.png"));
  mPic->SetTex(File("ui/one_keep.png"));
  // One loader for two requests: the cancelled one has left the manager already.
  EXPECT_EQ(TheLoadMgr.Loaders().size(), 1u);
  Frames();
  EXPECT_EQ(mPic->LoadedFile(), File("ui/one_keep.png"));
  // No picture: the mesh hides.
  mPic->SetProperty("tex_file", DataNode(""));
  EXPECT_FALSE(mMesh->Showing());
  EXPECT_EQ(mPic->GetAnimState(), UITransitionHandler::kEmpty);
}

TEST_F(UIPictureTest, WithAnimationsTheOldImageHidesBeforeTheSwapAndTheNewOneIsRevealed) {
  mPic->SetTex(File("ui/one_keep.png"));
  Frames();
  mPic->SetProperty("in_anim", DataNode(mIn));
  mPic->SetProperty("out_anim", DataNode(mOut));
  // Kept to show later that the new image goes into the same texture object, so whatever refers to
  // it stays valid.
  RndTex* before = mPic->Tex();
  // The same file with animations set loads again, and both play.
  mPic->SetTex(File("ui/one_keep.png"));
  EXPECT_TRUE(mPic->Loading());
  EXPECT_TRUE(mIn->IsAnimating());
  // The clock still stands at 0, so the hiding cannot end and the old image stays, however often
  // the load is polled.
  Frames(5);
  EXPECT_EQ(mPic->GetAnimState(), UITransitionHandler::kStarting) << "the load waits for the in animation";
  Clock(1.1f);
  Frames(5);
  EXPECT_FALSE(mPic->Loading());
  EXPECT_EQ(mPic->GetAnimState(), UITransitionHandler::kFinishing);
  EXPECT_TRUE(mOut->IsAnimating());
  EXPECT_TRUE(mMesh->Showing());
  EXPECT_EQ(mPic->Tex(), before);
  // The reveal began at 1.1 and takes a second, so 2.2 is just past its end.
  Clock(2.2f);
  Frames(1);
  EXPECT_EQ(mPic->GetAnimState(), UITransitionHandler::kShown);
}

TEST_F(UIPictureTest, LeavingDuringALoadCancelsItAndUnhookedTexturesLeaveTheMaterial) {
  // Emptied first, so that any texture found later must have come from the picture.
  mMat->SetDiffuseTex(nullptr);
  mPic->SetTex(File("ui/two_keep.png"));
  mPic->Exit();
  EXPECT_FALSE(mPic->Loading());
  EXPECT_TRUE(TheLoadMgr.Loaders().empty());
  // Gives a load that survived the exit the chance to show itself.
  Frames();
  EXPECT_FALSE(mMesh->Showing());
  EXPECT_EQ(mMat->GetDiffuseTex(), nullptr);
  // With hooking off, the image still loads and the mesh shows, but the material's texture is left
  // to others.
  mPic->Handle(Message(Symbol("set_hook_tex"), DataNode(0)), true);
  mPic->SetTex(File("ui/one_keep.png"));
  Frames();
  EXPECT_EQ(mMat->GetDiffuseTex(), nullptr);
  EXPECT_TRUE(mMesh->Showing());
  // A picture outside the data root is refused.
  NoticeCatcher notices;
  mPic->SetTex(File("../../outside_keep.png"));
  EXPECT_TRUE(notices.Saw("outside the data root"));
  // The refusal comes before any change, so the earlier file stays in place and no load starts.
  EXPECT_EQ(mPic->TexFile(), File("ui/one_keep.png"));
  EXPECT_FALSE(mPic->Loading());
  // The saved form keeps the file relative to the root.
  MemStream out;
  mPic->Save(out);
  UIPicture* back = Make<UIPicture>("back", "plain");
  out.Seek(0, BinStream::kSeekBegin);
  back->Load(out);
  EXPECT_FALSE(out.Fail());
  // Relative in the stream, the path is joined to the root again on loading and so equals the full
  // one.
  EXPECT_EQ(back->TexFile(), File("ui/one_keep.png"));
  EXPECT_EQ(back->Mesh(), mMesh);
}

}  // namespace
