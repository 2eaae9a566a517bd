// BandList: each element's focus and pulse animation on the UI clock, and the stored form.
//
// An element's state says which way its focus animation heads: at rest unfocused (the start
// frame), playing forward, at rest focused (the end frame or the pulse), or playing backward.
// A reversal keeps the frame the element stands at and moves its start time so that the
// elapsed frames count from that frame: the element turns round without a jump.
#include "bandobjects/BandList.h"

#include <cmath>

#include "bandobjects/MeterUtl.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "ui/UIManager.h"

namespace {
// Animates list elements as they gain and lose the focus. The list calls AdjustTrans for an
// element, which starts an animation if the focus has changed, lets UpdateAnim work out the frame
// from the clock and combines the result with the element's placement. State, start time and last
// frame sit in three maps under the same element number. A start time, not a running frame, drives
// the motion, so StartAnim and StartPulse must set it whenever the direction or the animation
// changes.
const int32_t kBandListRev = 18;

// A new key starts at zero, which for a state is kUnfocused. The reference stays valid while other
// keys are added, so callers may hold it across further calls.
template <class V>
V& Entry(std::unordered_map<int, V>& map, int key) {
  return map.try_emplace(key, V(0)).first->second;
}
}  // namespace

BandList::BandList() : mFocusAnim(this), mPulseAnim(this) {}

BandList::~BandList() {}

void BandList::Init() {
  if (TheUI) TheUI->InitResources(StaticClassName());
  REGISTER_OBJ_FACTORY(BandList);
}

BandList::AnimState BandList::ElementState(int element) const {
  // A plain lookup, so that asking about an element adds no entry.
  auto it = mAnimStates.find(element);
  return it == mAnimStates.end() ? kUnfocused : it->second;
}

float BandList::ElementFrame(int element) const {
  auto it = mAnimFrames.find(element);
  return it == mAnimFrames.end() ? 0 : it->second;
}

// ---- The animations -------------------------------------------------------------------------------

void BandList::AdjustTrans(Transform& xfm, const UIListElementDrawState& e) {
  // Without a focus animation the placement stays as it is, and no pulse plays either, since the
  // pulse is reached through UpdateAnim.
  if (!mFocusAnim) return;
  int i = e.mShowing;
  AnimState s = Entry(mAnimStates, i);
  // The element's widget state: the list's selected element is its focused one.
  if (e.mElementState == kUIListWidgetHighlight) {
    // Starts only when the element is at rest unfocused or heading there; otherwise each layout
    // would begin the animation again.
    if (s == kUnfocusing || s == kUnfocused) StartAnim(i, kFocused);
  } else if (s == kFocusing || s == kFocused) {
    StartAnim(i, kUnfocused);
  }
  Transform t;
  t.Reset();
  UpdateAnim(i, t);
  Multiply(xfm, t, xfm);
}

void BandList::StartAnim(int element, AnimState target) {
  if (!mFocusAnim) return;
  float now = TheTaskMgr.UISeconds();
  float start = mFocusAnim->StartFrame(), end = mFocusAnim->EndFrame();
  AnimState& s = Entry(mAnimStates, element);
  // The frame that the old state heads for or rests at, from which the new direction will count.
  float rest = (s == kUnfocusing || s == kUnfocused) ? start : end;
  float& time = Entry(mAnimStartTimes, element);
  float& frame = Entry(mAnimFrames, element);
  if (s == kUnfocused || s == kFocused) {
    // From rest the stored frame is replaced, since for a focused element it may be a frame of the
    // pulse.
    frame = rest;
    time = now;
  } else {
    float fpu = mFocusAnim->FramesPerUnit();
    // Take frames 0 to 10 at 30 per unit, turned back at frame 6: the start moves 4/30 into the
    // past, so UpdateAnim gets 10 - 4 = 6 and goes on down. A rate of 0 avoids the division and
    // starts from now.
    time = fpu != 0 ? now - std::fabs(rest - frame) / fpu : now;
  }
  // Set last, because the steps above depend on the old state.
  s = target == kFocused ? kFocusing : kUnfocusing;
}

void BandList::UpdateAnim(int element, Transform& out) {
  if (!mFocusAnim) return;
  float now = TheTaskMgr.UISeconds();
  float start = mFocusAnim->StartFrame(), end = mFocusAnim->EndFrame();
  AnimState& s = Entry(mAnimStates, element);
  float elapsed = (now - Entry(mAnimStartTimes, element)) * mFocusAnim->FramesPerUnit();
  float frame = 0;
  switch (s) {
    case kFocusing:
      frame = start + elapsed;
      if (frame >= end) {
        frame = end;
        s = kFocused;
        // This call still gives the focus animation's end frame; the pulse shows from the next
        // one.
        if (mPulseAnim) StartPulse(element);
      }
      break;
    case kUnfocusing:
      frame = end - elapsed;
      if (frame <= start) {
        frame = start;
        s = kUnfocused;
      }
      break;
    case kFocused:
      if (mPulseAnim) {
        UpdatePulse(element, out);
        // The pulse has stored its own frame and filled the transform, so the focus frame must not
        // overwrite them.
        return;
      }
      frame = end;
      break;
    case kUnfocused:
      frame = start;
      break;
  }
  Entry(mAnimFrames, element) = frame;
  mFocusAnim->MakeTransform(frame, out, true, 1.0f);
}

void BandList::StartPulse(int element) {
  if (!mPulseAnim) return;
  Entry(mAnimStates, element) = kFocused;
  Entry(mAnimStartTimes, element) = TheTaskMgr.UISeconds();
  Entry(mAnimFrames, element) = mPulseAnim->StartFrame();
}

void BandList::UpdatePulse(int element, Transform& out) {
  if (!mPulseAnim || Entry(mAnimStates, element) != kFocused) return;
  float start = mPulseAnim->StartFrame(), end = mPulseAnim->EndFrame();
  float frame = start + (TheTaskMgr.UISeconds() - Entry(mAnimStartTimes, element)) * mPulseAnim->FramesPerUnit();
  // Past the end the frame wraps: with frames 0 to 20, frame 50 becomes 10. A span of 0 holds the
  // start frame, as fmod by zero gives no number.
  if (frame > end) {
    float span = end - start;
    if (span == 0) {
      frame = start;
    } else {
      float r = std::fmod(frame - start, span);
      if (r < 0) r += span;
      frame = start + r;
    }
  }
  Entry(mAnimFrames, element) = frame;
  mPulseAnim->MakeTransform(frame, out, true, 1.0f);
}

void BandList::Enter() {
  UIList::Enter();
  int sel = Selected();
  // Time 0 makes the elapsed frames count from the clock's zero: at 12 s and 30 frames per second
  // that is 360, past the end of a shorter animation, so the first update settles the element as
  // focused. StartAnim would use the current time and play it in.
  Entry(mAnimStartTimes, sel) = 0;
  Entry(mAnimStates, sel) = kFocusing;
}

// ---- Copies and the stored form -----------------------------------------------------------------

void BandList::Copy(const Cvn::Object* from, CopyType type) {
  UIList::Copy(from, type);
  if (const auto* l = dynamic_cast<const BandList*>(from)) {
    // The element maps are not copied, so the states here stay this list's own.
    mFocusAnim = l->mFocusAnim.Ptr();
    mPulseAnim = l->mPulseAnim.Ptr();
  }
}

void BandList::Save(BinStream& s) {
  s << kBandListRev;
  UIList::Save(s);
  s << mFocusAnim << mPulseAnim;
}

void BandList::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void BandList::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (!MeterRevOk(s, this, "BandList", rev, 0, kBandListRev)) {
    // The marker gives PostLoad something to pop and tells it to read nothing.
    PushRev(-1);
    return;
  }
  if (rev < 18) {
    // The number just read is the list's own revision in these forms, so it is handed on instead
    // of being read again.
    UIList::PreLoadWithRev(s, rev);
  } else {
    UIList::PreLoad(s);
  }
  PushRev(rev);
}

void BandList::PostLoad(BinStream& s) {
  int rev = PopRev();
  if (rev < 0) return;
  UIList::PostLoad(s);
  // The names follow all of the list's data; older forms leave both animations as they were.
  if (rev >= 18) s >> mFocusAnim >> mPulseAnim;
}

// ---- Messages and properties ---------------------------------------------------------------------

BEGIN_HANDLERS(BandList)
  HANDLE_SUPERCLASS(UIList)
END_HANDLERS

BEGIN_PROPSYNCS(BandList)
  SYNC_PROP_SET(focus_anim, mFocusAnim.Ptr(), mFocusAnim = _val.Type() == kDataObject ? _val.Obj<RndTransAnim>() : nullptr)
  SYNC_PROP_SET(pulse_anim, mPulseAnim.Ptr(), mPulseAnim = _val.Type() == kDataObject ? _val.Obj<RndTransAnim>() : nullptr)
  SYNC_SUPERCLASS(UIList)
END_PROPSYNCS
