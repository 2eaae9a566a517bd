// The band track block inside the track directories' records: which references each kind of
// directory stores, the old order of revision 0, an instance read from its own file, and copies.
#include "BandTrackTestUtil.h"
#include "support/NoticeCatcher.h"

namespace {

class BandTrackFile : public BandTrackTest {
 protected:
  // A track directory, the root of its own file, holding every object the block names (a
  // stored name is looked up where the directory itself is named).
  BandTrackTestGem* MakeTrack(const char* name) {
    BandTrackTestGem* g = Own(new BandTrackTestGem);
    g->SetName(name, g);
    for (const char* dir : {"spm", "streak", "intro", "popup", "feedback", "failed"}) {
      // The track refers to this one as a StreakMeter, so a plain RndDir would not do; the other
      // directories need no special type.
      if (std::string(dir) == "streak") {
        Make<StreakMeter>(dir, g);
      } else {
        Make<RndDir>(dir, g);
      }
    }
    Triggers(g, {"r.trig", "s.trig", "d.trig", "sd.trig", "i.trig"});
    return g;
  }
  // The objects are looked up by name inside the track, so it must come from MakeTrack, which
  // creates them.
  static void Bind(BandTrackTestGem* g) {
    struct {
      const char* prop;
      const char* obj;
    } refs[] = {{"star_power_meter", "spm"}, {"streak_meter", "streak"}, {"player_intro", "intro"},
                {"popup_object", "popup"},  {"player_feedback", "feedback"}, {"failed_feedback", "failed"},
                {"retract_trig", "r.trig"}, {"reset_trig", "s.trig"},     {"deploy_trig", "d.trig"},
                {"stop_deploy_trig", "sd.trig"}, {"intro_trig", "i.trig"}};
    for (const auto& r : refs) g->SetProperty(Symbol(r.prop), DataNode(g->FindObject(r.obj, false)));
    // Both values differ from what an untouched track has, so finding them on another track shows
    // that they were really carried over.
    g->SetProperty(Symbol("instrument"), DataNode(Symbol("drum")));
    g->SetProperty(Symbol("simulated_net"), DataNode(1));
  }
  // The names of what the track refers to, in the block's order ("" for none).
  static std::vector<std::string> Refs(const BandTrack* t) {
    std::vector<std::string> out;
    for (const Cvn::Object* o : std::initializer_list<const Cvn::Object*>{
             t->StarPowerMeter(), t->GetStreakMeter(), t->PlayerIntro(), t->PopupObject(), t->PlayerFeedback(),
             t->FailedFeedback(), t->RetractTrig(), t->ResetTrig(), t->DeployTrig(), t->StopDeployTrig(),
             t->IntroTrig()}) {
      out.push_back(o ? o->Name() : "");
    }
    return out;
  }
};

TEST_F(BandTrackFile, EachKindOfDirectoryStoresItsReferences) {
  const std::vector<std::string> all = {"spm",    "streak", "intro", "popup",   "feedback", "failed",
                                        "r.trig", "s.trig", "d.trig", "sd.trig", "i.trig"};
  // A proxy that is not a vocal track stores only the four HUD references; its meters and triggers
  // stay in its own file.
  const std::vector<std::string> hudOnly = {"", "", "intro", "popup", "feedback", "failed", "", "", "", "", ""};
  const std::vector<std::string> none(11, "");
  struct Case {
    bool proxy, vocal;
    // This is a reference, so the lists above must outlive the cases.
    const std::vector<std::string>& refs;
  } cases[] = {{false, false, all}, {false, true, all}, {true, false, hudOnly}, {true, true, none}};
  BandTrackTestGem* written = MakeTrack("written");
  Bind(written);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "proxy " << c.proxy << ", vocal " << c.vocal);
    // Every case reads into a new, unbound track, so no reference can be left over from the case
    // before.
    BandTrackTestGem* read = MakeTrack("read");
    MemStream s;
    written->SaveTrack(s, c.proxy, c.vocal);
    // A marker follows the block. A reader that takes one name too few or too many would read
    // other bytes in its place.
    s << uint32_t(0xC0FFEE11);
    s.Seek(0, BinStream::kSeekBegin);
    read->LoadTrack(s, c.proxy, false, c.vocal);
    uint32_t end = 0;
    s >> end;
    EXPECT_EQ(end, 0xC0FFEE11u) << "the block was not read to its end";
    EXPECT_EQ(Refs(read), c.refs);
    EXPECT_EQ(read->Instrument(), Symbol("drum"));
    EXPECT_TRUE(read->SimulatedNet());
  }
}

TEST_F(BandTrackFile, TheCurrentBlockIsByteExact) {
  BandTrackTestGem* g = MakeTrack("g");
  g->SetProperty(Symbol("instrument"), DataNode(Symbol("bass")));
  // The streak meter is bound but the block is saved as a proxy, so its name must not appear in
  // the bytes.
  g->SetProperty(Symbol("streak_meter"), DataNode(g->FindObject("streak", false)));
  MemStream s;
  g->SaveTrack(s, true, false);
  // The revision 1 takes four bytes with the highest first, the simulated-net flag one byte, and
  // the instrument a four-byte length of 4 and its letters. The four unset HUD references are each
  // a zero length, which gives the 16 zeros and 29 bytes in all.
  const std::string expected = std::string("\0\0\0\1", 4) + std::string("\0", 1) + std::string("\0\0\0\4bass", 8) +
                               std::string(16, '\0');
  EXPECT_EQ(Buffer(s), expected);
}

// Revision 0 kept the two meters after the intro card.
TEST_F(BandTrackFile, RevisionZeroReadsTheMetersInTheOldOrder) {
  struct Case {
    bool proxy, vocal;
    std::vector<std::string> refs;
  } cases[] = {
      {false, false, {"spm", "streak", "intro", "popup", "feedback", "failed", "r.trig", "s.trig", "d.trig", "sd.trig", "i.trig"}},
      {true, false, {"spm", "streak", "intro", "popup", "feedback", "failed", "", "", "", "", ""}},
      {true, true, {"", "", "", "", "", "", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "proxy " << c.proxy << ", vocal " << c.vocal);
    MemStream s;
    // The old block is put together by hand, since SaveTrack writes the current revision.
    s << int32_t(0) << uint8_t(0) << Symbol("vocals");
    // Here the intro comes before the two meters, and a proxy that is not vocal stores the meters
    // as well, which revision 1 leaves out. The reader has to consume them in this order, or the
    // names end up on the wrong references.
    if (!c.proxy || !c.vocal) s << "intro" << "spm" << "streak" << "popup" << "feedback" << "failed";
    if (!c.proxy) s << "r.trig" << "s.trig" << "d.trig" << "sd.trig" << "i.trig";
    s << uint32_t(0xC0FFEE11);
    s.Seek(0, BinStream::kSeekBegin);
    BandTrackTestGem* read = MakeTrack("read");
    read->LoadTrack(s, c.proxy, false, c.vocal);
    uint32_t end = 0;
    s >> end;
    EXPECT_EQ(end, 0xC0FFEE11u);
    EXPECT_EQ(Refs(read), c.refs);
    EXPECT_EQ(read->Instrument(), Symbol("vocals"));
  }
}

TEST_F(BandTrackFile, AnInstanceReadFromItsOwnFileKeepsItsValues) {
  BandTrackTestGem* written = MakeTrack("written");
  Bind(written);
  MemStream s;
  written->SaveTrack(s, true, false);
  s.Seek(0, BinStream::kSeekBegin);
  BandTrackTestGem* read = MakeTrack("read");
  read->SetProperty(Symbol("instrument"), DataNode(Symbol("guitar")));
  // The third argument marks a track already read from its own file. The stream holds drum and a
  // set flag, but the track keeps guitar and its cleared flag; the block's references are still
  // taken.
  read->LoadTrack(s, true, true, false);
  EXPECT_EQ(read->Instrument(), Symbol("guitar"));
  EXPECT_FALSE(read->SimulatedNet());
  EXPECT_EQ(Refs(read)[2], "intro");
}

TEST_F(BandTrackFile, ALaterRevisionOrACutBlockIsRefused) {
  BandTrackTestGem* read = MakeTrack("read");
  {
    MemStream s;
    // The revision is one above the current 1. The set flag after it must not reach the track, so
    // the refusal has to come before any value is applied.
    s << int32_t(2) << uint8_t(1) << Symbol("drum");
    s.Seek(0, BinStream::kSeekBegin);
    NoticeCatcher notices;
    read->LoadTrack(s, false, false, false);
    EXPECT_TRUE(notices.Saw("BandTrack revision 2"));
    EXPECT_FALSE(read->SimulatedNet());
  }
  // Cut short: nothing of what follows is bound, and nothing breaks.
  MemStream s;
  // The stream ends straight after the flag, so reading the instrument already fails and every
  // reference must stay unset.
  s << int32_t(1) << uint8_t(1);
  s.Seek(0, BinStream::kSeekBegin);
  read->LoadTrack(s, false, false, false);
  EXPECT_TRUE(s.Fail());
  EXPECT_EQ(Refs(read), std::vector<std::string>(11, ""));
}

TEST_F(BandTrackFile, ACopyTakesTheReferencesButNotTheTrackOrItsState) {
  BandTrackTestGem* from = MakeTrack("from");
  Bind(from);
  from->BandTrack::Init(&mTrack);
  // This gives the source a parent, a disabled state and a waiting task, so the checks below can
  // tell what a copy leaves behind.
  from->DisablePlayer(0);
  BandTrackTestGem* to = MakeTrack("to");
  to->CopyTrack(from);
  EXPECT_EQ(Refs(to), Refs(from));
  EXPECT_EQ(to->Instrument(), Symbol("drum"));
  EXPECT_TRUE(to->Disabled());
  EXPECT_EQ(to->Parent(), nullptr);
  // The waiting task belongs to the source alone, so the copy has no failure message of its own to
  // send.
  EXPECT_EQ(to->PendingFailedTask(), nullptr);
}

}  // namespace
