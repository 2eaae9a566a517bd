// GemTrack: the player's calls forwarded to the gem manager and the directory, the script
// messages, and the grid lines, fills, solo mask and finish lines drawn ahead of the gems.
#include "track/GemTrack.h"

#include <cfloat>

#include "bandobjects/BandTrack.h"
#include "gameplay/BandUser.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/GamePanel.h"
#include "gameplay/GameplayOptions.h"
#include "gameplay/Player.h"
#include "math/TimeConversion.h"
#include "platform/Debug.h"
#include "platform/HostWatch.h"
#include "platform/System.h"
#include "render/EventTrigger.h"
#include "render/PropAnim.h"
#include "script/DataArray.h"
#include "script/Task.h"
#include "songdata/SongDB.h"
#include "track/GemManager.h"
#include "track/TrackWidget.h"

namespace {

// Poll visits the multiples of this step, and DrawFill looks this many ticks ahead, so the spans
// from t up to t + 240 join without a gap or an overlap.
constexpr int kGemTrackHalfBeat = 240;

// In seconds; callers multiply by 1000 before comparing with the gems' times, which are in
// milliseconds.
float GemTrackNowSeconds() { return TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo); }

// A missing section or key counts as false, just as a value of 0 does.
bool GemTrackFillsDeploy() {
  static const Symbol kScoring("scoring"), kStarPower("star_power"), kFills("fills");
  DataArray* star = SystemConfig(kScoring, kStarPower);
  int fills = 0;
  return star && star->FindData(kFills, fills, false) && fills != 0;
}

}  // namespace

// The setting is read once here and kept. It decides whether DrawFill lays a mash widget in each
// lane of a fill or a single beard on lane 4.
GemTrack::GemTrack(BandUser* user) : Track(user), mFillsDeploy(GemTrackFillsDeploy()) {}

// The manager belongs to the track; the directory does not and is left alone.
GemTrack::~GemTrack() { delete mGemManager; }

// ---- The player's calls -------------------------------------------------------------------------

bool GemTrack::KickGem(int gem) const {
  // Bit 0 of the slot mask means a kick only on drums, so the kind of track is tested too: mask
  // 0b00101 is a kick plus lane 2 there, but two ordinary lanes elsewhere.
  return mGemManager && GetConfig().IsDrumTrack() && (mGemManager->GetSlotsForGem(gem) & 1);
}

void GemTrack::See(float, int gem) {
  if (mDir && KickGem(gem)) mDir->SeeKick();
}

void GemTrack::Hit(float ms, int gem, int flags) {
  if (!mGemManager) return;
  mGemManager->Hit(ms, gem, flags);
  if (mDir && KickGem(gem)) mDir->KickHit();
}

void GemTrack::Miss(float ms, int gem, int slot) {
  if (mGemManager) mGemManager->Miss(ms, gem, slot);
}

void GemTrack::Pass(int gem) {
  if (!mGemManager) return;
  mGemManager->Pass(gem);
  if (mDir) mDir->GemPass(gem, mGemManager->GetSlotsForGem(gem));
}

void GemTrack::Ignore(int gem) {
  if (mGemManager) mGemManager->Ignore(gem);
}

void GemTrack::ReleaseGem(float ms, int gem) {
  if (mGemManager) mGemManager->Released(ms, gem);
}

void GemTrack::SetFretButtonPressed(int slot, bool pressed) {
  if (mGemManager) mGemManager->SetSmasherGlowing(slot, pressed);
}

void GemTrack::SetInCoda(bool on) {
  if (mGemManager) mGemManager->SetInCoda(on);
}

void GemTrack::UpdateEffects(int index) {
  if (mDir) mDir->OnUpdateFx(index);
}

// ---- The track ----------------------------------------------------------------------------------

void GemTrack::Init() {
  BandUser* u = GetBandUser();
  GameplayOptions* options = u ? u->GetGameplayOptions() : nullptr;
  GetConfig().SetLefty(options && options->GetLefty());
  if (u && TheGameConfig) {
    const int track = TheGameConfig->GetTrackNum(u->GetUserGuid());
    // A negative number means the user has no track, and the number already in the config then
    // stays. Both settings must be in the config before HandleNewSong, since the manager works
    // from it.
    if (track >= 0) GetConfig().SetTrackNum(track);
  }
  HandleNewSong();
}

void GemTrack::HandleNewSong() {
  // An existing manager is kept and lays its gems out again from tick 0; one is built only when
  // there is none and a directory is set.
  if (mGemManager) {
    mGemManager->SetupGems(0);
  } else if (mDir) {
    mGemManager = new GemManager(GetConfig(), mDir);
  }
}

void GemTrack::SetDir(RndDir* dir) {
  // The cast gives null both for a null directory and for one of the wrong kind; only the second
  // is reported.
  mDir = dynamic_cast<GemTrackDir*>(dir);
  if (dir && !mDir) {
    TheDebug.Notify(kNoticeTrack, "%s: not an instrument track directory; the track is not shown", PathName(dir));
  }
  // A scene without what the gems draw with is refused: the track then neither draws nor forwards.
  if (mDir && !GemManager::CheckScene(GetConfig(), mDir)) mDir = nullptr;
  // The old manager still points at the previous directory. It has to go before Init, because
  // HandleNewSong would otherwise reuse it instead of building one for the new directory.
  delete mGemManager;
  mGemManager = nullptr;
  // With -1 the next Poll starts at tick 0: (-1 + 240) / 240 is 0 in integer division.
  mLastTick = -1;
  if (!mDir) return;
  mDir->Enter();
  mDir->SetShowing(true);
  Init();
}

RndDir* GemTrack::GetDir() { return mDir; }

BandTrack* GemTrack::GetBandTrack() { return mDir ? mDir->GetBandTrack() : nullptr; }

TrackWidget* GemTrack::Widget(const char* name) {
  if (!mDir) return nullptr;
  // Before a manager exists the directory is searched directly. The result can be null, so callers
  // test it before use.
  TrackWidget* w = mGemManager ? mGemManager->GetWidgetByName(Symbol(name)) : mDir->Find<TrackWidget>(name, false);
  return w;
}

TrackWidget* GemTrack::LaneWidget(int lane, const char* kind) {
  Symbol name;
  if (!mGemManager || !mGemManager->GetGemWidget(name, lane, Symbol(kind))) return nullptr;
  return mGemManager->GetWidgetByName(name);
}

void GemTrack::SetBonusGems(bool on) {
  if (!mGemManager) return;
  if (on) {
    if (TrackWidget* w = Widget("unison_mask.wid")) w->Clear();
  }
  mGemManager->SetBonusGems(on, mPlayerState);
}

void GemTrack::SetGemsEnabled(float ms) {
  if (mGemManager) mGemManager->SetGemsEnabled(ms);
}

void GemTrack::SetGemsEnabledByPlayer() {
  if (Player* p = GetPlayer()) SetGemsEnabled(p->GetEnableTime());
}

void GemTrack::UpdateGems() {
  if (!mGemManager) return;
  mGemManager->UpdateGemStates();
  UpdateFills();
}

void GemTrack::UpdateFills() {
  Player* p = GetPlayer();
  // Only a player who is deploying loses the crash and the beard on lane 4; otherwise the fill
  // widgets stay as they are.
  if (!p || !p->IsDeployingBandEnergy()) return;
  if (TrackWidget* w = LaneWidget(4, "crash")) w->Clear();
  if (TrackWidget* w = LaneWidget(4, "beard")) w->Clear();
}

float GemTrack::NextKickNoteMs() const {
  // FLT_MAX stands for no kick ahead: not a drum track, no song, a track number out of range, or
  // no kick left in the chart.
  if (!GetConfig().IsDrumTrack() || !TheSongDB) return FLT_MAX;
  const int track = GetConfig().TrackNum();
  if (track < 0 || track >= TheSongDB->GetNumTracks()) return FLT_MAX;
  const float now = GemTrackNowSeconds() * 1000;
  for (const GameGem& g : TheSongDB->GetGems(track)) {
    // The result is a distance, not a song time: with now at 1000 and a kick at 1500 it is 500,
    // and a kick exactly at now gives 0. Taking the first match as the nearest relies on the gem
    // list being in time order.
    if ((g.GetSlots() & 1) && g.GetMs() >= now) return g.GetMs() - now;
  }
  return FLT_MAX;
}

RndTransformable* GemTrack::GetSmasher(int lane) {
  return mGemManager ? mGemManager->GetSmasherObj(lane) : nullptr;
}

bool GemTrack::Lefty() const { return GetConfig().IsLefty(); }

void GemTrack::UpdateLeftyFlip() {
  BandUser* u = GetBandUser();
  GameplayOptions* options = u ? u->GetGameplayOptions() : nullptr;
  // The manager keeps a reference to this config, so the flag has to change before it is told to
  // lay the lanes out again.
  GetConfig().SetLefty(options && options->GetLefty());
  if (mGemManager) mGemManager->UpdateLeftyFlip();
  ResetFills(true);
}

void GemTrack::SetSmasherGlowing(int lane, bool glowing) {
  if (mGemManager) mGemManager->SetSmasherGlowing(lane, glowing);
}

void GemTrack::PopSmasher(int lane) {
  if (mGemManager) mGemManager->PopSmasher(lane);
}

void GemTrack::OnMissPhrase(int phrase) {
  if (mGemManager) mGemManager->OnMissPhrase(phrase);
  if (BandTrack* hud = GetBandTrack()) hud->SpotlightFail(true);
}

void GemTrack::SetEnableSlot(int lane, bool enable) {
  if (!mGemManager || !TheSongDB) return;
  if (enable) {
    mGemManager->EnableSlot(lane);
  } else {
    mGemManager->DisableSlot(lane);
  }
  const int track = GetConfig().TrackNum();
  if (track < 0 || track >= TheSongDB->GetNumTracks()) return;
  std::vector<GameGem>& gems = TheSongDB->GetGemList(track)->GetGems();
  // Only gems beyond the far end of the view are changed below, so those already on the board keep
  // their player mask.
  const float beyond = (GemTrackNowSeconds() + (mDir ? mDir->ViewTimeSeconds() : 0)) * 1000;
  for (size_t i = 0; i < gems.size(); i++) {
    GameGem& g = gems[i];
    // A chord counts as belonging to its lowest lane: slots 0b0110 give 1, so disabling lane 2
    // leaves that chord alone while disabling lane 1 takes it out.
    int lowest = -1;
    for (int l = 0; l < 8 && lowest == -1; l++) {
      if (g.GetSlots() & (1 << l)) lowest = l;
    }
    if (lowest != lane || !(g.GetMs() > beyond)) continue;
    auto saved = std::find_if(mSavedPlayers.begin(), mSavedPlayers.end(),
                              [i](const std::pair<int, int>& s) { return s.first == int(i); });
    if (enable) {
      // The song's own mask comes back; a gem never disabled keeps its mask.
      if (saved == mSavedPlayers.end()) continue;
      g.SetPlayers(saved->second);
      // With the entry gone, a later disable saves the gem's mask afresh.
      mSavedPlayers.erase(saved);
    } else {
      // The mask is saved only the first time. Saving again on a repeated disable would store 0x80
      // as the original, and enabling could no longer bring the song's mask back.
      if (saved == mSavedPlayers.end()) mSavedPlayers.emplace_back(int(i), g.GetPlayers());
      g.SetPlayers(0x80);
    }
  }
}

void GemTrack::RebuildBeats() {
  if (!mDir) return;
  mDir->ClearAllWidgets();
  // The gems in view were cleared with the rest: they are drawn again.
  if (mGemManager) mGemManager->UpdateGemStates();
  // Grid drawing resumes from the bottom of the view, so the next pass of Poll's loop puts back
  // every line between there and the top, not just the newly arrived ones.
  mLastTick = TruncateTick(MsToTick((GemTrackNowSeconds() + mDir->BottomSeconds()) * 1000));
}

void GemTrack::Jump(float ms) {
  if (!mGemManager) return;
  mGemManager->Jump(ms);
  // A jump to the start or before it also empties the widgets and sets the gems' enable time back
  // to 0. The grid needs no reset here: Poll notices when the top tick has fallen below mLastTick.
  if (ms <= 0 && mDir) {
    mDir->ClearAllWidgets();
    mGemManager->SetGemsEnabled(0);
  }
}

// ---- The grid -----------------------------------------------------------------------------------

void GemTrack::Poll(float songMs) {
  Track::Poll(songMs);
  if (!mDir || !mGemManager || !TheSongDB || !TheTempoMap) return;
  mGemManager->Poll(songMs, mPlayerState);
  // The fills' lanes and the bars are only looked at; the fills' triggers are still pulled as the
  // fills come onto the board.
  const bool seen = !SystemHostUnseen();
  if (seen) ClipFills(songMs);
  const int topTick = TruncateTick(MsToTick(songMs + 1000 * mDir->TopSeconds()));
  // Song time has gone backward. RebuildBeats lowers mLastTick, so the loop below can refill the
  // view in this same call.
  if (topTick < mLastTick) RebuildBeats();
  // mLastTick is the highest tick already handled; until the top of the view moves past it there
  // is nothing new to place.
  if (topTick < 0 || topTick <= mLastTick) return;
  const int track = GetConfig().TrackNum();
  if (track < 0 || track >= TheSongDB->GetNumTracks()) return;
  // Unseen, the half-beats only pull the fills' triggers: no widget is looked up or placed.
  TrackWidget* halfBeat = seen ? Widget("bar_half_beat.wid") : nullptr;
  TrackWidget* beat = seen ? Widget("bar_beat.wid") : nullptr;
  TrackWidget* measure = seen ? Widget("bar_measure.wid") : nullptr;
  TrackWidget* solo = seen ? Widget("guitar_solo_mask.wid") : nullptr;
  TrackWidget* finish = seen ? Widget("finish_line.wid") : nullptr;
  const int codaTick = TheSongDB->GetCodaStartTick();
  static const Symbol kPractice("practice");
  const bool practice = seen && InGameMode(kPractice) && TheGameConfig;
  float rangeStart = 0, rangeEnd = 0;
  if (practice) {
    int first = 0, last = 0;
    float unused = 0;
    // The range runs from the start of the first section to the end of the last, so one bound of
    // each call is dropped. The bounds are in milliseconds.
    TheGameConfig->GetPracticeSections(first, last);
    TheGameConfig->GetSectionBounds(first, rangeStart, unused);
    TheGameConfig->GetSectionBounds(last, unused, rangeEnd);
  }
  Transform xfm;
  // Starts at the first multiple of 240 after mLastTick, so no line is placed twice: 479 gives
  // 480, while 480 gives 720. A negative mLastTick can give a negative start, as -500 gives -240,
  // which the loop skips.
  for (int t = ((mLastTick + kGemTrackHalfBeat) / kGemTrackHalfBeat) * kGemTrackHalfBeat; t <= topTick;
       t += kGemTrackHalfBeat) {
    if (t < 0) continue;
    DrumFillInfo* fills = TheSongDB->GetFillInfo(track, t);
    if (!seen) {
      DrawFill(fills, t, kGemTrackHalfBeat, false);
      continue;
    }
    // Inside the coda's fill the bar lines are left out; a fill outside the coda keeps them.
    if (!(TheSongDB->IsInCoda(t) && fills && fills->FillAt(t, true))) {
      const SongDB::MBT mbt = TheSongDB->GetMBT(t);
      // The finest part that is not zero picks the widget. In 4/4 counted from tick 0, tick 240
      // gets the half-beat bar, 480 the beat bar and 1920 the measure bar.
      TrackWidget* w = mbt.mTick != 0 ? halfBeat : mbt.mBeat != 0 ? beat : measure;
      mDir->MakeSecondsXfm(TickToSeconds(float(t)), xfm);
      if (w) w->AddInstance(xfm, 0);
    }
    DrawFill(fills, t, kGemTrackHalfBeat, true);
    int start = 0, end = 0;
    if (solo && TheSongDB->GetPhraseExtents(kSoloPhrase, track, t, start, end)) {
      // One mask covers the whole solo, so it is added only once. For a start at 960, step 960
      // adds it and step 1200 finds 960 >= 960 with an instance present and skips. If the widget
      // was cleared in mid-solo it is empty, and the mask is added again from the solo's start.
      if (!(t - kGemTrackHalfBeat >= start && !solo->Instances().empty())) {
        const float startS = TickToSeconds(float(start));
        const float length = TickToSeconds(float(end)) - startS;
        mDir->MakeSecondsXfm(startS, xfm);
        xfm.m.y.y = mDir->SecondsToY(length);
        solo->AddInstance(xfm, length);
      }
    }
    // The span includes t but not t + 240, so the coda's tick falls in exactly one step: 1000 is
    // drawn at step 960. A tick of -1 means the song has no coda.
    if (finish && codaTick != -1 && t <= codaTick && codaTick < t + kGemTrackHalfBeat) {
      mDir->MakeSecondsXfm(TickToSeconds(float(codaTick)), xfm);
      finish->AddInstance(xfm, 0);
    }
    if (finish && practice) {
      const float a = TickToMs(float(t)), b = TickToMs(float(t + kGemTrackHalfBeat));
      for (float edge : {rangeStart, rangeEnd}) {
        // Each edge of the range is likewise claimed by a single step, here compared in
        // milliseconds.
        if (a <= edge && edge < b) {
          mDir->MakeSecondsXfm(edge / 1000, xfm);
          finish->AddInstance(xfm, 0);
        }
      }
    }
  }
  // The top tick itself is stored, not the last grid step; the rounding at the loop's start copes
  // with that, as 500 leads on to 720.
  mLastTick = topTick;
}

void GemTrack::ClipFills(float songMs) {
  if (!mFillsDeploy) return;
  // A fill under way is eaten at the now bar as a held sustain is, so its lanes never reach past it.
  const float y = mDir->SecondsToY(mGemManager->ClipSeconds(songMs));
  for (int lane = 0; lane < GemManager::kLanes; lane++) {
    if (TrackWidget* mash = LaneWidget(lane, "mash")) mash->ClipBelow(y);
  }
}

void GemTrack::DrawFill(DrumFillInfo* info, int tick, int ahead, bool seen) {
  if (!info) return;
  FillExtent extent{0, 0};
  // The next step is tried as well, so a fill that begins between two grid steps is found before
  // its start is passed. Whichever call succeeds supplies the extent.
  if (!info->FillAt(tick, extent, true) && !info->FillAt(tick + ahead, extent, true)) return;
  Player* p = GetPlayer();
  // A player can hold back a fill by its start tick; without a player the fill is drawn.
  if (p && !p->FillsEnabled(extent.mStart)) return;
  const int lookahead = tick + ahead;
  const bool inCoda = TheSongDB->IsInCoda(lookahead);
  const float startS = TickToSeconds(float(extent.mStart));
  const float endS = TickToSeconds(float(extent.mEnd));
  const float length = endS - startS;
  const bool drums = GetConfig().IsDrumTrack();
  // Runs in the one step that holds the fill's start: for 1000 that is step 960, and step 1200
  // fails because 1200 <= 1000 is false. mFillsReset lets a fill that has already begun be set up
  // again.
  if (extent.mStart < lookahead && (tick <= extent.mStart || mFillsReset)) {
    // Only a drum fill outside the coda resets the drum fill; the coda, and a fill on other
    // instruments, reset the coda instead. This happens even when the track is unseen.
    if (!inCoda && drums) {
      mDir->ResetDrumFill();
      static const Symbol kDrumTrainer("drum_trainer");
      if (TheGameMode && TheGameMode->InMode(kDrumTrainer)) {
        if (auto* trig = mDir->Find<EventTrigger>("set_drum_fill_complete.trig", false)) trig->Trigger();
      }
    } else {
      mDir->ResetCoda();
    }
    if (seen) {
      Transform xfm;
      if (mFillsDeploy) {
        const int lanes = info->LanesAt(tick);
        for (int lane = 0; lane < GemManager::kLanes; lane++) {
          if (!(lanes & (1 << lane))) continue;
          TrackWidget* mash = LaneWidget(lane, "mash");
          if (!mash) continue;
          // Clearing first leaves the lane with just this fill's instance.
          mash->Clear();
          mDir->MakeWidgetXfm(lane, startS, xfm);
          MakeRotMatrix(Vector3(0, mGemManager->SlotRoll(lane), 0), xfm.m, false);
          mash->AddInstance(xfm, length);
        }
      } else if (TrackWidget* beard = LaneWidget(4, "beard")) {
        beard->Clear();
        mDir->MakeWidgetXfm(4, startS, xfm);
        MakeRotMatrix(Vector3(0, mGemManager->SlotRoll(4), 0), xfm.m, false);
        beard->AddInstance(xfm, 0);
        const float y = mDir->SecondsToY(length);
        // The beard is a single instance added with length 0; its reach comes from the animation
        // frame and the base length, both set to the fill's length in track units.
        if (auto* anim = mDir->Find<RndPropAnim>("deploy_beard.anim", false)) anim->SetFrame(y, 1);
        beard->SetBaseLength(y);
      }
    }
    mFillsReset = false;
  }
  // The end belongs to the step before it when it lies on the grid: an end at 1440 places the
  // crash at step 1200, not at 1440, so it appears once.
  if (seen && drums && !inCoda && tick < extent.mEnd && extent.mEnd <= lookahead) {
    if (TrackWidget* crash = LaneWidget(4, "crash")) {
      Transform xfm;
      mDir->MakeWidgetXfm(4, endS, xfm);
      crash->AddInstance(xfm, 0);
    }
  }
}

// ---- Messages -----------------------------------------------------------------------------------

DataNode GemTrack::Handle(DataArray* msg, bool warn) {
  static const Symbol kOnMissPhrase("on_miss_phrase"), kSetBonusGems("set_bonus_gems"), kGetSmasher("get_smasher"),
      kEnableSlot("enable_slot"), kDisableSlot("disable_slot"), kUpdateGems("update_gems"),
      kSetGemsEnabled("set_gems_enabled"), kHandleNewSong("handle_new_song"), kLefty("lefty"),
      kNextKick("next_kick_ms");
  // The message's own arguments start at index 2, which is why the handlers below read from there.
  const Symbol sym = Cvn::MsgSelector(msg);
  if (sym == kOnMissPhrase) {
    OnMissPhrase(msg->Int(2));
    return DataNode(0);
  }
  if (sym == kSetBonusGems) {
    SetBonusGems(msg->Int(2) != 0);
    return DataNode(0);
  }
  if (sym == kGetSmasher) {
    RndDir* d = mGemManager ? mGemManager->GetSmasherObj(msg->Int(2)) : nullptr;
    // Without a manager or smasher the script receives a null object rather than an error.
    return DataNode(static_cast<Cvn::Object*>(d));
  }
  if (sym == kEnableSlot || sym == kDisableSlot) {
    SetEnableSlot(msg->Int(2), sym == kEnableSlot);
    return DataNode(0);
  }
  if (sym == kUpdateGems) {
    UpdateGems();
    return DataNode(0);
  }
  if (sym == kSetGemsEnabled) {
    SetGemsEnabled(msg->Float(2));
    return DataNode(0);
  }
  if (sym == kHandleNewSong) {
    HandleNewSong();
    return DataNode(0);
  }
  if (sym == kLefty) return DataNode(int(Lefty()));
  if (sym == kNextKick) return DataNode(NextKickNoteMs());
  return Track::Handle(msg, warn);
}
