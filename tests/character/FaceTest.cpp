// The face: the face servo's frame (blink measures, procedural blink, pose and reset), lip-sync
// playback against the clock (forward, between frames, past the end, backwards), malformed
// streams, and the lip-sync driver's blend of visemes, blink, override and song owner.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FaceTestUtil.h"
#include "character/CharLipSyncDriver.h"
#include "support/NoticeCatcher.h"
#include "support/ObjectParts.h"
#include "support/TempDisc.h"
#include "support/TestEnv.h"
#include "util/FileStream.h"
#include "util/MemStream.h"

namespace {

TEST_F(FaceTest, TheServoMeasuresAnimatedBlinksClampedAndTopsThemUpWithTheProceduralBlink) {
  // Only the left eye gets a clip, so the right measure has to stay at 0 whatever is added.
  mServo->SetBlinkClips(Clip("Blink"), nullptr);
  mServo->ScaleAdd(Clip("Blink"), 0.7f, 0, 0);
  mServo->ScaleAdd(Clip("Blink"), 0.6f, 0, 0);
  EXPECT_EQ(mServo->BlinkWeightLeft(), 1.0f) << "0.7 + 0.6 is clamped";
  EXPECT_EQ(mServo->BlinkWeightRight(), 0.0f);
  // Posing clears the summed bones but not the measured blink, which can be read until the next
  // frame's first add.
  mServo->Poll();
  EXPECT_EQ(mServo->BlinkWeightLeft(), 1.0f) << "still readable after the pose";
  // The base clip cleared the face.
  ExpectFloats(Channel(*mServo, "bone_lidL.pos"), {0, 0, 0});

  // A measure carried over from the last frame would give 1.0 here, as 1.0 + 0.4 is clamped.
  mServo->ScaleAdd(Clip("Blink"), 0.4f, 0, 0);
  EXPECT_FLOAT_EQ(mServo->BlinkWeightLeft(), 0.4f) << "the first add of a frame starts the measure again";
  // The procedural weight only fills what the animation leaves: 1 - 0.4 = 0.6 is added. Adding the
  // full 1 would push the lid to -1.4, past shut.
  mServo->SetProceduralBlinkWeight(1);
  mServo->ApplyProceduralWeights();
  EXPECT_FLOAT_EQ(mServo->BlinkWeightLeft(), 0.4f) << "the procedural blink is not measured";
  // 0.4 animated and 0.6 procedural: fully shut.
  ExpectFloats(Channel(*mServo, "bone_lidL.pos"), {0, 0, -1});
}

TEST_F(FaceTest, TheServoPosesTheSumOnceAFrameAndClearsIt) {
  // "Ah" moves the jaw by y = -2 and "Oh" by x = 1 at full weight, so half of one and a quarter of
  // the other give (0.25, -1, 0).
  mServo->ScaleAdd(Clip("Ah"), 0.5f, 0.5f, 0);
  mServo->ScaleAdd(Clip("Oh"), 0.25f, 0.5f, 0);
  mServo->Poll();
  ExpectNear(mJaw->LocalXfm().v, Vector3(0.25f, -1, 0));
  // The sums are emptied once posed; otherwise the next frame would add to this one.
  ExpectFloats(Channel(*mServo, "bone_jaw.pos"), {0, 0, 0});
  std::list<Cvn::Object*> reads, writes;
  mServo->PollDeps(reads, writes);
  EXPECT_TRUE(reads.empty());
  EXPECT_EQ(writes, (std::list<Cvn::Object*>{mJaw, mLidL}));

  // Without a base clip nothing is posed.
  mJaw->SetLocalPos(Vector3(9, 9, 9));
  CharClipSet* bare = Make<CharClipSet>("bare.clips");
  mServo->SetClips(bare);
  // The base clip is looked up in the new set, which is empty. The jaw keeps its marker position
  // of 9s because no pose is written.
  EXPECT_EQ(mServo->BaseClip(), nullptr);
  mServo->Poll();
  EXPECT_EQ(mJaw->LocalXfm().v, Vector3(9, 9, 9));
}

TEST_F(FaceTest, ANewClipSetFindsTheBlinkClipsAgainByName) {
  mServo->SetBlinkClips(Clip("Blink"), Clip("Blink"));
  // Setting the set already in use must return early, since a rebuild could lose bones or the
  // blink clips.
  mServo->SetClips(mClips);
  EXPECT_EQ(mServo->NumBones(), 2) << "the same set again rebuilds nothing";
  EXPECT_EQ(mServo->BlinkClipLeft(), Clip("Blink"));

  CharClipSet* other = Make<CharClipSet>("other.clips");
  // The same name in another set is enough: both eyes referred to "Blink", so both move over to
  // this clip.
  CharClipSamples* blink = Make<CharClipSamples>("Blink", other);
  CharClipSet* none = Make<CharClipSet>("none.clips");
  mServo->SetClips(other);
  EXPECT_EQ(mServo->BlinkClipLeft(), blink);
  EXPECT_EQ(mServo->BlinkClipRight(), blink);
  // A set without the name clears the reference, so the servo does not keep a clip of the set it
  // has left.
  mServo->SetClips(none);
  EXPECT_EQ(mServo->BlinkClipLeft(), nullptr);

  // A copy takes the references without the bones.
  mServo->SetClips(mClips);
  mServo->AddBones(std::vector<CharBones::Bone>{Sym("bone_jaw.pos")});
  mServo->SetBlinkClips(Clip("Blink"), nullptr);
  CharFaceServo* copy = Make<CharFaceServo>("copy.servo");
  // The source was given a bone just above, so a count of 0 on the copy shows that bones are not
  // carried over.
  copy->Copy(mServo, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy->Clips(), mClips);
  EXPECT_EQ(copy->BaseClip(), Clip("Base"));
  EXPECT_EQ(copy->BlinkClipLeft(), Clip("Blink"));
  EXPECT_EQ(copy->NumBones(), 0);
}

TEST_F(FaceTest, TheServoStoresItsClipsByNameAndReadsOlderRevisions) {
  // Four different slots are filled. Only two are read back one by one; comparing the saved bytes
  // covers the other two.
  mServo->SetBlinkClips(Clip("Blink"), Clip("Ah"), Clip("Oh"), Clip("Blink"));
  CharFaceServo* back = Make<CharFaceServo>("back.servo");
  LoadPart(back, SavedPart(mServo));
  EXPECT_EQ(back->Clips(), mClips);
  EXPECT_EQ(back->BaseClip(), Clip("Base"));
  EXPECT_EQ(back->BlinkClipLeft(), Clip("Blink"));
  EXPECT_EQ(back->BlinkClipRight(), Clip("Ah"));
  EXPECT_EQ(SavedPart(back), SavedPart(mServo));

  // Revision 1: the clip set and the left blink only.
  MemStream s;
  s << uint32_t(1);
  ObjectPart(s);
  s << "face.clips" << "Blink";
  CharFaceServo* old = Make<CharFaceServo>("old.servo");
  LoadPart(old, Bytes(s));
  EXPECT_EQ(old->BlinkClipLeft(), Clip("Blink"));
  // A slot that the older revision did not store stays empty after the load.
  EXPECT_EQ(old->BlinkClipRight(), nullptr);
}

// A character's clip set is a proxy of another file, whose clips arrive after the servo has been
// made and loaded: a blink clip named before then is kept by name, stored, and found on Enter.
TEST_F(FaceTest, ABlinkClipNamedBeforeItsClipSetHoldsItIsStoredAndFoundOnEnter) {
  // The set is empty at this point, so neither name below can be resolved yet.
  CharClipSet* later = Make<CharClipSet>("later.clips");
  CharFaceServo* made = Make<CharFaceServo>("made.servo");
  made->SetClips(later);
  // One name is given as a symbol and the other as a string; the property takes both.
  made->SetProperty(Symbol("blink_clip_left"), DataNode(Symbol("Blink_L")));
  made->SetProperty(Symbol("blink_clip_right2"), DataNode("Blink_R"));
  EXPECT_EQ(made->BlinkClipLeft(), nullptr);
  EXPECT_EQ(made->PendingBlinkName(0), "Blink_L");

  // The second servo loads while the clips are still absent, so the names must pass through the
  // file and be kept as names once more.
  CharFaceServo* back = Make<CharFaceServo>("back.servo");
  LoadPart(back, SavedPart(made));
  EXPECT_EQ(SavedPart(back), SavedPart(made)) << "the names survive a load before the clips";
  CharClipSamples* left = Make<CharClipSamples>("Blink_L", later);
  CharClipSamples* right = Make<CharClipSamples>("Blink_R", later);
  // Enter looks the waiting names up again. A name that is found is no longer pending, so its
  // entry becomes empty.
  back->Enter();
  EXPECT_EQ(back->BlinkClipLeft(), left);
  EXPECT_EQ(back->PendingBlinkName(0), "");
  // Both right slots feed a single right measure, so a clip in the second one alone raises it to
  // 0.5.
  back->ScaleAdd(right, 0.5f, 0, 0);
  EXPECT_FLOAT_EQ(back->BlinkWeightRight(), 0.5f) << "the second right blink is measured";

  // A clip's own object given, or a name found at once, waits for nothing.
  made->SetProperty(Symbol("blink_clip_left"), DataNode(static_cast<Cvn::Object*>(left)));
  EXPECT_EQ(made->BlinkClipLeft(), left);
  EXPECT_EQ(made->PendingBlinkName(0), "");
}

// ---- Lip-sync playback --------------------------------------------------------------------------

// Frame 0 opens "Ah" fully, frame 1 closes it, frame 2 sets "Oh" to 0.2, frame 3 changes nothing.
const std::vector<unsigned char> kLipStream = {1, 0, 255, 1, 0, 0, 1, 1, 51, 0};

TEST_F(FaceTest, PlaybackFollowsTheClockBetweenFramesPastTheEndAndBackwards) {
  // "Missing" has no clip but keeps its slot, so the indices in the stream still match the
  // weights.
  CharLipSync* lip = MakeLipSync(mChar, "song.lipsync", {"Ah", "Oh", "Missing"}, 4, kLipStream);
  CharLipSync::PlayBack play;
  play.Set(lip, mClips);
  play.Reset();
  ASSERT_EQ(play.Weights().size(), 3u);
  EXPECT_EQ(play.Weights()[0].clip, Clip("Ah"));
  EXPECT_EQ(play.Weights()[2].clip, nullptr) << "a viseme without a clip still has a slot";
  EXPECT_EQ(play.FindClipIndex(Clip("Oh")), 1);
  EXPECT_EQ(play.FindClipIndex(Clip("Base")), -1);

  // All rows run on one playback, so each depends on those before it. The time 5 occurs twice with
  // different results: "Ah" is 0 when frame 1 was polled on the way, but stays at 0.5 after a jump
  // straight from half a frame. Frames run at 30 a second, so 1/60 is frame 0.5.
  struct Step {
    float seconds, ah, oh;
    const char* why;
  } steps[] = {
      {0, 1, 0, "records 0 and 1 at their start: each viseme shows its weight before its change"},
      {-1, 1, 0, "before the start is the start"},
      {1 / 60.0f, 0.5f, 0, "half way from frame 0 to frame 1"},
      {1 / 60.0f, 0.5f, 0, "the same time again"},
      {1 / 30.0f, 0, 0, "at frame 1"},
      {1.5f / 30, 0, 0.1f, "half way to frame 2"},
      {2 / 30.0f, 0, 0.2f, "at frame 2"},
      {5, 0, 0.2f, "past the end: the last frame"},
      {1 / 60.0f, 0.5f, 0, "backwards: replayed from the start"},
      {5, 0.5f, 0.2f * 0.9999999f, "a jump applies every record passed at the last one's fraction"},
      {3 / 30.0f, 0.5f, 0.2f * 0.9999999f, "exactly at the last frame, which changes nothing"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.why);
    play.Poll(s.seconds);
    EXPECT_NEAR(play.Weights()[0].weight, s.ah, 1e-6f);
    EXPECT_NEAR(play.Weights()[1].weight, s.oh, 1e-6f);
  }
}

TEST_F(FaceTest, ALipSyncStoresItsStreamAndAnswersItsProperties) {
  // A zero byte is a record without changes, so this begins as 31 empty records. Turning the first
  // count into 1 and inserting its pair leaves 31 records in 33 bytes.
  std::vector<unsigned char> stream(31, 0);
  stream[0] = 1;
  stream.insert(stream.begin() + 1, {0, 255});
  CharLipSync* lip = MakeLipSync(mChar, "song.lipsync", {"Ah", "Oh"}, 31, stream);
  // 31 frames have 30 intervals between them, and 30 / 30 is one second.
  EXPECT_FLOAT_EQ(lip->Property(Symbol("duration"), true)->Float(), 1.0f);
  EXPECT_EQ(lip->Property(Symbol("frames"), true)->Int(), 31);
  EXPECT_EQ(lip->PropertySize(Path({Symbol("visemes")}).Ptr()), 2);
  EXPECT_STREQ(lip->Property(Path({Symbol("visemes"), 1}).Ptr(), true)->Str(), "Oh");

  // The expected bytes are written by hand, which pins the layout itself: revision, object part,
  // viseme names after their count, frame count, then the stream after its length. A round trip
  // alone would miss a change made to both saving and loading.
  MemStream want;
  want << uint32_t(0);
  ObjectPart(want);
  want << int32_t(2) << "Ah" << "Oh" << int32_t(31) << int32_t(stream.size());
  want.Write(stream.data(), int(stream.size()));
  EXPECT_EQ(SavedPart(lip), Bytes(want));
  CharLipSync* back = MakeLipSync(mChar, "back.lipsync", {}, 0, {});
  LoadPart(back, Bytes(want));
  EXPECT_EQ(back->Frames(), 31);
  EXPECT_EQ(back->Data(), stream);
  ASSERT_EQ(back->Visemes().size(), 2u);
  EXPECT_STREQ(back->Visemes()[1].c_str(), "Oh");
}

TEST_F(FaceTest, MalformedStreamsAreCutShortWithANotice) {
  struct Case {
    const char* why;
    int frames;
    std::vector<unsigned char> data;
    float ah;
    const char* notice;
  } cases[] = {
      {"a stream shorter than its frames", 40, {1, 0, 255, 2, 0}, 0.5f, "shorter than its frames"},
      {"an index past the viseme list", 3, {2, 7, 255, 0, 255, 1, 0, 0}, 0.5f, "past the list"},
      {"an empty stream", 5, {}, 0, "shorter than its frames"},
      {"fewer than two frames: inert", 1, {1, 0, 255}, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    NoticeCatcher notices;
    CharLipSync* lip = MakeLipSync(mChar, "bad.lipsync", {"Ah"}, c.frames, c.data);
    CharLipSync::PlayBack play;
    play.Set(lip, mClips);
    play.Reset();
    // The polls go forward, past the end and back again. Going back replays from the start and
    // meets the same damage a second time, yet the notice must come only once.
    play.Poll(1 / 60.0f);
    play.Poll(10);
    play.Poll(1 / 60.0f);
    // What was read before the damage still counts, so the first two cases keep "Ah" half open
    // instead of dropping the whole stream.
    EXPECT_NEAR(play.Weights()[0].weight, c.ah, 1e-6f);
    if (c.notice) {
      EXPECT_EQ(notices.CountOf(c.notice), 1) << "once per playback";
    } else {
      EXPECT_EQ(notices.Count(), 0);
    }
    // The next case makes an object of the same name.
    delete lip;
  }
}

TEST_F(FaceTest, ALipSyncCutOffInTheFileLoadsEmptyWithANotice) {
  MemStream s;
  s << uint32_t(0);
  ObjectPart(s);
  // The length announces a million bytes while only two follow, so loading has to notice the end
  // of the stream instead of relying on the count.
  s << int32_t(1) << "Ah" << int32_t(10) << int32_t(1000000);
  s.Write("\x01\x00", 2);
  NoticeCatcher notices;
  CharLipSync* lip = MakeLipSync(mChar, "cut.lipsync", {}, 0, {});
  // The stream was just written and stands at its end, so it has to be rewound before it can be
  // read.
  s.Seek(0, BinStream::kSeekBegin);
  lip->Load(s);
  EXPECT_TRUE(notices.Saw("ends early"));
  // The frame count of 10 was read without trouble but is dropped too, so that no frames are left
  // without data.
  EXPECT_EQ(lip->Frames(), 0);
  EXPECT_TRUE(lip->Data().empty());
}

TEST_F(FaceTest, ADamagedLipSyncFileLoadsEmptyWithANoticeNamingTheFile) {
  // The first revision has bits set in its upper half, and the notice is expected to report only
  // the lower half, 3. Each record takes at least one byte, so 2147483647 frames cannot fit in 3.
  struct Case {
    const char* why;
    uint32_t revision;
    int32_t frames;
    const char* notice;
  } cases[] = {
      {"a revision past the only one", 0x00010003, 2, "revision 3"},
      {"more frames than bytes", 0, 0x7FFFFFFF, "counts 2147483647 frames in 3 bytes"},
      {"a negative frame count", 0, -4, "counts -4 frames"},
  };
  TempDisc disc;
  std::filesystem::create_directories(disc.Path() + "/songs/demo");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MemStream bytes;
    bytes << c.revision;
    ObjectPart(bytes);
    bytes << int32_t(1) << "Ah" << c.frames << int32_t(3);
    bytes.Write("\x01\x00\xFF", 3);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is opened for reading below.
    std::ofstream(disc.Path() + "/songs/demo/demo.lipsync", std::ios::binary)
        .write(bytes.Buffer(), bytes.BufferSize());
    NoticeCatcher notices;
    CharLipSync* lip = MakeLipSync(mChar, "song.lipsync", {}, 0, {});
    // Opened by its path relative to the disc, which is the form the notice has to repeat.
    FileStream in("songs/demo/demo.lipsync", FileStream::kRead, false);
    lip->Load(in);
    EXPECT_TRUE(notices.Saw(c.notice)) << notices.Last();
    EXPECT_TRUE(notices.Saw("songs/demo/demo.lipsync: ")) << "the notice names the file: " << notices.Last();
    EXPECT_EQ(lip->Frames(), 0);
    EXPECT_TRUE(lip->Data().empty());
    delete lip;
  }
}

TEST_F(FaceTest, PlayingPastAShortStreamsEndStopsReadingAtOnce) {
  // Far more frames than records: once the bytes run out nothing is read for the frames left.
  NoticeCatcher notices;
  CharLipSync* lip = MakeLipSync(mChar, "long.lipsync", {"Ah"}, 0x7FFFFFFF, {1, 0, 255, 1, 0, 0});
  CharLipSync::PlayBack play;
  play.Set(lip, mClips);
  play.Reset();
  // At 30 frames a second this time is far beyond the range of an int, so the position has to be
  // limited to the last frame, 0x7FFFFFFF - 1. Reading on for each frame left would take some two
  // billion rounds.
  play.Poll(1e30f);
  EXPECT_EQ(play.Frame(), 0x7FFFFFFE);
  EXPECT_EQ(notices.CountOf("shorter than its frames"), 1);
  EXPECT_TRUE(notices.Saw("long.lipsync")) << "a lip sync made in memory is named by its object";
  // The start uses records 0 and 1 together, hence frame 1 at time 0.
  play.Poll(0);
  EXPECT_EQ(play.Frame(), 1) << "time going back replays from the start";
  delete lip;
}

// ---- The driver ---------------------------------------------------------------------------------

class LipDriverTest : public FaceTest {
 protected:
  // The clock is set to 1/30 s, which is frame 1 and the last of the lip sync's two, so its three
  // visemes stand fully open for tests that do not move the time.
  LipDriverTest() {
    FaceClip("Smile", {0, 0, 4}, {0, 0, 0});
    // Frame 1 opens "Ah", "Oh" and "Blink" fully.
    mLip = MakeLipSync(mChar, "song.lipsync", {"Ah", "Oh", "Blink"}, 2, {0, 3, 0, 255, 1, 255, 2, 255});
    mDriver = Make<CharLipSyncDriver>("song.lipdrv");
    mDriver->SetBones(mServo);
    mDriver->SetClips(mClips);
    mDriver->SetLipSync(mLip);
    SetClock(1 / 30.0f);
  }
  // What one poll of the driver added to the face.
  void PollDriver() {
    // The order matters: the servo is reset, an empty add opens its frame, and then the driver
    // adds its part. The servo itself is not polled, since posing would clear the sums that the
    // checks read.
    mServo->Reset();
    mServo->ScaleAdd(nullptr, 0, 0, 0);
    mDriver->Poll();
  }
  // Reads the servo's summed channel, not the posed lid object.
  Vector3 Lid() {
    std::vector<float> v = Channel(*mServo, "bone_lidL.pos");
    return Vector3(v[0], v[1], v[2]);
  }

  CharLipSync* mLip;
  CharLipSyncDriver* mDriver;
};

TEST_F(LipDriverTest, VisemesFollowTheWeightAndTheOverrideWhileTheBlinkPlaysRaw) {
  ASSERT_NE(mDriver->Playback(), nullptr);
  EXPECT_EQ(mDriver->BlinkClip(), Clip("Blink"));
  // Open "Ah" and "Oh" give (1, -2, 0), and "Smile" gives z = 4. At an override weight of 0.25 the
  // smile adds z = 1 and the visemes keep 0.75 of theirs, or all of it when additive. The lid is
  // at -1 in each row, even at half weight, because the blink is not scaled.
  struct Case {
    const char* why;
    float weight, overrideWeight;
    bool additive;
    Vector3 jaw;
  } cases[] = {
      {"full weight", 1, 0, false, Vector3(1, -2, 0)},
      {"half weight", 0.5f, 0, false, Vector3(0.5f, -1, 0)},
      {"an override takes its share", 1, 0.25f, false, Vector3(0.75f, -1.5f, 1)},
      {"an additive override takes none", 1, 0.25f, true, Vector3(1, -2, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    mDriver->SetWeight(c.weight);
    mDriver->SetOverride(Clip("Smile"), c.overrideWeight);
    mDriver->SetApplyOverrideAdditively(c.additive);
    PollDriver();
    ExpectNear(JawPos(), c.jaw);
    ExpectNear(Lid(), Vector3(0, 0, -1));
  }

  // Without a lip sync nothing is added, override or not.
  mDriver->SetLipSync(nullptr);
  // The last row left an override weight of 0.25 in place, so a jaw at zero shows that the
  // override needs a lip sync to play.
  EXPECT_EQ(mDriver->Playback(), nullptr);
  PollDriver();
  ExpectNear(JawPos(), Vector3(0, 0, 0));
}

TEST_F(LipDriverTest, WithoutABlinkClipEveryVisemeIsScaled) {
  CharClipSet* noBlink = Make<CharClipSet>("noblink.clips");
  // The name differs from "Blink", so the driver has no blink clip in this set and treats the
  // viseme like the others: half weight gives half of -1.
  CharClipSamples* lid = Make<CharClipSamples>("Blink2", noBlink);
  CharClipBuilder b(2);
  b.Set(Sym("bone_lidL.pos"), 0, Vector3(0, 0, -1));
  b.Set(Sym("bone_lidL.pos"), 1, Vector3(0, 0, -1));
  lid->SetEnd(1);
  b.Build(*lid, CharBones::kCompressionOff);
  CharLipSync* lip = MakeLipSync(mChar, "blink2.lipsync", {"Blink2"}, 2, {0, 1, 0, 255});
  mDriver->SetClips(noBlink);
  mDriver->SetLipSync(lip);
  mDriver->SetWeight(0.5f);
  PollDriver();
  ExpectNear(Lid(), Vector3(0, 0, -0.5f));
}

TEST_F(LipDriverTest, ASongOwnersVisemesPlayThroughThisDriversClips) {
  CharClipSet* ownerClips = Make<CharClipSet>("owner.clips");
  // This clip is given no samples, so a jaw that moves can only have been moved by this driver's
  // own "Ah".
  CharClipSamples* ownerAh = Make<CharClipSamples>("Ah", ownerClips);
  Make<CharClipSamples>("Blink", ownerClips);
  ownerAh->SetEnd(1);
  CharLipSync* ownerLip = MakeLipSync(mChar, "owner.lipsync", {"Ah", "Blink"}, 2, {0, 2, 0, 51, 1, 255});
  CharLipSyncDriver* owner = Make<CharLipSyncDriver>("owner.lipdrv");
  owner->SetClips(ownerClips);
  owner->SetLipSync(ownerLip);
  // The owner supplies the viseme weights while this driver supplies clips and weight. The lid
  // stays at -1; the owner's blink added at half weight would bring it to -1.5.
  mDriver->SetSongOwner(owner);
  mDriver->SetWeight(0.5f);
  PollDriver();
  // The owner's "Ah" at 0.2 through this driver's "Ah", scaled; its blink is skipped; this
  // driver's own blink still plays raw.
  ExpectNear(JawPos(), Vector3(0, -2 * 0.2f * 0.5f, 0));
  ExpectNear(Lid(), Vector3(0, 0, -1));
}

TEST_F(LipDriverTest, LoopingWrapsTheClockAndSettingTheSameLipSyncKeepsIt) {
  std::vector<unsigned char> stream;
  // A ramp of 8 per record ends at 30 * 8 = 240, which still fits in a byte. Neighbouring records
  // differ, so a wrong frame shows up in the result.
  for (int k = 0; k < 31; k++) stream.insert(stream.end(), {1, 0, (unsigned char)(k * 8)});
  CharLipSync* lip = MakeLipSync(mChar, "ramp.lipsync", {"Ah"}, 31, stream);
  mDriver->SetLipSync(lip);
  // Loop and offset are set after the lip sync, because a new lip sync switches looping off.
  mDriver->SetLoop(true);
  mDriver->SetSongOffset(0.5f);
  mDriver->SetProperty(Symbol("lipsync"), DataNode(static_cast<Cvn::Object*>(lip)));
  EXPECT_TRUE(mDriver->Loop()) << "the same lip sync again changes nothing";
  EXPECT_EQ(mDriver->SongOffset(), 0.5f);
  // The offset has served its check and would otherwise shift the time worked out below.
  mDriver->SetSongOffset(0);
  SetClock(1.5f);
  PollDriver();
  // 1.5 s wraps to 0.501 s: frame 15.03, a hair past record 15's 120.
  const float f = 30 * (1.5f - 0.999f), t = f - 15;
  // Between record 15 at 120 and record 16 at 128, t = 0.03 gives 120.24 / 255, about 0.4715, and
  // a jaw y of about -0.943.
  const float ah = (120 + t * 8) / 255.0f;
  ExpectNear(JawPos(), Vector3(0, -2 * ah, 0), 1e-4f);
  mDriver->SetLipSync(mLip);
  EXPECT_FALSE(mDriver->Loop()) << "a new lip sync plays unlooped";
}

TEST_F(LipDriverTest, TheDriverStoresItsReferencesAndReadsOlderRevisions) {
  mDriver->SetOverride(Clip("Smile"), 0.5f);
  mDriver->SetApplyOverrideAdditively(true);
  CharLipSyncDriver* back = Make<CharLipSyncDriver>("back.lipdrv");
  LoadPart(back, SavedPart(mDriver));
  EXPECT_EQ(back->Bones(), mServo);
  EXPECT_EQ(back->Clips(), mClips);
  EXPECT_EQ(back->LipSync(), mLip);
  EXPECT_EQ(back->OverrideWeight(), 0.5f);
  EXPECT_NE(back->Playback(), nullptr) << "loading syncs";
  // Equal bytes cover the fields not read back above, such as the additive flag and the override
  // clip.
  EXPECT_EQ(SavedPart(back), SavedPart(mDriver));

  // Revision 0 held a file path and another string in place of the lip sync.
  MemStream s;
  s << uint32_t(0);
  ObjectPart(s);
  s << uint32_t(2) << 1.0f << "" << "face.servo" << "face.clips" << "old/path.lip" << "x";
  CharLipSyncDriver* old = Make<CharLipSyncDriver>("old.lipdrv");
  // Both old strings have to be consumed but cannot name a lip sync, so the reference stays empty
  // while the clip set before them is still found.
  LoadPart(old, Bytes(s));
  EXPECT_EQ(old->Clips(), mClips);
  EXPECT_EQ(old->LipSync(), nullptr);
  EXPECT_EQ(old->Playback(), nullptr);

  // Revision 3 had an int after the override clip.
  MemStream s3;
  s3 << uint32_t(3);
  ObjectPart(s3);
  s3 << uint32_t(2) << 1.0f << "" << "face.servo" << "face.clips" << "song.lipsync" << "Oh" << 0.5f << "Smile"
     << int32_t(7) << "";
  CharLipSyncDriver* three = Make<CharLipSyncDriver>("three.lipdrv");
  // The extra int has to be skipped; left in the stream, it would be taken as the start of the
  // string after it.
  LoadPart(three, Bytes(s3));
  EXPECT_EQ(three->LipSync(), mLip);
  EXPECT_EQ(three->Property(Symbol("override_clip"), true)->GetObj(), static_cast<Cvn::Object*>(Clip("Smile")));
}

}  // namespace

namespace {

// The demo song's lip sync, made from its chart's lyrics as the data root is built.
TEST_F(LipDriverTest, TheDemoSongsVocalsMoveTheMouth) {
  std::ifstream in(std::string(TestBuiltDataRoot()) + "/songs/demo/demo.lipsync", std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened reads as empty, so this stops the test before an empty part is
  // loaded.
  ASSERT_FALSE(bytes.empty());
  CharLipSync* demo = MakeLipSync(mChar, "demo.lipsync", {}, 0, {});
  LoadPart(demo, bytes);
  ASSERT_EQ(demo->Visemes().size(), 5u);
  EXPECT_GT(demo->Duration(), 30.0f) << "the last line ends at 32 s";
  // Made before the lip sync is set, since a viseme whose clip is absent gets an empty slot. Only
  // "Ee" moves the jaw along z, which the last check relies on.
  FaceClip("Ee", {0, 0, 3}, {0, 0, 0});
  FaceClip("Mm", {0, 5, 0}, {0, 0, 0});
  mDriver->SetLipSync(demo);
  // The song plays frame by frame at 60 a second. A record the clock passes between two polls is
  // applied at the later one's fraction, so an opening viseme may settle a little short of 1.
  struct Case {
    float seconds;
    int viseme;  // the one open, -1 for none
    const char* why;
  } cases[] = {
      {7.5f, -1, "before the verse the mouth is shut"},
      {8.15f, 1, "\"Here\" on the verse's first beat: \"Ee\""},
      {9.15f, 2, "\"go\" a beat later: \"Oh\""},
      {12.45f, 4, "the lips close for \"more\" while \"one\" fades: \"Mm\""},
      {15.8f, -1, "between the two verses"},
  };
  // The fixture left the clock at frame 1, and the song has to be played from its start.
  SetClock(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Time carries on from one case to the next, so the cases must be in rising order. The small
    // margin keeps rounding in the summed steps from adding one more frame.
    while (mNow < c.seconds - 1e-4f) {
      Step(1 / 60.0f);
      PollDriver();
    }
    const std::vector<CharLipSync::PlayBack::Weight>& w = mDriver->Playback()->Weights();
    for (int v = 0; v < 5; v++) {
      if (v == c.viseme) {
        EXPECT_GT(w[size_t(v)].weight, 0.6f) << demo->Visemes()[size_t(v)].c_str();
      } else if (c.viseme != 4) {
        EXPECT_EQ(w[size_t(v)].weight, 0) << demo->Visemes()[size_t(v)].c_str();
      }
    }
    if (c.viseme == 1) { EXPECT_NEAR(JawPos().z, 3 * w[1].weight, 1e-4f) << "the driver plays the viseme's clip"; }
  }
}

}  // namespace
