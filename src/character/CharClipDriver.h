// CharClipDriver: one clip being played by a driver. Until playback is built it holds the
// request only: the clip, its play flags, the beat asked for and the delay.
#pragma once

#include "character/CharClip.h"
#include "script/ObjPtr.h"

// The clip is held on the driver's behalf: the driver hears when it goes.
class CharClipDriver {
 public:
  CharClipDriver(Cvn::Object* owner, CharClip* clip, int flags, float beat, float delay)
      : mClip(owner, clip), mPlayFlags(flags), mBeat(beat), mDelay(delay) {}
  CharClipDriver(const CharClipDriver&) = delete;
  CharClipDriver& operator=(const CharClipDriver&) = delete;

  CharClip* GetClip() const { return mClip; }
  Cvn::Object* ClipObj() const { return mClip.TargetObj(); }
  int PlayFlags() const { return mPlayFlags; }
  float Beat() const { return mBeat; }
  float Delay() const { return mDelay; }

 private:
  ObjOwnerPtr<CharClip> mClip;
  int mPlayFlags;
  float mBeat;
  float mDelay;
};
