/*
 * Checks how effect sends link into chains, take edits, copy, and load from old and new revisions.
 * Sends point downstream through NextSend with rising stages, while a rebuild travels the other
 * way, so the chain tests change one send and count hooks on those above it. CountingSend and
 * Counting replace those hooks with counters. The loading tests write a record by hand into a
 * MemStream, rewind it, load it and look at the result. KindCases is one table shared by the load
 * test and the parameter test, and a last fixture repeats the rebuild rule with sound effects
 * playing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/AudioTestUtil.h"
#include "audio/FxSendTypes.h"
#include "audio/Mic.h"
#include "audio/SampleTestUtil.h"
#include "math/Decibel.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
// A send that counts the back-end's hooks.
class CountingSend : public FxSend {
  OBJ_CLASS(CountingSend)
  void Recreate() override { mRecreated++; }
  void UpdateMix() override { mMixed++; }
  int mRecreated = 0;
  int mMixed = 0;
};
BEGIN_HANDLERS(CountingSend)
  HANDLE_SUPERCLASS(FxSend)
END_HANDLERS
BEGIN_PROPSYNCS(CountingSend)
  SYNC_SUPERCLASS(FxSend)
END_PROPSYNCS

// Any kind, counting its parameter changes.
template <class K>
class Counting : public K {
 public:
  void OnParametersChanged() override { sChanged++; }
  // Static, so a test can clear and read it through the type, and each K has a counter of its own.
  // Instances of the same Counting type share it, so it must be cleared before a count.
  static inline int sChanged = 0;
};

class FxSendTest : public AudioTest {
 protected:
  // A → B → C at stages 1, 2, 3.
  void Chain() {
    a = Make<CountingSend>("a");
    b = Make<CountingSend>("b");
    c = Make<CountingSend>("c");
    a->SetStage(1);
    b->SetStage(2);
    c->SetStage(3);
    b->SetNextSend(c);
    a->SetNextSend(b);
    // Setting up can rebuild the sends too, so the counters start again from zero here and the
    // tests see only their own changes.
    for (CountingSend* s : {a, b, c}) s->mRecreated = 0;
  }
  CountingSend* Named(const char* name) { return name ? mBank->Find<CountingSend>(name, false) : nullptr; }

  CountingSend* a = nullptr;
  CountingSend* b = nullptr;
  CountingSend* c = nullptr;
};

// The object part as an object of no type saves it.
void FxSendObjectPart(MemStream& s) {
  Cvn::Object o;
  o.Save(s);
}

float Prop(Cvn::Object* o, const char* name) { return o->Property(Symbol(name), true)->Float(); }
}  // namespace

TEST_F(FxSendTest, LinksAndStagesThatWouldBreakTheChainAreRefused) {
  struct Case {
    const char* send;
    const char* next;  // a link to set; null: a stage
    int stage;
    bool taken;
    std::vector<const char*> rebuilt;
  };
  // Stages must rise strictly along the chain, so b, between 1 and 3, can take neither 1 nor 3. A
  // stage taken by c rebuilds c and both sends that lead to it, b and a; one taken by a rebuilds a
  // alone, because nothing feeds it.
  const Case cases[] = {
      {"a", "a", 0, false, {}},             // itself
      {"c", "a", 0, false, {}},             // a reaches c
      {"b", "a", 0, false, {}},             // a reaches b
      {"a", "c", 0, true, {"a"}},           // past b, straight to c
      {"c", "b", 0, false, {}},             // b's stage is below c's, and a loop
      {"b", nullptr, 1, false, {}},         // not above a's
      {"a", nullptr, 2, false, {}},         // not below b's
      {"b", nullptr, 3, false, {}},         // not below c's
      {"b", nullptr, 4, false, {}},         // not below c's, whose stage it would pass
      {"c", nullptr, 10, true, {"a", "b", "c"}},
      {"a", nullptr, -5, true, {"a"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.send << " " << (k.next ? k.next : "stage") << " " << k.stage);
    Chain();
    CountingSend* s = Named(k.send);
    FxSend* oldNext = s->NextSend();
    int oldStage = s->Stage();
    if (k.next) {
      EXPECT_EQ(s->CheckChain(Named(k.next), s->Stage()), k.taken);
      s->SetNextSend(Named(k.next));
      EXPECT_EQ(s->NextSend(), k.taken ? Named(k.next) : oldNext);
    } else {
      s->SetStage(k.stage);
      EXPECT_EQ(s->Stage(), k.taken ? k.stage : oldStage);
    }
    for (CountingSend* t : {a, b, c}) {
      bool expected = std::find(k.rebuilt.begin(), k.rebuilt.end(), std::string(t->Name())) != k.rebuilt.end();
      EXPECT_EQ(t->mRecreated, expected ? 1 : 0) << t->Name();
    }
    // Chain makes the same three names again for the next row, and Named looks sends up by name,
    // so the old ones must be gone first. Deleting from the upstream end empties no link on the
    // way.
    delete a;
    delete b;
    delete c;
  }
}

TEST_F(FxSendTest, DeletingTheNextSendEmptiesTheLinkAndRebuildsUpstream) {
  Chain();
  // The deletion must clear a's pointer, or a would be left pointing at freed memory. c lies
  // downstream and does not depend on b, so it is not rebuilt.
  delete b;
  EXPECT_EQ(a->NextSend(), nullptr);
  EXPECT_EQ(a->mRecreated, 1);
  EXPECT_EQ(c->mRecreated, 0);
  // The property sees the same.
  EXPECT_EQ(a->Property(Symbol("next_send"), true)->GetObj(), nullptr);
  delete a;
  delete c;
}

TEST_F(FxSendTest, PropertiesAndMessagesReachTheSend) {
  Chain();
  NoticeCatcher notices;
  Send(b, {S("set"), S("dry_gain"), DataNode(-12.0f)});
  // A number is read as a truth value: 5 switches bypass on. Each of the two edits calls UpdateMix
  // once, which makes the count 2 below.
  Send(b, {S("set"), S("bypass"), DataNode(5)});
  EXPECT_FLOAT_EQ(b->DryGain(), -12.0f);
  EXPECT_TRUE(b->Bypass());
  EXPECT_EQ(b->mMixed, 2);
  // The property always rebuilds; SetChannels only on a change.
  b->SetProperty(Symbol("channels"), DataNode(0));
  // A rebuild of b reaches a, which feeds it, so a's counter can stand for it: 1 after the
  // property writes 0 over 0, still 1 after SetChannels(0), and 2 after SetChannels(2).
  EXPECT_EQ(a->mRecreated, 1);
  b->SetChannels(0);
  EXPECT_EQ(a->mRecreated, 1);
  b->SetChannels(2);
  EXPECT_EQ(a->mRecreated, 2);
  // A link by property goes through the chain check.
  c->SetProperty(Symbol("next_send"), DataNode(static_cast<Cvn::Object*>(a)));
  EXPECT_EQ(c->NextSend(), nullptr);
  // 7 would pass c's stage 3, so b keeps 2. Edits refused this way raise no notice, whereas a link
  // dropped while copying or loading does.
  b->SetProperty(Symbol("stage"), DataNode(7));
  EXPECT_EQ(b->Stage(), 2);
  EXPECT_EQ(notices.Count(), 0);
  delete a;
  delete b;
  delete c;
}

TEST_F(FxSendTest, CopyingTakesTheSettingsWithoutRebuildingAndNeverALoop) {
  Chain();
  b->SetInputGain(-4.0f);
  b->SetChannels(2);
  for (CountingSend* s : {a, b, c}) s->mRecreated = 0;
  auto* d = Make<CountingSend>("d");
  d->Copy(b, Cvn::Object::kCopyFull);
  EXPECT_EQ(d->NextSend(), c);
  EXPECT_EQ(d->Stage(), 2);
  EXPECT_FLOAT_EQ(d->InputGain(), -4.0f);
  EXPECT_EQ(d->Channels(), 2);
  EXPECT_EQ(d->mRecreated + a->mRecreated + b->mRecreated + c->mRecreated, 0);
  // c copying b would point c at itself.
  NoticeCatcher notices;
  c->Copy(b, Cvn::Object::kCopyFull);
  EXPECT_EQ(c->NextSend(), nullptr);
  EXPECT_EQ(notices.Count(), 1);
  for (FxSend* s : {static_cast<FxSend*>(a), static_cast<FxSend*>(b), static_cast<FxSend*>(c),
                    static_cast<FxSend*>(d)}) {
    delete s;
  }
}

// The send's part of a scene file, revision by revision.
TEST_F(FxSendTest, EveryRevisionOfTheSendLoads) {
  auto* next = Make<FxSendDistortion>("next");
  next->SetStage(100);
  const float kNaN = std::nanf("");
  struct Case {
    int rev;
    float share;  // revisions 2 to 4
    float dry, wet, input;  // from 5
    float expectDry, expectWet, expectInput;
    bool bypass;
    int channels;
    int notices;
  };
  // A share becomes two gains, wet from the share and dry from the rest: 25 gives 20 * log10(0.25)
  // = -12.0412 wet and 20 * log10(0.75) = -2.4988 dry. At 100 the dry part is zero, which has no
  // logarithm, so the floor of -96 dB is used. Revisions 0 and 1 store neither a share nor gains
  // and end with -96 dry and 0 wet. In the last row NaN and infinity are refused one by one: the
  // default stays and each costs a notice.
  const Case cases[] = {
      {0, 0, 0, 0, 0, -96.0f, 0.0f, 0.0f, false, 0, 0},
      {1, 0, 0, 0, 0, -96.0f, 0.0f, 0.0f, false, 0, 0},
      {2, 50, 0, 0, 0, -6.0206f, -6.0206f, 0.0f, false, 0, 0},
      {3, 100, 0, 0, 0, -96.0f, 0.0f, 0.0f, true, 0, 0},
      {4, 25, 0, 0, 0, -2.4988f, -12.0412f, 0.0f, true, 2, 0},
      {4, 150, 0, 0, 0, -96.0f, 0.0f, 0.0f, false, 1, 1},  // clamped to 100 %
      {5, 0, -1, -2, -3, -1.0f, -2.0f, -3.0f, false, 1, 0},
      {6, 0, -1, -2, -3, -1.0f, -2.0f, -3.0f, true, 2, 0},
      {6, 0, kNaN, -2, INFINITY, -96.0f, -2.0f, 0.0f, true, 2, 2},  // kept
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "revision " << k.rev << ", share " << k.share);
    MemStream s;
    // The kind's own revision comes first, then the revision of the shared send part, whose fields
    // follow up to the drive.
    s << int32_t(1) << int32_t(k.rev);
    FxSendObjectPart(s);
    s << "next" << int32_t(7);
    // Bypass sits before the channels in revisions 3 and 4, is missing in 5 and comes after the
    // gains in 6, so a wrong order would shift all that follows.
    if (k.rev >= 2 && k.rev <= 4) s << k.share;
    if (k.rev == 3 || k.rev == 4) s << k.bypass;
    if (k.rev >= 4) s << int32_t(k.channels);
    if (k.rev >= 5) s << k.dry << k.wet << k.input;
    if (k.rev >= 6) s << k.bypass;
    s << 0.75f;  // the drive
    auto* send = Make<FxSendDistortion>("send");
    NoticeCatcher notices;
    s.Seek(0, BinStream::kSeekBegin);
    send->Load(s);
    // Reaching the end and reading the right drive show that the send part took exactly its own
    // bytes: one too many or too few would shift the drive.
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(send->NextSend(), next);
    EXPECT_EQ(send->Stage(), 7);
    EXPECT_NEAR(send->DryGain(), k.expectDry, 1e-3);
    EXPECT_NEAR(send->WetGain(), k.expectWet, 1e-3);
    EXPECT_FLOAT_EQ(send->InputGain(), k.expectInput);
    EXPECT_EQ(send->Bypass(), k.bypass);
    EXPECT_EQ(send->Channels(), k.rev >= 4 ? k.channels : 0);
    EXPECT_FLOAT_EQ(Prop(send, "drive"), 0.75f);
    EXPECT_EQ(notices.Count(), k.notices);
    delete send;
  }
}

TEST_F(FxSendTest, RevisionsThisProgramDoesNotKnowAreRefused) {
  struct Case {
    const char* cls;
    int kindRev;
    int sendRev;
  };
  // Four rows go one past the highest revision the other tests load (6 for the send part, 1 for
  // the distortion and pitch shift, 3 for the wah) and one is below zero. Either number being
  // unknown refuses the whole record.
  const Case cases[] = {{"FxSendDistortion", 1, 7}, {"FxSendDistortion", 2, 6}, {"FxSendPitchShift", 2, 6},
                        {"FxSendChorus", -1, 6}, {"FxSendWah", 4, 6}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.cls << " " << k.kindRev << "/" << k.sendRev);
    MemStream s;
    s << int32_t(k.kindRev) << int32_t(k.sendRev);
    FxSendObjectPart(s);
    // Stage 9 and bypass on differ from the defaults, so finding 0 and false afterwards shows that
    // neither was taken from the record.
    s << "" << int32_t(9) << int32_t(0) << -1.0f << -1.0f << -1.0f << true << 9.0f;
    Cvn::Object* o = Cvn::Object::NewObject(Symbol(k.cls));
    FxSend* send = dynamic_cast<FxSend*>(o);
    NoticeCatcher notices;
    s.Seek(0, BinStream::kSeekBegin);
    send->Load(s);
    EXPECT_TRUE(notices.Saw("revision")) << notices.Last();
    EXPECT_EQ(send->Stage(), 0);
    EXPECT_FALSE(send->Bypass());
    delete o;
  }
}

TEST_F(FxSendTest, AChainThatLoopsInTheSceneFileLoadsWithTheLinkThatClosesItEmpty) {
  auto* x = Make<FxSendDelay>("x");
  auto* y = Make<FxSendDelay>("y");
  x->SetStage(1);
  y->SetStage(2);
  y->SetNextSend(x);  // refused: the stages fall
  EXPECT_EQ(y->NextSend(), nullptr);
  // y's record in a scene file names x, which already leads to y.
  x->SetNextSend(y);
  y->SetStage(0);
  MemStream s;
  s << int32_t(3) << int32_t(6);
  FxSendObjectPart(s);
  s << "x" << int32_t(2) << int32_t(0) << -96.0f << 0.0f << 0.0f << false << 0.2f << -6.0f << false << Symbol("eighth")
    << 120.0f << 0.0f;
  NoticeCatcher notices;
  s.Seek(0, BinStream::kSeekBegin);
  y->Load(s);
  EXPECT_EQ(y->NextSend(), nullptr);
  EXPECT_EQ(x->NextSend(), y);
  EXPECT_TRUE(notices.Saw("loop")) << notices.Last();
  // The chain still rebuilds without end.
  y->SetChannels(1);
  delete x;
  delete y;
}

TEST_F(FxSendTest, ThePitchShiftTheSynthMakesHasItsStageAndChannels) {
  // The first argument is the stage and the second the channel count.
  FxSendPitchShift* p = TheSynth->CreatePitchShift(3, 2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Stage(), 3);
  EXPECT_EQ(p->Channels(), 2);
  p->SetPitchShift(1.5f);
  EXPECT_FLOAT_EQ(Prop(p, "pitch_ratio"), 1.5f);
  TheSynth->DestroyPitchShift(p);
  TheSynth->DestroyPitchShift(nullptr);
}

TEST_F(FxSendTest, TheMicrophoneTestHearsMicrophoneZeroThroughTheSend) {
  auto* send = Make<FxSendReverb>("verb");
  EXPECT_EQ(Send(send, {S("test_with_mic")}).Int(), 0);
  // The message must start microphone 0 itself: the test makes no call to start it.
  EXPECT_TRUE(TheSynth->GetMic(0)->IsRunning());
  delete send;
}

// ---- Effect kinds -------------------------------------------------------------------------------

namespace {
// Only kind 's' uses sym and only the others use value; an integer or bool is held as a float here
// and converted on writing.
struct Field {
  const char* prop;  // null: bytes the kind skips
  char kind;         // f float, i int, b bool, s symbol
  float value;
  const char* sym;
};
struct KindCase {
  const char* cls;
  int rev;
  std::vector<Field> stored;  // in file order
  // What the properties then hold; fields not stored keep their defaults.
  std::vector<std::pair<const char*, float>> expect;
  std::vector<std::pair<const char*, const char*>> expectSyms;
  float dry, wet;  // the gains the base part stored are -10 and -20 dB
};

// The casts fix the type of what is written: without int32_t the integer fields would go out as
// floats and the loader would read other bits. A kind letter outside these four writes nothing.
void WriteFields(MemStream& s, const std::vector<Field>& fields) {
  for (const Field& f : fields) {
    switch (f.kind) {
      case 'f': s << f.value; break;
      case 'i': s << int32_t(f.value); break;
      case 'b': s << (f.value != 0); break;
      case 's': s << Symbol(f.sym); break;
    }
  }
}

const std::vector<KindCase>& KindCases() {
  // Built once and shared, as both the load and the write test walk it. In some rows the outcome
  // differs from the stored value: chorus percentages 300 and -4 are clamped to 100 and 0, chorus
  // revision 1 and flanger revisions 1 and 3 end with both gains at -3 dB instead of the stored
  // -10 and -20, and compressor revision 1 ends with output_level 0 though 2 is stored. Fields
  // with a null prop, such as the flanger's 77, take up bytes but reach no property, so depth_pct
  // keeps 50.
  static const std::vector<KindCase> sCases = {
      {"FxSendChorus", 3,
       {{"delay_ms", 'f', 40}, {"rate", 'f', 2}, {"depth", 'f', 11}, {"feedback_pct", 'i', 31}, {"offset_pct", 'i', 21},
        {"tempo_sync", 'b', 1}, {"sync_type", 's', 0, "half"}, {"tempo", 'f', 90}},
       {{"delay_ms", 40}, {"feedback_pct", 31}, {"tempo_sync", 1}, {"tempo", 90}}, {{"sync_type", "half"}}, -10, -20},
      {"FxSendChorus", 2,
       {{"delay_ms", 'f', 40}, {"rate", 'f', 2}, {"depth", 'f', 11}, {"feedback_pct", 'i', 31}, {"offset_pct", 'i', 21}},
       {{"offset_pct", 21}, {"tempo_sync", 0}, {"tempo", 120}}, {{"sync_type", "quarter"}}, -10, -20},
      {"FxSendChorus", 1,
       {{"delay_ms", 'f', 40}, {"rate", 'f', 2}, {"depth", 'f', 11}, {"feedback_pct", 'i', 31}, {"offset_pct", 'i', 21}},
       {{"depth", 11}, {"tempo", 120}}, {}, -3, -3},
      {"FxSendChorus", 3,  // percentages beyond their range
       {{"delay_ms", 'f', 40}, {"rate", 'f', 2}, {"depth", 'f', 11}, {"feedback_pct", 'i', 300}, {"offset_pct", 'i', -4},
        {"tempo_sync", 'b', 0}, {"sync_type", 's', 0, "half"}, {"tempo", 'f', 90}},
       {{"feedback_pct", 100}, {"offset_pct", 0}}, {}, -10, -20},
      {"FxSendFlanger", 6,
       {{"delay_ms", 'f', 3}, {"rate", 'f', 0.25}, {"depth_pct", 'i', 60}, {"feedback_pct", 'i', 40},
        {"offset_pct", 'i', 5}, {"tempo_sync", 'b', 1}, {"sync_type", 's', 0, "eighth"}, {"tempo", 'f', 100}},
       {{"depth_pct", 60}, {"offset_pct", 5}, {"tempo", 100}}, {{"sync_type", "eighth"}}, -10, -20},
      {"FxSendFlanger", 3,
       {{"delay_ms", 'f', 3}, {"rate", 'f', 0.25}, {nullptr, 'i', 77}, {"feedback_pct", 'i', 40}, {"offset_pct", 'i', 5}},
       {{"rate", 0.25}, {"depth_pct", 50}, {"feedback_pct", 40}, {"offset_pct", 5}}, {}, -3, -3},
      {"FxSendFlanger", 1,
       {{"delay_ms", 'f', 3}, {"rate", 'f', 0.25}, {nullptr, 'i', 77}},
       {{"delay_ms", 3}, {"depth_pct", 50}, {"feedback_pct", 50}, {"offset_pct", 10}}, {}, -3, -3},
      {"FxSendFlanger", 5,
       {{"delay_ms", 'f', 3}, {"rate", 'f', 0.25}, {"depth_pct", 'i', 60}, {"feedback_pct", 'i', 40},
        {"offset_pct", 'i', 5}},
       {{"depth_pct", 60}, {"tempo", 120}}, {}, -10, -20},
      {"FxSendFeedback", 1,
       {{"bend_range", 'f', 1}, {"feedback_db", 'f', 2}, {"bend_amount", 'f', 3}, {"note", 'f', 4},
        {"space_depth", 'f', 5}, {"space_rate", 'f', 6}, {"other_note", 'f', 7}, {"fine_pitch", 'f', 8},
        {"excitation", 'f', 9}, {"auto_bend", 'f', 10}},
       {{"bend_range", 1}, {"feedback_db", 2}, {"bend_amount", 3}, {"note", 4}, {"space_depth", 5}, {"space_rate", 6},
        {"other_note", 7}, {"fine_pitch", 8}, {"excitation", 9}, {"auto_bend", 10}},
       {}, -10, -20},
      {"FxSendReverb", 2,
       {{"environment", 's', 0, "hall"}, {"pre_delay_ms", 'f', 1}, {"high_cut", 'f', 2}, {"low_cut", 'f', 3},
        {"room_size", 'f', 4}, {"damping", 'f', 5}, {"diffusion", 'f', 6}, {"early_late", 'f', 7}},
       {{"pre_delay_ms", 1}, {"low_cut", 3}, {"early_late", 7}}, {{"environment", "hall"}}, -10, -20},
      {"FxSendReverb", 1, {{"environment", 's', 0, "room"}}, {{"pre_delay_ms", 50}, {"room_size", 0.5}},
       {{"environment", "room"}}, -10, -20},
      {"FxSendDelay", 3,
       {{"delay_time", 'f', 0.5}, {"feedback", 'f', -3}, {"tempo_sync", 'b', 1}, {"sync_type", 's', 0, "quarter"},
        {"tempo", 'f', 140}, {"ping_pong_pct", 'f', 40}},
       {{"delay_time", 0.5}, {"feedback", -3}, {"tempo_sync", 1}, {"tempo", 140}, {"ping_pong_pct", 40}},
       {{"sync_type", "quarter"}}, -10, -20},
      {"FxSendDelay", 1, {{"delay_time", 'f', 0.5}, {"feedback", 'f', -3}}, {{"tempo", 120}, {"ping_pong_pct", 0}},
       {{"sync_type", "eighth"}}, -10, -20},
      {"FxSendDistortion", 1, {{"drive", 'f', 0.5}}, {{"drive", 0.5}}, {}, -10, -20},
      {"FxSendCompress", 3,
       {{"threshold", 'f', -20}, {"comp_ratio", 'f', 4}, {"output_level", 'f', 2}, {"attack", 'f', 0.01},
        {"release", 'f', 0.2}, {"exp_ratio", 'f', 2}, {"exp_attack", 'f', 0.2}, {"exp_release", 'f', 0.01}},
       {{"output_level", 2}, {"release", 0.2}, {"exp_ratio", 2}, {"exp_release", 0.01}}, {}, -10, -20},
      {"FxSendCompress", 1,
       {{"threshold", 'f', -20}, {"comp_ratio", 'f', 4}, {"output_level", 'f', 2}, {"attack", 'f', 0.01},
        {"release", 'f', 0.2}, {nullptr, 'f', 99}},
       {{"threshold", -20}, {"output_level", 0}, {"release", 0.2}, {"exp_ratio", 1}}, {}, -10, -20},
      {"FxSendEQ", 1,
       {{"high_frequency", 'f', 1}, {"high_gain", 'f', 2}, {"mid_frequency", 'f', 3}, {"mid_bandwidth", 'f', 4},
        {"mid_gain", 'f', 5}, {"low_frequency", 'f', 6}, {"low_gain", 'f', 7}},
       {{"high_frequency", 1}, {"mid_bandwidth", 4}, {"low_gain", 7}}, {}, -10, -20},
      {"FxSendPitchShift", 1, {{"pitch_ratio", 'f', 0.5}}, {{"pitch_ratio", 0.5}}, {}, -10, -20},
      {"FxSendWah", 3,
       {{"resonance", 'f', 1}, {"lower_freq", 'f', 2}, {"upper_freq", 'f', 3}, {"lfo_freq", 'f', 4}, {"magic", 'f', 5},
        {"tempo_sync", 'b', 1}, {"tempo", 'f', 6}, {"sync_type", 's', 0, "whole"}, {"dist_amount", 'f', 7},
        {"auto_wah", 'b', 1}, {"frequency", 'f', 8}},
       {{"resonance", 1}, {"lower_freq", 2}, {"upper_freq", 3}, {"magic", 5}, {"tempo", 6}, {"dist_amount", 7},
        {"auto_wah", 1}, {"frequency", 8}},
       {{"sync_type", "whole"}}, -10, -20},
      {"FxSendWah", 1,
       {{"resonance", 'f', 1}, {"lower_freq", 'f', 2}, {"upper_freq", 'f', 3}, {"lfo_freq", 'f', 4}, {"magic", 'f', 5}},
       {{"lfo_freq", 4}, {"tempo", 120}, {"dist_amount", 0.5}}, {{"sync_type", "quarter"}}, -10, -20},
  };
  return sCases;
}

float Get(Cvn::Object* o, const char* name) {
  const DataNode* n = o->Property(Symbol(name), true);
  // NaN equals nothing, itself included, so a missing property fails the comparison instead of
  // crashing the test.
  return n ? n->Float() : NAN;
}
}  // namespace

TEST_F(FxSendTest, EachKindLoadsTheFieldsItsRevisionStores) {
  for (const KindCase& k : KindCases()) {
    SCOPED_TRACE(testing::Message() << k.cls << " revision " << k.rev);
    MemStream s;
    s << int32_t(k.rev) << int32_t(6);
    FxSendObjectPart(s);
    s << "" << int32_t(0) << int32_t(0) << -10.0f << -20.0f << 0.0f << false;
    WriteFields(s, k.stored);
    Cvn::Object* o = Cvn::Object::NewObject(Symbol(k.cls));
    ASSERT_NE(o, nullptr);
    s.Seek(0, BinStream::kSeekBegin);
    o->Load(s);
    // A row's field list must match what the revision reads to the byte; a skipped field left out
    // of it would show here.
    EXPECT_TRUE(s.Eof());
    for (const auto& [name, value] : k.expect) EXPECT_FLOAT_EQ(Get(o, name), value) << name;
    for (const auto& [name, text] : k.expectSyms) {
      EXPECT_STREQ(o->Property(Symbol(name), true)->Sym().Str(), text) << name;
    }
    FxSend* send = dynamic_cast<FxSend*>(o);
    EXPECT_FLOAT_EQ(send->DryGain(), k.dry);
    EXPECT_FLOAT_EQ(send->WetGain(), k.wet);
    // What is loaded saves and loads again as it is.
    MemStream again;
    o->Save(again);
    Cvn::Object* copy = Cvn::Object::NewObject(Symbol(k.cls));
    again.Seek(0, BinStream::kSeekBegin);
    copy->Load(again);
    EXPECT_TRUE(again.Eof());
    for (const Field& f : k.stored) {
      // The copy is compared with the loaded object and not with the table, because loading may
      // have changed the value: 300 became 100, and 100 must survive the second trip. Symbols are
      // left out, as Get reads floats.
      if (f.prop && f.kind != 's') { EXPECT_FLOAT_EQ(Get(copy, f.prop), Get(o, f.prop)) << f.prop; }
    }
    delete copy;
    delete o;
  }
}

TEST_F(FxSendTest, WritingAParameterTellsTheSendOnceAndReadingNever) {
  // Takes ownership of send. The reference must be to the static counter of the send's own
  // Counting type, which is why the two are passed as a pair.
  auto check = [](FxSend* send, int& changed) {
    for (const KindCase& k : KindCases()) {
      // Counting declares no class name of its own, so ClassName still gives the kind's name and
      // picks its rows. The std::string makes this a comparison of text, not of addresses.
      if (k.cls != std::string(send->ClassName().Str())) continue;
      for (const Field& f : k.stored) {
        if (!f.prop) continue;
        SCOPED_TRACE(f.prop);
        changed = 0;
        send->Property(Symbol(f.prop), true);
        EXPECT_EQ(changed, 0);
        // The value has to suit the field's type. A kind with several rows writes the same value
        // again, 1.5 over 1.5 for the chorus rate, and that must count too: the hook follows each
        // write, not each change.
        send->SetProperty(Symbol(f.prop), f.kind == 's' ? DataNode(Symbol("x")) : f.kind == 'f' ? DataNode(1.5f) : DataNode(1));
        EXPECT_EQ(changed, 1);
      }
    }
    delete send;
  };
  check(new Counting<FxSendChorus>, Counting<FxSendChorus>::sChanged);
  check(new Counting<FxSendFlanger>, Counting<FxSendFlanger>::sChanged);
  check(new Counting<FxSendFeedback>, Counting<FxSendFeedback>::sChanged);
  check(new Counting<FxSendReverb>, Counting<FxSendReverb>::sChanged);
  check(new Counting<FxSendDelay>, Counting<FxSendDelay>::sChanged);
  check(new Counting<FxSendDistortion>, Counting<FxSendDistortion>::sChanged);
  check(new Counting<FxSendCompress>, Counting<FxSendCompress>::sChanged);
  check(new Counting<FxSendEQ>, Counting<FxSendEQ>::sChanged);
  check(new Counting<FxSendPitchShift>, Counting<FxSendPitchShift>::sChanged);
  check(new Counting<FxSendWah>, Counting<FxSendWah>::sChanged);
  // A script edit reaches the parameter; a batch with updates off is passed on when they come on.
  auto* chorus = new Counting<FxSendChorus>;
  Counting<FxSendChorus>::sChanged = 0;
  chorus->EnableUpdates(false);
  Send(chorus, {S("set"), S("rate"), DataNode(2.5f)});
  EXPECT_FLOAT_EQ(chorus->mParams.mRate, 2.5f);
  chorus->EnableUpdates(true);
  EXPECT_EQ(Counting<FxSendChorus>::sChanged, 2);
  delete chorus;
}

TEST_F(FxSendTest, TheWahsBeatFractionSurvivesNeitherASaveNorACopy) {
  auto* wah = Make<FxSendWah>("wah");
  wah->SetProperty(Symbol("beat_frac"), DataNode(0.75f));
  // This property is the control: it arrives through both the copy and the save, so beat_frac
  // reading 0 cannot be put down to a copy or load that failed.
  wah->SetProperty(Symbol("magic"), DataNode(0.9f));
  auto* copy = Make<FxSendWah>("copy");
  copy->Copy(wah, Cvn::Object::kCopyFull);
  EXPECT_FLOAT_EQ(Get(copy, "magic"), 0.9f);
  EXPECT_FLOAT_EQ(Get(copy, "beat_frac"), 0.0f);
  MemStream s;
  wah->Save(s);
  auto* loaded = Make<FxSendWah>("loaded");
  s.Seek(0, BinStream::kSeekBegin);
  loaded->Load(s);
  EXPECT_FLOAT_EQ(Get(loaded, "magic"), 0.9f);
  EXPECT_FLOAT_EQ(Get(loaded, "beat_frac"), 0.0f);
  delete wah;
  delete copy;
  delete loaded;
}

// ---- With sound effects playing ----------------------------------------------------------------

namespace {
class FxSendSfxTest : public ConsoleAudioTest {};
}  // namespace

TEST_F(FxSendSfxTest, AChainChangeStopsTheSoundEffectsUpstreamAndACopyStopsNone) {
  SynthSample* tone = Sample("tone", Pcm16File(Sine(500, 32000, 3200), 32000), true);
  Sfx* near = SfxOf("near.cue", {tone});
  Sfx* far = SfxOf("far.cue", {tone});
  Sfx* other = SfxOf("other.cue", {tone});
  auto* up = Make<FxSendChorus>("up");
  auto* down = Make<FxSendReverb>("down");
  up->SetStage(1);
  down->SetStage(2);
  up->SetNextSend(down);
  // near feeds down directly and far through up, so both lie upstream of down but only far lies
  // upstream of up; other has no send and must play on throughout.
  near->SetSend(down);
  far->SetSend(up);
  struct Step {
    const char* what;
    bool nearPlays, farPlays;
  };
  // The order counts: channels stay as a step leaves them, so setting 0 on down is no change only
  // while it comes before the step that sets 1. Rebuilding up stops far alone; rebuilding down
  // stops near and, through up, far.
  const Step steps[] = {{"same channels", true, true},
                        {"copy", true, true},
                        {"channels of up", true, false},
                        {"channels of down", false, false}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    for (Sfx* s : {near, far, other}) s->Play(0, 0, 0);
    std::string what = st.what;
    if (what == "same channels") down->SetChannels(0);
    if (what == "copy") Make<FxSendReverb>("spare")->Copy(down, Cvn::Object::kCopyFull);
    if (what == "channels of up") up->SetChannels(1);
    if (what == "channels of down") down->SetChannels(1);
    EXPECT_EQ(near->IsPlaying(), st.nearPlays);
    EXPECT_EQ(far->IsPlaying(), st.farPlays);
    EXPECT_TRUE(other->IsPlaying());
    // Stopping the effects and running a frame keeps a sound of this step from being taken for one
    // that survived the next.
    for (Sfx* s : {near, far, other}) s->Stop(true);
    Frame(1);
  }
}
