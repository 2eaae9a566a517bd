// The gem track directory: its stored form (current, each older layout, as an instance), copying,
// the view of a row of tracks, the pitch and the streak meter, the streak fill, kick coaching,
// mashes and fills, the co-op intro, the instrument's reset and remote players.
#include <cmath>

#include "BandTrackTestUtil.h"
#include "math/Rot.h"
#include "render/Mesh.h"
#include "support/NoticeCatcher.h"
#include "track/TrackWidget.h"

namespace {

// A track whose next kick gem and smashers the test sets.
class GemDirTestTrack : public BandTrackTestTrack {
 public:
  // The coaching test changes this before each passed gem, so it decides whether another kick
  // counts as near.
  float NextKickNoteMs() const override { return mNextKick; }
  // Lanes outside 0 to 4 give null, so an out-of-range lane such as the 7 in the mash test cannot
  // index past the array. No test here fills the array, so the valid lanes give null as well.
  RndTransformable* GetSmasher(int lane) override { return lane >= 0 && lane < 5 ? mSmashers[lane] : nullptr; }
  bool Lefty() const override { return mLefty; }
  float mNextKick = 3000;
  RndTransformable* mSmashers[5] = {};
  bool mLefty = false;
};

// A mash animation noting each play.
class GemDirTestAnim : public RndPropAnim {
 public:
  // Only the log entry is made and the base class is not called, so a play shows up as text such
  // as "drum3 played" and starts no real animation.
  void StartAnim() override { gBandTrackLog.push_back(std::string(Name()) + " played"); }
};

// MakeFull creates the named objects without connecting them, and Bind connects them through
// properties. The stored form refers to objects by name, so a directory that is to read a record
// must come from MakeFull first, while leaving out Bind proves that a reference came from the
// stream.
class GemTrackDirTest : public BandTrackTest {
 protected:
  // Every object the stored form names, in a root directory.
  GemTrackDir* MakeFull(const char* name) {
    GemTrackDir* g = MakeRoot<GemTrackDir>(name);
    Make<RndDir>("selector", g);
    Make<RndMesh>("surface.mesh", g);
    Make<RndMat>("surface.mat", g);
    Make<RndEnviron>("track.env", g);
    Make<RndCam>("game.cam", g);
    Triggers(g, {"on.trig", "off.trig", "kick.trig", "spot.trig", "solo.trig", "fill_reset.trig", "fill1.trig",
                 "fill2.trig", "fill3.trig"});
    for (const char* a : {"second.anim", "lod.anim", "gm0.anim", "gm1.anim", "gm2.anim", "gm3.anim", "gm4.anim",
                          "dm1.anim", "dm2.anim", "dm3.anim", "dm4.anim"}) {
      Make<RndPropAnim>(a, g);
    }
    for (const char* grp : {"hit.grp", "colors.grp", "rotater.grp"}) Make<RndGroup>(grp, g);
    Make<TrackWidget>("glow.wid", g);
    Make<RndTex>("surface.tex", g);
    return g;
  }
  // Expects a directory from MakeFull. Gem mashes 1 to 3, drum mashes 2 and 3 and the second fill
  // hit are left unbound on purpose, so records hold set and unset slots side by side and a reader
  // that shifts by one slot is noticed.
  static void Bind(GemTrackDir* g) {
    const char* refs[][2] = {{"effect_selector", "selector"},
                             {"surface_mesh", "surface.mesh"},
                             {"surface_mat", "surface.mat"},
                             {"track_env", "track.env"},
                             {"game_cam", "game.cam"},
                             {"super_streak_on_trig", "on.trig"},
                             {"super_streak_off_trig", "off.trig"},
                             {"kick_drummer_trig", "kick.trig"},
                             {"spotlight_phrase_success_trig", "spot.trig"},
                             {"solo_hit_trig", "solo.trig"},
                             {"drum_fill_reset_trig", "fill_reset.trig"},
                             {"drum_mash_2nd_pass_activate_anim", "second.anim"},
                             {"drum_mash_hit_anim_grp", "hit.grp"},
                             {"fill_colors_grp", "colors.grp"},
                             {"lod_anim", "lod.anim"},
                             {"rotater", "rotater.grp"},
                             {"gem_mash_0_anim", "gm0.anim"},
                             {"gem_mash_4_anim", "gm4.anim"},
                             {"drum_mash_1_anim", "dm1.anim"},
                             {"drum_mash_4_anim", "dm4.anim"},
                             {"fill_hit_1_trig", "fill1.trig"},
                             {"fill_hit_3_trig", "fill3.trig"}};
    for (const auto& r : refs) g->SetProperty(Symbol(r[0]), DataNode(g->FindObject(r[1], false)));
    // The parsed text is an outer array whose first element is the path itself, hence Array(0).
    // The path inserts the widget at index 0 of the list, and the outer array is released only
    // after that use.
    DataArray* path = DataReadString("(glow_widgets 0)");
    g->InsertProperty(path->Array(0), DataNode(g->FindObject("glow.wid", false)));
    path->Release();
    // These values differ from what an untouched directory holds (multiplier 1, offset 2.25, tilt
    // 0, as the tests below expect), so a field that is not read cannot pass by accident.
    g->SetProperty(Symbol("multiplier"), DataNode(3));
    g->SetProperty(Symbol("streak_meter_offset"), DataNode(4.5f));
    g->SetProperty(Symbol("streak_meter_tilt"), DataNode(7.0f));
    g->SetProperty(Symbol("instrument"), DataNode(Symbol("drum")));
  }
  // The whole record as a byte string, so that two directories can be compared field for field
  // without naming the fields.
  static std::string Saved(GemTrackDir* g) {
    MemStream s;
    g->Save(s);
    return Buffer(s);
  }
  // Three tracks of a row, indexes 0 to 2, each with its rotater and game camera.
  std::vector<GemTrackDir*> Row(int n) {
    std::vector<GemTrackDir*> row;
    for (int i = 0; i < n; i++) {
      // Each track is its own root directory, so all of them can hold a rotater.grp and a game.cam
      // without the names clashing.
      GemTrackDir* g = MakeRoot<GemTrackDir>(MakeString("row%d", i));
      g->SetProperty(Symbol("rotater"), DataNode(Make<RndGroup>("rotater.grp", g)));
      g->SetProperty(Symbol("game_cam"), DataNode(Make<RndCam>("game.cam", g)));
      g->SetGemTrackIndex(i);
      g->SetNumTracks(n);
      row.push_back(g);
    }
    return row;
  }
  // MakeEuler gives radians, and 0.0174533 is one degree in radians: a z of 0.174533 comes back as
  // 10.
  static float ZDegrees(RndTransformable* t) {
    Vector3 e;
    MakeEuler(t->LocalXfm().m, e);
    return e.z / 0.0174533f;
  }
};

TEST_F(GemTrackDirTest, TheCurrentRecordReadsBackByteForByte) {
  GemTrackDir* written = MakeFull("track");
  Bind(written);
  const std::string bytes = Saved(written);

  // The reader has objects of the same names but no bindings and no set values, so whatever the
  // expectations find was taken from the stream.
  GemTrackDir* read = MakeFull("track");
  MemStream s;
  s.Write(bytes.data(), int(bytes.size()));
  // A marker straight after the record. If Load takes too few or too many bytes, the value read
  // next is not the marker.
  s << uint32_t(0xC0FFEE11);
  s.Seek(0, BinStream::kSeekBegin);
  read->Load(s);
  uint32_t end = 0;
  s >> end;
  EXPECT_EQ(end, 0xC0FFEE11u) << "the record was not read to its end";
  EXPECT_EQ(read->Multiplier(), 3);
  EXPECT_EQ(read->StreakMeterOffset(), 4.5f);
  EXPECT_EQ(read->StreakMeterTilt(), 7.0f);
  ASSERT_NE(read->Rotater(), nullptr);
  EXPECT_STREQ(read->Rotater()->Name(), "rotater.grp");
  ASSERT_EQ(read->GlowWidgets().size(), 1);
  EXPECT_EQ(read->Instrument(), Symbol("drum"));
  // Saving again covers the fields that have no expectation of their own above.
  EXPECT_EQ(Saved(read), bytes);
}

// Each layout break of the older revisions: revision 0 carries the surface texture and neither
// the streak meter offset nor its tilt, revision 1 drops the texture, revision 2 adds the offset.
TEST_F(GemTrackDirTest, OlderRevisionsReadWhatTheyHeldAndKeepTheRest) {
  // Supplies the parts of the record that are not written by hand below: the track part and the
  // TrackDir part.
  GemTrackDir* source = MakeFull("track");
  Bind(source);
  // The offset and tilt are what the reader should end with. Revisions 0 and 1 store no offset, so
  // 2.25 is the reader's own value, while revision 2 stores 4.5. None of the three stores a tilt,
  // so it stays 0 although the source has 7.
  struct Case {
    int rev;
    bool texture;
    float offset, tilt;
  } cases[] = {{0, true, 2.25f, 0}, {1, false, 2.25f, 0}, {2, false, 4.5f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "revision " << c.rev);
    MemStream s;
    // The order of these writes is the old layout itself: revision, multiplier, then the
    // references by name. Moving one changes what the test claims about old files.
    s << int32_t(c.rev) << int32_t(3) << "selector";
    if (c.rev == 0) s << "surface.tex";
    s << "surface.mesh" << "surface.mat" << "track.env" << "game.cam" << "on.trig" << "off.trig" << "kick.trig"
      << "spot.trig" << "solo.trig" << "fill_reset.trig" << "second.anim" << "hit.grp" << "colors.grp"
      << "lod.anim" << "rotater.grp" << int32_t(1) << "glow.wid";
    // Twelve slots in a fixed order: five gem mashes, four drum mashes and three fill hits. They
    // have no count in front, unlike the glow widgets, so each slot has to be written.
    for (const char* a : {"gm0.anim", "", "", "", "gm4.anim", "dm1.anim", "", "", "dm4.anim", "fill1.trig", "",
                          "fill3.trig"}) {
      s << a;
    }
    if (c.rev >= 2) s << 4.5f;
    source->SaveTrack(s, false, false);
    // The qualified call writes just the TrackDir part. A plain Save would write a whole record in
    // the current layout into the middle of the old one.
    source->TrackDir::Save(s);
    s << uint32_t(0xC0FFEE11);
    s.Seek(0, BinStream::kSeekBegin);
    // A new reader for each revision, so that a value read in one case cannot satisfy the next.
    GemTrackDir* read = MakeFull("track");
    read->Load(s);
    uint32_t end = 0;
    s >> end;
    EXPECT_EQ(end, 0xC0FFEE11u);
    // The reader owns a surface.tex in each case, so a null here means that the record named no
    // texture, not that the lookup failed.
    EXPECT_EQ(read->SurfaceTexture() != nullptr, c.texture);
    EXPECT_EQ(read->StreakMeterOffset(), c.offset);
    EXPECT_EQ(read->StreakMeterTilt(), c.tilt);
    EXPECT_EQ(read->Multiplier(), 3);
    ASSERT_NE(read->GameCamRef(), nullptr);
    // The instrument is not among the fields written by hand. It arrives through the track part,
    // which shows that the reader was still in step when it got there.
    EXPECT_EQ(read->Instrument(), Symbol("drum"));
  }
}

TEST_F(GemTrackDirTest, AnInstanceInAPanelsFileCarriesOnlyItsOwnValues) {
  RndDir* panel = MakeRoot<RndDir>("panel");
  // Made inside the panel rather than as a root directory, which is what makes it an instance and
  // selects the shorter record.
  GemTrackDir* inner = Make<GemTrackDir>("guitar", panel);
  Make<RndDir>("selector", panel);
  Make<RndGroup>("rotater.grp", panel);
  inner->SetProperty(Symbol("effect_selector"), DataNode(panel->FindObject("selector", false)));
  // The rotater and the tilt are set here only to show below that an instance does not store them:
  // the reader ends with no rotater and a tilt of 0 instead of 9.
  inner->SetProperty(Symbol("rotater"), DataNode(panel->FindObject("rotater.grp", false)));
  inner->SetProperty(Symbol("streak_meter_offset"), DataNode(3.0f));
  inner->SetProperty(Symbol("streak_meter_tilt"), DataNode(9.0f));
  MemStream s;
  inner->Save(s);
  s.Seek(0, BinStream::kSeekBegin);
  int32_t rev = 0, multiplier = 0;
  char selector[32];
  float offset = 0;
  // The start of the record is read by hand to pin the order of revision, multiplier, selector
  // name and offset. A round trip alone would also pass if Save and Load changed together.
  s >> rev >> multiplier;
  s.ReadString(selector, sizeof(selector));
  s >> offset;
  EXPECT_EQ(rev, 3);
  EXPECT_EQ(multiplier, 1);
  EXPECT_STREQ(selector, "selector");
  EXPECT_EQ(offset, 3.0f) << "the offset follows the selector: no scene references in between";

  GemTrackDir* read = Make<GemTrackDir>("bass", panel);
  // The same bytes are read again from the start, now by a second instance in the same panel,
  // where the name "selector" can be found.
  s.Seek(0, BinStream::kSeekBegin);
  read->Load(s);
  EXPECT_FALSE(s.Fail());
  EXPECT_EQ(read->StreakMeterOffset(), 3.0f);
  EXPECT_EQ(read->StreakMeterTilt(), 0.0f);
  EXPECT_EQ(read->Rotater(), nullptr);
  EXPECT_NE(read->EffectSelector(), nullptr);
}

TEST_F(GemTrackDirTest, ACopyTakesTheSceneButNotTheRotater) {
  GemTrackDir* from = MakeFull("from");
  Bind(from);
  from->SetGemTrackIndex(2);
  GemTrackDir* to = MakeRoot<GemTrackDir>("to");
  // The target has a rotater of its own before the copy, so the test can tell a kept rotater from
  // one that was taken over or cleared.
  RndGroup* own = Make<RndGroup>("own.grp", to);
  to->SetProperty(Symbol("rotater"), DataNode(own));
  to->Copy(from, Cvn::Object::kCopyFull);
  EXPECT_EQ(to->Rotater(), own);
  EXPECT_EQ(to->GemTrackIndex(), 2);
  EXPECT_EQ(to->StreakMeterTilt(), 7.0f);
  // Both directories now refer to the same camera object. The target had no game camera of its
  // own.
  EXPECT_EQ(to->GameCamRef(), from->GameCamRef());
  EXPECT_EQ(to->GlowWidgets().size(), 1);
  EXPECT_EQ(to->Instrument(), Symbol("drum"));
}

// Three tracks with an offset of 4, a side angle of 10 and a screen x of 0.2: the middle one
// stays, the outer ones move and turn in opposite directions.
TEST_F(GemTrackDirTest, ARowOfTracksSpreadsAboutItsMiddle) {
  std::vector<GemTrackDir*> row = Row(3);
  // With three tracks the middle index is 1. Track 0 expects (1 - 0) * 4 = 4 for x, (0 - 1) * 10 =
  // -10 for the angle and (0 - 1) * 0.2 = -0.2 on screen, so x runs against the index while the
  // other two run with it.
  const float x[] = {4, 0, -4}, angle[] = {-10, 0, 10}, rect[] = {-0.2f, 0, 0.2f};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(testing::Message() << "track " << i);
    GemTrackDir* g = row[size_t(i)];
    // The three values go in as messages, so the handler names that scripts use are tested along
    // with the placement.
    g->Handle(Message("set_track_offset", 4.0f), true);
    g->Handle(Message("set_side_angle", 10.0f), true);
    g->Handle(Message("set_screen_rect_x", 0.2f), true);
    EXPECT_NEAR(g->Rotater()->LocalXfm().v.x, x[i], 1e-5f);
    EXPECT_NEAR(ZDegrees(g->Rotater()), angle[i], 1e-3f);
    EXPECT_NEAR(g->GameCamRef()->ScreenRect().x, rect[i], 1e-6f);
  }
  // The pitch owns the x angle and leaves the side angle as it is.
  row[0]->SetPitch(20);
  EXPECT_NEAR(ZDegrees(row[0]->Rotater()), -10, 1e-2f);
  Vector3 e;
  MakeEuler(row[0]->Rotater()->LocalXfm().m, e);
  EXPECT_NEAR(e.x / 0.0174533f, 20, 1e-2f);
}

TEST_F(GemTrackDirTest, ThePitchTiltsTheStreakMeterAndLiftsItsGroup) {
  GemTrackDir* g = MakeRoot<GemTrackDir>("track");
  StreakMeter* meter = MakeStreakMeter("streak_meter", g);
  // This group is not bound through a property, so the directory has to find it by its name.
  RndGroup* streak = Make<RndGroup>("streak.grp", g);
  g->SetProperty(Symbol("streak_meter"), DataNode(static_cast<Cvn::Object*>(meter)));
  g->SetProperty(Symbol("streak_meter_tilt"), DataNode(5.0f));
  g->SetPitch(20);
  Cvn::Matrix3 tilted;
  // The expected turn about x is 115 degrees: a right angle, plus the pitch of 20, plus the
  // meter's tilt of 5.
  MakeRotMatrix(Vector3(115 * 0.0174533f, 0, 0), tilted, true);
  // For a turn about x the y row holds the cosine and the sine of the angle, so these two entries
  // fix it. The cosine of 115 degrees is about -0.42.
  EXPECT_NEAR(meter->LocalXfm().m.y.y, tilted.y.y, 1e-4f);
  EXPECT_NEAR(meter->LocalXfm().m.y.z, tilted.y.z, 1e-4f);
  EXPECT_NEAR(streak->LocalXfm().v.y, 2.937f, 1e-3f);
  // The same pitch again changes nothing.
  streak->DirtyLocalXfm().v.y = 1;
  g->SetPitch(20);
  EXPECT_EQ(streak->LocalXfm().v.y, 1);

  // At -30 degrees the group would sit at an infinite height: it is told and keeps its place.
  NoticeCatcher notices;
  g->Handle(Message("set_pitch", -30.0f), true);
  EXPECT_TRUE(notices.Saw("no height"));
  EXPECT_EQ(streak->LocalXfm().v.y, 1);
  // The pitch itself is still taken. Only the group's height is left out.
  EXPECT_EQ(g->TrackPitch(), -30);
}

TEST_F(GemTrackDirTest, TheStreakMeterFillsByStepsAndIsFullAtTheTop) {
  GemTrackDir* g = MakeRoot<GemTrackDir>("track");
  // 7 of 10 gives 0.7, and 13 at x2 is 3 into the second step, 0.3. A streak of 20 at x2 is
  // exactly two steps and shows a full meter, not an empty one. At x4 the meter stays at 1
  // whatever the remainder, here 3.
  struct Case {
    int streak, multiplier, step;
    float wipe;
  } cases[] = {{0, 1, 10, 0}, {7, 1, 10, 0.7f}, {20, 2, 10, 1}, {13, 4, 10, 1}, {13, 2, 10, 0.3f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.streak << " at x" << c.multiplier);
    EXPECT_NEAR(g->StreakWipe(c.streak, c.multiplier, c.step), c.wipe, 1e-6f);
  }
  NoticeCatcher notices;
  // A step of 0 has no fraction to give, so the result is an empty meter and a notice instead of a
  // division by zero.
  EXPECT_EQ(g->StreakWipe(5, 1, 0), 0.0f);
  EXPECT_TRUE(notices.Saw("streak step of 0"));
}

// Eight kick gems passed in a row with the next kick soon show the popup; with the next kick far
// the counter waits at 7; a kick swing hides it and starts over.
TEST_F(GemTrackDirTest, KickCoachingWaitsForEightMissedKicksWithAnotherKickSoon) {
  GemDirTestTrack track;
  GemTrackDir* g = MakeRoot<GemTrackDir>("track");
  BandTrackTestDir* popup = Make<BandTrackTestDir>("popup", g);
  g->SetProperty(Symbol("popup_object"), DataNode(static_cast<Cvn::Object*>(popup)));
  g->SetProperty(Symbol("instrument"), DataNode(Symbol("drum")));
  // Init connects the directory to the test track, which is where the time of the next kick comes
  // from.
  g->BandTrack::Init(&track);
  // The rows build on each other. A lanes value of 1 counts as a missed kick and 2 does not, so
  // the second row stays at 1. The counter climbs to 7 and is held there while the next kick is at
  // 6000. At 4000 it goes to 8 and the popup shows, and at 7000 it falls from 9 back to 7 and the
  // popup goes.
  struct Step {
    int lanes;
    float nextKick;
    int counter;
    bool popup;
  } steps[] = {{1, 3000, 1, false}, {2, 3000, 1, false}, {1, 3000, 2, false}, {1, 3000, 3, false},
               {1, 3000, 4, false}, {1, 3000, 5, false}, {1, 3000, 6, false}, {1, 3000, 7, false},
               {1, 6000, 7, false}, {1, 6000, 7, false}, {1, 4000, 8, true},  {1, 4000, 9, true},
               {1, 7000, 7, false}};
  for (const Step& s : steps) {
    track.mNextKick = s.nextKick;
    g->GemPass(0, s.lanes);
    EXPECT_EQ(g->KickPassCounter(), s.counter);
    // The popup's name is checked too, since another popup could be showing on the same object.
    EXPECT_EQ(g->PopupShowing() && g->CurrentPopup() == Symbol("kick"), s.popup) << "counter " << s.counter;
  }
  track.mNextKick = 3000;
  // The counter starts from the 7 left by the last row, so the popup is up well before the eighth
  // pass. The swing then has both a popup to hide and a count to clear.
  for (int i = 0; i < 8; i++) g->GemPass(0, 1);
  EXPECT_TRUE(g->PopupShowing());
  g->KickSwing();
  EXPECT_EQ(g->KickPassCounter(), 0);
  EXPECT_FALSE(g->PopupShowing());

  // Guitar tracks do not count.
  g->SetProperty(Symbol("instrument"), DataNode(Symbol("guitar")));
  g->GemPass(0, 1);
  EXPECT_EQ(g->KickPassCounter(), 0);
}

TEST_F(GemTrackDirTest, MashesPlayTheirLaneAndFillsTheirStep) {
  GemDirTestTrack track;
  GemTrackDir* g = MakeRoot<GemTrackDir>("track");
  for (int i = 0; i < 5; i++) {
    g->SetProperty(Symbol(MakeString("gem_mash_%d_anim", i)), DataNode(Make<GemDirTestAnim>(MakeString("gem%d", i), g)));
    // Drum mashes are numbered from 1, so lane 0 has none. That is why the drum case for lane 0
    // below expects nothing to play.
    if (i) g->SetProperty(Symbol(MakeString("drum_mash_%d_anim", i)), DataNode(Make<GemDirTestAnim>(MakeString("drum%d", i), g)));
  }
  Triggers(g, {"fill1.trig", "fill2.trig", "fill3.trig"});
  for (int i = 1; i <= 3; i++) {
    g->SetProperty(Symbol(MakeString("fill_hit_%d_trig", i)), DataNode(g->FindObject(MakeString("fill%d.trig", i), false)));
  }
  g->BandTrack::Init(&track);
  // For a left-handed drummer the lanes 1 to 4 are mirrored, so lane 2 plays 5 - 2 = 3. Lane 0 has
  // an animation on guitar but not on drums, and lane 7 plays nothing with or without mirroring.
  struct Case {
    const char* instrument;
    bool lefty;
    int lane;
    const char* played;
  } cases[] = {{"drum", true, 2, "drum3 played"}, {"drum", false, 2, "drum2 played"}, {"drum", false, 0, nullptr},
               {"guitar", false, 0, "gem0 played"}, {"guitar", false, 7, nullptr}, {"drum", true, 7, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.instrument << " lane " << c.lane << (c.lefty ? " lefty" : ""));
    gBandTrackLog.clear();
    track.mLefty = c.lefty;
    g->SetProperty(Symbol("instrument"), DataNode(Symbol(c.instrument)));
    g->Handle(Message("mash", c.lane), true);
    // The whole log is compared, so a second animation playing beside the right one fails as well.
    EXPECT_EQ(gBandTrackLog, c.played ? std::vector<std::string>{c.played} : std::vector<std::string>{});
  }
  gBandTrackLog.clear();
  // Steps count from 1 to 3. The 0 and the 4 lie just outside and must fire nothing, which leaves
  // two entries in the log.
  for (int step : {0, 1, 3, 4}) g->FillHit(step);
  EXPECT_EQ(gBandTrackLog, (std::vector<std::string>{"fill1.trig", "fill3.trig"}));
}

// In co-op the intro triggers fire in track order a quarter second apart from 0.05 UI seconds;
// otherwise all after 0.55; a player who failed at the start gets none.
TEST_F(GemTrackDirTest, IntroTriggersFollowTheTrackOrderInCoop) {
  // The play mode is a global script variable, so its value is copied here and put back after the
  // loop for the tests that follow.
  DataNode saved = *DataVariable(Symbol("game.play_mode"));
  struct Case {
    const char* mode;
    float fires[3];
  } cases[] = {{"coop", {0.05f, 0.30f, 0.55f}}, {"h2h", {0.55f, 0.55f, 0.55f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    *DataVariable(Symbol("game.play_mode")) = DataNode(Symbol(c.mode));
    // The UI clock goes back to 0 before the intros are scheduled, so the due times in the table
    // count from the same start in both modes.
    TheTaskMgr.SetUISeconds(0, true);
    std::vector<GemTrackDir*> row = Row(3);
    BandTrackTestTrack tracks[3];
    for (int i = 0; i < 3; i++) {
      EventTrigger* t = new BandTrackTestTrigger;
      t->SetName(MakeString("intro%d.trig", i), row[size_t(i)]);
      row[size_t(i)]->SetProperty(Symbol("intro_trig"), DataNode(static_cast<Cvn::Object*>(t)));
      row[size_t(i)]->BandTrack::Init(&tracks[i]);
      row[size_t(i)]->PlayIntro();
    }
    // Each due time is bracketed by a moment just before and just after it: 0.04 and 0.06 around
    // 0.05, 0.29 and 0.31 around 0.30, 0.54 and 0.56 around 0.55.
    for (float t : {0.04f, 0.06f, 0.29f, 0.31f, 0.54f, 0.56f}) {
      TheTaskMgr.SetUISeconds(t, false);
      TheTaskMgr.Poll();
      for (int i = 0; i < 3; i++) {
        // The comparison becomes 0 or 1, so a trigger must fire exactly once and not again on
        // later polls. In co-op track 1 expects 0 at 0.29 and 1 at 0.31, while in h2h it still
        // expects 0 at 0.31.
        EXPECT_EQ(Count(MakeString("intro%d.trig", i)), int(c.fires[i] < t)) << "track " << i << " at " << t;
      }
    }
    for (GemTrackDir* g : row) g->Retract(true);
    // The second mode uses the same trigger names, so entries left in the log would be counted
    // again.
    gBandTrackLog.clear();
  }
  *DataVariable(Symbol("game.play_mode")) = saved;

  std::vector<GemTrackDir*> row = Row(1);
  BandTrackTestTrack failed;
  failed.mFailedAtStart = true;
  Triggers(row[0], {"intro.trig"});
  row[0]->SetProperty(Symbol("intro_trig"), DataNode(row[0]->FindObject("intro.trig", false)));
  row[0]->BandTrack::Init(&failed);
  row[0]->PlayIntro();
  // No task may even be scheduled, which is stricter than seeing that the trigger does not fire.
  EXPECT_EQ(row[0]->IntroTask(), nullptr);
}

TEST_F(GemTrackDirTest, AResetSetsUpTheInstrumentsPlateLanesAndEffects) {
  GemTrackDir* g = MakeRoot<GemTrackDir>("track");
  RndDir* drumPlate = Make<RndDir>("smasher_plate_drum", g);
  RndGroup* afterGems = Make<RndGroup>("after_gems.grp", drumPlate);
  Make<RndGroup>("smasher_lanes.grp", drumPlate);
  RndDir* guitarPlate = Make<RndDir>("smasher_plate_guitar", g);
  RndGroup* drumLanes = Make<RndGroup>("track_lanes_drum.grp", g);
  RndGroup* guitarLanes = Make<RndGroup>("track_lanes_guitar.grp", g);
  RndGroup* drumFx = Make<RndGroup>("smasher_fx_drum.grp", g);
  RndGroup* guitarFx = Make<RndGroup>("smasher_fx_guitar.grp", g);
  RndMat* lanesMat = Make<RndMat>("track_lanes.mat", g);
  RndMat* localMat = Make<RndMat>("track_lanes_local.mat", g);
  RndMesh* lane = Make<RndMesh>("lane.mesh", g);
  // The lane starts on the shared material and is put in the drum lanes group, so that the reset
  // can be seen to swap it for the local one.
  lane->SetMat(lanesMat);
  drumLanes->AddObject(lane);
  g->SetProperty(Symbol("instrument"), DataNode(Symbol("drum")));
  g->TrackReset();
  // The second reset is deliberate: adding the plate's groups must not pile up when a track is
  // reset again.
  g->TrackReset();
  EXPECT_TRUE(drumLanes->Showing());
  EXPECT_FALSE(guitarLanes->Showing());
  EXPECT_TRUE(drumFx->Showing());
  EXPECT_FALSE(guitarFx->Showing());
  EXPECT_EQ(g->SmasherPlate(), drumPlate);
  EXPECT_EQ(g->Handle(Message("get_smasher_plate"), true).GetObj(), drumPlate);
  int held = 0;
  for (Cvn::Object* o : drumFx->Objects()) held += o == afterGems;
  EXPECT_EQ(held, 1) << "two resets add the plate's group once";
  // The two members are the lane mesh from above and the plate's smasher_lanes.grp.
  EXPECT_EQ(drumLanes->Objects().size(), 2);
  EXPECT_EQ(lane->Mat(), localMat);

  // Bass has no plate or lanes of its own here and uses the guitar's. Changing the instrument must
  // also hide what the drum reset had shown.
  g->SetProperty(Symbol("instrument"), DataNode(Symbol("bass")));
  g->TrackReset();
  EXPECT_EQ(g->SmasherPlate(), guitarPlate);
  EXPECT_TRUE(guitarLanes->Showing());
  EXPECT_FALSE(drumLanes->Showing());
  EXPECT_EQ(g->MaxMultiplier(), 6);
}

TEST_F(GemTrackDirTest, ARemotePlayersTrackFades) {
  // Either flag alone makes the player remote. A remote track takes the fade it is given, 0.5, and
  // its feedback gets 0.4, while a local one gets 1 for both.
  struct Case {
    bool net, simulated;
    float fade, feedback;
  } cases[] = {{true, false, 0.5f, 0.4f}, {false, false, 1.0f, 1.0f}, {false, true, 0.5f, 0.4f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "net " << c.net << ", simulated " << c.simulated);
    BandTrackTestTrack track;
    track.mNet = c.net;
    GemTrackDir* g = MakeRoot<GemTrackDir>("track");
    RndEnviron* env = Make<RndEnviron>("track.env", g);
    // Unlike track.env this environment is not bound to a property, so the directory must reach it
    // by name and fade it to the same value.
    RndEnviron* miss = Make<RndEnviron>("track_miss_gems.env", g);
    BandTrackTestDir* feedback = Make<BandTrackTestDir>("feedback", g);
    g->SetProperty(Symbol("track_env"), DataNode(static_cast<Cvn::Object*>(env)));
    g->SetProperty(Symbol("player_feedback"), DataNode(static_cast<Cvn::Object*>(feedback)));
    g->SetProperty(Symbol("simulated_net"), DataNode(int(c.simulated)));
    // The script type stores the argument of set_fade in a global variable, which makes the
    // message sent to the feedback object visible to the test.
    DataArray* type = DataReadString("(feedback (set_fade ($f) {set $gem_dir_fade $f}))");
    feedback->SetTypeDef(type->Array(0));
    type->Release();
    g->SyncObjects();
    g->BandTrack::Init(&track);
    *DataVariable(Symbol("gem_dir_fade")) = DataNode(0);
    // The variable has just been set to 0, so the value checked below can only come from this
    // call.
    g->SetPlayerLocal(0.5f);
    EXPECT_EQ(env->FadeMax(), c.fade);
    EXPECT_EQ(miss->FadeMax(), c.fade);
    EXPECT_FLOAT_EQ(DataVariable(Symbol("gem_dir_fade"))->LiteralFloat(), c.feedback);
  }
}

}  // namespace
