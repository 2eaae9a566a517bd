/*
 * Drives an emitter that plays a looping tone somewhere in the world and measures what reaches the
 * left and right of the mix. An emitter acts when polled: Poll starts, adjusts or drops its
 * instance from the distance to the listener, so a test first sets positions or properties, then
 * polls, then pumps audio. The fixture gives the tests one sound effect, one camera as listener
 * and one emitter. The later tests look at when an instance exists, and at how the settings
 * survive saving, loading older revisions and copying.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/SampleTestUtil.h"
#include "audio/SynthEmitter.h"
#include "render/Cam.h"
#include "sdk/ai/AI.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
constexpr int kSynthEmitterBlock = AI_HOST_BLOCK_FRAMES;
constexpr int kSynthEmitterMeasure = 18 * kSynthEmitterBlock;

// A looping 500 Hz tone placed by an emitter whose listener is the current camera, at the origin
// looking along +y.
class SynthEmitterTest : public ConsoleAudioTest {
 protected:
  // The camera has to be selected before the listener is set, because the listener is taken from
  // RndCam::sCurrent.
  SynthEmitterTest() {
    mSfx = SfxOf("hum.cue", {Sample("hum", Pcm16File(Sine(500, 32000, 32000, 0.5), 32000), true)});
    mCam = Make<RndCam>("cam");
    mCam->Select();
    mEmitter = Make<SynthEmitter>("emitter");
    mEmitter->SetProperty(Symbol("sfx"), DataNode(static_cast<Cvn::Object*>(mSfx)));
    mEmitter->SetProperty(Symbol("listener"), DataNode(static_cast<Cvn::Object*>(RndCam::sCurrent)));
  }
  // Left and right RMS of the mix once the emitter has been polled where it stands.
  std::pair<double, double> Heard() {
    mEmitter->Poll();
    // One block more than is measured: the first of the 19 is pumped but left out of both RMS
    // windows, so what happens while the level settles does not count.
    std::vector<float> mix = PumpBlocks(1 + kSynthEmitterMeasure / kSynthEmitterBlock);
    return {Rms(Channel(mix, 0, kSynthEmitterBlock, kSynthEmitterMeasure)), Rms(Channel(mix, 1, kSynthEmitterBlock, kSynthEmitterMeasure))};
  }
  // Disabling drops the instance and enabling lets the next Poll start a fresh one. Without this a
  // case would go on with the instance of the case before it.
  void Silence() {
    mEmitter->SetProperty(Symbol("enabled"), DataNode(0));
    mEmitter->SetProperty(Symbol("enabled"), DataNode(1));
    Frame(1);
  }

  Sfx* mSfx;
  RndCam* mCam;
  SynthEmitter* mEmitter;
};
}  // namespace

TEST_F(SynthEmitterTest, VolumeAndPanFollowDistanceAndDirectionFromTheListener) {
  enum Side { kCentre, kRight, kLeft, kNone };
  struct Case {
    Vector3 at;
    bool turned;  // the listener turned a quarter about z: its +x is the world's +y
    float db;
    Side side;
  };
  // The expected levels follow from the default radii of 10 and 100 and volumes of 0 and -40 dB,
  // linear in distance between them. At 55 units that is (55 - 10) / 90 × -40 = -20 dB, at 20
  // units -4.44 dB. Up to 10 units the level stays at 0 dB, and past 100 there is no instance.
  const Case cases[] = {
      {{0, 5, 0}, false, 0.0f, kCentre},          {{0, 10, 0}, false, 0.0f, kCentre},
      {{0, 55, 0}, false, -20.0f, kCentre},       {{0, 100, 0}, false, -40.0f, kCentre},
      {{0, 100.5f, 0}, false, 0.0f, kNone},       {{30, 40, 0}, false, -17.78f, kCentre},  // 50 units, pan 0.82
      {{20, 0, 0}, false, -4.44f, kRight},        {{-20, 0, 0}, false, -4.44f, kLeft},
      {{0, -20, 0}, false, -4.44f, kCentre},      {{0, 0, 0}, false, 0.0f, kRight},
      {{0, 0, 55}, false, -20.0f, kRight},        // straight above: pan 2
      {{0, 20, 0}, true, -4.44f, kRight},         {{-20, 0, 0}, true, -4.44f, kCentre},
  };
  // The references: 0 dB ahead and 0 dB hard right.
  mEmitter->SetLocalPos(Vector3(0, 1, 0));
  // One unit away is well inside the inner radius of 10, so both references are at full level and
  // differ in direction alone.
  auto [centreL, centreR] = Heard();
  Silence();
  mEmitter->SetLocalPos(Vector3(1, 0, 0));
  auto [rightL, rightR] = Heard();
  Silence();
  ASSERT_GT(centreL, 0.01);
  EXPECT_NEAR(centreL, centreR, 1e-3);
  EXPECT_LT(rightL, 1e-4);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << " " << c.at.y << " " << c.at.z << (c.turned ? " turned" : ""));
    Transform cam;
    cam.Reset();
    // The first row is the camera's right, now the world's +y, and the second its forward, now the
    // world's -x. So an emitter at (0, 20, 0) is heard on the right and one at (-20, 0, 0) in the
    // centre.
    if (c.turned) cam.m.Set(0, 1, 0, -1, 0, 0, 0, 0, 1);
    mCam->SetLocalXfm(cam);
    mEmitter->SetLocalPos(c.at);
    auto [left, right] = Heard();
    if (c.side == kNone) {
      EXPECT_EQ(mEmitter->Inst(), nullptr);
      EXPECT_LT(left + right, 1e-4);
    } else if (c.side == kCentre && c.at.x == 30) {
      // Off the centre, both sides together keep the level.
      EXPECT_NEAR(Db(std::hypot(left, right) / std::hypot(centreL, centreR)), c.db, 0.1);
      // The point (30, 40, 0) lies to the right of straight ahead but not hard right, so both
      // sides sound and the right is louder.
      EXPECT_GT(right, left);
    } else {
      // There is no reference for hard left; it is the hard right one with its sides exchanged.
      double refL = c.side == kCentre ? centreL : c.side == kRight ? rightL : rightR;
      double refR = c.side == kCentre ? centreR : c.side == kRight ? rightR : rightL;
      // Dividing by the louder side keeps the silent side of a hard pan out of the divisor.
      double ref = std::max(refL, refR);
      EXPECT_NEAR(Db(std::max(left, right) / ref), c.db, 0.1);
      // The level as a factor: -4.44 dB is about 0.6, so a tone hard right at 20 units should give
      // nearly 0 on the left and 0.6 on the right.
      EXPECT_NEAR(left / ref, refL / ref * std::pow(10.0, c.db / 20), 0.01);
      EXPECT_NEAR(right / ref, refR / ref * std::pow(10.0, c.db / 20), 0.01);
    }
    Silence();
  }
}

// The emitter stays put and the camera's parent moves, so the distance comes out right only if the
// listener's world position is used, not its local one.
TEST_F(SynthEmitterTest, TheListenerIsWhereTheCameraRigPutsIt) {
  auto* rig = Make<RndTransformable>("rig");
  mCam->SetTransParent(rig, false);
  mCam->SetLocalPos(Vector3(0, -45, 0));
  mEmitter->SetLocalPos(Vector3(0, 10, 0));
  auto [nearL, nearR] = Heard();  // 55 units
  rig->SetLocalPos(Vector3(0, -45, 0));
  // No Silence call in between: the playing instance has to follow the new distance. The camera is
  // now at y = -90, and going from 55 to 100 units takes the level from -20 to -40 dB.
  auto [farL, farR] = Heard();  // 100 units, the same instance
  EXPECT_NEAR(Db(farL / nearL), -20.0, 0.1);
  // 101 units is past the outer radius, so the next poll drops the instance.
  rig->SetLocalPos(Vector3(0, -46, 0));
  mEmitter->Poll();
  EXPECT_EQ(mEmitter->Inst(), nullptr);
}

TEST_F(SynthEmitterTest, OnlyAnEnabledEmitterWithASoundEffectAndAListenerPlays) {
  mEmitter->Poll();
  SfxInst* first = mEmitter->Inst();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsRunning());
  mEmitter->SetProperty(Symbol("enabled"), DataNode(0));
  // The instance goes as soon as the property is set, without waiting for a poll.
  EXPECT_EQ(mEmitter->Inst(), nullptr);
  mEmitter->Poll();
  EXPECT_EQ(mEmitter->Inst(), nullptr);
  mEmitter->SetProperty(Symbol("enabled"), DataNode(1));
  mEmitter->Poll();
  EXPECT_NE(mEmitter->Inst(), nullptr);
  // Without a sound effect, nothing.
  mEmitter->SetProperty(Symbol("sfx"), DataNode(static_cast<Cvn::Object*>(nullptr)));
  mEmitter->Poll();
  EXPECT_EQ(mEmitter->Inst(), nullptr);
  // A listener that goes clears the reference and leaves a playing instance as it is.
  mEmitter->SetProperty(Symbol("sfx"), DataNode(static_cast<Cvn::Object*>(mSfx)));
  mEmitter->Poll();
  SfxInst* playing = mEmitter->Inst();
  // Deleted in the middle of the test to show that the emitter lets go of its listener. mCam
  // dangles from here on and must not be used.
  delete mCam;
  EXPECT_EQ(mEmitter->Listener(), nullptr);
  mEmitter->Poll();
  EXPECT_EQ(mEmitter->Inst(), playing);
}

TEST_F(SynthEmitterTest, AFinishedSoundEffectStartsAgainWhileTheListenerStaysInRange) {
  // 320 samples at 32000 Hz last 10 ms, and the sample does not loop, so the instance ends by
  // itself.
  Sfx* blip = SfxOf("blip.cue", {Sample("blip", Pcm16File(Sine(500, 32000, 320), 32000), false)});
  mEmitter->SetProperty(Symbol("sfx"), DataNode(static_cast<Cvn::Object*>(blip)));
  mEmitter->Poll();
  ASSERT_NE(mEmitter->Inst(), nullptr);
  PumpBlocks(40);  // longer than the blip
  Frame(1);        // the sound effect deletes its finished instance
  EXPECT_EQ(mEmitter->Inst(), nullptr);
  mEmitter->Poll();
  ASSERT_NE(mEmitter->Inst(), nullptr);
  EXPECT_TRUE(mEmitter->Inst()->IsRunning());
}

TEST_F(SynthEmitterTest, OlderRevisionsKeepTheFieldsTheyDoNotStore) {
  mEmitter->SetLocalPos(Vector3(3, 4, 5));
  mEmitter->SetProperty(Symbol("inner_radius"), DataNode(2.0f));
  mEmitter->SetProperty(Symbol("outer_radius"), DataNode(20.0f));
  mEmitter->SetProperty(Symbol("inner_volume"), DataNode(-1.0f));
  mEmitter->SetProperty(Symbol("outer_volume"), DataNode(-9.0f));
  mEmitter->SetProperty(Symbol("enabled"), DataNode(0));
  MemStream saved;
  mEmitter->Save(saved);
  const std::string bytes(saved.Buffer(), size_t(saved.BufferSize()));
  // The last 16 bytes are the two radii and the two volumes; older revisions end before them.
  struct Case {
    int rev;
    size_t drop;
    float inner, outer, innerVol, outerVol;
  };
  const Case cases[] = {{3, 0, 2, 20, -1, -9}, {2, 8, 2, 20, 0, -40}, {1, 16, 10, 100, 0, -40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rev);
    MemStream s;
    s << int32_t(c.rev);
    // The first four bytes of the saved record are its revision, replaced above by the one under
    // test. Cutting 8 bytes removes the volumes, cutting 16 the radii as well.
    s.Write(bytes.data() + 4, int(bytes.size() - 4 - c.drop));
    auto* e = Make<SynthEmitter>("loaded");
    e->SetProperty(Symbol("sfx"), DataNode(static_cast<Cvn::Object*>(mSfx)));
    e->SetProperty(Symbol("listener"), DataNode(static_cast<Cvn::Object*>(mCam)));
    // An instance has to be playing before the load, or the check that loading silences it would
    // prove nothing.
    e->Poll();
    ASSERT_NE(e->Inst(), nullptr);
    s.Seek(0, BinStream::kSeekBegin);
    e->Load(s);
    // The reader must use up the shortened record exactly, neither stopping early nor reading past
    // it.
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(e->Inst(), nullptr);  // loading silences it
    EXPECT_EQ(e->GetSfx(), mSfx);
    EXPECT_EQ(e->Listener(), mCam);
    EXPECT_FLOAT_EQ(e->Property(Symbol("inner_radius"), true)->Float(), c.inner);
    EXPECT_FLOAT_EQ(e->Property(Symbol("outer_radius"), true)->Float(), c.outer);
    EXPECT_FLOAT_EQ(e->Property(Symbol("inner_volume"), true)->Float(), c.innerVol);
    EXPECT_FLOAT_EQ(e->Property(Symbol("outer_volume"), true)->Float(), c.outerVol);
    EXPECT_EQ(e->Property(Symbol("enabled"), true)->Int(), 0);
    EXPECT_FLOAT_EQ(e->WorldXfm().v.z, 5.0f);
    delete e;
  }
}

TEST_F(SynthEmitterTest, AStoredRadiusThatIsNoNumberKeepsItsValueAndACopySilences) {
  MemStream saved;
  mEmitter->Save(saved);
  std::string bytes(saved.Buffer(), size_t(saved.BufferSize()));
  const float nan = std::nanf("");
  uint32_t raw;
  std::memcpy(&raw, &nan, 4);
  // The stream stores numbers with the high byte first, so a NaN of 0x7FC00000 goes in as 7F C0 00
  // 00. The outer radius is the first of the four floats at the end.
  for (int i = 0; i < 4; i++) bytes[bytes.size() - 16 + size_t(i)] = char(raw >> (24 - 8 * i));  // outer radius
  MemStream s;
  s.Write(bytes.data(), int(bytes.size()));
  s.Seek(0, BinStream::kSeekBegin);
  NoticeCatcher notices;
  auto* e = Make<SynthEmitter>("loaded");
  e->Load(s);
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_FLOAT_EQ(e->Property(Symbol("outer_radius"), true)->Float(), 100.0f);
  // A copy takes the settings and silences the copy.
  e->Poll();
  ASSERT_NE(e->Inst(), nullptr);
  // Moved away from the source's position, so that x returning to 0 shows that the copy took the
  // transform too.
  e->SetLocalPos(Vector3(7, 0, 0));
  e->Copy(mEmitter, Cvn::Object::kCopyFull);
  EXPECT_EQ(e->Inst(), nullptr);
  EXPECT_FLOAT_EQ(e->WorldXfm().v.x, 0.0f);
  delete e;
}
