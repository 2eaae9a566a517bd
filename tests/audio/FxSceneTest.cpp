/*
 * Builds a small scene of linked audio objects in memory, saves it to bytes, and checks how those
 * bytes load again, intact and damaged. The fixture's constructor makes, links, saves and deletes
 * the objects, leaving only mGood. A test passes mGood, or an altered copy of it, to LoadBytes,
 * which writes it to the temporary disc and returns a directory the test must delete. A
 * NoticeCatcher is set up before each load, so a test can tell a silent load from one that
 * reported a repair.
 */
#include <gtest/gtest.h>

#include <string>

#include "audio/AudioTestUtil.h"
#include "audio/FxSendTypes.h"
#include "audio/MidiInstrument.h"
#include "audio/SynthEmitter.h"
#include "render/Trans.h"
#include "script/DirLoader.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"
#include "util/LoadMgr.h"
#include "util/MemStream.h"

namespace {
// A bank of effect sends s1 → s2 → s3, a chorus, an emitter listening to a transform and an
// instrument through s1, saved as plain little-endian bytes the tests can damage.
class FxSceneTest : public AudioTest {
 protected:
  FxSceneTest() : mOldCache(DirLoader::CacheMode()) {
    // The cache mode is static, so it outlives the fixture: the initializer list reads the old
    // value before this line changes it, and the destructor puts it back for later tests.
    DirLoader::SetCacheMode(false);
    REGISTER_OBJ_FACTORY(RndTransformable);
    SynthDir* d = new SynthDir;
    d->SetName("fx", d);
    auto make = [&](const char* cls, const char* name) {
      Cvn::Object* o = Cvn::Object::NewObject(Symbol(cls));
      o->SetName(name, d);
      return o;
    };
    auto* s1 = dynamic_cast<FxSend*>(make("FxSendDelay", "s1"));
    auto* s2 = dynamic_cast<FxSend*>(make("FxSendEQ", "s2"));
    auto* s3 = dynamic_cast<FxSend*>(make("FxSendWah", "s3"));
    auto* chorus = dynamic_cast<FxSendChorus*>(make("FxSendChorus", "chorus"));
    chorus->mParams.mFeedbackPct = 42;
    // Stages are set before the links because a link is refused unless the next send's stage is
    // higher; with the stages still equal, the sends would stay unlinked.
    s1->SetStage(1);
    s2->SetStage(2);
    s3->SetStage(3);
    s2->SetNextSend(s3);
    s1->SetNextSend(s2);
    auto* ear = dynamic_cast<RndTransformable*>(make("Trans", "ear"));
    auto* emitter = dynamic_cast<SynthEmitter*>(make("SynthEmitter", "emitter"));
    auto* hum = dynamic_cast<Sfx*>(make("Sfx", "hum"));
    hum->SetSend(chorus);
    emitter->SetProperty(Symbol("sfx"), DataNode(static_cast<Cvn::Object*>(hum)));
    emitter->SetProperty(Symbol("listener"), DataNode(static_cast<Cvn::Object*>(ear)));
    emitter->SetProperty(Symbol("inner_radius"), DataNode(2.5f));
    auto* guide = dynamic_cast<MidiInstrument*>(make("MidiInstrument", "guide"));
    guide->SetSend(s1);
    Send(guide, {S("add_map")});
    guide->Zones()[0].mCentre = 61;
    MemStream s(true);
    DirLoader::SaveObjects(s, d);
    mGood.assign(s.Buffer(), size_t(s.BufferSize()));
    delete d;
  }
  ~FxSceneTest() override {
    EXPECT_TRUE(TheLoadMgr.Loaders().empty());
    DirLoader::SetCacheMode(mOldCache);
  }

  ObjectDir* LoadBytes(const std::string& bytes) {
    mDisc.Write("sfx/fx.vesk", bytes);
    return DirLoader::LoadObjects(FilePath("sfx/fx.vesk"), nullptr, nullptr);
  }
  // The bytes with the last run of from replaced by to (of the same length).
  std::string WithLast(const std::string& from, const std::string& to) const {
    // The search runs from the end because a name occurs more than once in the bytes: the last
    // "s3" is the link in s2's record, and changing an earlier one would damage something else.
    size_t at = mGood.rfind(from);
    EXPECT_NE(at, std::string::npos);
    std::string b = mGood;
    if (at != std::string::npos) b.replace(at, from.size(), to);
    return b;
  }
  // Spells a string as the file stores it, a four-byte little-endian length and then the
  // characters: "s3" gives 2, 0, 0, 0, 's', '3'. The length keeps a search from matching the tail
  // of a longer name. Only the lowest length byte is filled, so names must be shorter than 256
  // characters.
  static std::string Name(const char* name) { return std::string(1, char(std::strlen(name))) + std::string(3, '\0') + name; }

  TempDisc mDisc;
  std::string mGood;
  bool mOldCache;
};
}  // namespace

TEST_F(FxSceneTest, SendsEmittersAndInstrumentsLoadWithTheirLinks) {
  NoticeCatcher notices;
  ObjectDir* d = LoadBytes(mGood);
  ASSERT_NE(d, nullptr);
  auto* s1 = d->Find<FxSendDelay>("s1", false);
  auto* s2 = d->Find<FxSendEQ>("s2", false);
  auto* s3 = d->Find<FxSendWah>("s3", false);
  ASSERT_TRUE(s1 && s2 && s3);
  EXPECT_EQ(s1->NextSend(), s2);
  EXPECT_EQ(s2->NextSend(), s3);
  EXPECT_EQ(s3->Stage(), 3);
  EXPECT_EQ(d->Find<FxSendChorus>("chorus", false)->mParams.mFeedbackPct, 42);
  auto* emitter = d->Find<SynthEmitter>("emitter", false);
  ASSERT_NE(emitter, nullptr);
  EXPECT_EQ(emitter->Listener(), d->Find<RndTransformable>("ear", false));
  EXPECT_EQ(emitter->GetSfx()->GetSend(), d->Find<FxSend>("chorus", false));
  EXPECT_FLOAT_EQ(emitter->Property(Symbol("inner_radius"), true)->Float(), 2.5f);
  auto* guide = d->Find<MidiInstrument>("guide", false);
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->GetSend(), s1);
  EXPECT_EQ(guide->Zones()[0].mCentre, 61);
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
  delete d;
}

TEST_F(FxSceneTest, BadSendsInASceneFileAreSkippedOrPutRightWithANotice) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* notice;
    const char* emptyLink;  // the send left without a next send
  };
  const Case cases[] = {
      // s2's class named an effect kind no program has: its record goes, and s1's link with it.
      {"an unknown effect kind", WithLast(Name("FxSendEQ"), Name("FxSendXQ")), "no class FxSendXQ", "s1"},
      // s2's link names s1, which leads back to s2.
      {"a chain that loops", WithLast(Name("s3"), Name("s1")), "would close a loop", "s2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoticeCatcher notices;
    ObjectDir* d = LoadBytes(c.bytes);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(notices.Saw(c.notice)) << notices.Last();
    FxSend* send = d->Find<FxSend>(c.emptyLink, false);
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->NextSend(), nullptr);
    // The chain that remains rebuilds and ends.
    send->SetChannels(5);
    delete d;
  }
  // A chorus percentage beyond 100 is clamped.
  std::string pct = std::string(1, char(42)) + std::string(3, '\0');
  // 0xc8 is 200, so these four bytes read as the little-endian integer 200, twice the upper limit.
  std::string big = std::string(1, char(0xc8)) + std::string(3, '\0');
  // Unlike WithLast this takes the first match, so no earlier four bytes in the file may read 42,
  // 0, 0, 0.
  size_t at = mGood.find(pct);
  ASSERT_NE(at, std::string::npos);
  std::string b = mGood;
  b.replace(at, 4, big);
  NoticeCatcher notices;
  ObjectDir* d = LoadBytes(b);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Find<FxSendChorus>("chorus", false)->mParams.mFeedbackPct, 100);
  EXPECT_TRUE(notices.Saw("feedback_pct 200 lies outside 0 to 100")) << notices.Last();
  delete d;
}
