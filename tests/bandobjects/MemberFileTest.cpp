// The band member's stored form: the current revision loads back as saved, and each older layout
// (hand-written records of revisions 1, 2, 6 and 7) loads the fields it has; references resolve
// only in the member's own file; copying takes over the show fields.
#include <gtest/gtest.h>

#include <string>

#include "MemberTestUtil.h"
#include "character/CharIKHead.h"
#include "support/ObjectParts.h"
#include "util/MemStream.h"

namespace {
constexpr uint32_t kMemberEnd = 0xC0FFEE11;

// Both load steps over the bytes, which they must read to the end.
void LoadMember(TqCharacter* m, MemStream& s) {
  s << kMemberEnd;
  s.Seek(0, BinStream::kSeekBegin);
  const int revs = Cvn::Object::NumRevs();
  m->PreLoad(s);
  m->PostLoad(s);
  uint32_t end = 0;
  s >> end;
  EXPECT_FALSE(s.Fail());
  EXPECT_EQ(end, kMemberEnd) << "the record was not read to its end";
  EXPECT_EQ(Cvn::Object::NumRevs(), revs);
}

std::string NameOf(Cvn::Object* o) { return o ? o->Name() : ""; }

class MemberFileTest : public MemberTest {
 protected:
  // A member to load into: named in itself (root) or in another directory, with a waypoint and a
  // singing IK of the saved names.
  TqCharacter* Target(bool root) {
    TqCharacter* m = new TqCharacter;
    if (root) {
      m->SetName("member", m);
    } else {
      m->SetName("member", mScene);
    }
    Make<Waypoint>("body2.way", m);
    Make<CharIKHead>("mic.ikhead", m);
    return m;
  }
  MemberFileTest() : mScene(new ObjectDir) { mScene->SetName("scene", mScene); }
  ~MemberFileTest() override { delete mScene; }
  ObjectDir* mScene;
};

TEST_F(MemberFileTest, TheCurrentRevisionLoadsBackAsSaved) {
  mMember->SetWaypoint(Make<Waypoint>("body2.way"));
  mMember->SetProperty(Symbol("mic_ik"), DataNode(static_cast<Cvn::Object*>(Make<CharIKHead>("mic.ikhead"))));
  mMember->SetTempo(Symbol("fast"));
  mMember->SetEra(Symbol("late"));
  mMember->SetSong(Symbol("anthem"));
  mMember->SetVenue(Symbol("arena"));
  mMember->SetProperty(Symbol("instrument_index"), DataNode(2));
  MemStream s;
  mMember->Save(s);
  // The revision word, then the member's fields after the character's part.
  uint32_t word = 0;
  s.Seek(0, BinStream::kSeekBegin);
  s >> word;
  EXPECT_EQ(word, 8u);
  s.Seek(0, BinStream::kSeekEnd);

  TqCharacter* back = Target(true);
  LoadMember(back, s);
  EXPECT_EQ(back->Tempo(), Symbol("fast"));
  EXPECT_EQ(back->Era(), Symbol("late"));
  EXPECT_EQ(back->Song(), Symbol("anthem"));
  EXPECT_EQ(back->Venue(), Symbol("arena"));
  EXPECT_EQ(back->InstrumentIndex(), 2);
  EXPECT_EQ(NameOf(back->GetWaypoint()), "body2.way");
  EXPECT_EQ(NameOf(back->MicIK()), "mic.ikhead");
  EXPECT_EQ(SavedPart(back), SavedPart(mMember));
  delete back;

  // A null waypoint is written as "" and stays null.
  mMember->SetWaypoint(nullptr);
  MemStream s2;
  mMember->Save(s2);
  back = Target(true);
  LoadMember(back, s2);
  EXPECT_EQ(back->GetWaypoint(), nullptr);
  delete back;
}

struct MemberRevCase {
  int rev;
  bool root;
  bool frozen;
  const char* tempo;
  const char* song;
  int instrument;
  const char* waypoint;
  const char* micIK;
};

class MemberRevisionTest : public MemberFileTest, public testing::WithParamInterface<MemberRevCase> {};

TEST_P(MemberRevisionTest, EachOlderLayoutLoads) {
  const MemberRevCase& c = GetParam();
  TqCharacter* back = Target(c.root);
  // The character's part as this member writes it, then the member's fields of that revision.
  MemStream s;
  s << int32_t(c.rev);
  back->Character::Save(s);
  if (c.rev < 2) s << true;
  if (c.rev < 5) s << int32_t(77);
  s << int32_t(0x2100);
  if (c.rev >= 3) s << Symbol("slow") << Symbol("late");
  if (c.rev >= 4) s << Symbol("ballad") << Symbol("club");
  if (c.rev >= 6) s << int32_t(3);
  if (c.rev >= 7) s << "body2.way";
  if (c.rev >= 8) s << "mic.ikhead";

  LoadMember(back, s);
  EXPECT_EQ(back->PlayFlagsValue(), 0x2100);
  EXPECT_EQ(back->Frozen(), c.frozen);
  EXPECT_EQ(back->Tempo(), Symbol(c.tempo));
  EXPECT_EQ(back->Era(), Symbol(c.rev >= 3 ? "late" : "early"));
  EXPECT_EQ(back->Song(), Symbol(c.song));
  EXPECT_EQ(back->Venue(), Symbol(c.rev >= 4 ? "club" : "none"));
  EXPECT_EQ(back->InstrumentIndex(), c.instrument);
  EXPECT_EQ(NameOf(back->GetWaypoint()), c.waypoint);
  EXPECT_EQ(NameOf(back->MicIK()), c.micIK);
  if (c.waypoint[0]) {
    EXPECT_EQ(back->GetWaypoint()->Dir(), back);
  }
  delete back;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MemberRevisionTest,
    testing::Values(MemberRevCase{1, true, true, "medium", "none", 0, "body.way", ""},
                    MemberRevCase{2, true, false, "medium", "none", 0, "body.way", ""},
                    MemberRevCase{6, true, false, "slow", "ballad", 3, "body.way", ""},
                    MemberRevCase{6, false, false, "slow", "ballad", 3, "", ""},
                    MemberRevCase{7, true, false, "slow", "ballad", 3, "body2.way", ""},
                    MemberRevCase{7, false, false, "slow", "ballad", 3, "", ""},
                    MemberRevCase{8, false, false, "slow", "ballad", 3, "", ""},
                    // A newer revision reads as the current one.
                    MemberRevCase{9, true, false, "slow", "ballad", 3, "body2.way", "mic.ikhead"}));

TEST_F(MemberFileTest, CopyTakesOverTheShowFieldsOnly) {
  TqCharacter* from = Target(true);
  from->SetTempo(Symbol("fast"));
  from->SetVenue(Symbol("arena"));
  from->SetWaypoint(from->Find<Waypoint>("body2.way", false));
  from->SetSongGroup("song_rock");
  from->SetStand(false);
  mMember->Copy(from, Cvn::Object::kCopyFull);
  EXPECT_EQ(mMember->Tempo(), Symbol("fast"));
  EXPECT_EQ(mMember->Venue(), Symbol("arena"));
  EXPECT_EQ(mMember->GetWaypoint(), from->GetWaypoint());
  EXPECT_STREQ(mMember->SongGroup(), "");
  EXPECT_TRUE(mMember->Stand());
  delete from;
  EXPECT_EQ(mMember->GetWaypoint(), nullptr) << "the reference lets go";

  // From a plain character only the character's part.
  Character* plain = Make<Character>("plain", mScene);
  mMember->Copy(plain, Cvn::Object::kCopyFull);
  EXPECT_EQ(mMember->Tempo(), Symbol("fast"));
}

}  // namespace
