// VocalStage: what the vocal track's tests and benchmarks share: a vocal HUD scene built in code
// as a builder lays it out, and a vocal player of three automatic singers on a three-part chart
// with its vocal track on that scene.
#pragma once

#include <memory>
#include <string>

#include "bandobjects/BandTrack.h"
#include "bandobjects/PitchArrow.h"
#include "bandobjects/StreakMeter.h"
#include "bandobjects/VocalTrackDir.h"
#include "gameplay/VocalTestUtil.h"
#include "render/PropAnim.h"
#include "script/Task.h"
#include "track/VocalTrack.h"
#include "../../fuzz/TextScene.h"

inline const char* kVocalTrackGraphics =
    "(track_graphics (lyric_overlap_ms 100) (lyric_shift_ms 100) (lyric_shift_anticipation_ms 250)"
    " (min_lyric_highlight_ms 100) (phrase_highlight_ms 500)"
    " (static_vocal_parameters (static_deploy_x_size 2.0) (static_deploy_buffer_x 0.5)"
    "  (static_phrase_margin_x 0.1)))";

template <class T>
inline T* VocalMake(const char* name, ObjectDir* in) {
  T* t = new T;
  t->SetName(name, in);
  return t;
}

// The pitch window's mesh and the two range animations, without which the shown range is kept.
inline void VocalGiveRangeParts(VocalTrackDir* d) {
  RndMesh* window = VocalMake<RndMesh>("pitch_window.mesh", d);
  window->SetMat(VocalMake<RndMat>("pitch_window.mat", d));
  d->mPitchWindowMesh = window;
  d->mRangeScaleAnim = VocalMake<RndPropAnim>("range_scale.anim", d);
  d->mRangeOffsetAnim = VocalMake<RndPropAnim>("range_offset.anim", d);
}

// The HUD's scene as a builder lays it out: the scrollers, the tube groups under the pitch scroll,
// a material per tube kind, the lyric texts in a monospace font, three arrows and a phrase marker.
inline VocalTrackDir* BuildVocalScene(VocalTrackDir* d = new VocalTrackDir) {
  d->SetName("vocal_track", d);
  // The scroller hangs at the now bar, so that the song's now sits under it.
  RndTransformable* now = VocalMake<RndTransformable>("now_bar.trans", d);
  now->SetLocalPos(Vector3(d->mNowBar, 0, 0));
  RndTransformable* scroller = VocalMake<RndTransformable>("scroller.trans", d);
  scroller->SetTransParent(now, false);
  VocalMake<RndTransformable>("lead_lyric_scroller.trans", d);
  VocalMake<RndTransformable>("harmony_lyric_scroller.trans", d);
  RndGroup* tubes = VocalMake<RndGroup>("tubes.grp", d);
  tubes->SetTransParent(scroller, false);
  const char* groups[] = {"spotlight.grp", "back0.grp",  "back1.grp",  "back2.grp",    "front0.grp",   "front1.grp",
                          "front2.grp",    "glow0.grp",  "glow1.grp",  "glow2.grp",    "phoneme0.grp", "phoneme1.grp",
                          "phoneme2.grp"};
  for (const char* g : groups) VocalMake<RndGroup>(g, d)->SetTransParent(tubes, false);
  VocalMake<RndGroup>("deploy.grp", d)->SetTransParent(scroller, false);
  VocalMake<RndGroup>("lead_deploy.grp", d);
  VocalMake<RndGroup>("harmony_deploy.grp", d);
  VocalMake<RndGroup>("lyrics.grp", d);
  VocalMake<RndGroup>("lyrics_harmony.grp", d);
  VocalMake<RndGroup>("markers.grp", d);
  VocalMake<RndMesh>("phrase_marker.mesh", d);
  VocalGiveRangeParts(d);
  d->SyncObjects();
  d->mTubeMats[VocalTrackDir::kSpotlightMat] = VocalMake<RndMat>("spotlight.mat", d);
  for (int p = 0; p < 3; p++) {
    d->mTubeMats[VocalTrackDir::kBackMat + p] = VocalMake<RndMat>(MakeString("back%d.mat", p), d);
    d->mTubeMats[VocalTrackDir::kFrontMat + p] = VocalMake<RndMat>(MakeString("front%d.mat", p), d);
    d->mTubeMats[VocalTrackDir::kGlowMat + p] = VocalMake<RndMat>(MakeString("glow%d.mat", p), d);
    d->mTubeMats[VocalTrackDir::kPhonemeMat + p] = VocalMake<RndMat>(MakeString("phoneme%d.mat", p), d);
  }
  d->mLeadDeployMat = VocalMake<RndMat>("lead_deploy.mat", d);
  d->mHarmonyDeployMat = VocalMake<RndMat>("harmony_deploy.mat", d);
  std::string chars;
  for (int c = 32; c <= 126; c++) chars += char(c);
  RndFont* font = MakePackedFont(d, "mono.font", chars, 8, [](uint8_t) { return 1.0f; }, true);
  const char* texts[] = {"lead.txt", "harmony.txt", "lead_phoneme.txt", "harmony_phoneme.txt"};
  ObjPtr<RndText>* slots[] = {&d->mLeadText, &d->mHarmonyText, &d->mLeadPhonemeText, &d->mHarmonyPhonemeText};
  for (int i = 0; i < 4; i++) {
    RndText* t = VocalMake<RndText>(texts[i], d);
    t->SetFont(font);
    t->SetSize(0.5f);
    *slots[i] = t;
  }
  d->mPitchBottom = 2;
  d->mPitchTop = 8;
  d->mLeadRowZ = 1;
  d->mHarmonyRowZ = 9;
  for (int key = 1; key < 32; key++) d->SetLyricColor(key, Cvn::Color(float(key & 3) / 3, 0, 0, 1));
  for (int i = 1; i <= 3; i++) {
    PitchArrow* a = VocalMake<PitchArrow>(MakeString("pitch_arrow_%d", i), d);
    for (const char* n : {"score.anim", "volume.anim", "color.anim", "color_fade.anim", "split.anim"}) {
      VocalMake<RndPropAnim>(n, a);
    }
    a->SyncObjects();
  }
  return d;
}

// The vocal HUD with its band track half, as the game's vocal directory is one.
using VocalStageBandDir = VocalTrackDir;

// A vocal player of three automatic singers and its track on the scene.
class VocalStage {
 public:
  VocalStage() : mWorld(VocalTestConfig() + kVocalTrackGraphics) { TheTaskMgr.Init(); }
  ~VocalStage() {
    mWorld.DropPlayers();
    mTrack.reset();
    delete mDir;
    TheTaskMgr.Terminate();
  }

  // The chart: two phrases a part with a freestyle gap between them and a range shift in it.
  void LoadChart() {
    VocalChartTrack a = mSong.Track("PART HARM1"), b = mSong.Track("PART HARM2"), c = mSong.Track("PART HARM3");
    for (VocalChartTrack* t : {&a, &b, &c}) t->Phrase(1000, 2000).Phrase(6000, 2000);
    a.Sing(1000, 400, 60, "Hel-").Sing(1400, 400, 62, "lo").Sing(1800, 300, 64, "wor=").Sing(2200, 300, 67, "+");
    a.Sing(2600, 300, 60, "ld#").Sing(6000, 500, 62, "a-").Sing(6600, 500, 64, "gain").Sing(7200, 600, 65, "now");
    a.RangeShift(4500, 1.0f);
    b.Sing(1000, 800, 64, "Hel-").Sing(1900, 900, 67, "lo").Sing(6000, 1000, 69, "a=").Sing(7000, 800, 71, "gain");
    c.Sing(1050, 1500, 67, "ooh").Sing(6000, 1800, 76, "aah");
    mSong.Load(9000, true);
  }
  void Start(int style, bool chart = true) {
    if (chart) LoadChart();
    BandUser* user = mWorld.Seat(0);
    user->SetAutoplay(true);
    if (mWithBandTrack) {
      mDir = BuildVocalScene(new VocalStageBandDir);
      mMeter = VocalMake<StreakMeter>("streak_meter", mDir);
      mDir->SetProperty(Symbol("streak_meter"), DataNode(static_cast<Cvn::Object*>(mMeter)));
    } else {
      mDir = BuildVocalScene();
    }
    mTrack = std::make_unique<VocalTrack>(user);
    mTrack->SetSongScrollSpeed(2100);
    mTrack->SetDir(mDir);
    mTrack->SetVocalStyle(style);
    VocalPlayerProbe& p = mWorld.MakePlayer(user, 3, false);
    user->SetTrack(mTrack.get());
    p.PostLoad();
    p.HookupTrack();
    p.Start();
  }
  void Frame(float ms) {
    TheTaskMgr.SetSeconds(ms / 1000, false);
    mWorld.Frame(ms);
    mTrack->Poll(ms);
  }

  VocalWorld mWorld;
  MicSynth mSynth;
  VocalSong mSong;
  VocalTrackDir* mDir = nullptr;
  // Set before Start: the scene has the band track half and its streak meter.
  bool mWithBandTrack = false;
  StreakMeter* mMeter = nullptr;
  std::unique_ptr<VocalTrack> mTrack;
};

