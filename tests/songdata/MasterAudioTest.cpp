/*
 * Plays songs through MasterAudio and checks how hits, misses, passes, fills and mixes change each
 * stem. The PumpedSongAudioTest cases mostly write a stream and measure tones in the mixed output,
 * while the SongAudioTest cases read fader, speed and slip values without sound. A usual test adds
 * its players, loads, gives each player a track with ChangeTrack, starts or jumps, sends events
 * and then runs frames, because fades move only as frames pass. Players must be added before Load,
 * which makes extra channels for a second player of the same part. The rest covers refused
 * descriptions, damaged or absent streams, the demo songs and buffering.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <list>

#include "audio/SlipTrack.h"
#include "audio/StandardStream.h"
#include "audio/StreamReceiver.h"
#include "songdata/ChannelData.h"
#include "songdata/SongAudioTestUtil.h"
#include "support/NoticeCatcher.h"
#include "support/TestEnv.h"

namespace {
// One frame at 60 a second, so frame counts below turn into time as 6 frames for 100 ms and 30 for
// half a second.
constexpr float kFrameMs = 1000.0f / 60;
constexpr int kRate = AI_HOST_RATE;

std::list<int> Channels(MasterAudio& audio, int track) {
  std::list<int> out;
  audio.FillChannelList(out, track);
  return out;
}
}  // namespace

// ---- In the mix ---------------------------------------------------------------------------------

TEST_F(PumpedSongAudioTest, AMissMutesTheGemSlotsChannelsWithinTheFadeAndAHitRestoresThem) {
  AddPlayer(kGuitarist, "guitar", 0);
  AddPlayer(kBassist, "bass", 1);
  WriteStream(6);
  Load();
  mAudio->ChangeTrack(kGuitarist, -1, 0);
  mAudio->ChangeTrack(kBassist, -1, 1);
  Start();
  Frames(30);
  std::vector<float> before = Left(Frames(6));
  // In the test stream the guitar sounds at 440 Hz and the bass at 220 Hz, so one recording of the
  // mix tells the two stems apart.
  double guitar = ToneDb(before, 440, kRate), bass = ToneDb(before, 220, kRate);
  // Makes sure that the guitar is heard at all; otherwise the comparisons below would be measuring
  // silence.
  EXPECT_GT(guitar, -30.0);

  // The arguments are track, slot, time and gem. Hit and Pass take no slot and find their channels
  // from the gem.
  mAudio->Miss(0, 0, mAudio->GetTime(), 2);
  Frames(2);
  EXPECT_GT(Mute(0), -96.0f) << "still fading after 33 ms";
  EXPECT_LT(Mute(0), 0.0f);
  // Two more frames bring the total to about 67 ms, past the 50 ms fade.
  Frames(2);
  EXPECT_EQ(Mute(0), -96.0f) << "at the floor once 50 ms have passed";
  EXPECT_EQ(Mute(1), -96.0f);
  EXPECT_EQ(Mute(2), 0.0f) << "the bass is another player's";
  std::vector<float> muted = Left(Frames(6));
  // A drop of 40 dB is enough to prove the mute heard; the fader's full 96 dB may lie below what
  // the measurement can resolve.
  EXPECT_LT(ToneDb(muted, 440, kRate), guitar - 40.0);
  EXPECT_NEAR(ToneDb(muted, 220, kRate), bass, 1.0);

  mAudio->Hit(0, mAudio->GetTime(), 3, false, false);
  EXPECT_EQ(Mute(0), 0.0f) << "restored at once";
  EXPECT_EQ(Mute(1), 0.0f);
  // Leaves two frames out so that the measured sound begins after the faders were restored.
  Frames(2);
  EXPECT_NEAR(ToneDb(Left(Frames(6)), 440, kRate), guitar, 1.0);
}

TEST_F(PumpedSongAudioTest, AnExtraPlayersVirtualCopyMutesOnItsOwn) {
  AddPlayer(kGuitarist, "guitar", 0);
  AddPlayer(kSecondGuitarist, "guitar", 1);
  WriteStream(6);
  Load();
  ASSERT_EQ(mAudio->NumTracks(), 4) << "the song's three, then the second guitarist's copy";
  EXPECT_EQ(mAudio->NumChannels(), 8);
  EXPECT_EQ(Channels(*mAudio, 3), (std::list<int>{6, 7}));
  mAudio->ChangeTrack(kGuitarist, -1, 0);
  // The copy is track 3, after guitar, bass and drums. Without this call the second guitarist
  // would not be playing it.
  mAudio->ChangeTrack(kSecondGuitarist, -1, 3);
  Start();
  Frames(30);
  // Two equal copies in step add up to twice the amplitude, which is 6 dB more than one. That is
  // where the 6.0 in the checks below comes from.
  double both = ToneDb(Left(Frames(6)), 440, kRate);

  mAudio->Miss(3, 0, mAudio->GetTime(), 2);
  Frames(4);
  EXPECT_EQ(Mute(6), -96.0f);
  EXPECT_EQ(Mute(7), -96.0f);
  EXPECT_EQ(Mute(0), 0.0f) << "the first guitarist's stem plays on";
  EXPECT_NEAR(ToneDb(Left(Frames(6)), 440, kRate), both - 6.0, 1.0) << "one of two equal copies left";

  // Now the roles are swapped in one frame: the original is muted and the copy restored, so the
  // level must again be that of a single copy.
  mAudio->Miss(0, 0, mAudio->GetTime(), 3);
  mAudio->Hit(3, mAudio->GetTime(), 3, false, false);
  Frames(4);
  EXPECT_EQ(Mute(0), -96.0f);
  EXPECT_EQ(Mute(6), 0.0f);
  EXPECT_NEAR(ToneDb(Left(Frames(6)), 440, kRate), both - 6.0, 1.0) << "now the copy alone";
}

TEST_F(PumpedSongAudioTest, AStreamWithFewerChannelsThanTheTracksNeedIsRefused) {
  AddPlayer(kGuitarist, "guitar", 0);
  WriteStream(4);
  // Has to exist before Load so that it also catches notices given while loading.
  NoticeCatcher notices;
  Load();
  // The channel count is known only once the stream has been opened, some frames after Load. The
  // loop allows five seconds and stops at the failure.
  for (int i = 0; i < 300 && !mAudio->Fail(); i++) Frame(kFrameMs);
  EXPECT_TRUE(mAudio->Fail());
  EXPECT_FALSE(mAudio->IsReady());
  EXPECT_TRUE(notices.Saw("the song's stream has 4 channels but its tracks need 6")) << notices.Last();
  mAudio->Play();
  EXPECT_FALSE(mAudio->IsPlaying()) << "a refused song never plays";
}

TEST_F(PumpedSongAudioTest, HeadToHeadSqueezesEachPlayersPansToItsSideAndLeavesTheVocalsAlone) {
  // Each pan is halved and then pushed to its player's side. The guitar's -1 and 1 become -0.5 -
  // 0.5 = -1 and 0.5 - 0.5 = 0, and the bass in slot 2 goes from 0 to 0.5. The drums, which nobody
  // plays here, stay at 0.
  struct Case {
    bool headToHead;
    std::vector<float> pans;  // channels 0 to 5
    float multiplayer;
  };
  const Case cases[] = {
      {false, {-1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f},
      // three players at scale 0.5: slot 0 is pushed by -0.5, slot 1 not at all, slot 2 by +0.5
      {true, {-1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f}, -3.0f},
  };
  WriteStream(6);
  for (const Case& c : cases) {
    // The cases share one fixture, so the players of the last case must go before the same ones
    // are added again.
    mPlayers->Reset();
    mNumPlayers = 0;
    AddPlayer(kGuitarist, "guitar", 0);
    AddPlayer(kBassist, "bass", 2);
    AddPlayer(kDrummer, "vocals", 1);
    Load(SongAudioDescription("((guitar (0 1)) (bass 2) (drum (drums1 3 4)) (vocals 5))"), c.headToHead);
    ASSERT_NE(mAudio->GetStream(), nullptr);
    for (int chan = 0; chan < 6; chan++) {
      EXPECT_FLOAT_EQ(mAudio->GetStream()->GetPan(chan), c.pans[size_t(chan)]) << c.headToHead << " channel " << chan;
    }
    EXPECT_EQ(mAudio->SharedFader("MultiplayerFader")->mVal, c.multiplayer);
    // Heard: the bass (220 Hz, centre in the file) leans to its player's side.
    Start();
    Frames(30);
    std::vector<float> out = Frames(6);
    // Output channel 1 minus channel 0: a positive lean means louder on the side of positive pans.
    double lean = ToneDb(Channel(out, 1), 220, kRate) - ToneDb(Channel(out, 0), 220, kRate);
    if (c.headToHead) EXPECT_GT(lean, 3.0);
    else EXPECT_NEAR(lean, 0.0, 0.5);
    mAudio.reset();
  }
}

// ---- Faders, without sound ------------------------------------------------------------------------

TEST_F(SongAudioTest, MissesAndPassesMuteAtTheirLevelsAndSomeTracksNeverMute) {
  AddPlayer(kGuitarist, "guitar", 0);
  AddPlayer(kDrummer, "drum", 2);
  AddPlayer(kBassist, "vocals", 1);
  Load(SongAudioDescription("((guitar (0 1)) (bass 2) (drum (drums1 3 4)) (vocals 5))"));
  mAudio->Jump(0.0f);
  mAudio->ChangeTrack(kGuitarist, -1, 0);
  mAudio->ChangeTrack(kDrummer, -1, 2);
  mAudio->ChangeTrack(kBassist, -1, 3);
  struct Case {
    const char* name;
    // Plain function pointers are enough, since the lambdas capture nothing and get the audio as
    // an argument.
    void (*event)(MasterAudio&);
    int channel;
    float level;  // of the channel's "mute" fader once the fade is over
  };
  // A miss goes to the -96 floor, while a counted pass only ducks to -30. With gem 0 the time
  // decides: a swing at 0 ms does nothing, the same one at 900 ms mutes. An early release mutes
  // only if its gem is the one hit last. The 999 is what Mute gives for a channel without such a
  // fader.
  const Case cases[] = {
      {"a miss", [](MasterAudio& a) { a.Miss(0, 0, 0.0f, 2); }, 0, -96.0f},
      {"a pass", [](MasterAudio& a) { a.Pass(0, 0.0f, 2, true); }, 0, -30.0f},
      {"a pass that does not count", [](MasterAudio& a) { a.Pass(0, 0.0f, 2, false); }, 0, 0.0f},
      {"a swing long before the first gem", [](MasterAudio& a) { a.Miss(0, 0, 0.0f, 0); }, 0, 0.0f},
      {"a swing just before the first gem", [](MasterAudio& a) { a.Miss(0, 0, 900.0f, 0); }, 0, -96.0f},
      {"a pass in a drum fill", [](MasterAudio& a) { a.FadeOutDrums(2); a.Pass(2, 0.0f, 1, true); }, 4, 0.0f},
      {"a pass on an auto-on track", [](MasterAudio& a) { a.SetAutoOn(0, 1); a.Pass(0, 0.0f, 2, true); }, 0, 0.0f},
      {"the vocal track", [](MasterAudio& a) { a.MuteTrack(3); }, 5, 0.0f},
      {"a track nobody plays", [](MasterAudio& a) { a.MuteTrack(1); }, 2, 999.0f},
      {"an early release of a sustain", [](MasterAudio& a) { a.Hit(0, 0.0f, 2, false, false); a.ReleaseGem(0, 0.0f, 2, 10.0f); }, 0, -96.0f},
      {"a release of a gem not hit last", [](MasterAudio& a) { a.Hit(0, 0.0f, 3, false, false); a.ReleaseGem(0, 0.0f, 2, 10.0f); }, 0, 0.0f},
  };
  for (const Case& c : cases) {
    c.event(*mAudio);
    // 100 ms, enough for the 50 ms fade to finish before the level is read.
    Frames(6);
    EXPECT_EQ(Mute(c.channel), c.level) << c.name;
    // The cases share one MasterAudio, so auto-on, the drum fill and any mute are undone here. The
    // jump brings muted channels back up; without it the -30 of one case would be read in the
    // next.
    mAudio->SetAutoOn(0, 0);
    mAudio->RestoreDrums(2);
    mAudio->Jump(0.0f);
    Frames(1);
  }
}

TEST_F(SongAudioTest, AnExtraPlayerGetsTheNextChannelSpecOrOneCopyOfEachChannel) {
  // A part with a second channel spec hands that to the extra player: (5) is used and the count
  // stays at 6. With a single spec the channels are copied instead, so drums on 3 and 4 give 6 and
  // 7 and a count of 8.
  struct Case {
    const char* tracks;
    const char* part;
    int channels;
    std::list<int> copy;
  };
  const Case cases[] = {
      {"((guitar (0 1) (5)) (bass 2) (drum (drums1 3 4)))", "guitar", 6, {5}},
      {"((guitar (0 1)) (bass 2) (drum (drums1 3 4)))", "drum", 8, {6, 7}},
  };
  for (const Case& c : cases) {
    mPlayers->Reset();
    mNumPlayers = 0;
    AddPlayer(kGuitarist, c.part, 0);
    AddPlayer(kSecondGuitarist, c.part, 1);
    Load(SongAudioDescription(c.tracks));
    ASSERT_EQ(mAudio->NumTracks(), 4) << c.tracks;
    EXPECT_EQ(mAudio->NumChannels(), c.channels) << c.tracks;
    std::list<int> copy = Channels(*mAudio, 3);
    // Only the set of channels matters here. The sort has to come first because unique drops only
    // repeats that stand next to each other.
    copy.sort();
    copy.unique();
    EXPECT_EQ(copy, c.copy) << c.tracks;
    mAudio->Jump(0.0f);
    mAudio->ChangeTrack(kSecondGuitarist, -1, 3);
    mAudio->Miss(3, 0, 0.0f, 2);
    Frames(6);
    for (int chan : c.copy) EXPECT_EQ(Mute(chan), -96.0f) << c.tracks << " " << chan;
    // Picks a channel of the source track: 0 for the guitar case, whose extra player has channel
    // 5, and 3 for the drum case.
    EXPECT_NE(Mute(c.copy.front() == 5 ? 0 : 3), -96.0f) << "the source plays on";
    mAudio.reset();
  }
}

TEST_F(SongAudioTest, ADrumFillFadesTheDrumsOutOverASecondAndBackInAnEighthOfOne) {
  AddPlayer(kDrummer, "drum", 0);
  Load();
  mAudio->FadeOutDrums(2);
  // 30 of the 60 frames the fade takes; the 31 below go one frame past its end.
  Frames(30);
  Fader* fill = Local(3, "drum_fill");
  ASSERT_NE(fill, nullptr);
  EXPECT_GT(fill->mVal, -96.0f) << "half a second in";
  EXPECT_LT(fill->mVal, 0.0f);
  Frames(31);
  EXPECT_EQ(fill->mVal, -96.0f);
  EXPECT_EQ(Local(4, "drum_fill")->mVal, -96.0f);
  EXPECT_EQ(Local(0, "drum_fill"), nullptr) << "a track nobody plays has no faders of its own";
  mAudio->RestoreDrums(2);
  // An eighth of a second is 7.5 frames. After 4 the fader is still on its way, and after 9 it has
  // arrived.
  Frames(4);
  EXPECT_LT(fill->mVal, 0.0f);
  Frames(5);
  EXPECT_EQ(fill->mVal, 0.0f);
}

// A fill's gems pass up to a hit window after the crash that closes it: they stay the fill's and
// mute nothing, passed or seen, while the first gem after the fill mutes its lane as any gem does.
TEST_F(SongAudioTest, TheGemsOfAFillJustClosedMuteNothingAsTheyPassAfterIt) {
  AddPlayer(kDrummer, "drum", 0);
  // Set before Load, as the fill has to be in the song when the audio is made from it.
  mDrumFill = true;
  Load();
  mAudio->Jump(0.0f);
  mAudio->ChangeTrack(kDrummer, -1, 2);
  // The ASSERT stops the test here, so the next line can't follow a null pointer.
  ASSERT_NE(mSong->GetDrumFillInfo(2), nullptr);
  ASSERT_EQ(mSong->GetDrumFillInfo(2)->Fills().size(), 1u);
  mAudio->FadeOutDrums(2);
  // The crash a little after the fill's end (5000 ms) closes it.
  mAudio->Jump(5030.0f);
  mAudio->FadeOutDrums(2);
  // The fill closes at 5030 ms, and gems 7 and 8 pass at 5100, only 70 ms later. They count as
  // passed, yet must not duck the drums, since they belong to the fill.
  mAudio->RestoreDrums(2);
  for (int gem : {7, 8}) {
    mAudio->SeeGem(2, 5030.0f, gem);
    mAudio->Pass(2, 5100.0f, gem, true);
  }
  Frames(6);
  EXPECT_EQ(Mute(3), 0.0f) << "a gem of the fill muted the kick";
  EXPECT_EQ(Mute(4), 0.0f) << "a gem of the fill muted the snare";
  // This gem lies beyond the fill, so the usual level of a counted pass, -30, applies again.
  mAudio->Pass(2, 5600.0f, 9, true);
  Frames(6);
  EXPECT_EQ(Mute(4), -30.0f) << "the gem after the fill passed and muted nothing";
}

TEST_F(SongAudioTest, AMixEventRemapsTheDrumSlotsToOtherChannels) {
  AddPlayer(kDrummer, "drum", 0);
  Load();
  mAudio->Jump(0.0f);
  mAudio->ChangeTrack(kDrummer, -1, 2);
  // Misses slot 1 at gem 1 and lets the fade finish. Called under three mappings, it shows through
  // the muted channel which mapping is in force.
  auto missSnare = [&] {
    mAudio->Hit(2, 0.0f, 0, false, false);  // the kick: its slot is active and succeeding
    mAudio->Miss(2, 1, 0.0f, 1);
    Frames(6);
  };
  missSnare();
  EXPECT_EQ(Mute(4), -96.0f) << "drums1 puts the snare on the second channel";
  EXPECT_EQ(Mute(3), 0.0f);

  // Clears the mute of the previous mapping. Otherwise channel 4 would still be down, and the
  // check that it now stays up could not tell the mappings apart.
  mAudio->Jump(0.0f);
  mAudio->HandleSubmix(2, "drums0");
  missSnare();
  EXPECT_EQ(Mute(3), -96.0f) << "drums0 puts every pad on the first channel";
  EXPECT_EQ(Mute(4), 0.0f);

  mAudio->Jump(0.0f);
  NoticeCatcher notices;
  mAudio->HandleSubmix(2, "nosuchmix");
  EXPECT_TRUE(notices.Saw("no such submix"));
  missSnare();
  EXPECT_EQ(Mute(3), 0.0f) << "without a mapping the stem no longer follows the playing";
  EXPECT_EQ(Mute(4), 0.0f);
}

TEST_F(SongAudioTest, HeadToHeadsCommonFaderFollowsWhoseGemIsCurrent) {
  AddPlayer(kGuitarist, "guitar", 0);
  AddPlayer(kBassist, "bass", 1);
  Load(SongAudioDescription(), true);
  // The mask has one bit for each player. With exactly one bit set the fader stands at 0; with
  // both players or nobody it goes to -6.
  for (auto [mask, level] : {std::pair{1, 0.0f}, {3, -6.0f}, {2, 0.0f}, {0, -6.0f}}) {
    mAudio->ActivePlayersChanged(0.0f, mask);
    EXPECT_EQ(mAudio->SharedFader("CommonFader")->mVal, level) << mask;
  }
  mAudio->SetHeadToHead(false);
  // The last mask left the fader at -6, and mask 1 would raise it to 0 in head to head, so a value
  // that stays at -6 shows that the call was ignored.
  mAudio->ActivePlayersChanged(0.0f, 1);
  EXPECT_EQ(mAudio->SharedFader("CommonFader")->mVal, -6.0f) << "outside head to head the mask changes nothing";
}

TEST_F(SongAudioTest, PracticeModeWobblesANormalSpeedEverySixtyFirstPollOnly) {
  AddPlayer(kGuitarist, "guitar", 0);
  mAudio.reset();
  mSong.reset();
  Load();
  mAudio->SetPracticeMode(true);
  mAudio->Play();
  Stream* s = mAudio->GetStream();
  // One poll a frame: the first 60 leave the speed alone and the 61st changes it. The next change
  // comes 61 polls later and goes the other way, so the speed swings around 1 instead of drifting.
  Frames(60);
  EXPECT_EQ(s->GetSpeed(), 1.0f);
  Frames(1);
  EXPECT_EQ(s->GetSpeed(), 1.0f / 1.001f);
  Frames(61);
  EXPECT_EQ(s->GetSpeed(), 1.001f);
  s->SetSpeed(0.9f);
  // Two full periods, so both directions of the wobble had their turn to disturb the 0.9.
  Frames(122);
  EXPECT_EQ(s->GetSpeed(), 0.9f) << "a practice speed is left alone";
}

TEST_F(SongAudioTest, TheFourthVeryQuietChannelAndLaterOnesPlayAtMinusForty) {
  Load(SongAudioDescription().replace(SongAudioDescription().find("(vols (0.0 0.0 0.0 0.0 0.0 0.0))"), 33,
                                      "(vols (-50.0 -60.0 -41.0 -70.0 -39.0 -80.0))"));
  // Channels 0 to 4 are of tracks nobody plays, which lose the background attenuation too.
  const float expected[] = {-52.0f, -62.0f, -43.0f, -42.0f, -41.0f, -40.0f};
  // Quiet channels are counted in order: -50, -60 and -41 are the first three and keep their
  // levels, then -70 and -80 are raised to -40. The -39 is not quiet enough to count. Channels 0
  // to 4 then lose 2 dB more, so -70 ends at -42 while -80 ends at -40.
  for (int c = 0; c < 6; c++) EXPECT_EQ(mAudio->GetChannel(c)->GetFaderVal(), expected[c]) << c;
}

TEST_F(SongAudioTest, ASlipStyleHitPlaysTheStemFromTheGemToTheNextOne) {
  AddPlayer(kGuitarist, "guitar", 0);
  AddPlayer(kBassist, "bass", 1);
  // The methods go by track, in the order of the tracks: slip for the guitar, unmute for the bass
  // and the drums.
  Load(SongAudioDescription("((guitar (0 1)) (bass 2) (drum (drums1 3 4)))", "(methods (slip unmute unmute))"));
  mAudio->Jump(0.0f);
  mAudio->Play();
  Frames(60);  // a second of stream time
  float now = mAudio->GetTime();
  mAudio->Miss(0, 0, now, 1);
  Frames(6);
  EXPECT_EQ(Mute(0), 0.0f) << "a slip track is not muted by a miss";
  // Sent at about 1100 ms, well before gem 2 is due. The length of the chunk comes from the gap
  // between the gems, but it is counted from the moment of the hit.
  mAudio->Hit(0, mAudio->GetTime(), 2, false, false);
  SlipTrack* slip = mAudio->GetChannel(0)->GetSlipTrack();
  ASSERT_NE(slip, nullptr);
  EXPECT_TRUE(slip->On());
  // gem 2 is at 2000 ms and gem 3 at 2500 ms: half a second of chunk from the hit
  EXPECT_NEAR(slip->EndTime(), mAudio->GetTime() + 500.0f, 0.5f);
  // 31 frames are about 517 ms, just past the 500 ms chunk.
  Frames(31);
  EXPECT_FALSE(slip->On()) << "the chunk has ended";
  // The bass has a slip track too, although its method is unmute, and the guitar's chunk ending
  // must not switch it off.
  ASSERT_NE(mAudio->GetChannel(2)->GetSlipTrack(), nullptr);
  EXPECT_TRUE(mAudio->GetChannel(2)->GetSlipTrack()->On()) << "other tracks stay forced on";
}

TEST_F(SongAudioTest, ADescriptionThatDoesNotFitTogetherIsRefusedWithANotice) {
  struct Case {
    const char* description;
    const char* notice;
  };
  const Case cases[] = {
      {"(song (tracks ((guitar 0))) (pans (0.0)) (vols (0.0)) (cores (-1)))", "has no name"},
      {"(song (name \"songs/t/t\") (pans (0.0)) (vols (0.0)) (cores (-1)))", "needs (tracks"},
      {"(song (name \"songs/t/t\") (tracks ((guitar 1))) (pans (0.0)) (vols (0.0)) (cores (-1)))", "names channel 1 of 1"},
      {"(song (name \"songs/t/t\") (tracks ((guitar (0 -3)))) (pans (0.0)) (vols (0.0)) (cores (-1)))", "names channel -3"},
      {"(song (name \"songs/t/t\") (tracks ((guitar 0))) (pans (0.0)) (vols (0.0 0.0)) (cores (-1 -1)))", "2 channel levels but 1 pans"},
      {"(song (name \"songs/t/t\") (tracks ((guitar 0) (7))) (pans (0.0)) (vols (0.0)) (cores (-1)))", "is not (instrument"},
      {"(song (name \"songs/t/t\") (tracks ((guitar 0))) (pans ()) (vols ()) (cores ()))", "0 channels"},
  };
  AddPlayer(kGuitarist, "guitar", 0);
  for (const Case& c : cases) {
    // A new catcher for each case, so that a notice from an earlier description can't satisfy this
    // one.
    NoticeCatcher notices;
    Load(c.description);
    EXPECT_TRUE(mAudio->Fail()) << c.description;
    EXPECT_FALSE(mAudio->IsReady());
    EXPECT_TRUE(notices.Saw(c.notice)) << c.description << ": " << notices.Last();
    // Nothing was built, and nothing the game calls breaks.
    mAudio->Miss(0, 0, 0.0f, 2);
    // A hit, a play and a poll must all be harmless with no channels or stream built, since the
    // game may go on calling them after a refusal.
    mAudio->Hit(0, 0.0f, 2, false, false);
    mAudio->Play();
    mAudio->Poll();
    EXPECT_EQ(mAudio->NumChannels(), 0);
    mAudio.reset();
  }
}

// A stream damaged at frame 101 (4.08 s into the song) fails as it gets there: the song ends
// then, with one notice, rather than waiting for a clock that stands still.
TEST_F(PumpedSongAudioTest, AStreamThatFailsWhilePlayingEndsTheSong) {
  struct Case {
    const char* name;
    void (*damage)(std::vector<uint8_t>& file, size_t frameAt);
  } cases[] = {
      {"a packet size that lies", [](std::vector<uint8_t>& f, size_t at) { f[at + 2] = 0x7F; }},
      {"garbage in place of the frame",
       [](std::vector<uint8_t>& f, size_t at) {
         // A fixed pattern instead of random bytes, so a failing run can be repeated exactly.
         for (size_t i = at; i < at + 200; i++) f[i] = uint8_t(0xA5 ^ (i * 7));
       }},
  };
  AddPlayer(kGuitarist, "guitar", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteStream(6, [&](std::vector<uint8_t>& file) {
      // The frame index follows the header and the three track arrays; entry 100 is frame 101.
      size_t entry = 44 + 12 * 6 + 4 * 100;
      // Puts together a little-endian 32-bit offset and clears its lowest bit, which is not part
      // of the offset.
      size_t at = size_t(file[entry] | file[entry + 1] << 8 | file[entry + 2] << 16 | file[entry + 3] << 24) & ~size_t(1);
      c.damage(file, at);
    });
    Load();
    Start();
    NoticeCatcher notices;
    int frames = 0;
    // Ten seconds at most, so a song that never ends fails the checks below instead of hanging the
    // test.
    for (; frames < 60 * 10 && !mAudio->IsFinished(); frames++) Frame(1000.0f / 60);
    EXPECT_TRUE(mAudio->IsFinished());
    // The bounds are 2 s and 6 s around the damage at 4.08 s, wide enough not to depend on the
    // exact frame at which the failure shows.
    EXPECT_GT(frames, 60 * 2) << "not before the damage is near";
    EXPECT_LT(frames, 60 * 6) << "soon after it";
    // Another half second of polling after the end: the song must stay finished and must not
    // repeat its notice.
    for (int i = 0; i < 30; i++) Frame(1000.0f / 60);
    EXPECT_TRUE(mAudio->IsFinished());
    EXPECT_TRUE(notices.Saw("the song ends")) << notices.Last();
    EXPECT_EQ(notices.CountOf("the song ends"), 1);
    mAudio.reset();
  }
}

TEST_F(PumpedSongAudioTest, ASongWithoutAStreamFileFails) {
  AddPlayer(kGuitarist, "guitar", 0);
  NoticeCatcher notices;
  // WriteStream was not called, so there is nothing to open. Unlike a wrong channel count, this
  // failure is already known when Load returns, and no frames are needed.
  Load();
  EXPECT_TRUE(mAudio->Fail());
  EXPECT_TRUE(notices.Saw("could not be opened"));
}

// The song list's entries against the streams the data build makes for them.
TEST_F(PumpedSongAudioTest, TheDemoSongsStreamsHoldEveryChannelTheirEntriesGive) {
  const char* root = TestBuiltDataRoot();
  std::string text;
  {
    // The macro has to be a string literal, as it is joined to the path at compile time. If the
    // file can't be read, text stays empty and the lookups below fail the test.
    std::ifstream in(ZORA_SOURCE_DIR "/data/songs/songs.dta");
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Must come before the loads below, which look for the streams under this root.
  DVDSetRoot(root);
  for (auto [key, channels] :
       {std::pair{"demo", 9}, {"rumble", 7}, {"last_train", 7}, {"neon_lights", 7}, {"static_hearts", 7}}) {
    // Joined whole: the list is longer than a formatted buffer holds.
    DataArrayPtr songs = Array(("(" + text + ")").c_str());
    ASSERT_NE(songs.Ptr(), nullptr) << "the song list reads";
    // The entry belongs to songs, which lives until the end of the loop body and so outlasts the
    // audio that is reset there.
    DataArray* entry = songs->FindArray(Symbol(key), false);
    ASSERT_NE(entry, nullptr) << key;
    mAudio = std::make_unique<MasterAudio>(SystemConfig(Symbol("beatmatcher"), Symbol("audio")), 1, nullptr, nullptr);
    mAudio->Load(entry->FindArray(Symbol("song"), false), nullptr);
    // Waits up to five seconds and leaves early on either outcome, so a failed load shows at once
    // as not ready.
    for (int i = 0; i < 300 && !mAudio->IsReady() && !mAudio->Fail(); i++) Frame(kFrameMs);
    EXPECT_TRUE(mAudio->IsReady()) << key;
    EXPECT_EQ(mAudio->GetStream()->GetNumChannels(), channels) << key;
    mAudio.reset();
  }
}

// The song's stream keeps the song's longer buffer, decoded ahead from the song's first frame on,
// so a stall of the host that outlasts other streams' voice memory drops nothing of the song, not
// even of the players' slip channels, which keep only half of theirs ahead of the voice.
TEST_F(PumpedSongAudioTest, TheSongsStreamIsDecodedAheadByTheSongsBufferAndRidesOutALongStall) {
  std::string text = SongAudioConfig(false);
  const std::string usual = "(stream_buf_size 1.0)";
  // If the usual setting were not in the text, find would return npos and replace would throw, so
  // a changed config can't quietly turn this into a test of the ordinary buffer.
  text.replace(text.find(usual), usual.size(), usual + " (song_buf_size 4.0)");
  // In force before Load, because the stream's buffer is sized when the stream is made.
  ScopedConfig config(text.c_str());
  AddPlayer(kGuitarist, "guitar", 0);
  AddPlayer(kBassist, "bass", 1);
  WriteStream(6);
  Load();
  Start();
  auto* stream = dynamic_cast<StandardStream*>(mAudio->GetStream());
  ASSERT_NE(stream, nullptr);
  NoticeCatcher notices;
  Frame(kFrameMs);
  for (int c = 0; c < stream->GetNumChannels(); c++) {
    const StreamReceiver* r = stream->Receiver(c);
    // Blocks are counted in bytes and a sample takes two, so the halved product is in samples:
    // room for four seconds or more.
    EXPECT_GE(r->NumBlocks() * StreamReceiver::kBlockSize / 2, 4 * stream->SampleRate()) << "channel " << c;
    // Bytes sent less bytes played is what waits ahead of the voice. Two seconds is asked of each
    // channel, half the buffer, because slip channels hold no more than that.
    EXPECT_GE((r->BlocksSent() * StreamReceiver::kBlockSize - r->GetBytesPlayed()) / 2, 2 * stream->SampleRate())
        << "channel " << c << ": two seconds or more decoded ahead in the first frame";
  }
  Frames(29);
  std::vector<float> before = Left(Frames(6));
  // A single frame of 1.8 s stands for the stall: longer than the usual buffer of one second but
  // within the two seconds decoded ahead.
  Frame(1800.0f);
  Frames(30);
  std::vector<float> after = Left(Frames(6));
  EXPECT_EQ(notices.CountOf("dropped"), 0) << notices.Last();
  // The bass gets no hits or misses here, so its level must be the same before and after; a lower
  // one would mean that sound was lost in the stall.
  EXPECT_NEAR(ToneDb(after, 220, kRate), ToneDb(before, 220, kRate), 1.0) << "the bass plays on after the stall";
}
