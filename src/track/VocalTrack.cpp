// VocalTrack: the class, its pools and recycling, the HUD rebuild, the arrows and the meters.
// The per-frame layout is in VocalTrackLayout.cpp.
#include "track/VocalTrack.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "bandobjects/NoteTube.h"
#include "bandobjects/PitchArrow.h"
#include "gameplay/BandUser.h"
#include "bandobjects/StreakMeter.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GamePanel.h"
#include "gameplay/GameMode.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/Player.h"
#include "gameplay/Singer.h"
#include "gameplay/SongMgr.h"
#include "gameplay/VocalPart.h"
#include "gameplay/VocalPlayer.h"
#include "platform/Debug.h"
#include "platform/HostWatch.h"
#include "math/TempoMap.h"
#include "platform/System.h"
#include "render/Group.h"
#include "render/Mesh.h"
#include "render/Text.h"
#include "render/UtlMesh.h"
#include "script/DataFile.h"
#include "script/DataFunc.h"
#include "songdata/SongDB.h"
#include "track/Lyric.h"
#include "track/TrackPanel.h"

namespace {

// The width the song's scroll speed is given for.
constexpr float kVocalScrollReferenceWidth = 16.8f;

// A timing value of the track graphics: from the configuration, where every key is required,
// or from the array of a file read again, where a missing or unusable key keeps the value.
float VocalTimingValue(DataArray* reread, Symbol section, Symbol key, float current) {
  static const Symbol kGraphics("track_graphics");
  DataArray* a;
  // Without a reread array the value comes from the system configuration; with one, from the file
  // just parsed. A null section means the key stands directly under track_graphics.
  if (!reread) {
    a = section.Null() ? RequiredSystemConfig(kGraphics, key) : RequiredSystemConfig(kGraphics, section, key);
  } else {
    DataArray* in = section.Null() ? reread : reread->FindArray(section, false);
    a = in ? in->FindArray(key, false) : nullptr;
    if (!a) {
      TheDebug.Notify(kNoticeTrack, "config/track_graphics.dta has no %s; %g is kept", key, current);
      return current;
    }
  }
  // A key with no value after it keeps the current one.
  if (!a || a->Size() < 2) return current;
  // The type is tested before Float reads the entry; whole numbers are accepted as well.
  if (a->Type(1) != kDataFloat && a->Type(1) != kDataInt) {
    TheDebug.Notify(kNoticeTrack, "track_graphics: %s is not a number; %g is kept", key, current);
    return current;
  }
  float v = a->Float(1);
  // An infinity or NaN would spread through the layout sums, so it is refused like a wrong type.
  if (!std::isfinite(v)) {
    TheDebug.Notify(kNoticeTrack, "track_graphics: %s is not a number; %g is kept", key, current);
    return current;
  }
  return v;
}

// One switch for the whole program: the script function flips it and VocalJitterDebug reads it,
// whichever track is asking.
bool gVocalJitterDebug = false;

DataNode VocalJitterDebugFunc(DataArray*) {
  gVocalJitterDebug = !gVocalJitterDebug;
  return DataNode(int(gVocalJitterDebug));
}

}  // namespace

namespace {
// The song's own tempo map, else the clock's.
const TempoMap* VocalTempoMap() {
  // Each link may be missing while no song is loaded. The clock's map may be null too, which the
  // two conversions below answer with 0.
  if (TheSongDB && TheSongDB->GetSongData() && TheSongDB->GetSongData()->GetTempoMap()) {
    return TheSongDB->GetSongData()->GetTempoMap();
  }
  return TheTempoMap;
}
}  // namespace

float VocalTickToMs(int tick) {
  const TempoMap* map = VocalTempoMap();
  return map ? map->TickToTime(float(tick)) : 0;
}
int VocalMsToTick(float ms) {
  const TempoMap* map = VocalTempoMap();
  // The cast drops the fraction, so a time at tick 480.9 gives 480.
  return map ? int(map->TimeToTick(ms)) : 0;
}

bool VocalJitterDebug() { return gVocalJitterDebug; }

VocalTrack::VocalTrack(int trackNum) : mTrackNum(trackNum), mDir(this) {
  DataRegisterFunc(Symbol("vocal_jitter_debug"), VocalJitterDebugFunc);
  // Gives each pool its first plates now, before a directory is known.
  InitPlatePool();
}

// The track number comes from the user's player when there is one, otherwise from the game
// configuration by the user's id. With neither it keeps its default.
VocalTrack::VocalTrack(BandUser* user) : Track(user), mDir(this) {
  DataRegisterFunc(Symbol("vocal_jitter_debug"), VocalJitterDebugFunc);
  if (user) {
    if (::Player* p = user->GetPlayer()) {
      mTrackNum = p->GetTrackNum();
    } else if (TheGameConfig) {
      mTrackNum = TheGameConfig->GetTrackNum(user->GetUserGuid());
    }
  }
  InitPlatePool();
}

// The order matters. Clearing the timed meshes hands most of them back to mMeshPool, so that pool
// is deleted after them, and the plates go before the deques that hold them. The directory is told
// last, so that it does not keep a pointer to a track that is gone.
VocalTrack::~VocalTrack() {
  ClearLyrics();
  ClearTimedMeshes(mMarkerMeshes);
  ClearTimedMeshes(mMaskMeshes);
  ClearAllTubePlates();
  ClearTubes();
  for (RndMesh* m : mMeshPool) delete m;
  mMeshPool.clear();
  for (auto* pool : mPools) delete pool;
  mPools.clear();
  if (mDir) mDir->SetTrack(nullptr);
}

// ---- Set-up ------------------------------------------------------------------------------------

void VocalTrack::Init() {
  if (GetBandUser() && TheGameConfig) mTrackNum = TheGameConfig->GetTrackNum(GetBandUser()->GetUserGuid());
  // Set before the style, because a change of style works out the span from the song's scroll
  // speed and replaces this default.
  mScrollSpanMs = 3000;
  if (GameplayOptions* options = GetBandUser() ? GetBandUser()->GetGameplayOptions() : nullptr) {
    static const Symbol kGraphics("track_graphics"), kForce("force_static_vocals");
    DataArray* force = SystemConfig(kGraphics, kForce);
    // A non-zero entry in the configuration overrides the user's own choice of style.
    bool forced = force && force->Size() > 1 && force->Int(1) != 0;
    SetVocalStyle(forced ? kVocalStyleStatic : int(options->GetVocalStyle()));
  }
  ReadTimingData();
}

// Each call passes the present value as its own fallback, so one bad key leaves that value alone
// and the others are still read. A null array means the system configuration.
void VocalTrack::ReadTimingData(DataArray* reread) {
  static const Symbol kStatic("static_vocal_parameters");
  const Symbol top;
  mLyricOverlapMs = VocalTimingValue(reread, top, "lyric_overlap_ms", mLyricOverlapMs);
  mStaticDeployXSize = VocalTimingValue(reread, kStatic, "static_deploy_x_size", mStaticDeployXSize);
  mStaticDeployBufferX = VocalTimingValue(reread, kStatic, "static_deploy_buffer_x", mStaticDeployBufferX);
  mStaticPhraseMarginX = VocalTimingValue(reread, kStatic, "static_phrase_margin_x", mStaticPhraseMarginX);
  mLyricShiftMs = VocalTimingValue(reread, top, "lyric_shift_ms", mLyricShiftMs);
  // The quick shift has no key of its own and follows the normal one at each reading.
  mLyricQuickShiftMs = mLyricShiftMs;
  mLyricShiftAnticipationMs =
      VocalTimingValue(reread, top, "lyric_shift_anticipation_ms", mLyricShiftAnticipationMs);
  mMinLyricHighlightMs = VocalTimingValue(reread, top, "min_lyric_highlight_ms", mMinLyricHighlightMs);
  mPhraseHighlightMs = VocalTimingValue(reread, top, "phrase_highlight_ms", mPhraseHighlightMs);
}

void VocalTrack::ReloadTimingData() {
  static const Symbol kGraphics("track_graphics");
  DataArray* file = DataReadFile("config/track_graphics.dta", true);
  DataArray* graphics = file ? file->FindArray(kGraphics, false) : nullptr;
  if (graphics) {
    ReadTimingData(graphics);
  } else {
    TheDebug.Notify(kNoticeTrack, "config/track_graphics.dta %s: the timing data are kept",
                    file ? "has no track_graphics" : "cannot be read");
  }
  // The track_graphics array lies inside the file's, so the file is released only after the values
  // have been read.
  if (file) file->Release();
  // Done whether or not the file could be read.
  RebuildHUD();
}

// The old directory is let go before the new one is taken. A directory that is not a vocal one
// casts to null, and the track then runs with nothing to show.
void VocalTrack::SetDir(RndDir* dir) {
  if (mDir) mDir->SetTrack(nullptr);
  mDir = dynamic_cast<VocalTrackDir*>(dir);
  if (mDir) mDir->SetTrack(this);
  Init();
}

void VocalTrack::SetVocalStyle(int style) {
  // Whatever is not the static style counts as scrolling.
  VocalStyle s = style == kVocalStyleStatic ? kVocalStyleStatic : kVocalStyleScrolling;
  static const Symbol kArrangement("is_band_arrangement");
  // Worked out before the early return below, so it is brought up to date even when the style
  // stays the same. PollKaraoke leaves the arrows alone while it is set.
  mBandArrangement = HasNetPlayer() && TheGameMode && TheGameMode->IntProperty(kArrangement) != 0;
  if (s == mVocalStyle) return;
  mVocalStyle = s;
  UpdateVocalStyle();
  // The restyled track's pulses start again with the others'.
  if (TrackPanel* panel = GetTrackPanel()) panel->ClearPulsesStarted();
}

// An override of 0 means none. Without a song manager or a performer the answer is 0, which
// UpdateVocalStyle treats as unusable.
float VocalTrack::SongScrollSpeed() const {
  if (mScrollSpeedOverride != 0) return mScrollSpeedOverride;
  MetaPerformer* meta = MetaPerformer::Current();
  if (!TheSongMgr || !meta) return 0;
  return TheSongMgr->SongScrollSpeed(meta->Song());
}

void VocalTrack::UpdateVocalStyle() {
  if (!mDir) return;
  // In these two states nothing below happens, not even the rebuild.
  if (mPlayer && (mPlayer->GetEnabledState() == 1 || mPlayer->GetEnabledState() == 3)) return;
  mDir->UpdateConfiguration();
  // Read only after UpdateConfiguration, which may bring in other track edges.
  mTrackWidth = mDir->mTrackRight - mDir->mTrackLeft;
  float speed = SongScrollSpeed();
  // The span divides every time-to-x mapping: a song without a usable speed keeps the default.
  if (!(speed > 0) || !std::isfinite(speed) || !(mTrackWidth > 0) || !std::isfinite(mTrackWidth)) {
    TheDebug.Notify(kNoticeTrack, "vocal track: song_scroll_speed %g or track width %g is not usable; the span stays %g ms",
                    speed, mTrackWidth, mScrollSpanMs);
    // The width divides the mappings as well, so it gets a usable value of its own even when the
    // speed was the one at fault.
    if (!(mTrackWidth > 0) || !std::isfinite(mTrackWidth)) mTrackWidth = 24;
  } else {
    // The speed is the time that crosses the reference width, scaled to the real one: a speed of
    // 2000 on a track 21 wide gives 2000 * 21 / 16.8 = 2500 ms.
    mScrollSpanMs = speed * mTrackWidth / kVocalScrollReferenceWidth;
  }
  // Plates already laid out were placed with the old span and width, so they are all made again.
  RebuildHUD();
}

// Mode 2 follows the chosen style, mode 1 always scrolls, and mode 0 is always static. RebuildHUD
// picks the mode from the player and the game mode.
bool VocalTrack::IsScrolling() const { return mDisplayMode == 2 ? mVocalStyle == kVocalStyleScrolling : mDisplayMode == 1; }

// Both counts are 0 without a player, so loops over them simply do not run.
int VocalTrack::NumSingers() const { return mPlayer ? mPlayer->NumSingers() : 0; }
int VocalTrack::GetNumVocalParts() { return mPlayer ? mPlayer->NumParts() : 0; }

// All three groups are switched whatever the style, so a later change of style finds them right.
void VocalTrack::SetCanDeploy(bool can) {
  if (!mDir) return;
  for (RndGroup* g : {mDir->mScrollingDeployGroup.Ptr(), mDir->mLeadDeployGroup.Ptr(), mDir->mHarmonyDeployGroup.Ptr()}) {
    if (g) g->SetShowing(can);
  }
}

bool VocalTrack::MasksVisible() const {
  return mPlayer && (mPlayer->CanDeployStarPower() || mPlayer->InCoda());
}

// Starts the track over for a player. The positions are cleared here as well as in RebuildHUD,
// because UpdateVocalStyle can return before it rebuilds: without a directory, or for a player in
// one of the states it skips. The two times passed in are not used.
void VocalTrack::Restart(VocalPlayer* player, float, float) {
  mPlayer = player;
  mPrevPhraseEndMs = mPhraseEndMs = mNextPhraseEndMs = 0;
  std::fill(mNextLyricNote, mNextLyricNote + 3, 0);
  std::fill(mNextTubeNote, mNextTubeNote + 3, 0);
  std::fill(mNextDeploySection, mNextDeploySection + 2, 0);
  std::fill(mNextLyricPhrase, mNextLyricPhrase + 2, 0);
  mNextMarkerPhrase = 0;
  mLeadShifts.clear();
  mHarmonyShifts.clear();
  mLeadRowX = mHarmonyRowX = mStaticPhraseMarginX;
  if (mDir) {
    if (mDir->mLeadLyricScroller) mDir->mLeadLyricScroller->SetLocalPos(Vector3(mLeadRowX, 0, 0));
    if (mDir->mHarmonyLyricScroller) mDir->mHarmonyLyricScroller->SetLocalPos(Vector3(mHarmonyRowX, 0, 0));
  }
  UpdateVocalStyle();
}

// Moves the phrase window on first, whether or not the score text is on.
void VocalTrack::OnPhraseComplete(float endMs, float nextEndMs, int points) {
  BuildPhrase(endMs, nextEndMs);
  if (!mScoreDebug) return;
  if (RndText* t = ScoreDebugText()) t->SetText(MakeString("last: %i\n", points));
}

// Looked up afresh at each use, so a changed directory needs no care; null when there is none or
// it lacks the text.
RndText* VocalTrack::ScoreDebugText() const { return mDir ? mDir->Find<RndText>("debug_score_current.txt", false) : nullptr; }

void VocalTrack::ToggleScoreDebug() {
  // The flag turns even without a directory.
  mScoreDebug = !mScoreDebug;
  if (!mDir) return;
  if (RndGroup* g = mDir->Find<RndGroup>("debug_score.grp", false)) {
    g->SetShowing(mScoreDebug);
  } else {
    TheDebug.Notify(kNoticeTrack, "%s: no debug_score.grp to show the score in", Cvn::PathName(mDir));
  }
  if (mScoreDebug && !ScoreDebugText()) {
    TheDebug.Notify(kNoticeTrack, "%s: no debug_score_current.txt to show the score in", Cvn::PathName(mDir));
  }
}

// Slides a window of three ends along by one. With the current end at 4000, a call with 7000 and
// 9000 leaves 4000 as the previous end, 7000 as the current and 9000 as the next. The old current
// end must be saved before it is overwritten.
void VocalTrack::BuildPhrase(float a, float b) {
  mPrevPhraseEndMs = mPhraseEndMs;
  mPhraseEndMs = a;
  mNextPhraseEndMs = b;
}

// ---- Messages ----------------------------------------------------------------------------------

DataNode VocalTrack::Handle(DataArray* msg, bool warn) {
  const Symbol sym = Cvn::MsgSelector(msg);
  static const Symbol kInitialize("initialize"), kSetDisplayMode("set_display_mode"), kDisplayMode("display_mode"),
      kDumpPlates("dump_plates"), kVerbose("set_verbose_plates"), kReset("reset_timing_data"), kStatic("static"),
      kScrolling("scrolling"), kUnrecognized("unrecognized");
  if (sym == kInitialize) {
    Init();
    return DataNode(0);
  }
  if (sym == kSetDisplayMode) {
    Symbol mode = msg->Size() > 2 && msg->Type(2) == kDataSymbol ? msg->Sym(2) : Symbol();
    if (mode == kStatic) {
      mVocalStyle = kVocalStyleStatic;
    } else if (mode == kScrolling) {
      mVocalStyle = kVocalStyleScrolling;
    } else {
      // An unknown or missing mode leaves the style as it was and says so in the answer.
      return DataNode(kUnrecognized);
    }
    return DataNode(mode);
  }
  // Answers with what is in force, which may differ from the style set: a net player's track
  // reports static.
  if (sym == kDisplayMode) return DataNode(IsScrolling() ? kScrolling : kStatic);
  if (sym == kDumpPlates) {
    DumpPlates();
    return DataNode(0);
  }
  if (sym == kVerbose) {
    // Sent without a value, this turns the listing off.
    mVerbosePlates = msg->Size() > 2 && msg->Int(2) != 0;
    return DataNode(int(mVerbosePlates));
  }
  if (sym == kReset) {
    ReloadTimingData();
    return DataNode(0);
  }
  // Messages not dealt with above go to the base track.
  return Track::Handle(msg, warn);
}

// ---- Pools -------------------------------------------------------------------------------------

const char* VocalTrack::TubePoolName(int i) {
  // The order has to match the pool indices: three parts each of front, back, glow and phoneme,
  // then the single ones. Index 7, for instance, is the glow of part 1.
  static const char* const kNames[kNumTubePools] = {
      "part 0 front", "part 1 front",   "part 2 front",   "part 0 back",    "part 1 back",
      "part 2 back",  "part 0 glow",    "part 1 glow",    "part 2 glow",    "part 0 phoneme",
      "part 1 phoneme", "part 2 phoneme", "spotlight",    "lead deploy",    "harmony deploy"};
  return i >= 0 && i < kNumTubePools ? kNames[i] : "";
}

// Gives a line of totals for each pool; the verbose flag adds the plates that hold something and
// the words of the lyric plates.
void VocalTrack::DumpPlates() const {
  std::string out = MakeString("%s plates:\n", mDir ? Cvn::PathName(mDir) : "vocal track");
  for (int i = 0; i < kNumTubePools; i++) {
    const std::deque<TubePlate*>& pool = TubePool(i);
    int verts = 0, faces = 0, baked = 0;
    for (const TubePlate* p : pool) {
      verts += p->numVerts;
      faces += p->numFaces;
      baked += p->baked ? 1 : 0;
    }
    out += MakeString("  %s: %d plates, %d baked, %d verts, %d faces\n", TubePoolName(i), int(pool.size()), baked,
                      verts, faces);
    if (!mVerbosePlates) continue;
    for (const TubePlate* p : pool) {
      if (p->numVerts == 0) continue;
      out += MakeString("    x %.2f..%.2f, %d verts, %d faces%s, %s\n", p->CurrentStartX(mDir), p->CurrentEndX(mDir),
                        p->numVerts, p->numFaces, p->baked ? ", baked" : "", p->GetMatName());
    }
  }
  if (mVerbosePlates) {
    for (int row = 0; row < 2; row++) {
      for (const LyricPlate* p : row == 0 ? mLeadPlates : mHarmonyPlates) {
        if (p->Empty()) continue;
        out += row == 0 ? "  lead lyrics:" : "  harmony lyrics:";
        for (const Lyric* l : p->Lyrics()) out += MakeString(" '%s'", l->mText.c_str());
        out += "\n";
      }
    }
  }
  TheDebug.Print(out.c_str());
}

// The deques are made once and kept, but each call adds four more plates to every pool. Call it on
// empty pools, as the constructors and RebuildHUD do, or the plates pile up.
void VocalTrack::InitPlatePool() {
  if (mPools.empty()) {
    for (int i = 0; i < kNumTubePools; i++) mPools.push_back(new std::deque<TubePlate*>);
  }
  for (auto* pool : mPools) {
    for (int k = 0; k < 4; k++) pool->push_back(new TubePlate(NewMesh()));
  }
}

// Deletes the plates and keeps the deques, ready for InitPlatePool.
void VocalTrack::ClearAllTubePlates() {
  for (auto* pool : mPools) {
    for (TubePlate* p : *pool) {
      // The plates' groups are the directory's: gone with it, they are not to be left.
      if (!mDir) p->group = nullptr;
      delete p;
    }
    pool->clear();
  }
}

// Empties the plates but leaves them in their pools, where ClearAllTubePlates would delete them.
void VocalTrack::ResetAllTubePlates() {
  for (auto* pool : mPools) {
    for (TubePlate* p : *pool) p->Reset();
  }
}

void VocalTrack::ClearTubes() {
  for (auto& m : mPitchedTubes) {
    for (auto& [n, t] : m) delete t;
    m.clear();
  }
  for (NoteTube*& t : mPhonemeTubes) {
    delete t;
    // GetNoteTube takes a slot that is not null for a tube it can hand out, so each is set to null
    // on deletion.
    t = nullptr;
  }
  for (NoteTube*& t : mDeployTubes) {
    delete t;
    t = nullptr;
  }
}

// Finds the plate being filled: the first that is neither baked nor full and has room. If none is
// left a new one joins the end, so the result is not null.
TubePlate* VocalTrack::GetCurrentPlate(std::deque<TubePlate*>& pool, int verts) {
  for (TubePlate* p : pool) {
    if (p->baked) continue;
    // A plate without room for the tube is left to bake when it comes into view.
    if (!p->HasRoom(verts)) {
      // Once one tube has not fitted, smaller ones that follow may not go back into this plate. If
      // a tube of 120 vertices is turned away, a later one of 40 also goes to the next plate, and
      // the plates keep the order in which the tubes come.
      p->full = true;
      continue;
    }
    if (!p->full) return p;
  }
  pool.push_back(new TubePlate(NewMesh()));
  return pool.back();
}

// Gives the tube a plate in each layer it draws. A pitched tube takes four, with the spotlight
// pool shared by all parts; a deploy or phoneme tube draws only a back layer. The plates depend on
// the tube's vertex count, so its shape must be settled before this call.
void VocalTrack::HookupTubePlates(NoteTube* tube) {
  int part = std::clamp(tube->Part(), 0, 2);
  int verts = tube->VertsPerPlate();
  if (tube->Pitched()) {
    tube->SetPlate(NoteTube::kFront, GetCurrentPlate(Pool(kFront, part), verts));
    tube->SetPlate(NoteTube::kBack, GetCurrentPlate(Pool(kBack, part), verts));
    tube->SetPlate(NoteTube::kGlow, GetCurrentPlate(Pool(kGlow, part), verts));
    tube->SetPlate(NoteTube::kSpotlight, GetCurrentPlate(SpotlightPool(), verts));
  } else if (tube->Deploy()) {
    tube->SetPlate(NoteTube::kBack, GetCurrentPlate(DeployPool(part == 0), verts));
  } else {
    tube->SetPlate(NoteTube::kBack, GetCurrentPlate(Pool(kPhoneme, part), verts));
  }
}

// Tubes are kept and handed out again: pitched ones by part and number of points, phoneme ones by
// part, deploy ones by lead or harmony. The track owns them and ClearTubes deletes them, so a
// caller must not, and what it sets on a tube lasts until the next user of the same one.
NoteTube* VocalTrack::GetNoteTube(bool pitched, int points, int part, bool deploy) {
  part = std::clamp(part, 0, 2);
  NoteTube** slot = nullptr;
  if (pitched) {
    auto it = mPitchedTubes[part].find(points);
    if (it != mPitchedTubes[part].end()) return it->second;
  } else {
    // Parts 1 and 2 share the second deploy tube.
    slot = deploy ? &mDeployTubes[part == 0 ? 0 : 1] : &mPhonemeTubes[part];
    if (*slot) return *slot;
  }
  // An unpitched tube has two points whatever was asked for, and the deploy flag counts only for
  // unpitched ones.
  NoteTube* tube = new NoteTube(part, pitched, pitched ? points : 2, deploy && !pitched);
  // Materials and groups are given only when the tube is made. One made under other looks keeps
  // them until ClearTubes, which the rebuild calls.
  if (mDir) {
    mDir->UpdateTubeStyle();
    // Harmony 1 and 2 have their own looks; every other part takes the lead's.
    int look = part <= 2 ? part : 0;
    if (pitched) {
      // Each kind takes up three places in a row in these arrays, one a part, so the part is added
      // to the kind's first index. The spotlight has a single place for all parts.
      tube->SetMat(NoteTube::kBack, mDir->mTubeMats[VocalTrackDir::kBackMat + look]);
      tube->SetMat(NoteTube::kFront, mDir->mTubeMats[VocalTrackDir::kFrontMat + look]);
      tube->SetMat(NoteTube::kGlow, mDir->mTubeMats[VocalTrackDir::kGlowMat + look]);
      tube->SetMat(NoteTube::kSpotlight, mDir->mTubeMats[VocalTrackDir::kSpotlightMat]);
      tube->SetGroup(NoteTube::kBack, mDir->mTubeGroups[VocalTrackDir::kBackGrp + look]);
      tube->SetGroup(NoteTube::kFront, mDir->mTubeGroups[VocalTrackDir::kFrontGrp + look]);
      tube->SetGroup(NoteTube::kGlow, mDir->mTubeGroups[VocalTrackDir::kGlowGrp + look]);
      tube->SetGroup(NoteTube::kSpotlight, mDir->mTubeGroups[VocalTrackDir::kSpotlightGrp]);
    } else if (deploy) {
      tube->SetMat(NoteTube::kBack, part == 0 ? mDir->mLeadDeployMat : mDir->mHarmonyDeployMat);
    } else {
      tube->SetMat(NoteTube::kBack, mDir->mTubeMats[VocalTrackDir::kPhonemeMat + look]);
      tube->SetGroup(NoteTube::kBack, mDir->mTubeGroups[VocalTrackDir::kPhonemeGrp + look]);
    }
  }
  if (pitched) {
    mPitchedTubes[part][points] = tube;
  } else {
    *slot = tube;
  }
  return tube;
}

void VocalTrack::UpdateAllTubePlates(float ms) {
  for (auto* pool : mPools) UpdateTubePlates(*pool, ms);
}

// Works in two passes: passed plates move from the front to the back, emptied, then those that
// have come into view are baked. Both need the filled plates to stand first and in order, with the
// empty ones behind them.
void VocalTrack::UpdateTubePlates(std::deque<TubePlate*>& pool, float ms) {
  // Nothing is recycled or baked during the intro.
  if (PlayingIntro() || !mDir || pool.empty()) return;
  const float left = mDir->mTrackLeft, right = mDir->mTrackRight;
  // Each plate is looked at once: a pool of plates all gone behind cannot spin.
  for (size_t n = pool.size(); n > 0 && pool.front()->numVerts > 0; n--) {
    TubePlate* front = pool.front();
    // A plate is done with when it has left by the left edge or when its deploy time is over. The
    // first one still needed stops the pass, even if later ones are done.
    if (!(front->CurrentEndX(mDir) < left || ms > front->deployEndMs)) break;
    pool.pop_front();
    front->Reset();
    pool.push_back(front);
  }
  for (TubePlate* p : pool) {
    // Behind an empty plate there are only empty ones, and behind one still beyond the right edge
    // only later ones, so the pass can end here.
    if (p->numVerts == 0 || p->CurrentStartX(mDir) > right) break;
    // A plate that has gone by but stands behind one still in use cannot be recycled yet, so it is
    // hidden instead.
    if (p->CurrentEndX(mDir) < left) p->SetShowing(false);
    p->Bake();
    if (mVocalStyle == kVocalStyleStatic && p->deployTimed) p->PollDeploy(ms);
  }
}

// Reuses the first empty plate and makes a new one only when all hold words, so the pool grows to
// the most lines needed at once.
LyricPlate* VocalTrack::GetNextLyricPlate(std::deque<LyricPlate*>& pool, bool lead) {
  for (LyricPlate* p : pool) {
    if (p->Empty()) return p;
  }
  RndText* templ = mDir ? (lead ? mDir->mLeadText.Ptr() : mDir->mHarmonyText.Ptr()) : nullptr;
  RndText* phoneme = mDir ? (lead ? mDir->mLeadPhonemeText.Ptr() : mDir->mHarmonyPhonemeText.Ptr()) : nullptr;
  RndText* text = new RndText;
  // The plate gets a text of its own with the template's look, since several lines show different
  // words at the same time.
  if (templ) text->Copy(templ, Cvn::Object::kCopyFull);
  // A directory without a phoneme text uses the normal template for both.
  pool.push_back(new LyricPlate(text, templ, phoneme ? phoneme : templ));
  return pool.back();
}

void VocalTrack::PollLyricAnimations(std::deque<LyricPlate*>& pool, float ms) {
  if (!mDir || pool.empty()) return;
  const float left = mDir->mTrackLeft, right = mDir->mTrackRight;
  const bool scrolling = IsScrolling();
  // Only the recycling waits for the intro to end; the showing and polling below go on during it.
  if (!PlayingIntro()) {
    for (size_t n = pool.size(); n > 0 && !pool.front()->Empty(); n--) {
      LyricPlate* front = pool.front();
      // A scrolling line is finished when it has left the window or its time is over. A static
      // line does not leave by moving, so only the time counts.
      if (!((scrolling && front->CurrentEndX(mDir) < left) || front->EndMs() < ms)) break;
      pool.pop_front();
      front->Reset();
      pool.push_back(front);
    }
  }
  for (LyricPlate* p : pool) {
    if (p->Empty()) break;
    if (p->CurrentStartX(mDir) > right) continue;
    // A static line hides early when its end comes within two margins of the now bar: with a
    // margin of 1.5, when less than 3 units remain.
    if (!scrolling) p->SetHideEarlier(p->CurrentEndX(mDir) - mDir->mNowBar < 2 * mStaticPhraseMarginX);
    p->SetShowing(true);
    p->Poll(ms);
  }
}

void VocalTrack::ClearLyrics() {
  for (LyricPlate* p : mLeadPlates) delete p;
  for (LyricPlate* p : mHarmonyPlates) delete p;
  mLeadPlates.clear();
  mHarmonyPlates.clear();
}

// Moves lyrics already laid out when the directory's rows have changed height. Rows that did not
// change are left alone, and so are plates not yet baked.
void VocalTrack::UpdateLyricZ() {
  if (!mDir) return;
  bool changed[2] = {false, false};
  mDir->RecalculateLyricZ(&changed[0], &changed[1]);
  for (int row = 0; row < 2; row++) {
    if (!changed[row]) continue;
    float pitchedZ = mDir->mLyricZ[row == 0 ? VocalTrackDir::kLeadZ : VocalTrackDir::kHarmonyZ];
    float phonemeZ = mDir->mLyricZ[row == 0 ? VocalTrackDir::kLeadPhonemeZ : VocalTrackDir::kHarmonyPhonemeZ];
    for (LyricPlate* p : row == 0 ? mLeadPlates : mHarmonyPlates) {
      if (!p->Baked()) continue;
      float move = 0;
      for (Lyric* l : p->Lyrics()) {
        float z = l->mPitched ? pitchedZ : phonemeZ;
        // A plate is one text object, so it can move only as a whole, by the shift of the first
        // lyric found out of place. A lyric at 1.0 whose row is now at 1.5 moves the text up by
        // 0.5, while each lyric's own height is set exactly.
        if (move == 0 && z != l->mPos.z) move = z - l->mPos.z;
        l->mPos.z = z;
      }
      if (move != 0 && p->Text()) {
        Vector3 pos = p->Text()->LocalXfm().v;
        pos.z += move;
        p->Text()->SetLocalPos(pos);
      }
    }
  }
}

// ---- Meshes ------------------------------------------------------------------------------------

RndMesh* VocalTrack::CreateMesh(const char* name) {
  RndMesh* templ = mDir ? mDir->Find<RndMesh>(name, false) : nullptr;
  if (!templ) {
    if (mDir) TheDebug.Notify(kNoticeTrack, "%s: no template mesh %s", Cvn::PathName(mDir), name);
    // Callers must be ready for null: the directory or the template may be missing.
    return nullptr;
  }
  RndMesh* m;
  if (mMeshPool.empty()) {
    m = NewMesh();
    m->Copy(templ, Cvn::Object::kCopyShared);
  } else {
    m = mMeshPool.back();
    mMeshPool.pop_back();
  }
  // A mesh from the pool may last have stood for another template, so its geometry, parent,
  // material and place are all set again. It also comes hidden, as ReturnMesh left it, and nothing
  // here shows it.
  m->SetGeomOwner(templ->GeomOwner());
  m->SetTransParent(templ->TransParent(), false);
  m->SetMat(templ->Mat());
  m->SetLocalXfm(templ->LocalXfm());
  return m;
}

void VocalTrack::ReturnMesh(RndMesh* mesh) {
  if (!mesh) return;
  // Only meshes that borrow their geometry can be pointed at another template, so one with its own
  // is deleted rather than pooled.
  if (mesh->OwnsGeometry()) {
    delete mesh;
    return;
  }
  mesh->SetShowing(false);
  mMeshPool.push_back(mesh);
}

// Relies on the list being in ascending time and stops at the first mesh not older than t; one
// exactly at t stays.
void VocalTrack::InvalidateTimedMeshes(std::deque<TimedMesh>& list, float t) {
  while (!list.empty() && list.front().ms < t) {
    ReturnMesh(list.front().mesh);
    list.pop_front();
  }
}

void VocalTrack::ClearTimedMeshes(std::deque<TimedMesh>& list) {
  for (TimedMesh& m : list) ReturnMesh(m.mesh);
  list.clear();
}

// ---- The rebuild -------------------------------------------------------------------------------

void VocalTrack::RebuildHUD() {
  mRebuilds++;
  // The layout's positions go back to the start together with the plates and tubes cleared below.
  // Left where they were, the notes before them would not be laid out again.
  std::fill(mNextLyricNote, mNextLyricNote + 3, 0);
  std::fill(mNextTubeNote, mNextTubeNote + 3, 0);
  std::fill(mNextDeploySection, mNextDeploySection + 2, 0);
  std::fill(mNextLyricPhrase, mNextLyricPhrase + 2, 0);
  mNextMarkerPhrase = 0;
  mLeadRowX = mHarmonyRowX = mStaticPhraseMarginX;
  mLeadShifts.clear();
  mHarmonyShifts.clear();
  mLeadShiftFromX = mHarmonyShiftFromX = 0;
  if (mDir) {
    if (mDir->mLeadLyricScroller) mDir->mLeadLyricScroller->SetLocalPos(Vector3(mLeadRowX, 0, 0));
    if (mDir->mHarmonyLyricScroller) mDir->mHarmonyLyricScroller->SetLocalPos(Vector3(mHarmonyRowX, 0, 0));
    mDir->SetDisplayRange(0, 0);
  }
  ClearLyrics();
  ClearTimedMeshes(mMarkerMeshes);
  ClearTimedMeshes(mMaskMeshes);
  // Tubes hold pointers to the plates they were hooked to, so the two are cleared together, and
  // only then is the pool filled afresh.
  ClearAllTubePlates();
  ClearTubes();
  InitPlatePool();
  // Without a player the HUD stays empty but usable, with its pools filled.
  if (!mPlayer) return;

  static const Symbol kTutorial("tutorial");
  // Mode 0, for a net player, is static, mode 1, for the tutorial, scrolls, and mode 2 leaves it
  // to the style.
  mDisplayMode = mPlayer->IsNet() ? 0 : InGameMode(kTutorial) ? 1 : 2;

  // The phrase ends: the current phrase's, the one before it and the one after.
  const VocalPart* lead = mPlayer->GetPart(0);
  if (lead && lead->NoteList()) {
    const std::vector<VocalPhrase>& phrases = lead->NoteList()->Phrases();
    VocalPart::PhraseMarker cur = mPlayer->CurrentPhrase();
    const VocalPhrase* begin = phrases.data();
    const VocalPhrase* finish = phrases.data() + phrases.size();
    // Phrase markers are pointers into the phrase list. This keeps a null one, or one past the
    // end, from being read.
    auto inList = [&](VocalPart::PhraseMarker m) { return m && m >= begin && m < finish; };
    auto endOf = [&](VocalPart::PhraseMarker m) -> float {
      // After the last phrase the end of the song serves as the phrase end, or 0 when no song is
      // loaded.
      if (!inList(m)) return TheSongDB ? TheSongDB->GetSongDurationMs() : 0;
      return m->mMs + m->mDurationMs;
    };
    if (mPlayer->AtFirstPhrase()) {
      // BuildPhrase moves the current end into the previous one, so clearing it first leaves 0 as
      // the end before the first phrase.
      mPhraseEndMs = 0;
      BuildPhrase(endOf(cur), endOf(mPlayer->GetNextPhraseMarker(cur)));
    } else if (inList(cur)) {
      // The player can only step forward, so the phrase before the current one is found by asking
      // each phrase what follows it. If none leads to it the three ends stay as they are.
      for (const VocalPhrase* p = begin; p < finish; p++) {
        if (mPlayer->GetNextPhraseMarker(p) == cur) {
          mPrevPhraseEndMs = endOf(p);
          mPhraseEndMs = endOf(cur);
          mNextPhraseEndMs = endOf(mPlayer->GetNextPhraseMarker(cur));
          break;
        }
      }
    }
  }

  static const Symbol kHarmonic("harmonic");
  // The song's tonic is added only for harmonic pitch guides: a tonic of 7 gives 67, and a
  // negative one leaves 60.
  mTonic = 60;
  if (mDir && mDir->mPitchGuides == kHarmonic && TheSongDB && TheSongDB->GetTonic() >= 0) mTonic += TheSongDB->GetTonic();

  if (mDir && mDir->mConfiguration) {
    static const Symbol kColorProps[3] = {"lead_color", "harmony_1_color", "harmony_2_color"};
    for (int p = 0; p < 3; p++) {
      const DataNode* v = mDir->mConfiguration->Property(kColorProps[p], false);
      // A missing property, or one that is not a symbol, gives the part no colour.
      mPartColors[p] = v && v->Type() == kDataSymbol ? GetVocalHUDColor(v->LiteralSym()) : kVocalHUDColorNone;
    }
  }
  if (mDir) {
    // Parts the player does not sing stay at -1: with two parts, only the third does.
    int colors[3] = {-1, -1, -1};
    for (int p = 0; p < 3 && p < mPlayer->NumParts(); p++) colors[p] = mPartColors[p];
    mDir->SetVocalLineColors(colors);
    if (StreakMeter* meter = VocalStreakMeter()) meter->SetNumParts(mPlayer->NumParts());
  }
  BuildRangeShifts();
  if (mDir) {
    // From here the new HUD is brought back to the player's present state, as a rebuild can come
    // in the middle of a song: deployment, the active parts and the crowd rating.
    if (mPlayer->IsDeployingBandEnergy()) mDir->Deploy();
    if (StreakMeter* meter = VocalStreakMeter()) {
      for (int p = 0; p < StreakMeter::kNumParts; p++) {
        const VocalPart* part = mPlayer->GetPart(p);
        // A part the player does not have counts as inactive.
        meter->SetPartActive(p, part && !part->InEmptyPhrase());
      }
    }
    mDir->RefreshCrowdRating(LastCrowdValue(), LastCrowdState());
  }
}

// Null when there is no band HUD, so callers test it.
StreakMeter* VocalTrack::VocalStreakMeter() {
  BandTrack* hud = GetBandTrack();
  return hud ? hud->GetStreakMeter() : nullptr;
}

void VocalTrack::BuildRangeShifts() {
  mRangeShifts.clear();
  if (!TheSongDB || !mDir) return;
  const std::vector<SongData::RangeSection>& sections = TheSongDB->GetRangeSections();
  if (sections.empty()) return;
  const float m = mDir->mPitchDisplayMargin;
  float r = mDir->mMinPitchRange;
  // The song starts on the first section that has a range: one without notes (before the first
  // sung note) holds none, and would slide the first range in from nowhere.
  auto ranged = [](const SongData::RangeSection& s) { return s.mHighPitch >= s.mLowPitch; };
  auto first = std::find_if(sections.begin(), sections.end(), ranged);
  if (first == sections.end()) return;
  // The first shift goes from the first range to itself, so nothing moves at the start.
  float fromBottom = first->mLowPitch - m, fromTop = first->mHighPitch + m;
  for (const SongData::RangeSection& s : sections) {
    if (!ranged(s)) continue;
    RangeShift shift;
    shift.startMs = VocalTickToMs(s.mStartTick);
    shift.fromBottom = fromBottom;
    shift.fromTop = fromTop;
    shift.toBottom = s.mLowPitch - m;
    shift.toTop = s.mHighPitch + m;
    // The section gives its shift in seconds; a negative one becomes an immediate change.
    shift.durationMs = 1000 * std::max(s.mRangeShift, 0.0f);
    r = std::max(r, shift.toTop - shift.toBottom);
    // The next shift begins where this one ends, which leaves no jump between them.
    fromBottom = shift.toBottom;
    fromTop = shift.toTop;
    mRangeShifts.push_back(shift);
  }
  // Every range is as wide as the widest: only its position moves during the song.
  auto widen = [r](float& bottom, float& top) {
    // Widens evenly about the middle and leaves a range already r wide as it is. With a margin of
    // 2, sections of 50 to 60 and 55 to 70 become 48 to 62 and 53 to 72, so r is at least 19; at
    // 19 the first turns into 45.5 to 64.5.
    if (top - bottom >= r) return;
    float mid = (bottom + top) / 2;
    bottom = mid - r / 2;
    top = mid + r / 2;
  };
  // Needs a pass of its own, because r is final only when all sections have been seen.
  for (RangeShift& s : mRangeShifts) {
    widen(s.fromBottom, s.fromTop);
    widen(s.toBottom, s.toTop);
  }
}

// ---- The frame ---------------------------------------------------------------------------------

void VocalTrack::Poll(float ms) {
  Track::Poll(ms);
  // Where no frame is ever seen the lyrics, the tubes and the arrows are left as they are; the
  // streak still goes to the HUD, which acts on it.
  if (SystemHostUnseen()) {
    PollStreak();
    return;
  }
  if (mDir) {
    mDir->UpdatePartIsolation();
    mDir->SortArrowFx();
  }
  // Before the song's time begins the lyric plates are neither shown nor recycled.
  if (ms > 0) {
    PollLyricAnimations(mLeadPlates, ms);
    PollLyricAnimations(mHarmonyPlates, ms);
  }
  // Asked each frame, because whether the player can deploy or is in the coda changes during play.
  bool masks = MasksVisible();
  for (TimedMesh& m : mMaskMeshes) {
    if (m.mesh) m.mesh->SetShowing(masks);
  }
  UpdateScrolling(ms);
  PollKaraoke(ms);
  if (mScoreDebug && mPlayer) {
    if (RndText* t = ScoreDebugText()) t->SetText(MakeString("current: %i\n", int(mPlayer->PhraseScore())));
  }
}

void VocalTrack::PollKaraoke(float ms) {
  if (!mPlayer || !mDir) return;
  if (!mBandArrangement) {
    for (int i = 0; i < 3; i++) {
      // Marks all arrows as free. UpdatePitchArrow takes the mark off those it poses, and the loop
      // after it silences the ones left over, so no arrow keeps the look of a singer who is gone.
      if (PitchArrow* a = mDir->GetPitchArrow(i)) a->SetUnclaimed(true);
    }
    for (int i = 0; i < mPlayer->NumSingers(); i++) UpdatePitchArrow(ms, i);
    for (int i = 0; i < 3; i++) {
      PitchArrow* a = mDir->GetPitchArrow(i);
      if (!a || !a->Unclaimed()) continue;
      a->SetFrameScore(0, kVocalHUDColorNone, 0);
      a->SetVolume(0);
      // The mark has served its purpose for this frame.
      a->SetUnclaimed(false);
    }
  }
  float best = 0;
  StreakMeter* meter = VocalStreakMeter();
  for (int p = 0; p < 3; p++) {
    float f = std::clamp(mPlayer->FramePhraseMeterFrac(p), 0.0f, 1.0f);
    // The meter shows each part by itself, clamped to 0..1, while the directory below gets only
    // the best of them.
    if (meter) meter->SetPartPct(p, f, mPlayer->CalculatePhraseRating(f) >= 4);
    best = std::max(best, f);
  }
  mDir->SetStreakPct(best);
  PollStreak();
}

// Kept apart from PollKaraoke because Poll also calls it alone when nothing is displayed. Once the
// game is over the HUD keeps the last streak it was given.
void VocalTrack::PollStreak() {
  if (!mPlayer || !mDir) return;
  if (TheGamePanel && TheGamePanel->GetGameState() == GamePanel::kGameOver) return;
  // The streak as it stands, one note a step; a refresh would break and rebuild it, replaying
  // the meter's effects every frame.
  if (BandTrack* hud = GetBandTrack()) {
    hud->SetStreak(mPlayer->GetCurrentStreak(), mPlayer->GetIndividualMultiplier(), 1, false);
  }
}

bool VocalTrack::CommonPhraseAt(int tick) const {
  return TheSongDB && TheSongDB->GetCommonPhraseID(mTrackNum, tick) != -1;
}

// Poses one arrow from one singer's frame: first what it scores, then where it stands, then its
// tilt and volume. The early returns leave the arrow marked as free, so PollKaraoke silences it.
void VocalTrack::UpdatePitchArrow(float ms, int i) {
  Singer* singer = mPlayer->GetSinger(i);
  if (!singer) return;
  int tick = VocalMsToTick(ms);
  bool spotlight = CommonPhraseAt(tick);
  bool live = mPlayer->GetEnabledState() == 0;
  float tilt = 0;
  // The arrow goes by the singer's microphone, not by the singer's number i.
  int index = singer->GetMicClientID().mID;
  static const Symbol kH2h("h2h");
  bool micless = false;
  if (InGameMode(kH2h)) {
    if (index < 0) {
      // Head to head, a singer without a microphone still gets the first arrow, at half volume
      // further down.
      index = 0;
      micless = true;
    }
    mDir->SetIsolatedPart(micless ? 1 : -1);
  }
  PitchArrow* arrow = mDir->GetPitchArrow(index);
  if (!arrow) return;
  const int matchType = singer->GetFrameMatchType();
  const bool unpitchedFrame = matchType == 1;
  arrow->SetPitched(!unpitchedFrame);
  bool scored = true, pulled = false;
  VocalHUDColor color = kVocalHUDColorNone;
  int assigned = singer->GetAssignedPart();
  // A singer with no part, or one beyond those the player has, keeps no colour.
  if (assigned >= 0 && assigned < mPlayer->NumParts() && assigned < 3) color = VocalHUDColor(mPartColors[assigned]);
  const float micPitch = singer->GetFramePitch();
  const float credited = singer->GetFrameTarget();
  // Four cases in order: an unpitched frame shows its loudness; a frame without pitch shows
  // nothing; a pitch credited to a note shows its score; a pitch that earns nothing shows none and
  // is marked unscored for the placing below.
  if (live && unpitchedFrame) {
    arrow->SetFrameScore(singer->GetFrameLevel(), color, 0);
  } else if (matchType != 0 || micPitch == 0) {
    arrow->SetFrameScore(0, kVocalHUDColorNone, 0);
  } else if (live && credited > 0) {
    arrow->SetSpotlight(spotlight);
    tilt = credited - micPitch;
    arrow->SetFrameScore(singer->GetFrameScore(), color, GetHarmonyScore(i));
  } else {
    arrow->SetFrameScore(0, kVocalHUDColorNone, 0);
    scored = false;
  }
  // The share of the distance to the target that is left after each frame. With 0.8, an arrow one
  // unit away is 0.8 away after one frame and 0.64 after two; 0 would jump at once.
  const float s = mDir->mArrowSmoothing;
  Vector3 pos = arrow->LocalXfm().v;
  bool moved = false;
  if (DebugGetPhonemePullArrow() && unpitchedFrame && singer->HasAssignedPart()) {
    // Part 0 is drawn to the middle of the strip under the pitch window, other parts to the strip
    // above it.
    float c = singer->GetAssignedPart() == 0 ? (mDir->mTrackBottom + mDir->mPitchBottom) / 2
                                             : (mDir->mTrackTop + mDir->mPitchTop) / 2;
    pos.z = c + s * (pos.z - c);
    pulled = moved = true;
  } else if (micPitch > 0) {
    float target = mDir->PitchToZ(micPitch, scored);
    // A leap of most of the window's height (a wrap by whole ranges, a new note far off) jumps;
    // anything nearer glides.
    const float height = mDir->mPitchTop - mDir->mPitchBottom;
    // With a window 10 high, a gap over 9 jumps. A window without a usable height jumps as well.
    if (!(height > 0) || std::fabs(target - pos.z) > 0.9f * height) {
      pos.z = target;
    } else {
      pos.z = target + s * (pos.z - target);
    }
    moved = true;
  }
  // Without a pitch the arrow rests where it was instead of dropping.
  if (moved) arrow->SetLocalPos(pos);
  // Five degrees for each unit of pitch between note and voice: singing 58.5 against 60 tilts it
  // by 7.5.
  arrow->SetTiltDegrees(5 * tilt);
  // Full volume is reached at a level of 0.05.
  float volume = std::clamp(20 * singer->GetFrameLevel(), 0.0f, 1.0f);
  if (micless) volume /= 2;
  arrow->SetVolume(volume);
  arrow->SetGhostFade(0);
  arrow->SetSplit(pulled);
  // A freestyling singer's voice lights the track as loud as it sings.
  if (mPlayer->Freestyling()) PoseFreestyle(singer->GetFrameLevel());
  // Tells PollKaraoke that this arrow is taken.
  arrow->SetUnclaimed(false);
}

void VocalTrack::PoseFreestyle(float level) {
  RndAnimatable* anim = mDir->Find<RndAnimatable>("vocal_feedback.anim", false);
  if (anim) {
    // The level serves directly as the frame of the animation.
    anim->SetFrame(level, 1);
  } else if (!mFreestyleMissingTold) {
    TheDebug.Notify(kNoticeTrack, "%s: no vocal_feedback.anim to show the freestyle in", Cvn::PathName(mDir));
    // Without this the notice would come again each frame of the freestyle.
    mFreestyleMissingTold = true;
  }
}

// Adds up how well the other parts sound along with this singer. The singer's own score counts
// squared, so a weak voice gains little: 0.5 beside a perfect part gives 1.2 * 0.25 = 0.3.
float VocalTrack::GetHarmonyScore(int i) const {
  Singer* singer = mPlayer ? mPlayer->GetSinger(i) : nullptr;
  if (!singer) return 0;
  float s = singer->GetFrameScore();
  if (s == 0) return 0;
  float sum = 0;
  for (int p = 0; p < mPlayer->NumParts(); p++) {
    if (p == singer->GetAssignedPart()) continue;
    Singer* best = mPlayer->GetPart(p)->GetBestSingerCandidate();
    if (!best) continue;
    // Each part is limited to 1, but the sum is not: two perfect parts beside a perfect singer
    // give 2.
    sum += std::clamp(1.2f * s * s * best->GetFrameScore(), 0.0f, 1.0f);
  }
  return sum;
}
