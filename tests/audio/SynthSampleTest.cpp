/*
 * Follows samples from their files to the voices that play them. Files are built in memory, loaded
 * through the console synth's own sample class, and checked for what they hold or for the notice
 * that refuses them. A sample that is not playable gives no instance, and the tests for damaged
 * files and bad loops rest on that rule. Other tests change or delete a sample while it plays,
 * send it through scenes and older records, and add up bank sizes. The sample zone and the
 * envelope are tested at the end without any audio.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/SampleTestUtil.h"
#include "audio/SampleZone.h"
#include "audio/console/SynthSampleWii.h"
#include "audio/console/Voice.h"
#include "platform/Paths.h"
#include "script/DirLoader.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
using SampleTest = ConsoleAudioTest;

// Lets the tables name formats by plain numbers, including ones the loader should refuse or that
// have no size.
SampleData::Format F(int f) { return SampleData::Format(f); }
}  // namespace

TEST(SampleData, SizesFollowEachFormatsRule) {
  struct Case {
    int format;
    int count;
    int bytes;
  };
  // Formats 0 and 1 take two bytes a sample. Format 2 takes 64 bytes for each started group of 112
  // samples, so 112 give 64 and 113 give 128. Format 4 steps in the same way, from 192 to 384
  // bytes, once the count passes 1024.
  const Case cases[] = {{0, 10, 20},  {1, 10, 20},     {2, 112, 64},     {2, 113, 128},    {3, 11, 2},
                        {4, 1024, 192}, {4, 1025, 384}, {5, 1025, 384}, {6, 1000, 684}, {7, 1000, 0}};
  for (const Case& c : cases) {
    // No data is loaded: the size comes from the sample count and the format asked for.
    SampleData d;
    d.mNumSamples = c.count;
    EXPECT_EQ(d.SizeAs(F(c.format)), c.bytes) << "format " << c.format << ", " << c.count << " samples";
  }
}

TEST(SampleData, TransposeIsTwoToTheSemitonesOverTwelve) {
  EXPECT_FLOAT_EQ(CalcSpeedFromTranspose(12), 2.0f);
  EXPECT_FLOAT_EQ(CalcSpeedFromTranspose(-12), 0.5f);
  EXPECT_FLOAT_EQ(CalcSpeedFromTranspose(0), 1.0f);
  // Seven semitones are 2 to the power 7/12, about 1.4983.
  EXPECT_NEAR(CalcSpeedFromTranspose(7), 1.4983f, 1e-4);
}

TEST_F(SampleTest, SampleFilesLoadInEveryStoredForm) {
  // The values include both ends of the 16-bit range. 4660 is 0x1234, which would read as 0x3412,
  // or 13330, if its bytes were left in the wrong order.
  std::vector<int16_t> pcm = {1, -2, 300, -32768, 32767, 4660};
  // The oldest form has no revision or format: just the rate, the size in bytes, here 12, and the
  // samples.
  std::string oldForm = BE32(44100) + BE32(uint32_t(2 * pcm.size())) + Pcm16Bytes(pcm);
  DspAdpcmSound adpcm = DspAdpcmEncode(Sine(440, 32000, 100));
  struct Case {
    const char* name;
    std::string file;
    int rate;
    int count;
    int format;
    bool data;
  };
  const Case cases[] = {
      {"current", Pcm16File(pcm, 22050), 22050, 6, 1, true},
      {"before_the_data_flag", SampleFile(1, 6, 32000, Pcm16Bytes(pcm), 10), 32000, 6, 1, true},
      {"old_cached", oldForm, 44100, 6, 1, true},
      {"adpcm", AdpcmFile(adpcm, 32000), 32000, 100, 6, true},
      {"saved_without_data", SampleFile(1, 0, 0, "", 13, false), 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoticeCatcher notices;
    // The cast fails if the generic class name produced a plain SynthSample, which would have no
    // console data to play.
    auto* s = dynamic_cast<SynthSampleWii*>(Sample(c.name, c.file));
    ASSERT_NE(s, nullptr) << "the console synth makes its own samples under the generic name";
    EXPECT_EQ(notices.Count(), 0) << notices.Last();
    EXPECT_EQ(s->GetSampleRate(), c.rate);
    EXPECT_EQ(s->GetNumSamples(), c.count);
    EXPECT_EQ(s->GetFormat(), F(c.format));
    EXPECT_EQ(s->Playable(), c.data);
    if (c.format == 1 && c.data) {
      // Held in the host's order, whatever the file's.
      const int16_t* held = static_cast<const int16_t*>(s->GetData());
      for (size_t i = 0; i < pcm.size(); i++) EXPECT_EQ(held[i], pcm[i]) << i;
      EXPECT_FLOAT_EQ(s->LengthMs(), 500.0f * 12 / float(c.rate));
    }
    // NewInst gives null for a sample without data, and the caller owns what it gives otherwise.
    // Deleting null does nothing, so both outcomes end the same way.
    SampleInst* inst = s->NewInst();
    EXPECT_EQ(inst != nullptr, c.data);
    delete inst;
  }
}

TEST_F(SampleTest, DamagedSampleFilesAreRefusedWithANotice) {
  std::vector<int16_t> pcm = Sine(440, 32000, 64);
  // 140 samples are exactly ten ADPCM frames of 14, with a loop from the start of the second frame
  // to the last sample.
  DspAdpcmSound sound = DspAdpcmEncode(Sine(440, 32000, 140), true, 14, 139);
  std::vector<uint8_t> adpcm = DspAdpcmFile(sound, 32000);
  // The header's fields at their offsets: format, loop start, end, start address.
  auto patched = [&](size_t at, uint32_t value, int width) {
    // Each case changes one field in a fresh copy of a good header, high byte first: patched(0x0E,
    // 0x0A, 2) writes 00 0A at offset 0x0E. The rest stays valid, so the notice must come from
    // that field.
    std::vector<uint8_t> b = adpcm;
    for (int i = 0; i < width; i++) b[at + size_t(i)] = uint8_t(value >> (8 * (width - 1 - i)));
    return SampleFile(6, sound.mSamples, 32000, std::string(b.begin(), b.end()));
  };
  // ADPCM addresses count nibbles, two to a byte, so twice the data size is the first address past
  // the data.
  uint32_t pastData = uint32_t(2 * sound.mData.size());
  struct Case {
    const char* name;
    std::string file;
    const char* notice;
  };
  // Each file is wrong in one way, and its notice text has to name that fault. The limits are
  // tight where they can be: 65 samples need 130 bytes and the file has the 128 of 64 samples. The
  // case that claims 0x7FFFFFFF bytes has none after its header, so the claim must be refused
  // rather than relied on.
  const Case cases[] = {
      {"cut_in_its_header", Pcm16File(pcm, 32000).substr(0, 10), "header is cut short"},
      {"cut_in_its_data", Pcm16File(pcm, 32000).substr(0, 60), "data is cut short"},
      {"a_later_revision", SampleFile(1, 64, 32000, Pcm16Bytes(pcm), 14), "neither a revision"},
      {"a_wav_file", "RIFF" + std::string(40, '\0'), "neither a revision"},
      {"an_unknown_format", SampleFile(9, 64, 32000, Pcm16Bytes(pcm)), "format 9 is unknown"},
      {"no_rate", SampleFile(1, 64, 0, Pcm16Bytes(pcm)), "rate of 0 Hz"},
      {"a_rate_too_high", SampleFile(1, 64, 1000000, Pcm16Bytes(pcm)), "rate of 1000000 Hz"},
      {"a_negative_count", SampleFile(1, -1, 32000, Pcm16Bytes(pcm)), "claims -1 samples"},
      {"no_data_and_a_negative_count", SampleFile(1, -5, 32000, "", 13, false), "claims -5 samples in 0 bytes"},
      {"more_samples_than_bytes", SampleFile(1, 65, 32000, Pcm16Bytes(pcm)), "do not fit"},
      {"a_size_too_large", BE32(13) + BE32(1) + BE32(64) + BE32(32000) + BE32(0x7FFFFFFF) + '\1', "claims 2147483647 bytes"},
      {"adpcm_without_room_for_its_header", SampleFile(6, 14, 32000, std::string(40, '\0')), "do not fit"},
      {"adpcm_of_another_format", patched(0x0E, 0x0A, 2), "names the format 10"},
      {"adpcm_ending_past_its_data", patched(0x14, pastData, 4), "end address"},
      {"adpcm_starting_past_its_end", patched(0x18, DspAdpcmNibble(139) + 1, 4), "start address"},
      {"adpcm_looping_past_its_end", patched(0x10, DspAdpcmNibble(139) + 1, 4), "loop address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoticeCatcher notices;
    SynthSample* s = Sample(c.name, c.file);
    EXPECT_TRUE(notices.Saw(c.notice)) << notices.Last();
    EXPECT_TRUE(notices.Saw(std::string("sfx/") + c.name + ".wav")) << "the notice names the sample's file";
    EXPECT_FALSE(s->Playable());
    EXPECT_EQ(s->NewInst(), nullptr);
    // Playing a refused sample through a sound effect must end cleanly as well: no instance can be
    // made, and the effect may not wait for one.
    Sfx* sfx = SfxOf((std::string(c.name) + ".cue").c_str(), {s});
    sfx->Play(0, 0, 0);
    Frame(1);
    EXPECT_FALSE(sfx->IsPlaying()) << "a sound effect of a refused sample finishes at once";
  }
  // No case may leave a sound on the poll list.
  EXPECT_TRUE(SynthPollable::sPollables.empty());
}

TEST_F(SampleTest, LoopsOutsideTheSamplesAreRefusedBeforeAnyVoiceReadsThem) {
  std::string file = Pcm16File(Sine(500, 32000, 100), 32000);
  struct Case {
    int start;
    int end;
    bool playable;
  };
  // The end is the last sample played, so 99 is the highest for 100 samples, and -1 stands for no
  // end given. A loop of the single sample 99 is allowed; a start of 100, a negative start and an
  // end before the start are not.
  const Case cases[] = {{0, -1, true}, {10, 99, true}, {99, 99, true}, {100, -1, false},
                        {-1, -1, false}, {10, 5, false}, {0, 100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "loop " << c.start << " to " << c.end);
    NoticeCatcher notices;
    SynthSample* s = Sample("loop", file, true, c.start, c.end);
    EXPECT_EQ(s->Playable(), c.playable);
    EXPECT_EQ(notices.Saw("lies outside its 100 samples"), !c.playable) << notices.Last();
    SampleInst* inst = s->NewInst();
    EXPECT_EQ(inst != nullptr, c.playable);
    delete inst;
    // Without the loop the same points are never read.
    s->SetProperty("looped", DataNode(0));
    // The same sample becomes playable again once the loop is off, so the check depends on the
    // current properties and not just on the load.
    EXPECT_TRUE(s->Playable());
    delete s;
  }
}

TEST_F(SampleTest, TheDataGoesFromEveryInstanceBeforeItIsFreed) {
  std::vector<int16_t> tone = Sine(440, 32000, 32000);
  SynthSample* s = Sample("tone", Pcm16File(tone, 32000), true);
  Sfx* sfx = SfxOf("tone.cue", {s});
  sfx->Play(0, 0, 0);
  // Audio is pumped first so that a voice is really reading the data when it is replaced.
  Pump(512);
  ASSERT_TRUE(sfx->IsPlaying());
  // A new file while it plays: the instance stops rather than read the old data.
  mDisc.Write("sfx/gen/other.wav_wii", Pcm16File(Sine(880, 32000, 3200), 32000));
  s->SetProperty("file", DataNode("sfx/other.wav"));
  EXPECT_FALSE(sfx->IsPlaying());
  // The first 256 frames are skipped and the rest must be exactly zero, since a voice still
  // reading would leave some sound.
  EXPECT_EQ(Rms(Channel(Pump(1024), 0, 256)), 0.0);
  // Stopping ends the instance at once, but the effect removes it from its list in the next frame.
  Frame(1);
  EXPECT_TRUE(sfx->Insts().empty());

  sfx->Play(0, 0, 0);
  Pump(512);
  // The same rule when the sample itself goes: its instances are stopped before the data is freed,
  // and the effect survives with an empty list.
  delete s;
  EXPECT_FALSE(sfx->IsPlaying());
  EXPECT_EQ(Rms(Channel(Pump(1024), 0, 256)), 0.0);
  Frame(1);
  EXPECT_TRUE(sfx->Insts().empty());
}

TEST_F(SampleTest, AStartProgressOfOneStartsAtTheLastEvenByte) {
  SynthSample* s = Sample("short", Pcm16File(Level(1000, 11), 32000));
  auto* inst = dynamic_cast<SampleInstWii*>(s->NewInst());
  ASSERT_NE(inst, nullptr);
  inst->SetStartProgress(1.0f);
  inst->Start();
  ASSERT_NE(inst->GetVoice(), nullptr);
  // Paused so that the voice stays where it started while its address is read.
  inst->Pause(true);
  // Eleven samples take 22 bytes. Full progress must land on the last sample, at byte 20, and not
  // on byte 22, where the data ends.
  EXPECT_EQ(static_cast<const char*>(inst->GetVoice()->GetAddr()) - static_cast<const char*>(
                                                                        static_cast<SynthSampleWii*>(s)->GetData()),
            20);
  delete inst;
}

TEST_F(SampleTest, ASampleSceneCarriesItsDataInThePlatformFormAndItsFileInTheSource) {
  std::vector<int16_t> pcm = Sine(440, 22050, 700);
  SynthSample* s = Sample("voice", Pcm16File(pcm, 22050), true, 20, 600);
  bool oldCache = DirLoader::CacheMode();
  // The cache mode chooses which form is written, so the same bank is saved once in each.
  for (bool platform : {true, false}) {
    SCOPED_TRACE(platform ? "platform form" : "source form");
    DirLoader::SetCacheMode(platform);
    ASSERT_TRUE(DirLoader::SaveObjects("sfx/voices.vesk", mBank));
  }
  // Kept because the first pass below empties the file on the disc, and the second needs its
  // contents back.
  std::string file = mDisc.Read("sfx/gen/voice.wav_wii");
  for (bool platform : {true, false}) {
    SCOPED_TRACE(platform ? "platform form" : "source form");
    // The platform form needs no sample file.
    mDisc.Write("sfx/gen/voice.wav_wii", platform ? std::string() : file);
    // Loading follows the same mode as saving: with it on the data must come from the scene, with
    // it off from the sample file.
    DirLoader::SetCacheMode(platform);
    NoticeCatcher notices;
    ObjectDir* d = DirLoader::LoadObjects(FilePath("sfx/voices.vesk"), nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    auto* back = d->Find<SynthSampleWii>("voice", false);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->Playable()) << notices.Last();
    EXPECT_EQ(back->GetSampleRate(), 22050);
    EXPECT_EQ(back->GetNumSamples(), 700);
    EXPECT_TRUE(back->GetIsLooped());
    EXPECT_EQ(back->GetLoopStartSamp(), 20);
    EXPECT_EQ(back->GetLoopEndSamp(), 600);
    EXPECT_EQ(FileRelativePath(FilePath::sRoot.c_str(), back->GetFile().c_str()), std::string("sfx/voice.wav"));
    EXPECT_EQ(static_cast<const int16_t*>(back->GetData())[100], pcm[100]);
    EXPECT_TRUE(TheLoadMgr.Loaders().empty()) << "no read-ahead loader outlives the load";
    delete d;
  }
  // The mode is shared by the whole program, so later tests need the old value back.
  DirLoader::SetCacheMode(oldCache);
  delete s;
}

TEST_F(SampleTest, OlderSampleRecordsLoadAndLaterOnesAreRefused) {
  SynthSample* s = Sample("old", Pcm16File(Sine(440, 32000, 300), 32000), true, 10, 200);
  MemStream saved;
  s->Save(saved);
  std::string bytes(saved.Buffer(), size_t(saved.BufferSize()));
  struct Case {
    int rev;
    int endKept;
    const char* notice;
  };
  // Revision 2 stops before the loop end; revision 6 is a later program's.
  const Case cases[] = {{5, 200, nullptr}, {3, 200, nullptr}, {2, -1, nullptr}, {6, -1, "SynthSample revision 6"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rev);
    // Only the revision word is replaced, and for revision 2 the last four bytes, the loop end,
    // are cut as well. Revision 6 keeps the full record, so its refusal is due to the number
    // alone.
    std::string b = BE32(uint32_t(c.rev)) + bytes.substr(4, c.rev >= 3 ? std::string::npos : bytes.size() - 8);
    MemStream in;
    in.Write(b.data(), int(b.size()));
    in.Seek(0, BinStream::kSeekBegin);
    NoticeCatcher notices;
    auto* back = dynamic_cast<SynthSample*>(Cvn::Object::NewObject("SynthSample"));
    back->Load(in);
    if (c.notice) {
      EXPECT_TRUE(notices.Saw(c.notice)) << notices.Last();
      EXPECT_FALSE(back->Playable());
    } else {
      EXPECT_EQ(notices.Count(), 0) << notices.Last();
      EXPECT_TRUE(back->Playable()) << "the file is read when the record holds no data";
      EXPECT_EQ(back->GetLoopStartSamp(), 10);
    }
    // -1 is what a new sample holds, so it remains both when the record stores no loop end and
    // when the record is refused.
    EXPECT_EQ(back->GetLoopEndSamp(), c.endKept);
    // Loading puts the revision on a shared stack. It must be empty again even after a refusal, or
    // later loads would see the wrong revision.
    EXPECT_EQ(Cvn::Object::NumRevs(), 0);
    delete back;
  }
  delete s;
}

TEST_F(SampleTest, TheBankSizeCountsEverySampleOnThePlatform) {
  SynthSample* a = Sample("a", Pcm16File(Level(0, 113), 32000));
  Sample("b", Pcm16File(Level(0, 1000), 32000));
  EXPECT_EQ(TheSynth->GetSampleMem(mBank, kPlatformWii), 2 * 1113);
  // 113 samples start two groups of 112 and take 128 bytes; 1000 start nine and take 576. Together
  // they make the 704 that the script message returns below.
  EXPECT_EQ(TheSynth->GetSampleMem(mBank, kPlatformPS2), 128 + 576);
  EXPECT_EQ(TheSynth->GetSampleMem(nullptr, kPlatformWii), 0);
  EXPECT_EQ(Send(TheSynth, {S("get_sample_mem"), DataNode(mBank), DataNode(int(kPlatformPS2))}).Int(), 704);
  EXPECT_EQ(a->Property("size_ps2", true)->Int(), 128);
  // 128 bytes show as 1 kB: a part of a kilobyte counts as a whole one.
  EXPECT_STREQ(a->Property("bank_size_kb_ps2", true)->Str(), "1 kB");
  EXPECT_STREQ(a->OnBankSize(false, kPlatformPS2), "11 blocks");
  EXPECT_EQ(a->Property("sample_rate", true)->Int(), 32000);
  a->SetProperty("sample_rate", DataNode(8000));
  EXPECT_EQ(a->GetSampleRate(), 32000) << "the rate is the data's";
  // A sample outside any bank has no bank size to be a part of.
  SynthSample loose;
  EXPECT_STREQ(loose.OnBankSize(true, kPlatformWii), "0");
}

TEST(SampleZone, NotesAndVelocitiesWithinTheRangesAreIncluded) {
  SampleZone z(nullptr);
  EXPECT_TRUE(z.Includes(36, 0));
  EXPECT_TRUE(z.Includes(127, 127));
  z.mMinNote = 40;
  z.mMaxNote = 50;
  z.mMinVel = 10;
  EXPECT_FALSE(z.Includes(39, 64));
  // Both limits belong to the range: note 50 at velocity 10 is the top note and the lowest
  // velocity, and is included.
  EXPECT_TRUE(z.Includes(50, 10));
  EXPECT_FALSE(z.Includes(45, 9));

  // A zone list before revision 2 stored no velocities.
  z.mMinVel = 5;
  z.mMaxVel = 100;
  for (int rev : {1, 2}) {
    MemStream s;
    z.Save(s);
    s.Seek(0, BinStream::kSeekBegin);
    SampleZone back(nullptr);
    // The zone's own record has no revision; Load goes by this static, which must be set before
    // each load.
    SampleZone::sRev = rev;
    back.Load(s);
    EXPECT_EQ(back.mMinNote, 40);
    // Save wrote the velocities in both passes. With revision 1 they are left unread and the
    // defaults of 0 and 127 stay.
    EXPECT_EQ(back.mMinVel, rev >= 2 ? 5 : 0);
    EXPECT_EQ(back.mMaxVel, rev >= 2 ? 100 : 127);
  }
}

TEST(ADSR, SavesLoadsAndRefusesALaterRevision) {
  ADSR env;
  EXPECT_FLOAT_EQ(env.GetAttackRate(), 0.001f);
  EXPECT_FLOAT_EQ(env.GetReleaseRate(), 0.005f);
  EXPECT_EQ(env.GetAttackMode(), 1);
  env.mAttackRate = 0.25f;
  env.mSustainLevel = 0.5f;
  env.mReleaseMode = 3;
  MemStream s;
  s << env;
  s.Seek(0, BinStream::kSeekBegin);
  ADSR back;
  s >> back;
  EXPECT_FLOAT_EQ(back.GetAttackRate(), 0.25f);
  EXPECT_FLOAT_EQ(back.GetSustainLevel(), 0.5f);
  EXPECT_EQ(back.GetReleaseMode(), 3);

  MemStream later;
  // The 9.0 stands where a reader that ignored the revision would take its next value from. The
  // default attack rate must remain.
  later << int32_t(2) << 9.0f;
  later.Seek(0, BinStream::kSeekBegin);
  NoticeCatcher notices;
  ADSR kept;
  later >> kept;
  EXPECT_TRUE(notices.Saw("envelope revision 2")) << notices.Last();
  EXPECT_FLOAT_EQ(kept.GetAttackRate(), 0.001f);
}
