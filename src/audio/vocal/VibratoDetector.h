// VibratoDetector: watches one pitch a frame for vibrato, a regular swing of the smoothed pitch.
#pragma once

class VibratoDetector {
 public:
  // The two numbers are the caller's own; they are kept and not used here.
  VibratoDetector(int param0, int param1);

  // Once a frame; pitch 0 means no voice. Returns the frames of vibrato found at this frame
  // (at most the span of the last five extrema, and no more than the frames since the previous
  // find), or 0.
  int Analyze(float pitch);
  // The frames the last five extrema cover when they swing like vibrato, else 0.
  int Detect();

  int Frame() const { return mFrame; }
  int Param0() const { return mParam0; }
  int Param1() const { return mParam1; }

 private:
  static constexpr int kExtrema = 5;
  struct Extremum {
    int mFrame;
    float mPitch;
  };
  Extremum mRing[kExtrema] = {};
  int mNumExtrema = 0;
  float mSmoothed = 0;       // this frame's smoothed pitch
  float mPrevSmoothed = 0;   // the previous frame's
  float mPrev2Smoothed = 0;  // the one before
  int mFrame = 0;
  int mLastDetection = 0;
  int mParam0;
  int mParam1;
};
