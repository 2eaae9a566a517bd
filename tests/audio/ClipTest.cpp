/*
 * Plays sound clips through the console synth, whose output is pumped frame by frame, and checks
 * what is heard, when clips end and how they are saved. A clip makes its stream on Play(), later
 * polls start the stream once it is ready, and the clip drops it when the data, a fade or Stop()
 * ends it. Volume, pans and faders are kept in the clip and passed to the stream. The later tests
 * build saved forms byte by byte, with and without the audio data inside, and check that loading
 * stops exactly where the next object begins.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <memory>
#include <string>

#include "audio/BinkClip.h"
#include "audio/SampleTestUtil.h"
#include "audio/StandardStream.h"
#include "audio/StreamTestUtil.h"
#include "audio/VoggClip.h"
#include "audio/WavClip.h"
#include "script/DirLoader.h"
#include "sdk/ai/AI.h"
#include "support/NoticeCatcher.h"
#include "util/LoadMgr.h"
#include "util/MemStream.h"

namespace {
// A memory stream that says it is a cached (platform) scene file.
class CachedMemStream : public MemStream {
 public:
  // This answer alone makes a clip save its audio data behind its fields, and expect it there on
  // loading.
  bool Cached() const override { return true; }
};

// The console synth on the pump with clips of stereo sines (220 Hz on channel 0, 330 Hz on
// channel 1) on the disc.
class ClipTest : public ConsoleAudioTest {
 protected:
  // "clips/<name>.bik" (or .wav) of that many seconds.
  void WriteBink(const char* name, float secs) {
    // The length is counted in samples at 32000 Hz: half a second is 16000 for each channel.
    mDisc.Write(std::string("clips/") + name + ".bik", AsString(BinkBytes(Sines(2, 32000, int(32000 * secs)), 32000)));
  }
  void WriteWav(const char* name, float secs) {
    mDisc.Write(std::string("clips/") + name + ".wav", AsString(WavBytes(Sines(2, 32000, int(32000 * secs)), 32000)));
  }
  template <class T>
  std::unique_ptr<T> ClipOf(const char* file) {
    auto c = std::make_unique<T>();
    // The file is set while the clip still has its default settings; a test that wants preload on
    // at this point must build the clip itself or set the file again.
    c->SetFile(file);
    return c;
  }
  // Hides the base fixture's Frame(float): the argument here is a number of output samples, not
  // milliseconds. The default of 800 is a sixtieth of a second when 240 samples are 5 ms.
  std::vector<float> Frame(int frames = 800) { return PumpFrame(frames); }
  static int LiveStreams() {
    // The list is shared by everything the synth polls, so the cast picks out the streams. The
    // count covers the streams of all clips, not of one.
    return int(std::count_if(SynthPollable::sPollables.begin(), SynthPollable::sPollables.end(),
                             [](SynthPollable* p) { return dynamic_cast<StandardStream*>(p) != nullptr; }));
  }
};
}  // namespace

TEST_F(ClipTest, AClipStartsItsStreamOnceReadyAndEndsWithItsData) {
  WriteBink("short", 0.5f);
  auto clip = ClipOf<BinkClip>("clips/short.bik");
  clip->SetVolume(-6.0f);
  // Pan -1 is the first output channel and 1 the second, so each sine can be measured by itself on
  // its own side.
  clip->SetPan(0, -1.0f);
  clip->SetPan(1, 1.0f);
  clip->Play();
  ASSERT_NE(clip->GetStream(), nullptr);
  EXPECT_FALSE(clip->GetStream()->IsPlaying()) << "started by a poll, once ready";
  EXPECT_EQ(clip->GetStream()->Faders().GetVal(), -6.0f) << "its volume on the master's 0 dB";
  EXPECT_LT(FramesUntil([&] { return clip->GetStream()->IsPlaying(); }), 100);
  std::vector<float> out;
  // Twelve frames of 800 are 9600 samples, a fifth of a second, so the clip is still well inside
  // its data when the pitch is measured.
  for (int i = 0; i < 12; i++) {
    std::vector<float> f = Frame();
    out.insert(out.end(), f.begin(), f.end());
  }
  EXPECT_NEAR(ToneFrequency(Channel(out, 0, 1600), AI_HOST_RATE), 220.0, 1.0);
  // Nothing calls Stop() here: the clip has to notice the end of its data in a poll and let go of
  // the stream.
  int frames = FramesUntil([&] { return !clip->IsPlaying(); });
  EXPECT_FALSE(clip->IsPlaying());
  EXPECT_EQ(clip->GetStream(), nullptr);
  // Its voices play out the memory behind the data first.
  EXPECT_LT(frames * 800, 3 * AI_HOST_RATE) << "ended soon after its half second";
  EXPECT_EQ(LiveStreams(), 0);
}

TEST_F(ClipTest, ALoopingClipNeverStopsByItself) {
  WriteBink("loop", 1.0f);
  auto clip = ClipOf<BinkClip>("clips/loop.bik");
  clip->SetLoop(true);
  clip->Play();
  // Four seconds of frames over a clip of one second.
  for (int i = 0; i < 60 * 4; i++) Frame();
  EXPECT_TRUE(clip->IsPlaying());
  ASSERT_NE(clip->GetStream(), nullptr);
  EXPECT_TRUE(clip->GetStream()->IsPlaying());
  // The stream's time runs on through the loops and does not go back to 0 at each one, so it can
  // pass the clip's own length.
  EXPECT_GT(clip->GetStream()->GetTime(), 3500.0f) << "three loops and more";
  std::vector<float> heard;
  // One more second is gathered and measured as a whole, so a stream that only claims to play
  // would fail.
  for (int i = 0; i < 60; i++) {
    std::vector<float> f = Channel(Frame(), 1);
    heard.insert(heard.end(), f.begin(), f.end());
  }
  EXPECT_GT(Rms(heard), 0.3) << "still sounding";
  // Clearing the loop on a playing clip must reach its stream, which then runs out at the end of
  // the data.
  clip->SetLoop(false);
  EXPECT_LT(FramesUntil([&] { return !clip->IsPlaying(); }) * 800, 3 * AI_HOST_RATE) << "without the loop it ends";
}

// A Bink file holds its audio to the source's last sample: a short sound loops without the silence
// that pads its last frame.
TEST_F(ClipTest, AShortLoopingBinkClipLoopsWithoutPadding) {
  // A tenth of a second is 3200 source samples, so the loop point comes round about ten times a
  // second and any padding would be heard often.
  WriteBink("blip", 0.1f);
  auto clip = ClipOf<BinkClip>("clips/blip.bik");
  clip->SetLoop(true);
  clip->Play();
  ASSERT_LT(FramesUntil([&] { return clip->GetStream() && clip->GetStream()->IsPlaying(); }), 100);
  // Half a second is passed over, so that the start of the stream is not taken for a gap.
  for (int i = 0; i < 30; i++) Frame();
  std::vector<float> heard;
  // Two seconds give 96000 samples, about twenty loops, which the check below cuts into 400
  // windows.
  for (int i = 0; i < 120; i++) {
    std::vector<float> f = Channel(Frame(), 0);
    heard.insert(heard.end(), f.begin(), f.end());
  }
  // Windows of 5 ms: none silent.
  int silent = 0;
  for (size_t at = 0; at + 240 <= heard.size(); at += 240) {
    // A full window of the sine is far above this level; a window that falls into padding would
    // drop below it.
    if (Rms(std::vector<float>(heard.begin() + long(at), heard.begin() + long(at + 240))) < 0.02) silent++;
  }
  EXPECT_EQ(silent, 0);
}

TEST_F(ClipTest, AFadeOutStopsTheClipWhenItReachesSilence) {
  WriteBink("long", 4.0f);
  auto clip = ClipOf<BinkClip>("clips/long.bik");
  clip->Play();
  // The fade must begin on a stream that already plays, or the time measured below would include
  // the wait for it to get ready.
  FramesUntil([&] { return clip->GetStream()->IsPlaying(); });
  clip->FadeOut(500.0f);
  float start = mNowMs;
  FramesUntil([&] { return !clip->IsPlaying(); });
  EXPECT_EQ(clip->FadeFader()->mVal, -96.0f);
  EXPECT_EQ(clip->GetStream(), nullptr);
  // The end is only seen by a poll, and a poll comes about every 17 ms, so the fade may run over
  // by a frame or two.
  EXPECT_NEAR(mNowMs - start, 500.0f, 40.0f);
  // Play() has to raise the fade fader again: it still stands at -96 dB, and the second play would
  // be silent.
  clip->Play();
  EXPECT_EQ(clip->FadeFader()->mVal, 0.0f) << "playing again starts at full level";
  EXPECT_TRUE(clip->IsPlaying());
}

TEST_F(ClipTest, PlayingTwiceLeavesOneStreamAndPausingHoldsIt) {
  WriteBink("twice", 2.0f);
  auto clip = ClipOf<BinkClip>("clips/twice.bik");
  clip->Play();
  // The second call comes before any poll, so the first stream has not started yet; even so it
  // must not be left behind beside a new one.
  clip->Play();
  EXPECT_EQ(LiveStreams(), 1);
  FramesUntil([&] { return clip->GetStream()->IsPlaying(); });
  for (int i = 0; i < 10; i++) Frame();
  clip->Pause(true);
  // A paused clip says it is not playing but keeps its stream, which is why the stream can be
  // asked for its time on the next line.
  EXPECT_FALSE(clip->IsPlaying());
  float held = clip->GetStream()->GetTime();
  // Ten more frames are mixed in the pause: the position must not move over them, and the frame
  // after them must be silent.
  for (int i = 0; i < 10; i++) Frame();
  EXPECT_NEAR(clip->GetStream()->GetTime(), held, 0.01f);
  EXPECT_LT(Rms(Channel(Frame(), 0)), 1e-4);
  // Taking the pause off starts nothing by itself, so one frame resumes the stream and a second
  // one gives its time a chance to move.
  clip->Pause(false);
  Frame();
  EXPECT_TRUE(clip->GetStream()->IsPlaying()) << "the next poll resumes it";
  Frame();
  EXPECT_GT(clip->GetStream()->GetTime(), held);
  // Stop() lets the stream go at once, with no poll between.
  clip->Stop();
  EXPECT_EQ(LiveStreams(), 0);
}

TEST_F(ClipTest, PansAndFadersAreKeptOnceEachAndReachEveryStream) {
  WriteBink("mix", 2.0f);
  auto clip = ClipOf<BinkClip>("clips/mix.bik");
  // The pans are set before there is a stream, so the clip has to store them. Channel 1 is set
  // twice and must keep one entry, and the entries stay in the order in which the channels were
  // first set.
  clip->SetPan(1, -1.0f);
  clip->SetPan(1, -1.0f);
  clip->SetPan(0, 1.0f);
  ASSERT_EQ(clip->Pans().size(), 2u);
  EXPECT_EQ(clip->Pans()[0].mChannel, 1);
  EXPECT_EQ(clip->Pans()[0].mPan, -1.0f);
  EXPECT_EQ(clip->Pans()[1].mChannel, 0);
  EXPECT_EQ(clip->Pans()[1].mPan, 1.0f);
  Fader duck;
  duck.SetVal(-10.0f);
  clip->AddFader(&duck);
  clip->AddFader(&duck);
  // Neither the second add of the same fader nor the null pointer may add an entry.
  clip->AddFader(nullptr);
  EXPECT_EQ(clip->Faders().size(), 2u) << "the fade fader and the one added";
  clip->Play();
  StandardStream* s = clip->GetStream();
  ASSERT_NE(s, nullptr);
  // The clip's volume and its fade fader both stand at 0 dB, so the sum is the added fader's -10
  // alone. Had the fader been taken twice, it would be -20.
  EXPECT_EQ(s->Faders().GetVal(), -10.0f);
  FramesUntil([&] { return s->IsPlaying(); });
  // The pans stored before Play() must have reached the new stream.
  EXPECT_EQ(s->GetPan(0), 1.0f);
  EXPECT_EQ(s->GetPan(1), -1.0f);
  for (int i = 0; i < 3; i++) Frame();
  std::vector<float> out = Frame(4800);
  EXPECT_NEAR(ToneFrequency(Channel(out, 0), AI_HOST_RATE), 330.0, 1.0) << "the channels swapped sides";
  EXPECT_NEAR(ToneFrequency(Channel(out, 1), AI_HOST_RATE), 220.0, 1.0);
  clip->SetPan(0, -1.0f);
  EXPECT_EQ(s->GetPan(0), -1.0f) << "a playing stream takes a new pan at once";
}

TEST_F(ClipTest, AWavClipRemovesAFaderFromItsPlayingStream) {
  WriteWav("voice", 2.0f);
  auto clip = ClipOf<WavClip>("clips/voice.wav");
  Fader duck;
  duck.SetVal(-20.0f);
  clip->AddFader(&duck);
  clip->Play();
  ASSERT_NE(clip->GetStream(), nullptr);
  // The clip holds the whole file, header included, not only the samples.
  EXPECT_EQ(clip->DataSize(), int(mDisc.Read("clips/voice.wav").size()));
  EXPECT_FALSE(clip->IsStreaming());
  // The data is in memory, yet the stream still counts as streaming only once a poll has started
  // it.
  FramesUntil([&] { return clip->IsStreaming(); });
  EXPECT_EQ(clip->GetStream()->Faders().GetVal(), -20.0f);
  // The removal must reach the stream as well as the clip's own list: the level goes from -20 back
  // to 0 while it plays, and the fade fader stays as the one entry.
  clip->RemoveFader(&duck);
  EXPECT_EQ(clip->GetStream()->Faders().GetVal(), 0.0f);
  EXPECT_EQ(clip->Faders().size(), 1u);
  // With the file gone from the disc, the second play can only come from the copy in memory.
  std::filesystem::remove(mDisc.File("clips/voice.wav"));
  clip->Play();
  FramesUntil([&] { return clip->IsStreaming(); });
  EXPECT_TRUE(clip->IsStreaming()) << "played from its copy in memory";
}

// What each clip does when it has nothing it can play: it stays silent and ends at the next
// poll, so that a caller waiting for the end goes on.
TEST_F(ClipTest, AClipWithNothingToPlayEndsAtTheNextPoll) {
  WriteBink("ok", 1.0f);
  // Text that only begins like an Ogg file is enough: the clip loads the bytes, and the test is
  // about what follows when they cannot be played.
  const std::string vorbis = "OggS and more of a format this console cannot decode";
  mDisc.Write("clips/song.vogg", vorbis);
  auto missing = ClipOf<BinkClip>("clips/gone.bik");
  auto preloadMissing = std::make_unique<BinkClip>();
  // preload goes on before the file, so the flag already stands when SetFile() runs; ClipOf()
  // would set the file first.
  preloadMissing->SetProperty(Symbol("preload"), DataNode(1));
  preloadMissing->SetFile("clips/gone.bik");
  auto vogg = ClipOf<VoggClip>("clips/song.vogg");
  auto broken = std::make_unique<BinkClip>();
  // This file exists but holds no Bink data, so unlike the missing ones it gets a stream, which
  // then has to end.
  mDisc.Write("clips/broken.bik", std::string(400, 'x'));
  broken->SetFile("clips/broken.bik");
  // Made after the clips, so it catches what Play() and the polls report, not what setting the
  // files reported.
  NoticeCatcher notices;
  auto playing = [&] {
    return std::vector<bool>{missing->IsPlaying(), preloadMissing->IsPlaying(), vogg->IsPlaying(), broken->IsPlaying()};
  };
  missing->Play();
  preloadMissing->Play();
  vogg->Play();
  broken->Play();
  EXPECT_EQ(playing(), std::vector<bool>(4, true)) << "meant to sound until the next poll";
  // A clip without a file gets no stream at all but still counts as playing, so the end has to
  // come from the clip itself.
  EXPECT_EQ(missing->GetStream(), nullptr);
  EXPECT_EQ(preloadMissing->GetStream(), nullptr);
  ASSERT_NE(vogg->GetStream(), nullptr) << "its data was loaded";
  EXPECT_NE(broken->GetStream(), nullptr);
  EXPECT_STREQ(vogg->GetSoundDisplayName(), "VoggClip: song");
  // Twenty polls leave the streams of the other two time to find that their data is no use.
  for (int i = 0; i < 20; i++) Frame();
  EXPECT_EQ(playing(), std::vector<bool>(4, false));
  EXPECT_EQ(vogg->GetStream(), nullptr);
  EXPECT_EQ(broken->GetStream(), nullptr);
  EXPECT_STREQ(vogg->GetSoundDisplayName(), "");
  EXPECT_TRUE(notices.Saw("gone")) << notices.Last();
  EXPECT_EQ(vogg->DataSize(), int(vorbis.size())) << "the data stays for the next play";
}

namespace {
// The size is passed because saved data is full of zero bytes, which would end a plain C string
// early.
std::string Saved(MemStream& s) { return std::string(s.Buffer(), size_t(s.BufferSize())); }

// What the object part of a clip saves into a stream of this kind.
template <class S>
std::string ObjectPart() {
  // The expected bytes come from saving a plain object, so these tests do not fix the form of that
  // part. The stream's kind is a parameter, as the object may save differently into a cached one.
  S s;
  Cvn::Object o;
  o.Save(s);
  return Saved(s);
}

std::string U8(int v) { return std::string(1, char(v)); }
// The length comes first, big-endian, and no zero ends the text: "abc" gives 0, 0, 0, 3, then the
// three letters.
std::string Str(const std::string& text) { return BE32(int32_t(text.size())) + text; }
// The bits of the float are written as they are: -3.5 is 0xC0600000, saved as C0 60 00 00.
std::string Flt(float f) { return BE32(std::bit_cast<int32_t>(f)); }

// Loads a clip of the class from the bytes; the stream is left where the clip stopped reading.
template <class T>
std::unique_ptr<T> LoadClip(MemStream& s, const std::string& bytes) {
  // The stream belongs to the caller, who can then check how far the clip read or read on from
  // there.
  s.Write(bytes.data(), int(bytes.size()));
  s.Seek(0, BinStream::kSeekBegin);
  auto c = std::make_unique<T>();
  c->Load(s);
  return c;
}
}  // namespace

TEST_F(ClipTest, TheSavedFormIsByteExactAndACachedOneCarriesTheData) {
  WriteBink("crowd", 0.5f);
  const std::string audio = mDisc.Read("clips/crowd.bik");
  auto bink = ClipOf<BinkClip>("clips/crowd.bik");
  bink->SetProperty(Symbol("preload"), DataNode(1));
  // The file is set a second time because ClipOf() set it before preload was on, and the cached
  // form below needs the data in memory.
  bink->SetFile("clips/crowd.bik");
  bink->SetVolume(-3.5f);
  bink->SetLoop(true);
  auto wav = ClipOf<WavClip>("clips/none.wav");
  struct Case {
    const char* mWhat;
    Clip* mClip;
    bool mCached;
    std::string mWant;
  };
  // The order is path, volume, loop and preload. A WavClip has no preload byte, so its fields stop
  // after the loop.
  const std::string binkFields = Str("clips/crowd.bik") + Flt(-3.5f) + U8(1) + U8(1);
  const std::string wavFields = Str("clips/none.wav") + Flt(0.0f) + U8(0);
  // Each form begins with revision 1. Only the cached ones add a data block, a length and the
  // bytes, and a clip without data writes a length of 0 instead of leaving the block out.
  for (const Case& c : {Case{"bink", bink.get(), false, BE32(1) + ObjectPart<MemStream>() + binkFields},
                        Case{"bink cached", bink.get(), true,
                             BE32(1) + ObjectPart<CachedMemStream>() + binkFields + Str(audio)},
                        Case{"wav", wav.get(), false, BE32(1) + ObjectPart<MemStream>() + wavFields},
                        Case{"wav cached, no data", wav.get(), true,
                             BE32(1) + ObjectPart<CachedMemStream>() + wavFields + BE32(0)}}) {
    std::unique_ptr<MemStream> s(c.mCached ? new CachedMemStream : new MemStream);
    c.mClip->Save(*s);
    EXPECT_EQ(Saved(*s), c.mWant) << c.mWhat;
  }

  CachedMemStream saved;
  bink->Save(saved);
  // The audio file goes before the load, so that the data can only come from the scene.
  std::filesystem::remove(mDisc.File("clips/crowd.bik"));
  CachedMemStream in;
  // The extra word stands for the next object; the position checked below must be right before it.
  auto loaded = LoadClip<BinkClip>(in, Saved(saved) + "next");
  EXPECT_STREQ(loaded->GetFile().c_str(), bink->GetFile().c_str());
  EXPECT_EQ(loaded->GetVolume(), -3.5f);
  EXPECT_TRUE(loaded->GetLoop());
  EXPECT_TRUE(loaded->GetPreload());
  EXPECT_EQ(loaded->DataSize(), int(audio.size())) << "from the scene, the audio file being gone";
  EXPECT_EQ(in.Tell(), saved.BufferSize());
  loaded->Play();
  EXPECT_LT(FramesUntil([&] { return loaded->GetStream() && loaded->GetStream()->IsPlaying(); }), 100);
  EXPECT_GT(Rms(Frame(1600)), 0.1);
}

// Data kept in a cached scene is always read past, even by a clip that does not keep it, so the
// next object's bytes are where they should be.
TEST_F(ClipTest, ACachedSceneIsReadToItsEndWhateverTheClipKeeps) {
  WriteBink("crowd", 0.5f);
  // These 18 bytes differ in size from the real audio file, which is on the disc as well, so the
  // size tells where the clip got its data.
  const std::string embedded = "not the audio file";
  struct Case {
    const char* mWhat;
    std::string mFields;  // after the object part
    int mSize;            // the data the clip holds after the load
  };
  const std::string objects = ObjectPart<CachedMemStream>();
  // A clip that streams from the disc and one without a file both have to drop the data in the
  // scene; only the one that preloads keeps it.
  for (const Case& c :
       {Case{"streams from the disc", Str("clips/crowd.bik") + Flt(0) + U8(0) + U8(0) + Str(embedded), 0},
        Case{"preloads", Str("clips/crowd.bik") + Flt(0) + U8(0) + U8(1) + Str(embedded), int(embedded.size())},
        Case{"no file", Str("") + Flt(0) + U8(0) + U8(1) + Str(embedded), 0}}) {
    CachedMemStream s;
    auto clip = LoadClip<BinkClip>(s, BE32(1) + objects + c.mFields + "next");
    EXPECT_EQ(clip->DataSize(), c.mSize) << c.mWhat;
    // Reading on from where the clip stopped shows whether it passed exactly over the data block.
    char next[4] = {};
    s.Read(next, 4);
    EXPECT_EQ(std::string(next, 4), "next") << c.mWhat;
  }
}

TEST_F(ClipTest, OlderNewerAndDamagedSavedFormsLoadAsTheyCan) {
  WriteBink("crowd", 0.5f);
  const std::string audio = mDisc.Read("clips/crowd.bik");
  const std::string objects = ObjectPart<CachedMemStream>();
  const std::string fields = Str("clips/crowd.bik") + Flt(-1.0f) + U8(0) + U8(1);
  {
    // Revision 0 scenes hold no data: it comes from the audio file.
    CachedMemStream s;
    // The word follows the fields directly: reading a length here would take "next" for one and
    // leave the stream in the wrong place.
    auto clip = LoadClip<BinkClip>(s, BE32(0) + objects + fields + "next");
    EXPECT_EQ(clip->DataSize(), int(audio.size()));
    EXPECT_EQ(clip->GetVolume(), -1.0f);
    char next[4] = {};
    s.Read(next, 4);
    EXPECT_EQ(std::string(next, 4), "next");
  }
  {
    NoticeCatcher notices;
    CachedMemStream s;
    // A revision above the known 1 stops the load after its four bytes, so the saved -1 dB does
    // not arrive and the position stays at 4.
    auto clip = LoadClip<BinkClip>(s, BE32(2) + objects + fields);
    EXPECT_TRUE(notices.Saw("revision 2")) << notices.Last();
    EXPECT_EQ(clip->GetVolume(), 0.0f) << "nothing read";
    EXPECT_EQ(s.Tell(), 4);
  }
  {
    NoticeCatcher notices;
    CachedMemStream s;
    // The block claims 100000 bytes and five follow, so the clip must give up and hold nothing,
    // not keep the part it got.
    auto clip = LoadClip<BinkClip>(s, BE32(1) + objects + fields + BE32(100000) + "short");
    EXPECT_TRUE(notices.Saw("damaged")) << notices.Last();
    EXPECT_EQ(clip->DataSize(), 0);
  }
  // The refused and damaged loads must not leave a file load waiting.
  EXPECT_TRUE(TheLoadMgr.Loaders().empty());
}

TEST_F(ClipTest, PropertiesMessagesAndCopiesOfEachClass) {
  WriteBink("crowd", 2.0f);
  BinkClip bink;
  bink.SetProperty(Symbol("file"), DataNode("clips/crowd.bik"));
  EXPECT_STREQ(bink.Property(Symbol("file"), true)->LiteralStr(), bink.GetFile().c_str());
  // The clip may keep the path in a fuller form than it was given, so only the part is looked for.
  EXPECT_NE(std::string(bink.GetFile().c_str()).find("clips/crowd.bik"), std::string::npos);
  bink.SetProperty(Symbol("volume"), DataNode(-4.0f));
  // Any value but 0 turns the loop on, and it reads back as 1, not as the 7 put in.
  bink.SetProperty(Symbol("loop"), DataNode(7));
  EXPECT_EQ(bink.GetVolume(), -4.0f);
  EXPECT_TRUE(bink.GetLoop());
  EXPECT_EQ(bink.Property(Symbol("loop"), true)->LiteralInt(), 1);
  EXPECT_EQ(bink.Property(Symbol("preload"), true)->LiteralInt(), 0);
  EXPECT_EQ(Send(&bink, {S("play")}).LiteralInt(), 0);
  EXPECT_TRUE(bink.IsPlaying());
  EXPECT_EQ(Send(&bink, {S("set_pan"), DataNode(1), DataNode(0.5f)}).LiteralInt(), 0);
  ASSERT_EQ(bink.Pans().size(), 1u);
  EXPECT_EQ(bink.Pans()[0].mPan, 0.5f);
  // The message goes the same way as SetPan(), on to the stream that plays.
  EXPECT_EQ(bink.GetStream()->GetPan(1), 0.5f);
  EXPECT_EQ(Send(&bink, {S("stop")}).LiteralInt(), 0);
  EXPECT_FALSE(bink.IsPlaying());
  EXPECT_EQ(bink.GetStream(), nullptr);

  VoggClip vogg;
  {
    NoticeCatcher notices;
    EXPECT_EQ(vogg.Property(Symbol("preload"), false), nullptr) << "only its three properties";
  }
  EXPECT_NE(vogg.Property(Symbol("volume"), false), nullptr);

  BinkClip copy;
  // By now the clip has been stopped but keeps its settings; the copy takes those and makes no
  // stream of its own.
  copy.Copy(&bink, Cvn::Object::kCopyFull);
  EXPECT_STREQ(copy.GetFile().c_str(), bink.GetFile().c_str());
  EXPECT_EQ(copy.GetVolume(), -4.0f);
  EXPECT_TRUE(copy.GetLoop());
  EXPECT_EQ(copy.GetStream(), nullptr) << "nothing loaded or played";
  WavClip other;
  // The volume stays at its default of 0 and does not become -4.
  other.Copy(&bink, Cvn::Object::kCopyFull);
  EXPECT_EQ(other.GetVolume(), 0.0f) << "a clip of another class gives nothing";
}

TEST_F(ClipTest, AClipThatUnloadsWhenFinishedFreesItsDataOnStop) {
  WriteBink("voice", 0.5f);
  BinkClip clip;
  clip.SetProperty(Symbol("preload"), DataNode(1));
  clip.SetFile("clips/voice.bik");
  clip.Play();
  // No poll is needed between, as the data is in memory already.
  EXPECT_TRUE(clip.IsReadyToPlay());
  EXPECT_GT(clip.DataSize(), 0);
  clip.Stop();
  EXPECT_GT(clip.DataSize(), 0) << "kept for the next play";
  // Set only after the first stop, so that the two stops can be compared: the first keeps the data
  // and the second frees it.
  clip.UnloadWhenFinishedPlaying(true);
  clip.Play();
  // The clip ends here by running out of data, so the freeing must work without a call to Stop()
  // from outside.
  FramesUntil([&] { return !clip.IsPlaying(); });
  EXPECT_EQ(clip.DataSize(), 0);
  EXPECT_FALSE(clip.IsReadyToPlay());
}
