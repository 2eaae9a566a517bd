// SongParser: the vocal track: pitch offsets, player phrases, tambourine gems and tonics, and the
// sung notes built from their pitch and their lyric, which normally fall on one tick; the lyric
// markup.
#include <cstring>

#include "songdata/SongParser.h"
#include "util/MakeString.h"
#include "util/UTF8.h"

namespace {
// Builds sung notes from separate pitch and lyric events and hands them to the sink, along with
// the track's other vocal events. VocalTrackMessage sorts messages by number, and those in the
// pitch range go to StartVocalNote and EndVocalNote, which share mNote as the note being built. A
// lyric passes through ApplyLyric and ParseAndStripLyricText, which turns its markup into flags of
// that note. A note is sent at its end, when its length is known, and stays in mPrevNote for a
// slide after it.
constexpr int kPitchOffsetController = 8;
constexpr int kMaxPitchOffset = 100;
constexpr int kTambourineNote = 96;
constexpr int kNumTonics = 12;

// Clamps instead of wrapping: 70000 ticks give 65535, where a bare cast would give 4464. Callers
// subtract in 64 bits, so the difference cannot overflow first.
uint16_t Ticks16(int64_t ticks) { return ticks <= 0 ? 0 : ticks >= 65535 ? 65535 : uint16_t(ticks); }

// Markup at the end of a lyric: what it does to the note; false for any other character.
bool ApplyMarkup(char c, VocalNote& note, bool japanese) {
  switch (c) {
    case '#': note.mUnpitched = true; return true;
    case '^': note.mUnpitched = note.mCaret = true; return true;
    case '%': note.mPercent = true; return true;
    case '/': note.mSlash = true; return true;
    case '$': note.mShown = false; return true;
    // The digits set no flag, so true merely strips them; in a Japanese lyric they stay as text.
    case '1': case '2': return !japanese;
    default: return false;
  }
}
}  // namespace

void SongParser::VocalTrackMessage(int tick, unsigned char status, int note, int value) {
  int kind = status & 0xF0;
  if (kind == 0xB0) {
    // Values 0 to 100 are centred on 50, so 30 becomes an offset of -20.
    if (note == kPitchOffsetController && value <= kMaxPitchOffset) mSink.AddPitchOffset(tick, float(value - 50));
    return;
  }
  bool on = kind == 0x90;
  // With four difficulties and a player slot of 9 the base is 60 + 36 + 9 = 105, so notes 105 and
  // 106 are players 0 and 1. This is tested before the pitch range and wins over it.
  int player = note - (60 + 12 * (mNumDifficulties - 1) + mPlayerSlot);
  if (player == 0 || player == 1) {
    if (on) {
      mSink.StartVocalPlayerPhrase(tick, player);
    } else {
      mSink.EndVocalPlayerPhrase(tick, player);
    }
    if (mSeparateParts) SetActivePlayer(tick, on, player);
    return;
  }
  if (note >= mLowVocalPitch && note < mHighVocalPitch) {
    if (on) {
      StartVocalNote(tick, note, nullptr);
    } else {
      EndVocalNote(tick);
    }
    return;
  }
  if (note == 116) {
    if (on) {
      mCommonStart = tick;
    } else {
      EndPhrase(kCommonPhrase, mCommonStart, tick);
    }
  } else if (note == kTambourineNote) {
    if (on) mSink.OnTambourineGem(tick);
  } else if (note >= 0 && note < kNumTonics) {
    if (on) mSink.AddVocalTonic(note, mTrackName);
  }
}

// Takes either half of a note: pitch 0 or a null lyric means that half is not given, and the
// halves may come in either order.
void SongParser::StartVocalNote(int tick, int pitch, const char* lyric) {
  if (lyric && mLyricSeen) {
    // The next note's lyric, come before this note has ended.
    if (mPendingLyricTick >= 0) Fault("a second lyric waits for its note", tick);
    // Kept out of mNote, which still belongs to the open note. If a lyric at tick 960 precedes the
    // note off at 960, it waits here until the note on at 960 applies it.
    mPendingLyricTick = tick;
    mPendingLyric = lyric;
    return;
  }
  if ((mPitchSeen || mLyricSeen) && mNote.mTick != tick) Fault("a vocal note's pitch and lyric lie on different ticks", tick);
  mNote.mTick = tick;
  mNote.mMs = TickToMs(tick);
  if (pitch) {
    if (mPitchSeen) Fault("a vocal note has a second pitch", tick);
    mNote.mStartPitch = mNote.mEndPitch = pitch;
    mPitchSeen = true;
  }
  if (mPendingLyricTick >= 0) {
    if (mPendingLyricTick != tick || mLyricSeen) Fault("a waiting lyric does not fall on its note", tick);
    ApplyLyric(tick, mPendingLyric.c_str());
    mPendingLyricTick = -1;
    mPendingLyric = "";
  }
  if (lyric) {
    if (mLyricSeen) Fault("a vocal note has a second lyric", tick);
    ApplyLyric(tick, lyric);
  }
  if (mPitchSeen && mLyricSeen && mSlide && mHavePrevNote && mPrevNote.EndTick() < tick) {
    // A slide begins where the note before ended: a note without lyric joins the two.
    VocalNote joint = mPrevNote;
    // If the last note ended at 960 on pitch 60 and the slide starts at 1080 on 64, the joint
    // lasts 120 ticks and goes from 60 to 64. Start fields are set first because the durations
    // subtract them.
    joint.mTick = mPrevNote.EndTick();
    joint.mMs = mPrevNote.EndMs();
    joint.mDurationTicks = Ticks16(int64_t(tick) - joint.mTick);
    joint.mDurationMs = mNote.mMs - joint.mMs;
    joint.mStartPitch = mPrevNote.mEndPitch;
    joint.mEndPitch = mNote.mStartPitch;
    joint.mLyric = "";
    joint.mSlide = true;
    mSink.AddVocalNote(joint);
    // Cleared so that a further call for this note cannot send the joint twice.
    mSlide = false;
  }
}

void SongParser::ApplyLyric(int tick, const char* lyric) {
  mSlide = ParseAndStripLyricText(lyric, mNote);
  mLyricSeen = true;
}

void SongParser::EndVocalNote(int tick) {
  if (!mPitchSeen && !mLyricSeen) {
    Fault("a vocal note ends that never began", tick);
    return;
  }
  if (!mPitchSeen || !mLyricSeen) Fault(mPitchSeen ? "a vocal note has no lyric" : "a vocal note has no pitch", tick);
  mNote.mDurationTicks = Ticks16(int64_t(tick) - mNote.mTick);
  mNote.mDurationMs = TickToMs(tick) - mNote.mMs;
  mSink.AddVocalNote(mNote);
  mPrevNote = mNote;
  mHavePrevNote = true;
  // A fresh note drops the old markup flags, which the lyric parser sets but does not clear.
  mNote = VocalNote();
  mPitchSeen = mLyricSeen = mSlide = false;
}

bool SongParser::ParseAndStripLyricText(const char* text, VocalNote& note) const {
  bool slide = *text == '+';
  if (slide) {
    note.mSlide = true;
    text++;
  }
  char lyric[256];
  std::strncpy(lyric, text, sizeof(lyric) - 1);
  // strncpy writes no terminator when the text fills the buffer; longer lyrics are cut to 255
  // bytes.
  lyric[sizeof(lyric) - 1] = 0;
  size_t n = std::strlen(lyric);
  if (mJapanese) {
    // UTF-8 already: only an ASCII last character can be markup.
    if (n > 0 && ApplyMarkup(lyric[n - 1], note, true)) lyric[--n] = 0;
    note.mLyric = lyric;
    return slide;
  }
  while (n > 0 && ApplyMarkup(lyric[n - 1], note, false)) lyric[--n] = 0;
  char utf8[256];
  ASCIItoUTF8(utf8, sizeof(utf8), lyric);
  note.mLyric = utf8;
  return slide;
}
