// The vocal track directory's stored form: the current revision byte for byte, the older
// revisions as they were written, the oldest one's prototype conversion, instances and copies.
#include "BandTrackTestUtil.h"
#include "bandobjects/VocalTrackDir.h"
#include "render/TransAnim.h"
#include "render/Text.h"
#include "support/NoticeCatcher.h"

namespace {

// The prototype type mixes values that fit their fields (0.9 and 4.0 for floats) with ones that do
// not (a symbol for the tonic, the integer 7 for a float width), besides a script and an editor
// block. The two track_graphics switches are the reverse of what the fixture's destructor sets, so
// a load that reads them shows.
const char* kVocalFileConfig =
    "(rnd (shadow_plane 0 0 1 0))"
    " (objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (PanelDir (types)) (Trans (types))"
    " (Mesh (types)) (Mat (types)) (Group (types)) (EventTrigger (types)) (PropAnim (types)) (Text (types))"
    " (StreakMeterDir (types)) (BandLabel (types)) (UILabel (types)) (UIComponent (types))"
    " (VocalTrackDir (types (vocal_harmony_prototype (lead_lyric_height 0.9) (pitch_window_height 4.0)"
    "  (tonic vox) (now_bar_width 7) (reset {print x}) (editor (lead_lyric_height float))))))"
    " (track_graphics (show_phoneme_tubes 1) (allow_tube_glow 0))";

class VocalTrackDirFile : public BandTrackTest {
 protected:
  VocalTrackDirFile() : mVocalConfig(kVocalFileConfig) {}
  // The two switches are static and every load overwrites them from the configuration. They are
  // put back here so that they do not leak into tests that run later in the same process.
  ~VocalTrackDirFile() override {
    VocalTrackDir::SetShowPhonemeTubes(false);
    VocalTrackDir::SetAllowTubeGlow(true);
  }

  // The root of its own file holding every object a record names.
  VocalTrackDir* MakeVox(const char* name) {
    // The directory is named within itself, which makes it its own root. Records hold references
    // as names, so each directory made here resolves them to its own objects, and two of them can
    // be compared by name.
    VocalTrackDir* d = Own(new VocalTrackDir);
    d->SetName(name, d);
    for (const char* m : {"window.mesh", "overlay.mesh", "lead.mesh", "harmony.mesh", "left.mesh", "right.mesh",
                          "now.mesh"}) {
      Make<RndMesh>(m, d);
    }
    Triggers(d, {"feedback.trig", "sparkles.trig", "success.trig"});
    for (const char* t : {"lead.txt", "harmony.txt", "lead_ph.txt", "harmony_ph.txt"}) Make<RndText>(t, d);
    for (const char* a : {"scale.anim", "offset.anim"}) Make<RndPropAnim>(a, d);
    for (const char* m : {"lead_deploy.mat", "harmony_deploy.mat"}) Make<RndMat>(m, d);
    for (const char* o : {"config", "tubes", "arrows", "fonts"}) Make<Cvn::Object>(o, d);
    for (const char* t : {"a.trans", "b.trans"}) Make<RndTransformable>(t, d);
    return d;
  }

  // Every saved field away from its default.
  static void Fill(VocalTrackDir* d) {
    // This looks a target up by name in the same directory, so MakeVox must have created it; a
    // misspelt name would leave the reference null.
    auto obj = [d](const char* n) { return DataNode(d->FindObject(n, false)); };
    // The table drives SetProperty, so filling also exercises the property names. The numbers
    // differ from one another where two neighbouring fields could be swapped, such as -30 and 31
    // for the track's left and right.
    struct {
      const char* prop;
      DataNode value;
    } values[] = {
        {"configurable_objects", DataNode(0)},  // set below
        {"vox_configuration", obj("config")},
        {"min_pitch_range", DataNode(14.0f)},
        {"arrow_smoothing", DataNode(0.5f)},
        {"side_fade_length", DataNode(2.5f)},
        {"phrase_feedback_trig", obj("feedback.trig")},
        {"spotlight_sparkles_only_trig", obj("sparkles.trig")},
        {"spotlight_phrase_success_trig", obj("success.trig")},
        {"pitch_window", DataNode(0)},
        {"pitch_window_height", DataNode(3.5f)},
        {"pitch_window_mesh", obj("window.mesh")},
        {"pitch_window_overlay", obj("overlay.mesh")},
        {"lead_lyrics", DataNode(0)},
        {"lead_lyric_height", DataNode(0.6f)},
        {"lead_lyric_mesh", obj("lead.mesh")},
        {"harmony_lyrics", DataNode(0)},
        {"harmony_lyric_height", DataNode(0.7f)},
        {"harmony_lyric_mesh", obj("harmony.mesh")},
        {"left_deco_mesh", obj("left.mesh")},
        {"right_deco_mesh", obj("right.mesh")},
        {"now_bar_width", DataNode(0.3f)},
        {"now_bar_mesh", obj("now.mesh")},
        {"remote", DataNode(1)},
        {"track_left", DataNode(-30.0f)},
        {"track_right", DataNode(31.0f)},
        {"track_bottom", DataNode(1.0f)},
        {"track_top", DataNode(11.0f)},
        {"pitch_bottom", DataNode(2.0f)},
        {"pitch_top", DataNode(6.0f)},
        {"now_bar", DataNode(-12.0f)},
        {"pitch_guides", DataNode(Symbol("chromatic"))},
        {"tube_style", obj("tubes")},
        {"arrow_style", obj("arrows")},
        {"font_style", obj("fonts")},
        {"last_min", DataNode(40.0f)},
        {"last_max", DataNode(70.0f)},
        {"middle_c_z_pos", DataNode(4.5f)},
        {"tonic", DataNode(62)},
        {"range_scale_anim", obj("scale.anim")},
        {"range_offset_anim", obj("offset.anim")},
        {"lead_deploy_mat", obj("lead_deploy.mat")},
        {"harmony_deploy_mat", obj("harmony_deploy.mat")},
    };
    for (const auto& v : values) {
      // The list's entry is only a placeholder with no usable value; its two members are pushed
      // straight onto the field below.
      if (std::string(v.prop) != "configurable_objects") d->SetProperty(Symbol(v.prop), v.value);
    }
    // Two members in a fixed order, so that a load which drops one or reverses them changes the
    // text that Fields builds.
    d->mConfigurableObjects.push_back(d->Find<RndTransformable>("a.trans", false));
    d->mConfigurableObjects.push_back(d->Find<RndTransformable>("b.trans", false));
    // The four texts are not in the table above and are set on the fields directly.
    d->mLeadText = d->Find<RndText>("lead.txt", false);
    d->mHarmonyText = d->Find<RndText>("harmony.txt", false);
    d->mLeadPhonemeText = d->Find<RndText>("lead_ph.txt", false);
    d->mHarmonyPhonemeText = d->Find<RndText>("harmony_ph.txt", false);
    // Two entries in each table, with keys far apart, check the stored count and keys as well as
    // the values.
    d->SetLyricColor(5, Cvn::Color(0.25f, 0.5f, 0.75f, 1));
    d->SetLyricColor(30, Cvn::Color(1, 0, 0.5f, 0.5f));
    d->SetLyricAlpha(1, 0.4f);
    d->SetLyricAlpha(11, 0.8f);
    // Fields does not include the instrument, so tests that care about the band track part check
    // it separately.
    d->SetProperty(Symbol("instrument"), DataNode(Symbol("vocals")));
  }

  // The references' names and the scalar fields, as one comparable text.
  static std::string Fields(VocalTrackDir* d) {
    std::string out;
    // A null reference becomes "-", so one that failed to resolve shows up as a difference instead
    // of crashing the comparison.
    auto name = [](Cvn::Object* o) { return std::string(o ? o->Name() : "-"); };
    for (RndTransformable* t : d->mConfigurableObjects) out += name(t) + " ";
    for (Cvn::Object* o : std::initializer_list<Cvn::Object*>{
             d->mConfiguration, d->mPhraseFeedbackTrig, d->mSparklesOnlyTrig, d->mSpotlightSuccessTrig,
             d->mPitchWindowMesh, d->mPitchWindowOverlay, d->mLeadLyricMesh, d->mHarmonyLyricMesh, d->mLeftDecoMesh,
             d->mRightDecoMesh, d->mNowBarMesh, d->mTubeStyle, d->mArrowStyle, d->mFontStyle, d->mLeadText,
             d->mHarmonyText, d->mLeadPhonemeText, d->mHarmonyPhonemeText, d->mRangeScaleAnim, d->mRangeOffsetAnim,
             d->mLeadDeployMat, d->mHarmonyDeployMat}) {
      out += name(o) + " ";
    }
    // The format takes 22 arguments and must stay in step with them; a new field needs both a
    // specifier and an argument. The flags are cast to int to match %d. Since %g keeps six
    // significant digits, this text is for readable differences, and exact equality is left to the
    // byte comparison.
    out += MakeString("%g %g %g %d %g %d %g %d %g %d %g %g %g %g %g %g %g %s %g %g %g %d", d->mMinPitchRange,
                      d->mArrowSmoothing, d->mSideFadeLength, int(d->mPitchWindow), d->mPitchWindowHeight,
                      int(d->mLeadLyrics), d->mLeadLyricHeight, int(d->mHarmonyLyrics), d->mHarmonyLyricHeight,
                      int(d->mRemote), d->mTrackLeft, d->mTrackRight, d->mTrackBottom, d->mTrackTop, d->mPitchBottom,
                      d->mPitchTop, d->mNowBar, d->mPitchGuides.Str(), d->mLastMin, d->mLastMax, d->mMiddleCZ,
                      d->mTonic);
    // The key is written with each value, so a missing or extra entry shows as well as a changed
    // colour.
    for (const auto& [k, c] : d->LyricColors()) out += MakeString(" c%d=%g,%g,%g,%g", k, c.r, c.g, c.b, c.a);
    for (const auto& [k, a] : d->LyricAlphas()) out += MakeString(" a%d=%g", k, a);
    return out;
  }

  static std::string Saved(VocalTrackDir* d) {
    MemStream s;
    d->Save(s);
    return Buffer(s);
  }

  // Reads bytes (and a sentinel after them) into d: true when read to the sentinel.
  static bool LoadAll(VocalTrackDir* d, const std::string& bytes) {
    // A load that reads too little finds leftover record bytes where the sentinel should be, and
    // one that reads too much has already passed it; either way the comparison fails. The result
    // also requires that no revision is still held once the load is over.
    MemStream s;
    s.Write(bytes.data(), int(bytes.size()));
    s << uint32_t(0xC0FFEE11);
    s.Seek(0, BinStream::kSeekBegin);
    d->Load(s);
    uint32_t end = 0;
    s >> end;
    return end == 0xC0FFEE11u && Cvn::Object::NumRevs() == 0;
  }

  // The body of revisions 2 to 5, as those revisions wrote it, between the render directory's
  // data and the band track block.
  static void OldBody(BinStream& s, int rev) {
    // Nothing in the stream marks where a field begins, so the order and width of each write
    // matter: one wrong size shifts everything after it. Revisions below 3 carry extra values that
    // the loader has to step over, those below 5 two more names, and those from 4 on the phoneme
    // texts and deploy materials.
    s << int32_t(1) << "a.trans" << "config" << "dropped";
    s << 14.0f << 0.5f;
    // This extra value sits right before the side fade length. If the loader did not skip it, the
    // length would come out as 99 instead of the 2.5 that the test expects.
    if (rev < 3) s << 99.0f;
    s << 2.5f;
    if (rev < 3) s << int32_t(2) << Cvn::Color(1, 1, 1, 1) << Cvn::Color(0, 0, 0, 1) << "x" << "y" << "z" << "w";
    s << "feedback.trig" << "sparkles.trig" << "success.trig";
    // A table is stored as a count followed by key and value pairs: here one colour under key 5,
    // then one alpha of 0.4 under key 1.
    s << int32_t(1) << int32_t(5) << Cvn::Color(0.25f, 0.5f, 0.75f, 1);
    s << int32_t(1) << int32_t(1) << 0.4f;
    if (rev < 5) s << "old_streak_a" << "old_streak_b";
    // Flags take a single byte here, unlike the 32-bit counts, so the explicit uint8_t must stay.
    s << uint8_t(0) << 3.5f << "window.mesh" << "overlay.mesh" << uint8_t(1) << 0.6f << "lead.mesh";
    s << uint8_t(1) << 0.7f << "harmony.mesh";
    if (rev < 3) s << Symbol("a") << Symbol("b") << Symbol("c") << 1.0f << uint8_t(1);
    s << "left.mesh" << "right.mesh" << 0.3f;
    if (rev < 3) s << uint8_t(0);
    s << "now.mesh" << uint8_t(1);
    // Left, right, bottom and top of the track, bottom and top of the pitch area, then the now
    // bar: the same numbers that Fill sets, in the order they are stored.
    s << -30.0f << 31.0f << 1.0f << 11.0f << 2.0f << 6.0f << -12.0f << Symbol("chromatic");
    s << "tubes" << "arrows" << "fonts" << "lead.txt" << "harmony.txt";
    if (rev >= 4) s << "lead_ph.txt" << "harmony_ph.txt";
    s << 40.0f << 70.0f << 4.5f << int32_t(62);
    if (rev < 3) s << "gone" << uint8_t(1) << uint8_t(0);
    s << "scale.anim" << "offset.anim";
    if (rev >= 4) s << "lead_deploy.mat" << "harmony_deploy.mat";
  }

  ScopedConfig mVocalConfig;
};

TEST_F(VocalTrackDirFile, TheCurrentRevisionSavesLoadsAndSavesAgainByteForByte) {
  VocalTrackDir* written = MakeVox("written");
  // Starting from values away from the defaults makes a field that is not saved visible, since the
  // reader would still hold its default there.
  Fill(written);
  const std::string once = Saved(written);
  ASSERT_GE(once.size(), 4u);
  // The length is given because the expected bytes begin with zeros, at which a plain literal
  // would end.
  EXPECT_EQ(once.substr(0, 4), std::string("\0\0\0\6", 4)) << "revision 6, big-endian";
  VocalTrackDir* read = MakeVox("read");
  NoticeCatcher notices;
  ASSERT_TRUE(LoadAll(read, once));
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
  EXPECT_EQ(Fields(read), Fields(written));
  EXPECT_EQ(read->Instrument(), Symbol("vocals"));
  // Saving what was read must give the same bytes. This catches differences that the rounded text
  // from Fields would hide.
  EXPECT_EQ(Saved(read), once);
  // The switches come from the system configuration on every load.
  EXPECT_TRUE(VocalTrackDir::ShowPhonemeTubes());
  EXPECT_FALSE(VocalTrackDir::AllowTubeGlow());
}

TEST_F(VocalTrackDirFile, OlderRevisionsLoadWhatTheyStored) {
  // The scratch directory only supplies the parts around the old body, the render directory's data
  // and the band track block. Its own vocal fields are never written.
  VocalTrackDir* scratch = MakeVox("scratch");
  for (int rev = 2; rev <= 5; rev++) {
    SCOPED_TRACE(rev);
    MemStream s;
    s << int32_t(rev);
    // The qualified call writes the render directory's part alone; a plain Save would write a
    // whole record of the current revision.
    scratch->RndDir::Save(s);
    OldBody(s, rev);
    scratch->SaveTrack(s, false, true);
    // Each revision gets a fresh reader, so a value left by the revision before cannot make a
    // check pass.
    VocalTrackDir* read = MakeVox("read");
    NoticeCatcher notices;
    ASSERT_TRUE(LoadAll(read, Buffer(s))) << "not read to its end";
    EXPECT_EQ(read->mMinPitchRange, 14.0f);
    EXPECT_EQ(read->mSideFadeLength, 2.5f);
    EXPECT_EQ(read->mPhraseFeedbackTrig.Ptr(), read->FindObject("feedback.trig", false));
    EXPECT_EQ(read->GetLyricColor(5).g, 0.5f);
    EXPECT_EQ(read->GetLyricAlpha(1), 0.4f);
    EXPECT_EQ(read->mNowBarMesh.Ptr(), read->FindObject("now.mesh", false));
    EXPECT_TRUE(read->mRemote);
    EXPECT_EQ(read->mPitchGuides, Symbol("chromatic"));
    EXPECT_EQ(read->mTonic, 62);
    EXPECT_EQ(read->mRangeOffsetAnim.Ptr(), read->FindObject("offset.anim", false));
    // Revision 4 brought the phoneme texts and the deploy materials.
    EXPECT_EQ(read->mLeadPhonemeText.Ptr() != nullptr, rev >= 4);
    EXPECT_EQ(read->mHarmonyDeployMat.Ptr() != nullptr, rev >= 4);
    // Values that are stepped over and names that are dropped must not raise a notice.
    EXPECT_EQ(notices.Count(), 0) << notices.Last();
  }
}

TEST_F(VocalTrackDirFile, ATableReadMergesIntoTheOneHeld) {
  VocalTrackDir* written = MakeVox("written");
  // Three green entries are saved, and the reader starts with ten red ones. After the load keys 1
  // to 3 are green while 4 to 10 keep their red; a load that cleared the table first would leave
  // three entries instead of ten.
  for (int key : {1, 2, 3}) written->SetLyricColor(key, Cvn::Color(0, 1, 0, 1));
  VocalTrackDir* read = MakeVox("read");
  for (int key = 1; key <= 10; key++) read->SetLyricColor(key, Cvn::Color(1, 0, 0, 1));
  ASSERT_TRUE(LoadAll(read, Saved(written)));
  ASSERT_EQ(read->LyricColors().size(), 10u);
  for (int key = 1; key <= 10; key++) EXPECT_EQ(read->GetLyricColor(key).g, key <= 3 ? 1 : 0) << key;
}

// Revisions 0 and 1: the old block, of which a few fields survive; a prototype type gives the
// directory its declared values where the types agree.
TEST_F(VocalTrackDirFile, TheOldestRevisionsKeepTheirFewFieldsAndConvertThePrototype) {
  for (int rev = 0; rev <= 1; rev++) {
    SCOPED_TRACE(rev);
    VocalTrackDir* scratch = MakeVox("scratch");
    // The type travels inside the render directory's data. The reader is never given one, so
    // finding it there after the load shows that it came from the record.
    scratch->SetType(Symbol("vocal_harmony_prototype"));
    MemStream s;
    s << int32_t(rev);
    scratch->RndDir::Save(s);
    s << int32_t(7) << int32_t(8) << 9.0f << int32_t(10) << int32_t(1) << "b.trans";
    // Each colour gets its own red value in sixteenths, which a float holds exactly, so the checks
    // can compare with plain equality and tell which slot landed where.
    for (int i = 0; i < 14; i++) s << Cvn::Color(float(i) / 16, 0, 0, 1);
    for (int i = 0; i < 8; i++) s << "ref";
    s << Cvn::Color(1, 1, 1, 1) << Cvn::Color(1, 1, 1, 1) << 1.0f << 2.0f;
    // Revision 1 differs from revision 0 in this body by these two extra values alone.
    if (rev == 1) s << 3.0f << 4.0f;
    s << 5.0f << "ref" << uint8_t(1);
    // Of these four, the first becomes the minimum pitch range, the second the arrow smoothing and
    // the fourth the side fade length. The third is read past, just as 99 is in revision 2.
    s << 16.0f << 0.7f << 1.0f << 2.0f;
    s << int32_t(1) << Cvn::Color(1, 1, 1, 1) << int32_t(2) << 1.0f << 2.0f;
    for (int i = 0; i < 8; i++) s << "ref";
    // The second name is empty on purpose: it must leave the sparkles trigger null while its
    // neighbours are still read in place.
    s << "feedback.trig" << "" << "success.trig" << "x" << "y" << "z";
    scratch->SaveTrack(s, false, true);
    VocalTrackDir* read = MakeVox("read");
    NoticeCatcher notices;
    ASSERT_TRUE(LoadAll(read, Buffer(s))) << "not read to its end";
    // Unlike revisions 2 to 5, which load silently, these must tell the user that much was lost.
    EXPECT_TRUE(notices.Saw("VocalTrackDir class has changed significantly since this file was last saved.  Many"));
    EXPECT_EQ(read->Type(), Symbol("vocal_harmony_prototype"));
    ASSERT_EQ(read->mConfigurableObjects.size(), 1u);
    // This maps the position of an old colour to its key in today's table. The fourth one (i = 3,
    // red 3/16) must be found under key 21, for example.
    static const int kKeys[14] = {5, 6, 7, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30, 31};
    for (int i = 0; i < 14; i++) EXPECT_EQ(read->GetLyricColor(kKeys[i]).r, float(i) / 16) << kKeys[i];
    EXPECT_EQ(read->mMinPitchRange, 16.0f);
    EXPECT_EQ(read->mArrowSmoothing, 0.7f);
    EXPECT_EQ(read->mSideFadeLength, 2.0f);
    EXPECT_EQ(read->mPhraseFeedbackTrig.Ptr(), read->FindObject("feedback.trig", false));
    EXPECT_EQ(read->mSparklesOnlyTrig.Ptr(), nullptr);
    // From the prototype: floats onto floats; a symbol for the integer tonic and an integer for
    // the float now-bar width are skipped.
    EXPECT_EQ(read->mLeadLyricHeight, 0.9f);
    EXPECT_EQ(read->mPitchWindowHeight, 4.0f);
    // 60 and 0.2 are what the directory holds when nothing sets these fields, so neither the
    // symbol nor the 7 got through.
    EXPECT_EQ(read->mTonic, 60);
    EXPECT_EQ(read->mNowBarWidth, 0.2f);
  }
}

TEST_F(VocalTrackDirFile, AnInstanceStoresOnlyItsDirectoryAndItsBandTrackBlock) {
  // The second directory is made inside the first instead of being its own root, and that makes it
  // an instance.
  VocalTrackDir* holder = MakeVox("holder");
  VocalTrackDir* inst = Make<VocalTrackDir>("inst", holder);
  Fill(holder);
  MemStream s;
  inst->Save(s);
  MemStream parts;
  // The expected record is put together by hand: the revision, the render directory's part and the
  // band track block, with no vocal fields in between. The first flag to SaveTrack is true here
  // and false for the root directories elsewhere in these tests.
  parts << int32_t(6);
  inst->RndDir::Save(parts);
  inst->SaveTrack(parts, true, true);
  EXPECT_EQ(Buffer(s), Buffer(parts));
  // The switch is turned off before the load, so finding it on afterwards can only be the load's
  // doing.
  VocalTrackDir::SetShowPhonemeTubes(false);
  VocalTrackDir* read = Make<VocalTrackDir>("read", holder);
  MemStream in;
  in.Write(Buffer(s).data(), int(Buffer(s).size()));
  in.Seek(0, BinStream::kSeekBegin);
  read->Load(in);
  EXPECT_EQ(in.Tell(), in.BufferSize());
  EXPECT_TRUE(VocalTrackDir::ShowPhonemeTubes()) << "the switches are refreshed for instances too";
}

TEST_F(VocalTrackDirFile, ALaterRevisionOrADamagedRecordIsRefusedWithANotice) {
  VocalTrackDir* read = MakeVox("read");
  {
    MemStream s;
    // Revision 7 is one above the current 6, the smallest value that has to be refused.
    s << int32_t(7) << int32_t(0);
    s.Seek(0, BinStream::kSeekBegin);
    NoticeCatcher notices;
    read->Load(s);
    EXPECT_TRUE(notices.Saw("VocalTrackDir revision 7"));
    // The revision count is static and outlives this load, so a refused record must not leave an
    // entry in it.
    EXPECT_EQ(Cvn::Object::NumRevs(), 0);
  }
  // Cut short anywhere, the load ends without leaving a revision behind.
  VocalTrackDir* written = MakeVox("written");
  Fill(written);
  const std::string full = Saved(written);
  // The cuts leave the revision alone, a third of the record, half of it, and all but the last
  // three bytes. Only the clean end of the load is checked, not what the directory holds by then.
  for (size_t cut : {size_t(4), full.size() / 3, full.size() / 2, full.size() - 3}) {
    SCOPED_TRACE(cut);
    VocalTrackDir* r = MakeVox("cut");
    MemStream s;
    s.Write(full.data(), int(cut));
    s.Seek(0, BinStream::kSeekBegin);
    NoticeCatcher notices;
    r->Load(s);
    EXPECT_EQ(Cvn::Object::NumRevs(), 0);
  }
}

TEST_F(VocalTrackDirFile, ACopyTakesTheCopiedFieldsAndTheBandTrack) {
  VocalTrackDir* from = MakeVox("from");
  Fill(from);
  // Fill touches neither of these fields. The first is expected to be copied, while the second
  // keeps the target's own 0.3.
  from->mIsTop = false;
  from->mHiddenPartAlpha = 0.9f;
  VocalTrackDir* to = MakeVox("to");
  to->Copy(from, Cvn::Object::kCopyFull);
  EXPECT_EQ(Fields(to), Fields(from));
  EXPECT_FALSE(to->mIsTop);
  EXPECT_EQ(to->mHiddenPartAlpha, 0.3f) << "not copied";
  EXPECT_EQ(to->Instrument(), Symbol("vocals"));
}

}  // namespace
