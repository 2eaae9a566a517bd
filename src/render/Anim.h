// RndAnimatable: the role of everything that can be posed at a frame of an animation; the rate
// ties its frames to one of the game clocks. AnimTask plays an animatable over time on one of
// the task manager's timelines: it turns elapsed time into frames, loops or clamps them,
// cross-fades from the task already driving the same target, and ends itself when done.
#pragma once

#include <list>

#include "script/ObjPtr.h"
#include "script/Task.h"

class AnimTask;

class RndAnimatable : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("Anim")

  // Index into the rate tables: the timeline and the frames per unit of time on it.
  enum Rate : int {
    k30_fps = 0,           // song seconds, 30 frames a second
    k480_fpb = 1,          // beats, 480 frames a beat
    k30_fps_ui = 2,        // UI seconds
    k1_fpb = 3,            // beats, one frame a beat
    k30_fps_tutorial = 4,  // tutorial seconds
    kNumRates = 5,
  };

  RndAnimatable();

  // Revision 4: the frame and the rate. Every older revision loads.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  // Whether playing from start to end wraps.
  virtual bool Loop() { return false; }
  // Called when a task starts playing it, and when it stops.
  virtual void StartAnim() {}
  virtual void EndAnim() {}
  // Poses the object at the frame, blended over its current state with weight blend (1 fully).
  virtual void SetFrame(float frame, float blend) { mFrame = frame; }
  virtual float StartFrame() { return 0; }
  virtual float EndFrame() { return 0; }
  // The object whose state the animation changes: two animations of one target cross-fade.
  virtual Cvn::Object* AnimTarget() { return this; }
  // Stores the current state as a key at the frame.
  virtual void SetKey(float frame) {}
  // Appends the animatables this one drives.
  virtual void ListAnimChildren(std::list<RndAnimatable*>& children) const {}

  float GetFrame() const { return mFrame; }
  Rate GetRate() const { return mRate; }
  // A rate outside the tables is refused with a notice, and the rate becomes song seconds.
  void SetRate(Rate rate);
  TaskUnits Units() const;
  float FramesPerUnit() const;
  // Divides a frame count by the frames per unit: a time on the rate's timeline. True when that
  // timeline counts seconds, false for beats.
  bool ConvertFrames(float& frames) const;
  // Whether some animation task plays this object.
  bool IsAnimating();
  // Ends every task that plays it.
  void StopAnimation();

  // From start to end at the rate's speed, looping as Loop() says, fading in over blend. With
  // wait the task starts once the one it fades out has ended.
  AnimTask* Animate(float blend, bool wait, float delay);
  // type "dest" starts from the current frame, "loop" loops; a period (time from start to end)
  // sets the speed, otherwise scale × the rate's own.
  AnimTask* Animate(float blend, bool wait, float delay, Rate rate, float start, float end, float period,
                    float scale, Symbol type);
  // Never loops; a period of 0 plays at the timeline's own speed.
  AnimTask* Animate(float start, float end, TaskUnits units, float period, float blend);

 private:
  // The rate within the tables.
  int RateIndex() const { return mRate >= 0 && mRate < kNumRates ? mRate : 0; }
  DataNode OnAnimate(DataArray* msg);
  DataNode OnConvertFrames(DataArray* msg);
  // The oldest form kept a filter's settings in the animatable: they become a filter object.
  void LoadOldFilter(BinStream& s);

  float mFrame;
  Rate mRate;
};

// The timeline and frames per unit of time of each rate.
TaskUnits RateUnits(RndAnimatable::Rate rate);
float RateFramesPerUnit(RndAnimatable::Rate rate);

class AnimTask : public Task {
  OBJ_CLASS_NAMED("AnimTask")

  // Finds the task already playing the animatable's target (the blend task), which a fade-in
  // fades out; the animatable's StartAnim is called.
  AnimTask(RndAnimatable* anim, float start, float end, float framesPerUnit, bool loop, float blend);
  // The blend task still held goes too.
  ~AnimTask() override;
  // The animatable deleted: the task ends, letting go of a blend task on the same animatable.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  void Poll(float elapsed) override;

  // Time to the end frame on the animatable's own timeline, from its current frame.
  float TimeUntilEnd();
  // Deletes the task, or, inside its own poll, when the poll ends.
  void Stop() { End(); }

  RndAnimatable* Anim() const { return mAnim; }
  AnimTask* BlendTask() const { return mBlendTask; }
  bool BlendingOut() const { return mBlendingOut; }
  float MinFrame() const { return mMin; }
  float MaxFrame() const { return mMax; }
  // Frames per unit of time, negative when playing from a larger to a smaller frame.
  float Scale() const { return mScale; }
  bool Looping() const { return mLoop; }

 private:
  ObjOwnerPtr<RndAnimatable> mAnim;
  ObjPtr<Cvn::Object> mAnimTarget;
  ObjPtr<AnimTask> mBlendTask;
  bool mBlendingOut;
  float mBlendStart;   // the last poll's time while fading in without a blend task
  float mBlendPeriod;  // 0: no fade
  float mMin, mMax;
  float mScale;
  float mOffset;
  bool mLoop;
};
