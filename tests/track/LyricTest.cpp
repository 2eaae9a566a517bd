// Lyrics: the syllable rules of both styles, a plate's baking, colouring by song time, static
// timing and recycling, and the text checks a lyric passes before it is shown.
#include "track/Lyric.h"

#include <gtest/gtest.h>

#include "songdata/VocalNoteList.h"
#include "track/TrackTestUtil.h"
#include "track/VocalTrack.h"
#include "ui/LabelTestUtil.h"

namespace {

TEST(SyllableTest, HyphensJoinInTheStaticStyleAndEqualsSignsShowAHyphen) {
  // Each row gives a raw syllable, the style, the text expected after the rewrite and the expected
  // word-end flag. Scrolling text gains one space even when the word goes on, as in "half- ";
  // static text gains two, and only at a word's end.
  struct Case {
    const char* text;
    bool isStatic;
    const char* shown;
    bool wordEnd;
  };
  const Case cases[] = {
      {"hel-", false, "hel- ", true},  // scrolling: a trailing hyphen is not special
      {"hel-", true, "hel", false},
      {"-", true, "", false},
      {"half=", false, "half- ", false},
      {"half=", true, "half-", false},
      {"word", false, "word ", true},
      {"word", true, "word  ", true},
      {"", false, " ", true},
  };
  for (const Case& c : cases) {
    String text(c.text);
    // Seeded with the opposite of the expected flag, so a call that left it unset would fail the
    // check below.
    bool wordEnd = !c.wordEnd;
    VocalTrack::UpdateSyllableText(text, c.isStatic, wordEnd);
    EXPECT_STREQ(text.c_str(), c.shown) << c.text << (c.isStatic ? " static" : " scrolling");
    EXPECT_EQ(wordEnd, c.wordEnd) << c.text;
  }
}

TEST(LyricTextTest, InvalidUTF8IsRefusedAndALongTextIsCutAtACodePoint) {
  EXPECT_TRUE(LyricTextValid("caf\xC3\xA9*"));
  // A lead byte with its continuation missing; the next check is the reverse, a continuation byte
  // with no lead.
  EXPECT_FALSE(LyricTextValid("caf\xC3"));
  EXPECT_FALSE(LyricTextValid("\x80x"));
  EXPECT_FALSE(LyricTextValid("\xF0\x9F\x98\x80"));  // past what the text can draw
  EXPECT_FALSE(LyricTextValid(nullptr));
  String s("ab\xE2\x82\xAC");  // "ab" and a three-byte sign
  // The limit counts bytes, not characters. The string is 5 bytes and the sign fills offsets 2 to
  // 4, so a cut at 4 would split it and the text falls back to 2 bytes. A limit of 5 keeps it
  // whole.
  LyricCutText(s, 4);
  EXPECT_STREQ(s.c_str(), "ab");
  String whole("ab\xE2\x82\xAC");
  LyricCutText(whole, 5);
  EXPECT_STREQ(whole.c_str(), "ab\xE2\x82\xAC");
}

// The notes start at 1000, 2000 and 3000 ms and last 500 ms each; the expected times in the tests
// below derive from these. Only the third is unpitched.
class LyricPlateTest : public TrackSceneTest {
 protected:
  LyricPlateTest() {
    for (int i = 0; i < 3; i++) {
      VocalNote n;
      n.mMs = 1000.0f * float(i + 1);
      n.mTick = 960 * (i + 1);
      n.mDurationMs = 500;
      mNotes.push_back(n);
    }
    mNotes[2].mUnpitched = true;
    mFonts->SetName("fonts", mFonts);
    mOwned.push_back(mFonts);
    RndText* text = new RndText;
    text->SetFont(MakeMonoFont(mFonts, "mono.font"));
    text->SetSize(1);
    mPlate = std::make_unique<LyricPlate>(text, text, text);
    // The colour's channel value is the state number itself, red for pitched lyrics and green for
    // unpitched, so a test can read a lyric's state back from mColor.
    for (int s = 0; s < 4; s++) {
      mPlate->SetColor(true, s, Cvn::Color(float(s), 0, 0, 1));
      mPlate->SetColor(false, s, Cvn::Color(0, float(s), 0, 1));
    }
  }
  Lyric* Add(int note, const char* text, bool wordEnd = true, float x = 0) {
    // The note's address stays good because mNotes is not grown after the constructor.
    Lyric* l = new Lyric(&mNotes[size_t(note)], true, String(text), wordEnd);
    l->mPos = Vector3(x, 0, 1);
    mPlate->AddLyric(l);
    return l;
  }
  ObjectDir* mFonts = new ObjectDir;
  std::vector<VocalNote> mNotes;
  // Declared after mNotes, so the plate is destroyed before the notes its lyrics were built from.
  std::unique_ptr<LyricPlate> mPlate;
};

TEST_F(LyricPlateTest, AnEmptyPlateHasNoBeginningAndTheFirstBakeMovesTheText) {
  EXPECT_EQ(mPlate->GetBeginMs(), FLT_MAX);
  EXPECT_EQ(mPlate->LatestLyric(), nullptr);
  EXPECT_EQ(mPlate->Text()->FixedLength(), kMaxLyricPlateChars);
  Lyric* a = Add(0, "one ", true, 2);
  Lyric* b = Add(1, "two ", true, 5);
  EXPECT_FLOAT_EQ(mPlate->GetBeginMs(), 1000);
  EXPECT_EQ(mPlate->EndMs(), FLT_MAX);  // recycled by position while scrolling
  mPlate->BakeLyric(a);
  mPlate->BakeLyric(b);
  // The text moves to the first baked lyric's x, and lines are then placed relative to it: 2 - 2 =
  // 0 and 5 - 2 = 3.
  EXPECT_FLOAT_EQ(mPlate->Text()->LocalXfm().v.x, 2);
  EXPECT_EQ(a->mLine, 0);
  EXPECT_EQ(b->mLine, 1);
  // Fatal on failure, since the checks below index both lines.
  ASSERT_GE(mPlate->Text()->Lines().size(), 2u);
  EXPECT_FLOAT_EQ(mPlate->Text()->Lines()[0].x, 0);
  EXPECT_FLOAT_EQ(mPlate->Text()->Lines()[1].x, 3);
  // At 1500 ms the second note (2000) has not begun, so the answer is the first lyric's right
  // edge.
  EXPECT_FLOAT_EQ(mPlate->GetLastLyricXBeforeMS(1500), 2 + a->mWidth);
}

TEST_F(LyricPlateTest, LinesTakeTheirStateColourOnlyWhenItChangesAndBlankForGoodOnceHidden) {
  Lyric* a = Add(0, "one ");
  Lyric* b = Add(2, "hey ");
  mPlate->BakeLyric(a);
  mPlate->BakeLyric(b);
  a->mDisplayMs = 500;
  a->mHideMs = 3000;
  struct Step {
    float ms;
    float aRed;     // the lead lyric's state, as its colour's red
    float bGreen;   // the unpitched one's (shown as coming from the start), as green
  };
  // The lead lyric's note runs from 1000 to 1500: 100 is before its display time, 600 shown but
  // unsung, 1200 during the note, 1600 after it and 3100 past its hide time. The other lyric's
  // note starts at 3000, so only the last step changes it.
  const Step steps[] = {{100, 0, 1}, {600, 1, 1}, {1200, 2, 1}, {1600, 3, 1}, {3100, 0, 2}};
  for (const Step& s : steps) {
    mPlate->Poll(s.ms);
    EXPECT_FALSE(mPlate->Dirty());
    // Once hidden, the lead lyric's colour is no longer checked, so the last row's 0 is unused.
    if (s.ms < 3000) {
      EXPECT_FLOAT_EQ(a->mColor.r, s.aRed) << s.ms;
    }
    EXPECT_FLOAT_EQ(b->mColor.g, s.bGreen) << s.ms;
  }
  EXPECT_EQ(a->mLine, -1);
  EXPECT_FALSE(a->UpdateColor(a->mColor));
  mPlate->Poll(100);  // back in time: the hidden lyric stays hidden
  EXPECT_EQ(a->mLine, -1);
}

TEST_F(LyricPlateTest, StaticTimingShowsAChunkTogetherAndHidesItAfterItsEnd) {
  // Replaces the FLT_MAX end of a scrolling plate, so that the timing pass can work out a real
  // one.
  mPlate->SetEndMs(0);
  Lyric* a = Add(0, "one");
  Lyric* b = Add(1, "two");
  Lyric* c = Add(2, "three");
  a->SetChunkEnd(false);
  b->SetChunkEnd(true);
  c->SetAfterDeploy(0);
  mPlate->UpdateStaticTiming(500);
  EXPECT_FLOAT_EQ(a->mDisplayMs, 500);
  EXPECT_FLOAT_EQ(b->mDisplayMs, 500);
  EXPECT_FLOAT_EQ(c->mDisplayMs, 2500);
  // The chunk's last note ends at 2000 + 500 = 2500 and the hide comes 100 ms later, for both of
  // its lyrics. The plate's end follows the same sum from the third note: 3500 + 100 = 3600.
  EXPECT_FLOAT_EQ(a->mHideMs, 2600);
  EXPECT_FLOAT_EQ(b->mHideMs, 2600);
  EXPECT_FLOAT_EQ(c->mHideMs, mPlate->EndMs());  // no chunk end after it
  EXPECT_FLOAT_EQ(mPlate->EndMs(), 3600);
}

TEST_F(LyricPlateTest, APlateHoldsAHundredBytesOfLyrics) {
  std::string fifty(50, 'a');
  Lyric* a = Add(0, fifty.c_str());
  Lyric probe(&mNotes[1], true, String((fifty + "  ").c_str()), true);
  // 50 bytes are held and the probe has 52, so counting its spaces would give 102 and fail;
  // without them the total is exactly 100.
  EXPECT_TRUE(mPlate->Fits(probe));  // trailing spaces take no room
  Add(1, fifty.c_str());
  EXPECT_FALSE(mPlate->Fits(probe));
  mPlate->Reset();
  EXPECT_TRUE(mPlate->Empty());
  EXPECT_TRUE(mPlate->Fits(probe));
  EXPECT_EQ(mPlate->EndMs(), FLT_MAX);
  (void)a;
}

}  // namespace
