// Band member instruments and outfits: what an instrument's choice does to the hands and the
// strumming clips, binding an instrument to the member's skeleton, instrument names that name no
// slot, taking outfits and instruments out of the member's own draw and poll lists, hiding the
// instrument, the look-at weights and the bounding sphere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MemberTestUtil.h"
#include "character/CharWeightable.h"
#include "character/CharLookAt.h"
#include "render/Mat.h"
#include "render/Tex.h"
#include "support/NoticeCatcher.h"

namespace {

// Checks how a band member takes in instruments and outfits, and what choosing among them does to
// its skeleton, clips, draw order and materials. The tests build named objects, act on the member
// through messages, properties or direct calls, then read the outcome from the objects around it.
// An instrument is loaded into the slot given by the digit ending its name, and selecting that
// index makes it current. SyncObjects sorts out outfits, instruments and switchable materials, so
// the tests that rely on it create their objects first.
class MemberShowTest : public MemberTest {
 protected:
  // Returns a copy, or an empty node when the member has no such property, so a missing key shows
  // up as a failed comparison and not as a null dereference.
  DataNode Prop(const char* key) {
    const DataNode* n = mMember->Property(Symbol(key), true);
    return n ? *n : DataNode();
  }
  void SetProp(const char* key, const DataNode& v) {
    mMember->SetProperty(Symbol(key), v);
  }
};

// Each case puts a differently marked instrument in its own slot and selects it by sending its
// name as a message. The object found inside the instrument decides both results: a keys or sitar
// marker drops the left hand's weight to 0, while an acoustic marker keeps it at 1 but swaps the
// clip set.
TEST_F(MemberShowTest, TheInstrumentSetsTheHandWeightAndTheStrummingClips) {
  struct Case {
    const char* marker;  // an object inside the instrument
    bool mesh;           // the marker is a mesh
    float hand;
    const char* strum;
  };
  const Case cases[] = {
      {nullptr, false, 1, "strum"},
      {"keys_indicator", false, 0, "strum"},
      {"sitar_body.mesh", true, 0, "strum"},
      {"acoustic_indicator", false, 1, "strum_acoustic"},
  };
  CharWeightable* hand = Make<CharWeightable>("left_hand.ikhand");
  CharDriver* strum = Make<CharDriver>("strum.dmidi");
  Make<CharClipSet>("strum");
  Make<CharClipSet>("strum_acoustic");
  for (int i = 0; i < 4; i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.marker ? c.marker : "plain");
    Character* inst = MakeInstrument(("inst" + std::to_string(i)).c_str());
    if (c.marker && c.mesh) Make<RndMesh>(c.marker, inst);
    if (c.marker && !c.mesh) Make<RndTransformable>(c.marker, inst);
    EXPECT_EQ(Send({Symbol("loaded_instrument"), static_cast<Cvn::Object*>(inst)}).Int(), 0);
    // Neither 0.5 nor a null clip set is an expected result, so the checks below pass only if this
    // selection wrote both values, not if they were left over from the previous case.
    hand->SetWeight(0.5f);
    strum->SetClips(nullptr);
    Send({Symbol(("inst" + std::to_string(i)).c_str())});
    EXPECT_EQ(mMember->CurrentInstrument(), inst);
    EXPECT_EQ(mMember->InstrumentIndex(), i);
    EXPECT_FLOAT_EQ(hand->Weight(), c.hand);
    ASSERT_NE(strum->GetClips(), nullptr);
    EXPECT_STREQ(strum->GetClips()->Name(), c.strum);
  }
  // The microphone leaves the hands and the strumming as they were.
  Send({Symbol("inst_mic")});
  // The microphone is no slot, so the index becomes -1 and no instrument is current. Weight 1 and
  // the acoustic clips are what the last case, inst3, left behind.
  EXPECT_EQ(mMember->CurrentInstrument(), nullptr);
  EXPECT_EQ(mMember->InstrumentIndex(), -1);
  EXPECT_FLOAT_EQ(hand->Weight(), 1);
  EXPECT_STREQ(strum->GetClips()->Name(), "strum_acoustic");
}

// The index is held to -1 through 3, where -1 means no instrument: 7 becomes 3 and -5 becomes -1.
// Only slot 3 is filled, so 7 and 3 both give the instrument, while 1 and 0 are kept as indices
// but give null.
TEST_F(MemberShowTest, InstrumentIndicesAreClampedAndThePropertySelects) {
  Character* last = MakeInstrument("bass3");
  mMember->LoadedInstrument(last);
  const std::pair<int, int> cases[] = {{7, 3}, {-5, -1}, {3, 3}, {1, 1}, {0, 0}};
  for (const auto& c : cases) {
    SetProp("instrument_index", c.first);
    EXPECT_EQ(Prop("instrument_index").Int(), c.second) << c.first;
    EXPECT_EQ(mMember->CurrentInstrument(), c.second == 3 ? last : nullptr) << c.first;
  }
}

// The names cover a digit past the last slot, no digit at all and a trailing character that is not
// a digit. The message still answers 0, so the notice is the only sign of refusal.
TEST_F(MemberShowTest, InstrumentNamesThatNameNoSlotAreRefusedWithANotice) {
  Character* good = MakeInstrument("guitar2");
  mMember->LoadedInstrument(good);
  for (const char* name : {"guitar7", "guitar", "guitar-", "x9"}) {
    SCOPED_TRACE(name);
    Character* bad = MakeInstrument(name);
    // Made anew for each name, so the count of one belongs to this name alone.
    NoticeCatcher notices;
    EXPECT_EQ(Send({Symbol("loaded_instrument"), static_cast<Cvn::Object*>(bad)}).Int(), 0);
    EXPECT_EQ(notices.CountOf("names no slot"), 1);
    // Going through every slot shows that a refused name neither lands somewhere else nor pushes
    // out the instrument already in slot 2.
    for (int i = 0; i < TqCharacter::kNumInstruments; i++) {
      EXPECT_EQ(mMember->InstrumentSlot(i).Char(), i == 2 ? good : nullptr);
    }
  }
  // Not a character: ignored.
  NoticeCatcher notices;
  // The name ends in 1, so a character called this would fill slot 1; the slot staying null shows
  // that the object's type is tested too.
  Send({Symbol("loaded_instrument"), static_cast<Cvn::Object*>(Make<RndTransformable>("trans1"))});
  Send({Symbol("loaded_instrument"), 5});
  EXPECT_EQ(mMember->InstrumentSlot(1).Char(), nullptr);
}

// Binding goes by name. A mesh hung on the instrument's own hand moves to the member's hand, and a
// skin bone is replaced by the member's bone of the same name. The instrument's own bone is kept
// in the slot as the source of the pose applied on selection.
TEST_F(MemberShowTest, ALoadedInstrumentBindsToTheMembersBonesAndSelectingPosesThem) {
  RndTransformable* hand = Make<RndTransformable>("hand");
  // Shares its name with a transform inside the instrument; that match is what lets the loader
  // redirect the skin to the member's skeleton.
  RndTransformable* memberBone = Make<RndTransformable>("bone_neck");
  Character* inst = MakeInstrument("guitar0");
  RndTransformable* ownHand = Make<RndTransformable>("hand", inst);
  RndTransformable* ownBone = Make<RndTransformable>("bone_neck", inst);
  // Having a parent is what makes this transform count as one of the instrument's bones; the
  // parentless ones are left out of the slot's list.
  ownBone->SetTransParent(ownHand, false);
  Transform pose = CharAt(1, 2, 3);
  ownBone->SetLocalXfm(pose);
  RndTransformable* loose = Make<RndTransformable>("bone_loose", inst);  // no parent: not a bone
  RndMesh* body = Make<RndMesh>("body.mesh", inst);
  body->SetTransParent(ownHand, false);
  body->Bones().resize(2);
  body->SetBone(0, ownBone, false);
  RndTransformable* stray = Make<RndTransformable>("stray", inst);
  body->SetBone(1, stray, false);
  RndMesh* drum = Make<RndMesh>("drum.mesh", inst);  // placed in the instrument's own space

  mMember->LoadedInstrument(inst);
  EXPECT_EQ(inst->TransParent(), mMember);
  EXPECT_EQ(body->TransParent(), hand);
  EXPECT_EQ(drum->TransParent(), inst) << "a part of no parent follows the instrument";
  EXPECT_EQ(loose->TransParent(), nullptr);
  EXPECT_EQ(body->Bones()[0].bone.Ptr(), memberBone);
  EXPECT_EQ(body->Bones()[1].bone.Ptr(), stray) << "a name the member lacks stays";
  const ObjPtrList<RndTransformable>& bones = mMember->InstrumentSlot(0).Bones();
  ASSERT_EQ(bones.size(), 1);
  EXPECT_EQ(bones.front(), ownBone);
  (void)loose;

  mMember->SelectInstrument(-1);
  mMember->SelectInstrument(0);
  // The member's bone started without this offset; it comes from the local transform of the
  // instrument's bone_neck, set above.
  ExpectNear(memberBone->LocalXfm().v, Vector3(1, 2, 3));

  // A null load keeps the bones; selecting an empty slot answers null.
  TqCharacter::Instrument& slot = mMember->InstrumentSlot(0);
  slot.Load(nullptr, mMember);
  EXPECT_EQ(slot.Bones().size(), 1);
  EXPECT_EQ(slot.Select(), nullptr);
}

// The historical outfit wins whenever a sync finds it, and the dreamscape outfit is shown on
// request or when it is the only one left.
TEST_F(MemberShowTest, SyncObjectsTakesOutfitsAndInstrumentsOutOfTheMembersListsAndShowsHistorical) {
  Character* hist = Make<Character>("hist");
  Character* dream = Make<Character>("dream");
  Character* inst = MakeInstrument("guitar1");
  mMember->LoadedInstrument(inst);
  Make<RndGroup>("extra.grp");
  SetProp("instrument_index", 1);
  mMember->SyncObjects();
  // Find answers -1 for an object that is not in the list. The member draws its outfit and
  // instrument itself, in an order that depends on the pass, so they must not also sit in its
  // general lists.
  for (Character* c : {hist, dream, inst}) {
    SCOPED_TRACE(c->Name());
    EXPECT_EQ(mMember->Draws().Find(c), -1);
    EXPECT_EQ(mMember->Polls().Find(c), -1);
  }
  EXPECT_GE(mMember->Draws().Find(mMember->FindObject("extra.grp", false)), 0) << "the rest stays";
  EXPECT_EQ(mMember->CurrentOutfit(), hist);
  EXPECT_EQ(mMember->CurrentInstrument(), inst) << "the saved index is selected again";
  Send({Symbol("set_dreamscape_outfit"), 1});
  EXPECT_EQ(mMember->CurrentOutfit(), dream);
  // The member's reference clears itself when the outfit is destroyed, so the next sync finds no
  // historical outfit to prefer.
  delete hist;
  EXPECT_EQ(mMember->HistOutfit(), nullptr);
  mMember->SyncObjects();
  EXPECT_EQ(mMember->CurrentOutfit(), dream) << "only the dreamscape outfit is left";
}

TEST_F(MemberShowTest, HidingTheInstrumentHidesItsGroup) {
  RndGroup* grp = Make<RndGroup>("instrument.grp");
  SetProp("hide_instrument", 1);
  EXPECT_FALSE(grp->Showing());
  EXPECT_EQ(Prop("hide_instrument").Int(), 1);
  SetProp("hide_instrument", 0);
  EXPECT_TRUE(grp->Showing());
}

// Setting 0.8 gives the head 0.8 and the neck 0.4; reading the property back gives the head's
// value, not the halved one.
TEST_F(MemberShowTest, TheHeadLookAtWeightDrivesTheNeckAtHalf) {
  CharLookAt* head = Make<CharLookAt>("head.lookat");
  CharLookAt* neck = Make<CharLookAt>("neck.lookat");
  SetProp("head_lookat_weight", 0.8f);
  EXPECT_FLOAT_EQ(head->Weight(), 0.8f);
  EXPECT_FLOAT_EQ(neck->Weight(), 0.4f);
  EXPECT_FLOAT_EQ(Prop("head_lookat_weight").Float(), 0.8f);
}

// This test makes no outfit or instrument, so nothing contributes and both radii stay 0.
TEST_F(MemberShowTest, TheSphereHoldsOnlyTheOutfitAndInstrument) {
  mMember->CalcBoundingSphere();
  EXPECT_EQ(mMember->Bounding().radius, 0);
  EXPECT_EQ(mMember->GetSphere().radius, 0);
}

TEST_F(MemberShowTest, ShowSettingsArePropertiesWithDefaults) {
  const std::pair<const char*, const char*> defaults[] = {
      {"tempo", "medium"}, {"era", "early"}, {"song", "none"}, {"venue", "none"}};
  for (const auto& d : defaults) {
    EXPECT_EQ(Prop(d.first).Sym(), Symbol(d.second)) << d.first;
    SetProp(d.first, Symbol("changed"));
    EXPECT_EQ(Prop(d.first).Sym(), Symbol("changed")) << d.first;
  }
  EXPECT_EQ(Prop("force_vertical").Int(), 1);
  // Known names map to a fixed index, and an unknown one gives -1, which callers must check before
  // indexing with it.
  EXPECT_EQ(TqCharacter::MemberIndex(Symbol("fenwy")), 2);
  EXPECT_EQ(TqCharacter::MemberIndex(Symbol("nobody")), -1);
}

}  // namespace

namespace {

// A sub-character that logs each draw with the mode it is given.
class DrawLogChar : public Character {
 public:
  // Records the call without passing it on to the base class, so the log holds just what the
  // member asked for.
  void DrawLodOrShadow(int, bool, DrawMode mode) override {
    sLog.push_back(std::string(Name()) + ":" + std::to_string(mode));
  }
  // Shared by all instances, so the order between outfit and instrument can be read from one list.
  // It outlives a test and has to be cleared before use.
  static inline std::vector<std::string> sLog;
};

// The opaque pass logs the instrument and then the outfit, and the translucent pass reverses them.
// With the instrument hidden, a full draw logs the outfit alone as hist:3, and after hide_on
// DrawShowing adds nothing.
TEST_F(MemberShowTest, TheOutfitDrawsBeforeTheInstrumentOnlyInTheTranslucentPass) {
  DrawLogChar::sLog.clear();
  Make<DrawLogChar>("hist");
  DrawLogChar* inst = Make<DrawLogChar>("guitar0");
  mMember->LoadedInstrument(inst);
  mMember->SyncObjects();
  mMember->DrawLodOrShadow(0, false, Character::kCharDrawOpaque);
  mMember->DrawLodOrShadow(0, false, Character::kCharDrawTranslucent);
  mMember->SetHideInstrument(true);
  mMember->DrawLodOrShadow(0, false, Character::kCharDrawAll);
  Send({Symbol("hide_on")});
  mMember->DrawShowing();
  EXPECT_EQ(DrawLogChar::sLog,
            (std::vector<std::string>{"guitar0:1", "hist:1", "hist:2", "guitar0:2", "hist:3"}));
}

// Only materials of the switching type are gathered by SyncObjects, so the plain one is neither
// counted nor changed.
TEST_F(MemberShowTest, DreamscapeMaterialsSwitchOnceAndBack) {
  RndTex* own = Make<RndTex>("own.tex");
  RndTex* dream = Make<RndTex>("dream.tex");
  RndMat* mat = Make<RndMat>("skin.mat");
  mat->SetType(Symbol("dreamscape_switch"));
  mat->SetDiffuseTex(own);
  mat->SetProperty(Symbol("dreamscape_diffuse"), DataNode(static_cast<Cvn::Object*>(dream)));
  RndMat* plain = Make<RndMat>("plain.mat");
  plain->SetDiffuseTex(own);
  mMember->SyncObjects();
  ASSERT_EQ(mMember->DreamscapeMaterials().size(), 1);

  mMember->SwitchDreamscapeMaterials(true);
  EXPECT_EQ(mat->GetDiffuseTex(), dream);
  EXPECT_EQ(mat->Property(Symbol("in_dreamscape"), true)->Int(), 1);
  // Again: nothing changes, the saved texture stays the one from before.
  mMember->SwitchDreamscapeMaterials(true);
  // Saving again on the repeated call would store the dreamscape texture over the original, and
  // switching back could no longer restore it.
  EXPECT_EQ(mat->Property(Symbol("saved_diffuse"), true)->GetObj(), own);
  EXPECT_EQ(mat->NormalMap(), nullptr) << "no dreamscape normal map: kept";
  mMember->SwitchDreamscapeMaterials(false);
  EXPECT_EQ(mat->GetDiffuseTex(), own);
  EXPECT_EQ(mat->Property(Symbol("in_dreamscape"), true)->Int(), 0);
  EXPECT_EQ(plain->GetDiffuseTex(), own);
}

}  // namespace
