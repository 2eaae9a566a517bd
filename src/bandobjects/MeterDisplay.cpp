// MeterDisplay: the meter's frame, its progress text and the stored form.
#include "bandobjects/MeterDisplay.h"

#include <algorithm>

#include "bandobjects/BandLabel.h"
#include "bandobjects/MenuWidget.h"
#include "bandobjects/MeterUtl.h"
#include "render/PropAnim.h"
#include "script/PropSync.h"
#include "ui/UIManager.h"
#include "util/Locale.h"
#include "util/String.h"

namespace {
// Shows a current value against a maximum by setting the frame of an animation in the type's
// resource scene, with optional text. Update binds the animation and gives the owned label its
// look, and mBound tells DrawShowing whether that worked. The scene is shared by the type, so its
// frame and transform are set afresh at each draw. The setters and properties renew only the text,
// as the frame is worked out while drawing.
const int32_t kMeterDisplayRev = 1;
}  // namespace

MeterDisplay::MeterDisplay()
    : mMeterAnim(nullptr), mValueLabel(NewMenuLabel()), mShowText(false), mCurrentValue(0), mMaxValue(0),
      mBound(false) {}

MeterDisplay::~MeterDisplay() { delete mValueLabel; }

void MeterDisplay::Init() {
  if (TheUI) TheUI->InitResources(StaticClassName());
  REGISTER_OBJ_FACTORY(MeterDisplay);
}

void MeterDisplay::SetValues(int current, int max) {
  // A negative count becomes 0. The maximum is stored as given, since MeterFrame treats one below
  // 1 as an empty meter.
  mCurrentValue = std::max(current, 0);
  mMaxValue = max;
  UpdateDisplay();
}

void MeterDisplay::SetShowText(bool show) {
  mShowText = show;
  UpdateDisplay();
}

void MeterDisplay::UpdateDisplay() {
  static const Symbol kFmt("meter_progress");
  // Each separated number in a buffer of its own: the next one reuses the locale's.
  String current(LocalizeSeparatedInt(mCurrentValue));
  String max(LocalizeSeparatedInt(mMaxValue));
  DataArrayPtr args{DataNode(kFmt), DataNode(current.c_str()), DataNode(max.c_str())};
  mValueLabel->SetTokenFmtImp(args.Ptr(), 0);
  mValueLabel->SetShowing(true);
}

void MeterDisplay::Update() {
  UIComponent::Update();
  MenuBinding bind(this);
  auto* label = bind.Find<BandLabel>("meter_label");
  mMeterAnim = bind.Find<RndPropAnim>("meter_anim");
  // Read after both lookups, because either of them can make the binding fail.
  mBound = bind.Ok();
  if (mBound) {
    mValueLabel->ResourceCopy(label);
  } else {
    // The animation may have been found while the label was not; dropping it makes MeterFrame
    // return 0 until a binding succeeds.
    mMeterAnim = nullptr;
  }
  UpdateDisplay();
}

void MeterDisplay::Enter() {
  UIComponent::Enter();
  UpdateDisplay();
}

float MeterDisplay::MeterFrame() const {
  if (mMaxValue < 1 || !mMeterAnim) return 0;
  // Divided as floats, since whole numbers would give 0 until the meter is full. With 30 frames
  // per unit, 3 of 4 gives 0.75 and frame 22.5; 5 of 4 is held at 1.0 and frame 30.
  float ratio = std::min(float(mCurrentValue) / float(mMaxValue), 1.0f);
  return ratio * mMeterAnim->FramesPerUnit();
}

void MeterDisplay::DrawShowing() {
  // Past this test the last binding found both a scene and the animation, which the lines below
  // use without checking.
  if (!mBound) return;
  mMeterAnim->SetFrame(MeterFrame(), 1.0f);
  RndDir* dir = MenuResourceDir(this);
  dir->SetWorldXfm(WorldXfm());
  dir->DrawShowing();
  if (mShowText) MenuDrawChild(this, mValueLabel);
}

// ---- Copies and the stored form -----------------------------------------------------------------

void MeterDisplay::Copy(const Cvn::Object* from, CopyType type) {
  if (const auto* m = dynamic_cast<const MeterDisplay*>(from)) {
    mShowText = m->mShowText;
    mCurrentValue = m->mCurrentValue;
    mMaxValue = m->mMaxValue;
  }
  UIComponent::Copy(from, type);
}

void MeterDisplay::Save(BinStream& s) {
  // PreLoad reads these in the same order and sizes: the revision, one byte, then two int32
  // values.
  s << kMeterDisplayRev << uint8_t(mShowText ? 1 : 0) << int32_t(mCurrentValue) << int32_t(mMaxValue);
  UIComponent::Save(s);
}

void MeterDisplay::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void MeterDisplay::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (!MeterRevOk(s, this, "MeterDisplay", rev, 0, kMeterDisplayRev)) return;
  uint8_t show = 0;
  s >> show;
  mShowText = show != 0;
  // Revision 0 stores only the text flag, so both values stay as they were.
  if (rev >= 1) {
    int32_t current = 0, max = 0;
    s >> current >> max;
    mCurrentValue = current;
    mMaxValue = max;
  }
  UIComponent::PreLoad(s);
}

void MeterDisplay::PostLoad(BinStream& s) {
  UIComponent::PostLoad(s);
  // Binds once the base has finished loading, and also puts the values read by PreLoad into the
  // text.
  Update();
}

// ---- Properties ---------------------------------------------------------------------------------

BEGIN_HANDLERS(MeterDisplay)
  HANDLE_SUPERCLASS(UIComponent)
END_HANDLERS

BEGIN_PROPSYNCS(MeterDisplay)
  SYNC_PROP_MODIFY(show_text, mShowText, UpdateDisplay())
  SYNC_PROP_MODIFY(current_value, mCurrentValue, UpdateDisplay())
  SYNC_PROP_MODIFY(max_value, mMaxValue, UpdateDisplay())
  SYNC_SUPERCLASS(UIComponent)
END_PROPSYNCS
