// CharLipSync: the mouth animation of one performance: a stream of viseme weights at 30 frames a
// second. A record per frame gives the visemes whose weight changes then (a count byte, then
// pairs of viseme index and weight byte, 255 being full); the rest keep theirs. PlayBack is a
// cursor over one, polled with a time, that gives each viseme's weight between frames.
#pragma once

#include <vector>

#include "script/Object.h"
#include "util/String.h"

class CharClip;
class ObjectDir;

class CharLipSync : public virtual Cvn::Object {
  OBJ_CLASS(CharLipSync)

  static constexpr int kFramesPerSec = 30;

  class PlayBack {
   public:
    struct Weight {
      CharClip* clip = nullptr;  // the viseme's clip; null when the directory has none
      float last = 0;            // before its most recent change
      float next = 0;            // set by its most recent change
      float weight = 0;          // now, between the two
    };

    PlayBack() {}
    // One slot per viseme, each with the clip of its name in dir (not in dir's parents). Does
    // not rewind.
    void Set(CharLipSync* lipsync, ObjectDir* dir);
    void Reset();
    // Every slot's weight at the time. Forward it applies only the records passed; backward it
    // replays from the start. Records that run past the stream or name visemes past the list
    // are cut short, once noticed.
    void Poll(float seconds);
    int FindClipIndex(const CharClip* clip) const;

    const std::vector<Weight>& Weights() const { return mWeights; }
    CharLipSync* LipSync() const { return mLipSync; }
    ObjectDir* ClipDir() const { return mClipDir; }
    int Frame() const { return mFrame; }

   private:
    // The record at the read position applied to the slots' last and next values, the slots it
    // names marked; false when it runs past the stream.
    bool ApplyRecord();
    void Malformed(const char* what);

    std::vector<Weight> mWeights;
    std::vector<unsigned char> mTouched;
    CharLipSync* mLipSync = nullptr;
    ObjectDir* mClipDir = nullptr;
    int mReadPos = 0;
    int mLastRecord = 0;
    int mFrame = -1;
    bool mNoticed = false;
  };

  // Revision 0: the object part, the viseme names, the frame count and the stream.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  const std::vector<String>& Visemes() const { return mVisemes; }
  int Frames() const { return mFrames; }
  const std::vector<unsigned char>& Data() const { return mData; }
  // (frames - 1) / 30 seconds.
  float Duration() const { return mFrames > 0 ? float(mFrames - 1) / kFramesPerSec : 0; }
  void SetData(const std::vector<String>& visemes, int frames, const std::vector<unsigned char>& data) {
    mVisemes = visemes, mFrames = frames, mData = data;
  }
  // What notices about its data name: the file it was read from, else the object.
  const char* Source() const;

 private:
  std::vector<String> mVisemes;
  int mFrames = 0;
  std::vector<unsigned char> mData;
  String mSource;
};
