// TrackPanel: making, binding, polling and dropping the tracks, the HUD feed, the answers for a
// running game, the camera tuning mode and the current panel.
#include "track/TrackPanel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>

#include "bandobjects/BandTrack.h"
#include "bandobjects/EndingBonus.h"
#include "bandobjects/TrackPanelDirBase.h"
#include "gameplay/BandPerformer.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/CrowdRating.h"
#include "gameplay/Game.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/GamePanel.h"
#include "gameplay/GameplayOptions.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/Player.h"
#include "gameplay/Scoring.h"
#include "gameplay/Zora.h"
#include "math/TimeConversion.h"
#include "math/Trig.h"
#include "platform/Debug.h"
#include "platform/HostWatch.h"
#include "platform/Joypad.h"
#include "platform/System.h"
#include "render/Draw.h"
#include "script/DataFunc.h"
#include "script/DirLoader.h"
#include "script/Msg.h"
#include "script/ObjectUtl.h"
#include "script/ObjClass.h"
#include "script/Task.h"
#include "songdata/MasterAudio.h"
#include "songdata/SongDB.h"
#include "track/Track.h"
#include "track/VocalTrack.h"
#include "ui/PanelDir.h"
#include "util/MakeString.h"

namespace {
// Keeps one track for each participant and ties it to a directory of the loaded HUD scene.
// IsLoaded settles which scene is used, swapping an unfit one for the type's fallback file. Enter
// makes this the current panel and calls Reload, which rebuilds the tracks and finds their
// directories and score displays; Reset then moves the tracks to the present time and opens
// drawing. Poll runs the tracks first and then feeds scores, multiplier, coda and crowd to the
// directory. A track's index in mTracks is also its number and picks its directory name.
TrackPanel* gTrackPanel = nullptr;

// Without a game mode every flag reads as 0, so callers take the plain path.
int TrackPanelModeInt(const char* prop) { return TheGameMode ? TheGameMode->IntProperty(Symbol(prop)) : 0; }
}  // namespace

TrackPanel* GetTrackPanel() { return gTrackPanel; }

TrackPanelDirBase* GetTrackPanelDir() { return gTrackPanel ? gTrackPanel->GetDir() : nullptr; }

void SetTrackPanel(TrackPanel* panel) { gTrackPanel = panel; }

// A quarter sine that widens small leads: 1000 becomes 1564 and 5000 becomes 7071, with the sign
// kept. The curve reaches 10000 at 10000, so returning larger values unchanged leaves no jump.
int ApplyDeltaCurve(int diff) {
  if (diff <= -10000 || diff >= 10000) return diff;
  return int(10000.0f * Sine(kHalfPi * float(diff) / 10000.0f));
}

TrackPanel::TrackPanel()
    : mResetDone(false),
      mCamTweaking(false),
      mScoreDisplays(this),
      mBandsSwapped(false),
      mDir(this),
      mPulsesStarted(false),
      mScoreTurn(false),
      mCrowdGameMode(this),
      mFallback(nullptr),
      mFellBack(false) {}

// The global is cleared only if it names this panel, since another may have become current.
TrackPanel::~TrackPanel() {
  delete mFallback;
  CleanUpTracks();
  if (gTrackPanel == this) gTrackPanel = nullptr;
}

void TrackPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

// ---- Loading and the tracks ---------------------------------------------------------------------

bool TrackPanel::IsLoaded() {
  // While the fallback is still loading the answer stays false, so the caller has to keep asking;
  // the swap is finished by the first call that finds it done.
  if (mFallback) {
    if (!mFallback->IsLoaded()) return false;
    DirLoader* loader = mFallback;
    // The member is cleared before the loader is deleted, so no later call or Unload can delete it
    // a second time.
    mFallback = nullptr;
    ObjectDir* dir = loader->GetDir();
    delete loader;
    auto* panelDir = dynamic_cast<PanelDir*>(dir);
    // A directory of another class has no holder, so it is deleted here; the panel is then left
    // with a null directory.
    if (dir && !panelDir) DeleteUnheldDir(dir);
    SetLoadedDir(panelDir, false);
  }
  if (!UIPanel::IsLoaded()) return false;
  // The scene is judged only until mDir is bound and only before a fallback has been taken, so the
  // fallback cannot itself be replaced. A shared scene is never swapped.
  if (!mDir && !mFellBack && !Shared()) {
    if (const char* why = SceneUnfit()) {
      // When there is no fallback to start, loading goes on with the scene as it is.
      if (StartFallback(why)) return false;
    }
  }
  // Binding happens once. A scene of the wrong class still counts as loaded, and the panel then
  // runs without a HUD.
  if (!mDir && LoadedDir()) {
    mDir = dynamic_cast<TrackPanelDirBase*>(LoadedDir());
    if (!mDir) {
      TheDebug.Notify(kNoticeTrack, "%s: the scene %s is not a track panel directory; the HUD is not shown", Name(),
                      LoadedDir()->Name());
    } else {
      mDir->SetTrackPanel(this);
    }
  }
  return true;
}

// Returns null for a usable scene, or else the end of the sentence that StartFallback puts after
// the scene's file name.
const char* TrackPanel::SceneUnfit() const {
  PanelDir* loaded = LoadedDir();
  if (!loaded) return "is missing or damaged";
  auto* dir = dynamic_cast<TrackPanelDirBase*>(loaded);
  if (!dir) return MakeString("is a %s, not a track panel directory", loaded->ClassName());
  // A band arrangement finds its directories by instrument name, so the numbered ones are not
  // required.
  if (TrackPanelModeInt("is_band_arrangement")) return nullptr;
  // One complete pair is enough: track_0 with track_1, or track_0_vox with track_1_vox.
  for (const char* suffix : {"", "_vox"}) {
    if (dir->Find<RndDir>(MakeString("track_0%s", suffix), false) &&
        dir->Find<RndDir>(MakeString("track_1%s", suffix), false)) {
      return nullptr;
    }
  }
  return "has no players' tracks (track_0 and track_1)";
}

bool TrackPanel::StartFallback(const char* why) {
  static const Symbol kFile("file"), kFallback("fallback_file");
  const FilePath path = TypeFile(kFallback);
  if (path.empty()) return false;
  const FilePath file = TypeFile(kFile);
  // The scene that failed is its own fallback: there is nothing better to show.
  if (std::strcmp(path.c_str(), file.c_str()) == 0) return false;
  TheDebug.Notify(kNoticeTrack, "%s: the scene %s %s; %s is shown in its place", Name(), file.c_str(), why,
                  path.c_str());
  // The pointer is taken before the panel lets go of the directory, as it is needed afterwards for
  // the deletion.
  PanelDir* old = LoadedDir();
  UnsetLoadedDir();
  if (old) DeleteUnheldDir(old);
  // Stays set until Unload. It stops a second swap and turns TrackDirFor and Reload to directories
  // named by instrument.
  mFellBack = true;
  mFallback = new DirLoader(path, kLoadQueued, nullptr, nullptr, nullptr);
  return true;
}

// Picks the directory for track i, or null. The name tried is handed back even on failure, for the
// caller's notice, and taken gathers what was given out so that no directory serves two tracks.
RndDir* TrackPanel::TrackDirFor(size_t i, std::vector<RndDir*>& taken, const char*& name) {
  static const Symbol kVocals("vocals");
  TrackPanelDirBase* dir = GetDir();
  const Symbol type = mTracks[i]->GetConfig().Type();
  const bool byInstrument = mFellBack || TrackPanelModeInt("is_band_arrangement") != 0;
  auto isTaken = [&](RndDir* d) { return std::find(taken.begin(), taken.end(), d) != taken.end(); };
  RndDir* found = nullptr;
  if (!byInstrument) {
    // A singer at index 1 looks for "track_1_vox", any other player there for "track_1".
    name = type == kVocals ? MakeString("track_%d_vox", int(i)) : MakeString("track_%d", int(i));
    found = dir->Find<RndDir>(name, false);
  } else {
    name = type.Str();
    found = dir->Find<RndDir>(name, false);
    // Players on guitar, guitar and bass get the directories guitar, bass and drum, if all three
    // exist: the second finds guitar taken and moves to bass, then the third finds bass taken and
    // moves to drum. A vocal track is never moved to a gem directory.
    if (mFellBack && type != kVocals && (!found || isTaken(found))) {
      // A second player of one instrument takes the next free gem directory.
      found = nullptr;
      for (const char* other : {"guitar", "bass", "drum"}) {
        RndDir* d = dir->Find<RndDir>(other, false);
        if (d && !isTaken(d)) {
          found = d;
          name = other;
          break;
        }
      }
    }
  }
  // Reached with a taken directory when no substitute was looked for, such as a second singer;
  // that track gets none.
  if (found && isTaken(found)) found = nullptr;
  if (found) taken.push_back(found);
  return found;
}

// The tracks stand in the participants' order; a left-handed player's track is left-handed.
void TrackPanel::CreateTracks() {
  if (!TheBandUserMgr) return;
  std::list<BandUser*> users;
  TheBandUserMgr->ListParticipantConfigs(users);
  for (BandUser* u : users) {
    if (!u) continue;
    Track* track = NewTrack(u);
    track->SetName(MakeString("track%d", int(mTracks.size())), ObjectDir::sMainDir);
    // The name and the number both use the size before the push, so the first track is "track0",
    // number 0, at index 0.
    track->GetConfig().SetTrackNum(int(mTracks.size()));
    GameplayOptions* options = u->GetGameplayOptions();
    track->GetConfig().SetLefty(options && options->GetLefty());
    u->SetTrack(track);
    // The list owns the track from here; CleanUpTracks deletes it. The user's pointer is only
    // borrowed.
    mTracks.push_back(track);
  }
}

// The players let go of their tracks first.
void TrackPanel::CleanUpTracks() {
  for (Track* track : mTracks) {
    if (BandUser* u = track->GetBandUser()) {
      // A user already given another track keeps it; only a pointer to the one being deleted is
      // cleared.
      if (u->GetTrack() == track) u->SetTrack(nullptr);
      if (Player* p = u->GetPlayer()) p->UnHookTrack();
    }
    // Deleted only after the user and player have let go, or they would be left pointing at freed
    // memory.
    delete track;
  }
  mTracks.clear();
}

// Builds everything anew, so pointers to the old tracks are dead afterwards. Without a directory
// the tracks still exist, but have no place to draw and no score displays.
void TrackPanel::Reload() {
  CleanUpTracks();
  CreateTracks();
  TrackPanelDirBase* dir = GetDir();
  if (dir) dir->ResetPlayers();
  static const Symbol kInstrument("instrument");
  const bool arrangement = TrackPanelModeInt("is_band_arrangement") != 0;
  std::vector<RndDir*> taken;
  // Emptied on each rebuild, since GetTrackOrder prefers it to the game's own order whenever it
  // holds anything.
  mLentOrder.clear();
  for (size_t i = 0; i < mTracks.size() && dir; i++) {
    Track* track = mTracks[i];
    const Symbol type = track->GetConfig().Type();
    // Set for every instrument in play, and before the lookup, so it holds even if no directory is
    // found.
    if (arrangement) dir->SetProperty(type, DataNode(1));
    const char* name = "";
    RndDir* trackDir = TrackDirFor(i, taken, name);
    if (!trackDir) {
      TheDebug.Notify(kNoticeTrack, "%s: no track directory \"%s\" for %s", Cvn::PathName(dir), name, type.Str());
      // The track stays in mTracks without a directory, which keeps the indices of those after it
      // unchanged.
      continue;
    }
    if (mFellBack && !arrangement) {
      // The band panel lays out the directories its flags and the lent order name.
      dir->SetProperty(Symbol(name), DataNode(1));
      // The directory's instrument is recorded, not the player's: a second guitarist who was lent
      // the bass directory appears as bass.
      mLentOrder.push_back(GetTrackInstrument(Symbol(name)));
    }
    track->SetDir(trackDir);
    trackDir->SetProperty(kInstrument, DataNode(type));
    // Its HUD half reaches the player (the crowd icon's letter, the name, the difficulty) through
    // the track, once it knows its instrument.
    if (BandTrack* hud = track->GetBandTrack()) hud->Init(track);
  }
  // Emptied before the early return, so no display of an earlier directory goes on being fed.
  mScoreDisplays.clear();
  mEndingBonuses.clear();
  if (!dir) return;
  static Message sReset("reset");
  if (mFellBack && TheGame && TheGame->NumBands() > 1) {
    // The band's score and stars of the panel standing in belong to no band here.
    for (const char* n : {"scoreboard", "star_meter"}) {
      if (auto* d = dir->Find<RndDrawable>(n, false)) d->SetShowing(false);
    }
  }
  if (TheGame && TheGame->NumBands() > 1) {
    // With band 0 in slot 1 and band 1 in slot 0 this is true, and Poll then turns the score
    // difference around.
    mBandsSwapped = BandNumToSlot(0) > BandNumToSlot(1);
    for (int band = 0; band < 2; band++) {
      const int slot = BandNumToSlot(band);
      // A band with no active player has no slot, and so neither a score display nor a bonus.
      if (slot == -1) continue;
      // Slots count from 0 and the object names from 1: slot 0 uses "scoreboard_p01".
      const char* boardName = MakeString("scoreboard_p0%d", slot + 1);
      Cvn::Object* board = dir->FindObject(boardName, false);
      if (!board) {
        TheDebug.Notify(kNoticeTrack, "%s: no score display \"%s\"", Cvn::PathName(dir), boardName);
      } else {
        board->HandleType(sReset);
        mScoreDisplays.push_back(board);
      }
      // In a head-to-head vocal game Poll sends the coda score to the directory instead, so no
      // bonus is looked up or missed.
      if (dir->IsH2HVocalGame()) continue;
      const char* bonusName = MakeString("ending_bonus_p0%d", slot + 1);
      if (EndingBonus* bonus = dir->Find<EndingBonus>(bonusName, false)) {
        mEndingBonuses.push_back(ObjPtr<EndingBonus>(this, bonus));
      } else {
        TheDebug.Notify(kNoticeTrack, "%s: no ending bonus \"%s\"", Cvn::PathName(dir), bonusName);
      }
    }
  } else {
    for (const char* n : {"scoreboard", "star_meter"}) {
      // With one band a scene may lack either display; it is passed over without a notice.
      if (Cvn::Object* o = dir->FindObject(n, false)) mScoreDisplays.push_back(o);
    }
  }
  if (TrackPanelModeInt("show_stars")) {
    for (int i = 0; i < mScoreDisplays.size(); i++) {
      if (BandPerformer* p = DisplayPerformer(i)) p->GetNumStarsFloatStore(true);
    }
  }
  // The game's reset may come before the panel enters: the HUD is laid out again for the tracks
  // now bound (the ending bonus takes their icons).
  if (mResetDone) Reset();
}

void TrackPanel::Reset() {
  // The task clock is in seconds and the tracks take milliseconds: 12.5 becomes 12500.
  const float now = TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) * 1000.0f;
  // In modes with song sections the tracks are not moved here.
  if (!TrackPanelModeInt("has_song_sections")) {
    for (Track* t : mTracks) t->Jump(now);
  }
  static Message sOnReset("on_reset");
  Handle(sOnReset, false);
  TrackPanelDirBase* dir = GetDir();
  // The layout comes first, then the surge setting on each track, and the directory's own reset
  // last.
  if (dir) dir->ConfigureTracks();
  if (MetaPerformer::Current() && MetaPerformer::Current()->GetNoSurge()) {
    for (Track* t : mTracks) t->SetNoSurge();
  }
  if (dir) dir->Reset();
  // From here Draw shows the panel, and a later Reload calls Reset by itself.
  mResetDone = true;
  // Makes the next Poll past time zero start the pulses again, timed from the new position.
  mPulsesStarted = false;
}

void TrackPanel::Enter() {
  // Made current before Reload, so that whatever asks for the current panel during the binding
  // finds this one.
  SetTrackPanel(this);
  Reload();
  UIPanel::Enter();
}

void TrackPanel::Exit() {
  CleanUpTracks();
  UIPanel::Exit();
  // If another panel has already become current, its claim is left alone.
  if (gTrackPanel == this) SetTrackPanel(nullptr);
}

void TrackPanel::Unload() {
  // A load still under way is dropped, and with mFellBack cleared the next load starts again from
  // the type's own file.
  delete mFallback;
  mFallback = nullptr;
  mFellBack = false;
  mLentOrder.clear();
  mScoreDisplays.clear();
  mEndingBonuses.clear();
  // Each track is unloaded while it and the scene still exist; deletion follows in CleanUpTracks.
  for (Track* t : mTracks) t->Unload();
  static const Symbol kGemTracks("gem_tracks");
  if (TrackPanelDirBase* dir = mDir) dir->SetProperty(kGemTracks, DataNode(0));
  CleanUpTracks();
  // Must come before the base unloads, while LoadedDir can still tell whether the panel holds a
  // scene.
  if (LoadedDir()) mDir = nullptr;
  UIPanel::Unload();
}

void TrackPanel::Draw() {
  // Nothing is drawn before the first Reset, when the HUD has not been laid out.
  if (mResetDone) UIPanel::Draw();
}

// ---- Every frame --------------------------------------------------------------------------------

BandPerformer* TrackPanel::DisplayPerformer(int i) const {
  // With several bands the index is a band number, and one past the last gives null. With one band
  // the index does not matter: the scoreboard and the star meter both show the main performer.
  if (!TheGame) return nullptr;
  if (TheGame->NumBands() > 1) return i < TheGame->NumBands() ? TheGame->GetBand(i)->MainPerformer() : nullptr;
  return TheGame->GetMainPerformer();
}

// Scores and stars take turns. After construction the first call sends stars and the next one
// scores, so each display hears about either only every second call. With stars off, the star
// turns send nothing.
void TrackPanel::FeedScoreDisplays() {
  static Message sScore("set_score", 0);
  static Message sStars("set_num_stars", 0.0f);
  const bool showStars = TrackPanelModeInt("show_stars") != 0;
  const int metric = MetaPerformer::Current() ? MetaPerformer::Current()->GetWinMetric() : 0;
  int i = 0;
  for (Cvn::Object* display : mScoreDisplays) {
    BandPerformer* p = DisplayPerformer(i);
    if (display && p) {
      if (mScoreTurn) {
        // The win metric decides what counts as the score: 1 sends the longest streak, 2 the total
        // stars, anything else the accumulated points.
        if (metric == 1) {
          Zora* band = TheGame->NumBands() > 1 ? TheGame->GetBand(i) : p->GetBandPtr();
          sScore.Arg(0) = DataNode(band ? band->GetLongestStreak() : 0);
        } else if (metric == 2) {
          sScore.Arg(0) = DataNode(p->GetTotalStars());
        } else {
          sScore.Arg(0) = DataNode(p->GetAccumulatedScore());
        }
        display->Handle(sScore, false);
      } else if (showStars) {
        sStars.Arg(0) = DataNode(p->GetNumStarsFloatFast(true));
        display->Handle(sStars, false);
      }
    }
    // Counts null displays too, so the position in the list stays the performer's index.
    i++;
  }
  mScoreTurn = !mScoreTurn;
}

void TrackPanel::Poll() {
  if (!IsUp()) return;
  // Until the song data has tracks and the game has stopped waiting nothing is polled, not even
  // the base panel.
  if (!TheSongDB || !TheSongDB->GetSongData() || TheSongDB->GetNumTracks() == 0 || (TheGame && TheGame->IsWaiting())) {
    return;
  }
  const float now = TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) * 1000.0f;
  const int tick = TheTempoMap ? int(MsToTick(now)) : 0;
  // The pulses wait for song time to pass zero, then start once until a Reset asks for them again.
  if (now > 0 && !mPulsesStarted) StartPulseAnims();
  if (mCamTweaking) PollCameraParameters(TheTaskMgr.DeltaUISeconds());
  // Tracks are polled before the directory is looked for, so they keep running when there is no
  // HUD or game.
  for (Track* t : mTracks) t->Poll(now);
  TrackPanelDirBase* dir = GetDir();
  if (!dir || !TheGame) {
    UIPanel::Poll();
    return;
  }
  // The score displays only show what the players' own scores hold.
  if (!SystemHostUnseen()) FeedScoreDisplays();
  const bool versus = TheGameConfig && TheGameConfig->IsMultiplayerVs();
  if (versus && TheGame->NumBands() > 1) {
    const int s0 = TheGame->GetBand(0)->MainPerformer()->GetScore();
    const int s1 = TheGame->GetBand(1)->MainPerformer()->GetScore();
    // The value is the second slot's score less the first's. With bands in order and scores of
    // 3000 and 5000 it is 2000, which ApplyDeltaCurve widens to 3090.
    ExportScoreDiff(mBandsSwapped ? s0 - s1 : s1 - s0);
  }
  BandPerformer* main = TheGame->GetMainPerformer();
  if (main && main->GetBandPtr()) dir->SetMultiplier(main->GetBandPtr()->EnergyMultiplier());
  // In a versus game each band's bonus shows its own coda score; otherwise, and in head-to-head
  // vocals, the directory gets the main performer's.
  if (TheSongDB->IsInCoda(tick) && main) {
    if (versus && !dir->IsH2HVocalGame()) {
      // Three limits hold at once: two bands at most, no more than the bonuses found, and no more
      // than the bands playing.
      for (int band = 0; band < 2 && band < int(mEndingBonuses.size()) && band < TheGame->NumBands(); band++) {
        if (EndingBonus* bonus = mEndingBonuses[size_t(band)]) {
          bonus->SetScore(TheGame->GetBand(band)->MainPerformer()->CodaScore());
        }
      }
    } else {
      dir->SetCodaScore(main->CodaScore());
    }
  }
  if (main && main->GetCrowd()) dir->SetCrowdRating(main->GetCrowd()->GetDisplayValue());
  UIPanel::Poll();
}

void TrackPanel::StartPulseAnims() {
  float beat = 0;
  // The beat is turned into milliseconds, moved on by 16.7 and turned back, so the shift follows
  // the tempo. Without both maps the count starts from 0.
  if (TheTempoMap && TheBeatMap) beat = MsToBeat(BeatToMs(TheTaskMgr.Beat()) + 16.7f);
  static const Symbol kGraphics("track_graphics"), kPulseOffset("pulse_offset");
  if (DataArray* graphics = SystemConfig(kGraphics)) {
    if (DataArray* offset = graphics->FindArray(kPulseOffset, false)) beat += offset->Float(1);
  }
  // The wait until the next whole beat, in beats: 7.25 gives 0.75. Exactly on a beat, 8.0 gives 1
  // and not 0, so the delay is above 0 and at most 1.
  const float delay = std::floor(beat) + 1 - beat;
  if (TrackPanelDirBase* dir = GetDir()) dir->StartPulseAnims(delay);
  for (Track* t : mTracks) t->StartPulseAnims(delay);
  mPulsesStarted = true;
}

void TrackPanel::ExportScoreDiff(int diff) {
  if (TrackPanelDirBase* dir = GetDir()) dir->SetScoreDiff(ApplyDeltaCurve(diff), nullptr);
}

// ---- Tracks for scripts and players -------------------------------------------------------------

int TrackPanel::GetTrackNum(Player* player) const {
  for (size_t i = 0; i < mTracks.size(); i++) {
    BandUser* u = mTracks[i]->GetBandUser();
    if (u && u->GetPlayer() == player) return int(i);
  }
  TheDebug.Notify(kNoticeTrack, "%s: %s has no track", Name(), player ? player->Name() : "no player");
  // The fallback number equals that of the first track; only the notice tells the two cases apart.
  return 0;
}

// A band takes the slot of its first active player. The answer is -1 for a number out of range, a
// missing band or one with nobody active.
int TrackPanel::BandNumToSlot(int band) const {
  if (!TheGame || band < 0 || band >= TheGame->NumBands()) return -1;
  Zora* z = TheGame->GetBand(band);
  if (!z || z->NumActivePlayers() == 0) return -1;
  return z->GetActivePlayer(0)->GetSlot();
}

// Element 2 of the message names the variable, and the elements from 3 on are the body, run once
// for each track with the variable set to it. Without a variable nothing runs.
DataNode TrackPanel::ForEachTrack(const DataArray* msg) {
  DataNode* var = DataArgVar(const_cast<DataArray*>(msg), 2);
  if (!var) return DataNode(0);
  // Kept so that the script's own value comes back after the loop.
  DataNode saved = *var;
  for (Track* t : mTracks) {
    *var = DataNode(static_cast<Cvn::Object*>(t));
    for (int i = 3; i < msg->Size(); i++) {
      const DataNode& n = msg->Node(i);
      // Only nodes that are commands are run; plain values in the body are passed over.
      if (n.Type() == kDataCommand) n.LiteralArray()->Execute();
    }
  }
  *var = std::move(saved);
  return DataNode(0);
}

// Every track gets the lane, whoever plays it; the track itself decides what to do with it.
void TrackPanel::SetSmasherGlowing(int lane, bool glowing) {
  for (Track* t : mTracks) t->SetSmasherGlowing(lane, glowing);
}

void TrackPanel::PopSmasher(int lane) {
  for (Track* t : mTracks) t->PopSmasher(lane);
}

void TrackPanel::ToggleScoreDebug() {
  static Message sToggle("toggle_score_debug");
  for (Track* t : mTracks) {
    if (VocalTrack* v = dynamic_cast<VocalTrack*>(t)) v->Handle(sToggle, false);
  }
}

void TrackPanel::StartPauseCountIn() {
  if (TrackPanelDirBase* dir = GetDir()) dir->StartPauseCountIn();
}

void TrackPanel::ResetPauseCountIn() {
  if (TrackPanelDirBase* dir = GetDir()) dir->ResetPauseCountIn();
}

// The bonus keeps its icons by instrument, so the player's track type is turned into a symbol and
// then an instrument. Without a player, directory or bonus nothing happens.
void TrackPanel::UnisonPlayerSuccess(Player* player) {
  TrackPanelDirBase* dir = GetDir();
  EndingBonus* bonus = dir ? dir->GetEndingBonus() : nullptr;
  if (player && bonus) bonus->PlayerSuccess(GetTrackInstrument(TrackTypeToSym(player->GetTrackType())));
}

void TrackPanel::UnisonPlayerFailure(Player* player) {
  TrackPanelDirBase* dir = GetDir();
  EndingBonus* bonus = dir ? dir->GetEndingBonus() : nullptr;
  if (player && bonus) bonus->PlayerFailure(GetTrackInstrument(TrackTypeToSym(player->GetTrackType())));
}

// ---- Camera tuning ------------------------------------------------------------------------------

void TrackPanel::ToggleCamTweaking() {
  mCamTweaking = !mCamTweaking;
  // Turning the mode on only sets the flag; the working copy is made by the first
  // PollCameraParameters.
  if (mCamTweaking) return;
  TrackPanelDirBase* dir = GetDir();
  if (!dir) return;
  static Message sConfigure("configure_tracks");
  // Sent while the working copy still exists, as it may be the configuration in use; the deletion
  // comes after.
  dir->Handle(sConfigure, false);
  if (Cvn::Object* temp = dir->FindObject("temp_config", false)) delete temp;
}

// Works on a clone named "temp_config", made on the first call and found by name on later ones, so
// the configuration it was cloned from keeps its values.
void TrackPanel::PollCameraParameters(float seconds) {
  TrackPanelDirBase* dir = GetDir();
  if (!dir) return;
  Cvn::Object* temp = dir->FindObject("temp_config", false);
  if (!temp) {
    Cvn::Object* config = dir->Configuration();
    if (!config) return;
    temp = CloneObject(config, false);
    if (!temp) return;
    temp->SetName("temp_config", dir);
    dir->SetConfiguration(temp);
  } else if (dir->Configuration() != temp) {
    dir->SetConfiguration(temp);
  }
  struct Row {
    const char* prop;
    int down, up;  // held-button bits, -1 for none
    int analog;    // analog value, -1 for none
    float rate;
    bool floor;
    float lowest;
  };
  // A row uses either two button bits or one analog value. Rates are per second, and a floor stops
  // fade_length at 0 and fov at 1.
  static const Row kRows[] = {
      {"pitch", 14, 12, -1, 3, false, 0},       {"side_angle", 15, 13, -1, 3, false, 0},
      {"fade_start", 6, 7, -1, 50, false, 0},   {"fade_length", 5, 4, -1, 50, true, 0},
      {"fov", 1, 3, -1, 3, true, 1},            {"y_pos", -1, -1, 1, -50, false, 0},
      {"x_offset", -1, -1, 0, 5, false, 0},     {"track_speed", -1, -1, 3, 15, false, 0},
      {"z_pos", 2, 0, -1, 10, false, 0},
  };
  static Message sApply("apply");
  for (int pad = 0; pad < 4; pad++) {
    const JoypadData* data = JoypadGetPadData(pad);
    if (!data || !data->mConnected) continue;
    const int type = int(data->mType);
    if (type == 0 || type == 4 || type == 5 || type == 7 || type == 8) continue;
    for (const Row& r : kRows) {
      const Symbol name(r.prop);
      const DataNode* n = temp->Property(name, false);
      // A property that is missing or not a number starts from 0.
      float v = n && (n->Type() == kDataFloat || n->Type() == kDataInt) ? n->LiteralFloat() : 0;
      if (r.analog >= 0) {
        // The analog index runs straight through the stick values, 0 to 3. Cubing keeps the sign
        // and softens small movements: a reading of 0.5 counts as 0.125, so x_offset moves 0.625 a
        // second.
        const float a = (&data->mSticks[0][0])[r.analog];
        v += r.rate * seconds * a * a * a;
      } else {
        // Scaled by the frame's length, so speed does not depend on frame rate: holding a pitch
        // button for half a second changes it by 1.5. Both buttons together cancel out.
        if (data->mButtons & (1u << r.down)) v -= r.rate * seconds;
        if (data->mButtons & (1u << r.up)) v += r.rate * seconds;
      }
      if (r.floor && v < r.lowest) v = r.lowest;
      temp->SetProperty(name, DataNode(v));
    }
    // Sent once for each pad after all its rows. Every connected pad that is not skipped adds its
    // changes to the same clone.
    temp->Handle(sApply, false);
  }
}

// ---- The game's answers -------------------------------------------------------------------------

void TrackPanel::GetTrackOrder(std::vector<TrackInstrument>* order, bool gemsOnly) const {
  // When directories were lent from the fallback scene, their order wins, so that the layout
  // matches what the tracks were given. Entries are added to the end of the list, and vocals are
  // left out if only gems are asked for.
  if (order && !mLentOrder.empty()) {
    for (TrackInstrument i : mLentOrder) {
      if (!gemsOnly || i != kInstVocals) order->push_back(i);
    }
    return;
  }
  if (order && TheGameConfig) TheGameConfig->GetInstrumentTrackOrder(order, gemsOnly);
}

int TrackPanel::GetNumPlayers() const { return TheBandUserMgr ? TheBandUserMgr->GetNumParticipants() : 0; }

bool TrackPanel::InGame() const { return TheGame != nullptr; }

bool TrackPanel::IsGameOver() const { return TheGamePanel && TheGamePanel->IsGameOver(); }

bool TrackPanel::GetNoCrowdMeter() const { return SetHasNoCrowdMeter(); }

int TrackPanel::GetGameExcitement() const { return TheGame ? TheGame->GetCrowdExcitement() : 0; }

void TrackPanel::PushCrowdReaction(bool up) {
  MasterAudio* audio = TheGame ? TheGame->GetAudio() : nullptr;
  if (!audio) return;
  // Looked up once and then kept, in the panel's directory if there is one and in the main
  // directory otherwise.
  if (!mCrowdGameMode) {
    TrackPanelDirBase* dir = mDir;
    mCrowdGameMode = dir ? dir->FindObject("gamemode", true) : ObjectDir::sMainDir->FindObject("gamemode", true);
  }
  static const Symbol kCrowdReacts("crowd_reacts");
  const DataNode* n = mCrowdGameMode ? mCrowdGameMode->Property(kCrowdReacts, false) : nullptr;
  // The fader moves only if the mode has crowd_reacts as a nonzero integer; a missing property
  // leaves it where it was.
  if (n && n->Type() == kDataInt && n->LiteralInt() != 0) audio->SetCrowdFader(up ? 0.0f : -96.0f);
}

// A result of 3 lights a and 4 lights b; any other value turns both off. Either directory may be
// null.
void TrackPanel::SetWinningGlow(int result, RndDir* a, RndDir* b) const {
  static Message sGlowA("set_glowing", 0), sGlowB("set_glowing", 0);
  if (a) {
    sGlowA.Arg(0) = DataNode(int(result == 3));
    a->Handle(sGlowA, false);
  }
  if (b) {
    sGlowB.Arg(0) = DataNode(int(result == 4));
    b->Handle(sGlowB, false);
  }
}

int TrackPanel::MaxDeltaPoints() const { return TheGame ? TheGame->MaxDelta() : 0; }

int TrackPanel::GetTieWindow() const { return TheGame ? TheGame->TieWindow() : 0; }

float TrackPanel::CrowdRatingDefaultVal(Symbol difficulty) const {
  static const Symbol kMedium("medium"), kHard("hard"), kExpert("expert"), kLevel("initial_display_level");
  // Any symbol other than these three counts as easy.
  const Difficulty d = difficulty == kMedium ? kDifficultyMedium
                       : difficulty == kHard ? kDifficultyHard
                       : difficulty == kExpert ? kDifficultyExpert
                                               : kDifficultyEasy;
  DataArray* config = TheScoring ? TheScoring->GetCrowdConfig(d, nullptr) : nullptr;
  DataArray* level = config ? config->FindArray(kLevel, false) : nullptr;
  // Half is the answer when there is no scoring, no crowd configuration or no level in it.
  return level ? level->Float(1) : 0.5f;
}

// True as well when there is no game mode; only the drum trainer holds the speed.
bool TrackPanel::ShouldUpdateScrollSpeed() const { return !(TheGameMode && TheGameMode->IsDrumTrainer()); }

// ---- Script -------------------------------------------------------------------------------------

BEGIN_HANDLERS(TrackPanel)
  HANDLE_ACTION(toggle_score_debug, ToggleScoreDebug())
  HANDLE_ACTION(set_smasher_glowing, SetSmasherGlowing(_msg->Int(2), _msg->Int(3) != 0))
  HANDLE_ACTION(pop_smasher, PopSmasher(_msg->Int(2)))
  HANDLE_ACTION(track_reset, Reset())
  HANDLE_ACTION(reload, Reload())
  HANDLE_EXPR(get_first_track, static_cast<Cvn::Object*>(GetTrack()))
  HANDLE_EXPR(band_to_slot, BandNumToSlot(_msg->Int(2)))
  HANDLE_ACTION(toggle_cam_tweaking, ToggleCamTweaking())
  HANDLE(foreach_track, OnForEachTrack)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(TrackPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
