// Lyric and LyricPlate: the words under and over the vocal track's pitch area. A Lyric is one
// syllable, possibly held over several joined notes; a LyricPlate bakes a batch of them as the
// lines of one fixed-length text object and recolours them every frame as the song passes
// through them (preview, coming, now, past), blanking them when they are done. The vocal track
// decides which plate a lyric goes to and where.
#pragma once

#include <cfloat>
#include <vector>

#include "math/Color.h"
#include "math/Vec.h"
#include "render/Text.h"
#include "script/Object.h"
#include "util/String.h"

class RndGroup;
class RndTransformable;
struct VocalNote;

// A plate's text holds this many bytes of lyrics.
inline constexpr int kMaxLyricPlateChars = 100;

class Lyric : public Cvn::Object {
 public:
  enum State { kPreview = 0, kComing = 1, kNow = 2, kPast = 3, kNumStates = 4 };

  Lyric(const VocalNote* note, bool lead, const String& text, bool wordEnd);

  int StartTick() const;
  float Width() const { return mWidth; }
  float EndPos() const { return mPos.x + mWidth; }
  bool PitchNote() const { return mPitched; }
  void SetChunkEnd(bool c) { mChunkEnd = c; }
  void SetAfterDeploy(int i) { mAfterDeploy = i; }
  // A following note of the same syllable.
  void AddNote(const VocalNote* note);
  // False when c is the colour last applied.
  bool UpdateColor(const Cvn::Color& c);
  // The bytes its line takes in a plate's text (trailing spaces take none).
  int TextBytes() const;

  int mLine = -1;
  String mText;
  bool mPitched;
  std::vector<const VocalNote*> mNotes;
  int mLead;
  bool mWordEnd;
  bool mChunkEnd = false;
  int mAfterDeploy = -1;
  Vector3 mPos{0, 0, 0};
  float mWidth = 0;
  float mDisplayMs = -FLT_MAX;
  float mStartMs;
  float mEndMs;
  float mHideMs = FLT_MAX;
  Cvn::Color mColor{0, 0, 0, 1};
};

class LyricPlate : public Cvn::Object {
 public:
  // text becomes the plate's own (deleted with it); the styles are copied.
  LyricPlate(RndText* text, const RndText* pitchedStyle, const RndText* unpitchedStyle);
  ~LyricPlate() override;

  void SetShowing(bool showing);
  // In frame's plane, as a tube plate's.
  float CurrentStartX(RndTransformable* frame) const;
  float CurrentEndX(RndTransformable* frame) const;
  void HookUpParents(RndGroup* group, RndTransformable* parent);
  // Takes the lyric; the plate stays open to recycling until 100 ms after it ends.
  void AddLyric(Lyric* lyric);
  Lyric* LatestLyric() const { return mLyrics.empty() ? nullptr : mLyrics.back(); }
  bool Empty() const { return mLyrics.empty(); }
  float GetBeginMs() const { return mLyrics.empty() ? FLT_MAX : mLyrics.front()->mStartMs; }
  // Whether the lyric's bytes still fit the text beside those already added.
  bool Fits(const Lyric& lyric) const { return mBytes + lyric.TextBytes() <= kMaxLyricPlateChars; }
  float EstimateLyricWidth(const Lyric& lyric) const;
  void BakeLyric(Lyric* lyric);
  void UpdateStaticTiming(float phraseHighlightMs);
  void Poll(float ms);
  void CheckSync();
  void Reset();
  float GetLastLyricXBeforeMS(float ms) const;

  // Pitched preview, coming, now, past; then the same for unpitched lyrics.
  void SetColor(bool pitched, int state, const Cvn::Color& c) { mColors[(pitched ? 0 : 4) + state] = c; }
  const Cvn::Color& GetColor(bool pitched, int state) const { return mColors[(pitched ? 0 : 4) + state]; }

  RndText* Text() const { return mText; }
  const std::vector<Lyric*>& Lyrics() const { return mLyrics; }
  float Width() const { return mWidth; }
  float EndMs() const { return mEndMs; }
  void SetEndMs(float ms) { mEndMs = ms; }
  bool Baked() const { return mBaked; }
  void SetBaked(bool b) { mBaked = b; }
  bool HideEarlier() const { return mHideEarlier; }
  void SetHideEarlier(bool h) { mHideEarlier = h; }
  bool Dirty() const { return mDirty; }

 private:
  void ClearLyrics();

  float mWidth = 0;
  RndText* mText;
  std::vector<Lyric*> mLyrics;
  Cvn::Color mColors[8];
  RndText::Style mPitchedStyle;
  RndText::Style mUnpitchedStyle;
  float mEndMs = FLT_MAX;
  bool mBaked = false;
  bool mDirty = false;
  bool mHideEarlier = false;
  int mBytes = 0;
};

// Whether s is well-formed UTF-8 of code points the text can draw (up to three bytes each).
bool LyricTextValid(const char* s);
// s cut to at most n bytes, never inside a code point.
void LyricCutText(String& s, int n);
