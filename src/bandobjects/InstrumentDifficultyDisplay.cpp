// InstrumentDifficultyDisplay: the meter at constant speed, the no-part label, the vocal part
// mesh and the stored form.
#include "bandobjects/InstrumentDifficultyDisplay.h"

#include <cmath>

#include "bandobjects/BandLabel.h"
#include "bandobjects/MenuWidget.h"
#include "bandobjects/MeterUtl.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/PropAnim.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "ui/UIColor.h"
#include "ui/UIManager.h"

namespace {
// Save writes this number first and PreLoad accepts 0 up to it. A further field needs a higher
// number, a place after the show-instrument byte and before the component's part, and its own
// revision test in PreLoad.
const int32_t kDifficultyDisplayRev = 3;
}  // namespace

// The mesh and both labels are made here and kept for the display's whole life; Update only copies
// resource looks onto them. That lets UpdateDisplay run before anything is bound, while mBound
// holds back drawing.
InstrumentDifficultyDisplay::InstrumentDifficultyDisplay()
    : mDifficultyAnim(nullptr),
      mVocalPartMesh(NewMenuPart<RndMesh>(RndMesh::StaticClassName())),
      mVocalPartMats{},
      mInstrumentLabel(NewMenuLabel()),
      mNoPartLabel(NewMenuLabel()),
      mCurrentFrame(0),
      mFrameDistance(1),
      mAnimSpeed(1),
      mHasPart(true),
      mShowInstrument(true),
      mDifficulty(3),
      mVocalParts(0),
      mInstrumentType("band"),
      mColorOverride(this),
      mBound(false) {}

// Just the three parts made by the constructor are deleted. The animation and the materials were
// looked up in the resource and belong to it.
InstrumentDifficultyDisplay::~InstrumentDifficultyDisplay() {
  delete mVocalPartMesh;
  delete mInstrumentLabel;
  delete mNoPartLabel;
}

void InstrumentDifficultyDisplay::Init() {
  if (TheUI) TheUI->InitResources(StaticClassName());
  REGISTER_OBJ_FACTORY(InstrumentDifficultyDisplay);
}

void InstrumentDifficultyDisplay::SetSong(Symbol song) {
  // One message object serves every call and only its argument changes, so a nested SetSong would
  // replace the song under a handler that is still reading it.
  static Message& sMsg = *new Message(Symbol("set_song"), DataNode(Symbol()));
  sMsg.Arg(0) = DataNode(song);
  HandleType(sMsg);
}

void InstrumentDifficultyDisplay::SetValues(Symbol instrument, int difficulty, int vocalParts, bool hasPart) {
  mInstrumentType = instrument;
  mDifficulty = difficulty;
  mVocalParts = vocalParts;
  mHasPart = hasPart;
  UpdateDisplay();
}

void InstrumentDifficultyDisplay::UpdateDisplay() {
  if (mVocalParts < 1) {
    mVocalPartMesh->SetShowing(false);
  } else {
    mVocalPartMesh->SetShowing(true);
    // The count is one-based and the array zero-based: 1 part takes material 0 and 3 parts take
    // material 2. More than three parts clear the material rather than index past the array.
    mVocalPartMesh->SetMat(mVocalParts <= 3 ? mVocalPartMats[mVocalParts - 1] : nullptr);
  }
  mNoPartLabel->SetShowing(!mHasPart);
  mInstrumentLabel->SetColorOverride(mColorOverride.Ptr());
  mInstrumentLabel->SetTextToken(mInstrumentType);
  mInstrumentLabel->SetShowing(mShowInstrument);
  // The gap is measured once per change, not per draw, which is what keeps the speed constant.
  // From frame 1 to target 4 the distance is 3, so at speed 1 the slide lasts one second and at
  // speed 2 half a second. A change in mid-slide measures again from the frame reached so far.
  mFrameDistance = std::fabs(mCurrentFrame - TargetFrame());
}

void InstrumentDifficultyDisplay::Update() {
  UIComponent::Update();
  MenuBinding bind(this);
  mDifficultyAnim = bind.Find<RndPropAnim>("difficulty_anim");
  const char* const kMats[3] = {"vocal_part1_mat", "vocal_part2_mat", "vocal_part3_mat"};
  for (int i = 0; i < 3; i++) mVocalPartMats[i] = bind.Find<RndMat>(kMats[i]);
  auto* mesh = bind.Find<RndMesh>("vocal_part_mesh");
  auto* instrument = bind.Find<BandLabel>("instrument_label");
  auto* noPart = bind.Find<BandLabel>("no_part_label");
  mAnimSpeed = bind.Float("anim_speed", 1.0f);
  // Read after the last lookup, so that the answer can cover all of them; the copying below and
  // DrawShowing depend on it.
  mBound = bind.Ok();
  if (mBound) {
    // The resource's own mesh and labels serve as patterns and are hidden once copied. DrawShowing
    // draws the whole resource scene as well as this display's parts, so visible patterns would
    // appear a second time.
    mVocalPartMesh->Copy(mesh, kCopyShared);
    mesh->SetShowing(false);
    mInstrumentLabel->ResourceCopy(instrument);
    mNoPartLabel->ResourceCopy(noPart);
    instrument->SetShowing(false);
    noPart->SetShowing(false);
  } else {
    mDifficultyAnim = nullptr;
  }
  // Comes last because the copies above bring the patterns' material, text and visibility, which
  // have to give way to this display's values.
  UpdateDisplay();
}

void InstrumentDifficultyDisplay::DrawShowing() {
  if (!mBound) return;
  float target = TargetFrame();
  float step = mFrameDistance * mAnimSpeed * TheTaskMgr.DeltaUISeconds();
  // The last step is cut short so the meter cannot swing past its target: with a step of 0.3 and
  // 0.2 left, it lands exactly. At rest both sides are 0, the test fails, and the other branch
  // adds nothing.
  if (std::fabs(target - mCurrentFrame) < step) {
    mCurrentFrame = target;
  } else {
    mCurrentFrame += target > mCurrentFrame ? step : -step;
  }
  // Frame and place are set right before the scene is drawn, so displays that draw one scene in
  // turn would each show their own meter in their own position.
  mDifficultyAnim->SetFrame(mCurrentFrame, 1.0f);
  MenuDrawChild(this, mInstrumentLabel);
  MenuDrawChild(this, mNoPartLabel);
  RndDir* dir = MenuResourceDir(this);
  dir->SetWorldXfm(WorldXfm());
  dir->DrawShowing();
  MenuDrawChild(this, mVocalPartMesh);
}

// ---- Copies and the stored form -----------------------------------------------------------------

void InstrumentDifficultyDisplay::Copy(const Cvn::Object* from, CopyType type) {
  if (const auto* d = dynamic_cast<const InstrumentDifficultyDisplay*>(from)) {
    // Settings are taken over, but the meter's frame, the bound resource pointers and the owned
    // parts stay this display's own.
    mDifficulty = d->mDifficulty;
    mVocalParts = d->mVocalParts;
    mInstrumentType = d->mInstrumentType;
    mHasPart = d->mHasPart;
    mShowInstrument = d->mShowInstrument;
    mColorOverride = d->mColorOverride.Ptr();
  }
  UIComponent::Copy(from, type);
}

void InstrumentDifficultyDisplay::Save(BinStream& s) {
  s << kDifficultyDisplayRev << mInstrumentType << int32_t(mDifficulty) << uint8_t(mHasPart ? 1 : 0) << mColorOverride
    << int32_t(mVocalParts) << uint8_t(mShowInstrument ? 1 : 0);
  UIComponent::Save(s);
}

void InstrumentDifficultyDisplay::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void InstrumentDifficultyDisplay::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (!MeterRevOk(s, this, "InstrumentDifficultyDisplay", rev, 0, kDifficultyDisplayRev)) return;
  // The stream holds a 32-bit integer and a byte, so both are read into locals of exactly that
  // size before they become the int and bool members.
  int32_t difficulty = 0;
  uint8_t hasPart = 0;
  s >> mInstrumentType >> difficulty >> hasPart;
  mDifficulty = difficulty;
  mHasPart = hasPart != 0;
  // The tests add up: revision 1 reads the colour and stops, revision 2 goes on to the vocal
  // parts, revision 3 reads everything. A field that is not read keeps the value it had.
  if (rev >= 1) mColorOverride = ReadObjRef<UIColor>(s, this);
  if (rev >= 2) {
    int32_t parts = 0;
    s >> parts;
    mVocalParts = parts;
  }
  if (rev >= 3) {
    uint8_t show = 0;
    s >> show;
    mShowInstrument = show != 0;
  }
  UIComponent::PreLoad(s);
}

void InstrumentDifficultyDisplay::PostLoad(BinStream& s) {
  UIComponent::PostLoad(s);
  // Binding goes through the component, so it waits until the component's part has been read.
  Update();
}

// ---- Messages and properties --------------------------------------------------------------------

BEGIN_HANDLERS(InstrumentDifficultyDisplay)
  HANDLE_ACTION(set_values, SetValues(_msg->ForceSym(2), _msg->Int(3), _msg->Int(4), _msg->Int(5) != 0))
  HANDLE_SUPERCLASS(UIComponent)
END_HANDLERS

BEGIN_PROPSYNCS(InstrumentDifficultyDisplay)
  SYNC_PROP_MODIFY(difficulty, mDifficulty, UpdateDisplay())
  SYNC_PROP_MODIFY(instrument_type, mInstrumentType, UpdateDisplay())
  SYNC_PROP_MODIFY(num_vocal_parts, mVocalParts, UpdateDisplay())
  SYNC_PROP_MODIFY(has_part, mHasPart, UpdateDisplay())
  SYNC_PROP_MODIFY(show_instrument, mShowInstrument, UpdateDisplay())
  SYNC_PROP(instrument_color_override, mColorOverride)
  SYNC_SUPERCLASS(UIComponent)
END_PROPSYNCS
