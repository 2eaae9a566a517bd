// CharClipDriver: starting a clip on a chain, advancing and fading it, its frame events, and the
// chain applied to a bone buffer.
#include "character/CharClipDriver.h"

#include <cmath>
#include <vector>

#include "character/CharBones.h"
#include "math/Rand.h"
#include "math/Trig.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "util/MemMgr.h"

namespace {
// From 0 up to (not including) the period.
float ClipDriverMod(float x, float period) {
  // fmod keeps the sign of x, so -1 with a period of 4 gives -1 and is lifted to 3. Callers make
  // sure the period is not zero.
  float m = std::fmod(x, period);
  if (m < 0) m += period;
  return m;
}

// Counts the open DeferScopes across all chains; while it is above zero, destroyed links are
// queued instead of deleted.
int gClipDriverDepth = 0;
std::vector<CharClipDriver*>& ClipDriverDeferred() {
  static auto* sDeferred = new std::vector<CharClipDriver*>;
  return *sDeferred;
}
}  // namespace

// Sine(kPi * f + kHalfPi) is the cosine of kPi * f, so the curve is flat at both ends: 0 gives 0,
// 0.25 about 0.15, 0.5 gives 0.5 and 1 gives 1.
float CharEaseWeight(float f) { return 0.5f - 0.5f * Sine(kPi * f + kHalfPi); }

void* CharClipDriver::operator new(size_t size) { return MemOrPoolAlloc(int(size)); }
void CharClipDriver::operator delete(void* p, size_t size) { MemOrPoolFree(int(size), p); }

CharClipDriver::DeferScope::DeferScope() { gClipDriverDepth++; }

// Only the outermost scope deletes. Each link leaves the queue before its delete, so a scope
// opened by a destructor cannot delete it twice.
CharClipDriver::DeferScope::~DeferScope() {
  if (--gClipDriverDepth > 0) return;
  std::vector<CharClipDriver*>& deferred = ClipDriverDeferred();
  while (!deferred.empty()) {
    CharClipDriver* d = deferred.back();
    deferred.pop_back();
    delete d;
  }
}

// Clears mNext, so a caller that still needs the links below must read it first.
void CharClipDriver::Destroy() {
  mDead = true;
  mNext = nullptr;
  if (gClipDriverDepth > 0) {
    ClipDriverDeferred().push_back(this);
  } else {
    delete this;
  }
}

CharClipDriver::CharClipDriver(Cvn::Object* owner, CharClip* clip, int flags, CharClipDriver* next,
                               float beat, float delay)
    : mPlayFlags(clip->PlayFlags()),
      mBlendWidth(clip->BlendWidth()),
      mTimeScale(1),
      mDelay(0),
      mBeat(0),
      mDBeat(0),
      mBlendFrac(0),
      mLastAdvance(0),
      mWeight(0),
      mClip(owner, clip),
      mNext(next),
      mNextEvent(-1),
      mDead(false) {
  // Exiting links below can run scripts, so their deletion waits until the constructor is done.
  DeferScope scope;
  // Each group of flags in the request replaces the clip's own group as a whole; a group left at
  // zero keeps the clip's.
  if (flags & kPlayLoopMask) mPlayFlags = (mPlayFlags & ~kPlayLoopMask) | (flags & kPlayLoopMask);
  if (flags & kPlayBlendMask) mPlayFlags = (mPlayFlags & ~kPlayBlendMask) | (flags & kPlayBlendMask);
  if (flags & kPlayBeatAlignMask) {
    mPlayFlags = (mPlayFlags & ~kPlayBeatAlignMask) | (flags & kPlayBeatAlignMask);
  }
  // A request replaces every request below it that has not begun.
  while (mNext && mNext->mBlendFrac == 0) mNext = mNext->Exit(false);
  if (beat != kNoBeat) {
    mBeat = beat;
    mDelay = delay;
  } else {
    // Blend mode 2 empties the chain first, so no transition is looked up and the clip starts at
    // full blend.
    if (mNext && BlendMode() == 2) mNext = mNext->Exit(true);
    CharGraphNode node;
    if (mNext && mNext->GetClip() && mNext->GetClip()->FindNode(clip, mNext->mBeat, mPlayFlags, node)) {
      mBeat = node.nextBeat;
      // The wait is the distance from the lower clip's beat to the transition point. With that
      // clip at beat 6 and a node from 8 to 0, this one starts at its beat 0 after a delay of 2.
      mDelay = node.curBeat - mNext->mBeat;
    } else {
      mBeat = clip->StartBeat();
      mBlendFrac = 1;
    }
  }
  // Just above zero, so the link counts as begun and a later request does not drop it as one still
  // waiting.
  if (BlendMode() == 8) mBlendFrac = 1e-6f;
  // Only a clip starting without a transition or given beat gets a random start, folded into the
  // first half of the clip: for beats 0 to 8, a draw of 5 gives 5 mod 4, beat 1.
  if (mBlendFrac == 1 && clip->Range() > 0) {
    const float r = LookRand().Float(0, clip->Range());
    const float period = (clip->EndBeat() - clip->StartBeat()) * 0.5f;
    mBeat = period > 0 ? clip->StartBeat() + ClipDriverMod(mBeat + r - clip->StartBeat(), period) : clip->StartBeat();
  }
}

// Copies the whole chain below as well. The event position is copied too, so a link that has sent
// its enter event does not send it again.
CharClipDriver::CharClipDriver(Cvn::Object* owner, const CharClipDriver& src)
    : mPlayFlags(src.mPlayFlags),
      mBlendWidth(src.mBlendWidth),
      mTimeScale(src.mTimeScale),
      mDelay(src.mDelay),
      mBeat(src.mBeat),
      mDBeat(src.mDBeat),
      mBlendFrac(src.mBlendFrac),
      mLastAdvance(src.mLastAdvance),
      mWeight(src.mWeight),
      mClip(owner, src.mClip),
      mNext(src.mNext ? new CharClipDriver(owner, *src.mNext) : nullptr),
      mNextEvent(src.mNextEvent),
      mDead(false) {}

// With all set, the links below exit first, deepest first. The link is detached and marked dead
// before its event runs, so a script that reaches Exit again gets null. The scope keeps this
// object alive until the return. The result is the rest of the chain, which the caller must store
// in place of this link.
CharClipDriver* CharClipDriver::Exit(bool all, bool events) {
  if (mDead) return nullptr;
  DeferScope scope;
  if (all && mNext) mNext = mNext->Exit(true, events);
  CharClipDriver* next = mNext;
  mNext = nullptr;
  mDead = true;
  static const Symbol sExit("exit");
  if (events) ExecuteEvent(sExit);
  Destroy();
  return next;
}

void CharClipDriver::DeleteStack() {
  CharClipDriver* d = this;
  while (d) {
    CharClipDriver* next = d->mNext;
    d->Destroy();
    d = next;
  }
}

// Removes only the first link from the top that holds the clip. The caller must keep the returned
// head, which differs when the top link itself goes.
CharClipDriver* CharClipDriver::DeleteClip(Cvn::Object* clip, bool events) {
  if (ClipObj() == clip) return Exit(false, events);
  for (CharClipDriver* p = this; p->mNext; p = p->mNext) {
    if (p->mNext->ClipObj() == clip) {
      p->mNext = p->mNext->Exit(false, events);
      break;
    }
  }
  return this;
}

// The links below go first, because this link's delay counts down by the advance of the one under
// it. The result is the weight the chain covers: 0.5 here over 0.5 below gives 0.75.
float CharClipDriver::Evaluate(float songBeat, float deltaBeat, float deltaSeconds) {
  DeferScope scope;
  const float below = mNext ? mNext->Evaluate(songBeat, deltaBeat, deltaSeconds) : 0;
  CharClip* clip = mClip;
  const bool realTime = (mPlayFlags & kPlayRealTime) != 0;
  const float step = mNext ? mNext->mLastAdvance : realTime ? deltaSeconds : deltaBeat;
  // A delay of 0 still waits until a positive step takes it below zero, so a clip does not start
  // while time stands still. Once negative, a backward step cannot bring the delay back.
  if (mDelay > 0 || step > 0) mDelay -= step;
  if (mDelay >= 0 || !clip) {
    mDBeat = 0;
    mLastAdvance = 0;
  } else {
    const float previous = mBeat;
    // In user time mDBeat is left as it was set elsewhere, while the blend below advances by
    // deltaBeat.
    if (!(mPlayFlags & kPlayUserTime)) {
      mDBeat = mTimeScale * (realTime ? deltaSeconds * clip->BeatsPerSec() : deltaBeat);
    }
    mBeat += mDBeat;
    const float a = AlignToFrame(songBeat);
    mBeat += a;
    mLastAdvance = mDBeat + a;
    PlayEvents(previous);
    if (mBlendFrac < 1) {
      if (mBlendWidth > 0) {
        // The blend grows by beats played: one beat at a width of 4 adds 0.25. Playing backwards
        // does not undo it.
        const float inc = ((mPlayFlags & kPlayUserTime) ? deltaBeat : mDBeat) / mBlendWidth;
        if (inc > 0) mBlendFrac += inc;
      } else {
        mBlendFrac = 1;
      }
      if (mBlendFrac > 1) mBlendFrac = 1;
    }
  }
  if (mNext && mBlendFrac == 1) mNext = mNext->Exit(true);
  // The wrap comes after PlayEvents, so events up to the end have run before the index returns to
  // 0. For beats 2 to 10, beat 11 becomes 3. Wrapping backwards puts the index past the last
  // event, so none replay.
  if (LoopMode() == 0x20 && clip) {
    const float start = clip->StartBeat(), end = clip->EndBeat(), len = end - start;
    if (mBeat > end) {
      mBeat = len > 0 ? start + ClipDriverMod(mBeat - end, len) : start;
      mNextEvent = 0;
    } else if (mBeat < start) {
      mBeat = len > 0 ? end - ClipDriverMod(start - mBeat, len) : start;
      mNextEvent = int(clip->FrameEvents().size());
    }
  }
  const float w = Weight();
  return w + (1 - w) * below;
}

// Gives the smallest shift that puts the beat a whole number of periods from the song's. With
// period 4, song beat 9 and clip beat 6.5, the difference 2.5 becomes -1.5. If that would land
// before the clip's start, it goes forward by 2.5 instead.
float CharClipDriver::AlignToFrame(float songBeat) {
  const int period = AlignPeriod();
  if (period == 0 || mTimeScale != 1 || LoopMode() == 0x20) return 0;
  const float a = float(period);
  float d = ClipDriverMod(songBeat - mBeat, a);
  if (d > a * 0.5f) {
    d -= a;
    if (mClip && mBeat + d < mClip->StartBeat()) d += a;
  }
  return d;
}

void CharClipDriver::PlayEvents(float previous) {
  static const Symbol sEnter("enter");
  if (mNextEvent == -1) {
    mNextEvent = 0;
    ExecuteEvent(sEnter);
  }
  static DataNode* sInstant = DataVariable("clip.instant");
  // The clip stays held while its scripts run; a link dropped meanwhile is only detached.
  while (CharClip* clip = mClip) {
    // An event's script may have made this link exit, so this is tested again before each event.
    if (mDead) break;
    const std::vector<CharClip::FrameEvent>& events = clip->FrameEvents();
    if (mNextEvent < 0 || mNextEvent >= int(events.size()) || events[mNextEvent].frame > mBeat) break;
    // Copied, and the index moved on before the script runs, so the script may change the list or
    // re-enter without repeating the event. clip.instant tells whether this step crossed the
    // frame: for an event at 3, moving from 2.5 to 3.2 gives 1, starting from 4 gives 0.
    const CharClip::FrameEvent e = events[mNextEvent];
    *sInstant = DataNode(previous < e.frame ? 1 : 0);
    mNextEvent++;
    ExecuteEvent(e.event);
  }
}

void CharClipDriver::ExecuteEvent(Symbol event) {
  CharClip* clip = mClip;
  if (event.Null() || !clip || !clip->TypeDef()) return;
  static DataNode* sDude = DataVariable("clip.dude");
  static Message& sMsg = *new Message(Symbol("enter"));
  Cvn::Object* owner = mClip.Owner();
  *sDude = DataNode(owner ? static_cast<Cvn::Object*>(owner->Dir()) : nullptr);
  // One message object serves every event, so its type is set before each send.
  sMsg.SetType(event);
  clip->HandleType(sMsg);
}

void CharClipDriver::ScaleAdd(CharBones& bones, float weight) {
  for (CharClipDriver* d = this; d && weight != 0; d = d->mNext) {
    d->mWeight = weight * d->Weight();
    if (d->mClip) bones.ScaleAdd(d->mClip, d->mWeight, d->mBeat, d->mDBeat);
    weight -= d->mWeight;
  }
}

// Shares out the weight as ScaleAdd does, but passes no beat step to the clip.
void CharClipDriver::RotateTo(CharBones& bones, float weight) {
  for (CharClipDriver* d = this; d && weight != 0; d = d->mNext) {
    d->mWeight = weight * d->Weight();
    if (d->mClip) d->mClip->RotateTo(bones, d->mWeight, d->mBeat);
    weight -= d->mWeight;
  }
}
