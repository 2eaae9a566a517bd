// CharClipDriver: one clip being played by a driver, one link of its chain, newest first. A new
// link waits for its hand-over, advances in song beats (or seconds), fires its frame events and
// fades in over its blend width; once full it drops every older link below it.
#pragma once

#include <cstddef>

#include "character/CharClip.h"
#include "script/ObjPtr.h"

class CharBones;

// The eased weight of a blend fraction: (1 - cos(pi f)) / 2.
float CharEaseWeight(float fraction);

// A link owns the link below it. The clip is held on the owner's behalf, so that a clip deleted
// reaches the owner's Replace. Links are small pool blocks.
class CharClipDriver {
 public:
  // A beat that asks for none: the clip enters at its hand-over.
  static constexpr float kNoBeat = 1e30f;

  CharClipDriver(Cvn::Object* owner, CharClip* clip, int flags, CharClipDriver* next, float beat,
                 float delay);
  // The link and the whole chain below it, the clips held for the new owner.
  CharClipDriver(Cvn::Object* owner, const CharClipDriver& src);
  CharClipDriver(const CharClipDriver&) = delete;
  CharClipDriver& operator=(const CharClipDriver&) = delete;

  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  // Fires "exit" and destroys this link (with all, every link below first, deepest first);
  // answers what was below it. Without events nothing fires (a clip being deleted is no longer
  // whole enough to run its scripts).
  CharClipDriver* Exit(bool all, bool events = true);
  // This link and all below, without events.
  void DeleteStack();
  // Exits the newest link from here down playing the clip; answers the new top.
  CharClipDriver* DeleteClip(Cvn::Object* clip, bool events = true);
  // One frame for this link and all below; answers the chain's total weight.
  float Evaluate(float songBeat, float deltaBeat, float deltaSeconds);
  void ScaleAdd(CharBones& bones, float weight);
  void RotateTo(CharBones& bones, float weight);
  float AlignToFrame(float songBeat);
  void PlayEvents(float previousBeat);
  void ExecuteEvent(Symbol event);

  // Links dropped while a chain is being evaluated (a frame event may play a clip, which drops
  // queued links, the running one among them) stay alive, detached, until the evaluation that
  // is outermost has finished. Evaluate and the driver's own requests open such a scope.
  class DeferScope {
   public:
    DeferScope();
    ~DeferScope();
    DeferScope(const DeferScope&) = delete;
    DeferScope& operator=(const DeferScope&) = delete;
  };

  CharClip* GetClip() const { return mClip; }
  Cvn::Object* ClipObj() const { return mClip.TargetObj(); }
  CharClipDriver* Next() const { return mNext; }
  int PlayFlags() const { return mPlayFlags; }
  void SetPlayFlags(int flags) { mPlayFlags = flags; }
  int BlendMode() const { return mPlayFlags & kPlayBlendMask; }
  int LoopMode() const { return mPlayFlags & kPlayLoopMask; }
  int AlignPeriod() const { return (mPlayFlags >> 12) & 0xF; }
  float BlendWidth() const { return mBlendWidth; }
  void SetBlendWidth(float w) { mBlendWidth = w; }
  float TimeScale() const { return mTimeScale; }
  void SetTimeScale(float s) { mTimeScale = s; }
  float Delay() const { return mDelay; }
  float Beat() const { return mBeat; }
  void SetBeat(float beat) { mBeat = beat; }
  float DeltaBeat() const { return mDBeat; }
  void SetDeltaBeat(float d) { mDBeat = d; }
  float BlendFrac() const { return mBlendFrac; }
  float LastAdvance() const { return mLastAdvance; }
  float AppliedWeight() const { return mWeight; }
  int NextEvent() const { return mNextEvent; }
  // The eased blend fraction.
  float Weight() const { return CharEaseWeight(mBlendFrac); }

 private:
  ~CharClipDriver() = default;
  // Destroyed now, or kept until the outermost evaluation ends.
  void Destroy();

  int mPlayFlags;
  float mBlendWidth;
  float mTimeScale;
  float mDelay;
  float mBeat;
  float mDBeat;
  float mBlendFrac;
  float mLastAdvance;
  float mWeight;
  ObjOwnerPtr<CharClip> mClip;
  CharClipDriver* mNext;
  int mNextEvent;
  bool mDead;
};

inline CharClip* ClipOf(const CharClipDriver* d) { return d ? d->GetClip() : nullptr; }
