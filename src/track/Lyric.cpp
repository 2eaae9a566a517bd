// Lyric and LyricPlate: syllables baked as lines of one text and recoloured as the song passes.
#include "track/Lyric.h"

#include <algorithm>
#include <cstring>

#include "bandobjects/NoteTube.h"
#include "render/Group.h"
#include "songdata/VocalNoteList.h"
#include "util/UTF8.h"

// Collects syllables on a plate, which owns them and the text object, and colours them as the song
// runs. AddLyric takes a lyric, BakeLyric turns it into a line and stores the line's index, and
// UpdateStaticTiming works out when it lights up and vanishes. Poll compares those times with the
// song time, and CheckSync passes the changes to the meshes. A lyric needs its position before it
// is baked.
bool LyricTextValid(const char* s) {
  if (!s) return false;
  for (const char* p = s; *p;) {
    unsigned short c;
    int n = DecodeUTF8(c, p);
    // The decoder answers '*' for every byte it cannot read.
    if (c == '*' && *p != '*') return false;
    p += n;
  }
  return true;
}

void LyricCutText(String& s, int n) {
  const char* t = s.c_str();
  int len = int(std::strlen(t));
  if (len <= n) return;
  // Steps back while the first byte to be dropped continues a code point. With the bytes 61 C3 A9
  // and n 2, byte 2 is a continuation, so the cut moves to 1 and only "a" stays.
  int cut = std::max(n, 0);
  while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) cut--;
  s.resize(unsigned(cut));
}

// ---- Lyric -------------------------------------------------------------------------------------

Lyric::Lyric(const VocalNote* note, bool lead, const String& text, bool wordEnd)
    : mText(text),
      mPitched(!note->mUnpitched),
      mNotes{note},
      mLead(lead),
      mWordEnd(wordEnd),
      mStartMs(note->mMs),
      mEndMs(note->mMs + note->mDurationMs) {}

int Lyric::StartTick() const { return mNotes.front()->mTick; }

void Lyric::AddNote(const VocalNote* note) {
  mNotes.push_back(note);
  mEndMs = std::max(mEndMs, note->mMs + note->mDurationMs);
}

bool Lyric::UpdateColor(const Cvn::Color& c) {
  if (c.r == mColor.r && c.g == mColor.g && c.b == mColor.b && c.a == mColor.a) return false;
  mColor = c;
  return true;
}

// Counts bytes, not characters, and skips blanks anywhere in the text: "é a" gives 3.
int Lyric::TextBytes() const {
  const char* s = mText.c_str();
  int n = 0;
  for (const char* p = s; *p; p++) {
    if (*p != ' ' && *p != '\t' && *p != '\n') n++;
  }
  return n;
}

// ---- LyricPlate --------------------------------------------------------------------------------

LyricPlate::LyricPlate(RndText* text, const RndText* pitchedStyle, const RndText* unpitchedStyle) : mText(text) {
  if (pitchedStyle) mPitchedStyle = pitchedStyle->GetStyle();
  if (unpitchedStyle) mUnpitchedStyle = unpitchedStyle->GetStyle();
  if (mText) {
    mText->SetFixedLength(kMaxLyricPlateChars);
    mText->SetText("");
  }
}

LyricPlate::~LyricPlate() {
  ClearLyrics();
  delete mText;
}

// Pointers handed out by LatestLyric or Lyrics dangle after this; the byte count restarts so that
// Fits accepts new lyrics.
void LyricPlate::ClearLyrics() {
  for (Lyric* l : mLyrics) delete l;
  mLyrics.clear();
  mBytes = 0;
}

void LyricPlate::SetShowing(bool showing) {
  if (mText) mText->SetShowing(showing);
}

float LyricPlate::CurrentStartX(RndTransformable* frame) const {
  return mText ? TrackPlaneX(mText->TransParent(), mText->LocalXfm().v.x, frame) : 0;
}

float LyricPlate::CurrentEndX(RndTransformable* frame) const {
  return mText ? TrackPlaneX(mText->TransParent(), mText->LocalXfm().v.x + mWidth, frame) : mWidth;
}

void LyricPlate::HookUpParents(RndGroup* group, RndTransformable* parent) {
  if (!mText) return;
  if (group) group->AddObject(mText);
  mText->SetTransParent(parent, false);
}

void LyricPlate::AddLyric(Lyric* lyric) {
  mLyrics.push_back(lyric);
  mBytes += lyric->TextBytes();
  mEndMs = std::max(mEndMs, lyric->mEndMs + 100);
}

float LyricPlate::EstimateLyricWidth(const Lyric& lyric) const {
  if (!mText) return 0;
  RndText::Style style = lyric.mPitched ? mPitchedStyle : mUnpitchedStyle;
  return mText->GetStringWidthUTF8(lyric.mText.c_str(), nullptr, false, &style);
}

void LyricPlate::BakeLyric(Lyric* lyric) {
  if (!mText) return;
  // The first lyric places the text object itself; later ones become offsets from it. With the
  // text at x 10, a lyric at 14 whose line measures 3 gets dx 4 and widens the plate to 7.
  if (mWidth < 0.01f) {
    mText->SetLocalPos(lyric->mPos);
    mText->SetDirty();
  }
  const Vector3& at = mText->LocalXfm().v;
  float dx = lyric->mPos.x - at.x;
  float dz = lyric->mPos.z - at.z;
  lyric->mWidth = 0;
  lyric->mLine = mText->AddLineUTF8(lyric->mText, dx, dz, lyric->mPitched ? mPitchedStyle : mUnpitchedStyle,
                                    &lyric->mWidth, &mDirty);
  mWidth = std::max(mWidth, dx + lyric->mWidth);
}

void LyricPlate::UpdateStaticTiming(float phraseHighlightMs) {
  float b = 0;
  for (size_t i = 0; i < mLyrics.size(); i++) {
    Lyric* l = mLyrics[i];
    // Lyrics light up in groups: starts of 1000, 1400 and 5000, the last one after a deploy, with
    // a highlight of 500 give 500, 500 and 4500.
    if (i == 0 || l->mAfterDeploy != -1) b = l->mStartMs - phraseHighlightMs;
    l->mDisplayMs = b;
  }
  float a = mEndMs;
  for (size_t i = mLyrics.size(); i-- > 0;) {
    Lyric* l = mLyrics[i];
    // Going backwards, a chunk end hands its hide time to the lyrics before it. Lyrics after the
    // last chunk end keep the plate's end.
    if (l->mChunkEnd) a = std::min(l->mHideMs, l->mEndMs + 100);
    l->mHideMs = a;
  }
}

void LyricPlate::Poll(float ms) {
  bool sungAfter = false;
  for (size_t i = mLyrics.size(); i-- > 0;) {
    Lyric* l = mLyrics[i];
    if (l->mLine < 0 || !mText) continue;
    // The walk runs from last to first, so with mHideEarlier a finished word blanks itself and
    // whatever stands before it.
    if (l->mWordEnd && l->mEndMs < ms) sungAfter = true;
    if (l->mHideMs < ms || (mHideEarlier && sungAfter)) {
      mText->UpdateLineColor(unsigned(l->mLine), Cvn::Color(0, 0, 0, 0), &mDirty);
      // Blanking is final: without a line the lyric is skipped by later polls.
      l->mLine = -1;
      continue;
    }
    int state = l->mEndMs < ms ? Lyric::kPast : l->mStartMs < ms ? Lyric::kNow : l->mDisplayMs < ms ? Lyric::kComing
                                                                                                  : Lyric::kPreview;
    const Cvn::Color& c = GetColor(l->mPitched, state);
    if (l->UpdateColor(c)) mText->UpdateLineColor(unsigned(l->mLine), c, &mDirty);
  }
  CheckSync();
}

void LyricPlate::CheckSync() {
  if (!mDirty) return;
  if (mText) mText->SyncMeshes();
  mDirty = false;
}

// Colours and styles survive. The zero width makes the next BakeLyric place the text anew.
void LyricPlate::Reset() {
  if (mText) mText->SetText("");
  mWidth = 0;
  mEndMs = FLT_MAX;
  mBaked = false;
  mHideEarlier = false;
  ClearLyrics();
  SetShowing(false);
}

float LyricPlate::GetLastLyricXBeforeMS(float ms) const {
  float x = 0;
  for (const Lyric* l : mLyrics) {
    // Relies on the lyrics being added in order of their start.
    if (l->mStartMs > ms) break;
    x = std::max(x, l->mPos.x + l->mWidth);
  }
  return x;
}
