// GemManager and Gem: the chart laid out as gems, the visible window, the gems' looks, hits,
// misses and sustains, jumps, and the lanes laid out from the smashers.
#include "track/GemManager.h"

#include <algorithm>
#include <cmath>

#include "gameplay/BandUser.h"
#include "gameplay/CommonPhraseCapturer.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/GemPlayer.h"
#include "gameplay/Player.h"
#include "gameplay/Zora.h"
#include "math/Rot.h"
#include "platform/Debug.h"
#include "platform/HostWatch.h"
#include "platform/System.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "script/DataArray.h"
#include "script/DataFunc.h"
#include "script/Msg.h"
#include "track/GemTrack.h"
#include "track/TrackDir.h"
#include "track/TrackWidget.h"
#include "util/MakeString.h"

namespace {

// The lowest lane of a mask, -1 for none.
int GemLowestLane(int mask) {
  // Bit i stands for lane i, so a mask of 20 (bits 2 and 4) gives 2.
  for (int i = 0; i < GemManager::kLanes; i++) {
    if (mask & (1 << i)) return i;
  }
  return -1;
}

int GemScriptInt(const char* name) {
  const DataNode* v = DataVariable(name);
  return v->Type() == kDataInt ? v->LiteralInt() : 0;
}

// A required number of the configuration; a missing one is told and reads 0.
float GemRequired(DataArray* in, const char* path, Symbol key) {
  float v = 0;
  if (!in || !in->FindData(key, v, false)) {
    TheDebug.Notify(kNoticeTrack, "the required key (%s %s) is missing from the configuration", path, key.Str());
  }
  return v;
}

const Symbol& GemSymInvisible() {
  static const Symbol s("invisible");
  return s;
}

}  // namespace

// ---- Gem ----------------------------------------------------------------------------------------

Gem::Gem(const GameGem& gem, uint8_t lanes, float start, float end, bool hopo)
    : mGem(&gem), mStart(start), mEnd(end), mHopo(hopo), mLanes(lanes) {}

// The gem owns its tails and merely borrows the widgets. Instances placed in those widgets stay
// there unless RemoveAllInstances runs first.
Gem::~Gem() {
  for (Tail* t : mTails) delete t;
}

Gem::Gem(Gem&& o) noexcept
    : mManager(o.mManager),
      mGem(o.mGem),
      mWidgets(std::move(o.mWidgets)),
      mStart(o.mStart),
      mEnd(o.mEnd),
      mTailOffset(o.mTailOffset),
      mHit(o.mHit),
      mMissed(o.mMissed),
      mReleased(o.mReleased),
      mHopo(o.mHopo),
      mInvisible(o.mInvisible),
      mLanes(o.mLanes),
      mTails(std::move(o.mTails)) {
  // The source must hold no tails, or its destructor would delete the ones just handed over.
  o.mTails.clear();
}

// The end is compared, not the start, so a sustain stays on screen until its tail has gone by.
// Gems still far ahead pass this test too. With BottomSeconds at -0.5, a gem ending at 10.0 s is
// on screen at 10.4 s and off at 10.6 s.
bool Gem::OnScreen(float songMs) const { return mEnd > songMs / 1000 + mManager->GetTrackDir()->BottomSeconds(); }

// SetType places the heads; tails follow only for a visible gem with a sustain, one for each lane
// of a chord.
void Gem::AddRep(GemRepTemplate& tmpl, RndGroup* tailGroup, Symbol type, const TrackConfig&) {
  SetType(type);
  if (type == GemSymInvisible() || !HasSustain()) return;
  mTailOffset = std::max(mTailOffset, 0.0f);
  TrackDir* dir = mManager->GetTrackDir();
  for (int lane = 0; lane < GemManager::kLanes; lane++) {
    if (!(mLanes & (1 << lane))) continue;
    // The first tail gets no leader, and the chord's other tails get the first one.
    Tail* leader = mTails.empty() ? nullptr : mTails.front();
    auto* tail = new Tail(tmpl);
    mTails.push_back(tail);
    ApplyDuration(0, dir->SecondsToY(mEnd - mStart));
    const SlotPosition* slot = dir->Slot(lane, "a sustain tail");
    tail->Init(lane, slot ? slot->x : 0, dir->SecondsToY(mStart), true, mHopo, type, tailGroup, leader);
  }
}

// Frees the tails but leaves the head instances in their widgets, which RemoveAllInstances takes
// out.
void Gem::RemoveRep() {
  for (Tail* t : mTails) {
    t->Done();
    delete t;
  }
  mTails.clear();
}

void Gem::AddInstance(Symbol type, int lane) {
  if (!mManager || !mManager->SlotEnabled(lane) || SystemHostUnseen()) return;
  Symbol name;
  bool found = false;
  // A hammer-on first looks for its own look, such as star_hopo, and falls back to the plain star
  // when the lane's table has none.
  if (mHopo) found = mManager->GetGemWidget(name, lane, Symbol(MakeString("%s_hopo", type.Str())));
  if (!found) found = mManager->GetGemWidget(name, lane, type);
  if (!found) return;
  TrackWidget* w = mManager->GetWidgetByName(name);
  if (!w) return;
  w->AddInstance(GetTransform(lane), 0);
  // Lanes of a chord may share a widget. Listing it once keeps RemoveAllInstances from going over
  // it twice.
  if (std::find(mWidgets.begin(), mWidgets.end(), w) == mWidgets.end()) mWidgets.push_back(w);
}

// Instances are found again by start time and lane, so neither may change while the gem has any
// placed.
void Gem::RemoveAllInstances() {
  for (int lane = 0; lane < GemManager::kLanes; lane++) {
    if (!(mLanes & (1 << lane))) continue;
    for (TrackWidget* w : mWidgets) w->RemoveAt(mStart, lane);
  }
  mWidgets.clear();
}

Transform Gem::GetTransform(int lane) const {
  Transform xfm;
  mManager->GetTrackDir()->MakeWidgetXfm(lane, mStart, xfm);
  // The lane's roll comes from its smasher through UpdateSlotPositions, so the gem is turned about
  // y with the lane it runs down.
  MakeRotMatrix(Vector3(0, mManager->SlotRoll(lane), 0), xfm.m, false);
  return xfm;
}

// Also serves to lay the gem out again with an unchanged type: the old instances go before new
// ones are added, so nothing is drawn twice.
void Gem::SetType(Symbol type) {
  mInvisible = type == GemSymInvisible();
  TrackDir* dir = mManager->GetTrackDir();
  for (Tail* t : mTails) {
    t->SetType(type);
    // The lane's x is read anew because a lefty flip can move the lanes while a tail is on the
    // board.
    const SlotPosition* slot = dir->Slot(t->Lane(), "a sustain tail");
    t->MoveSlot(slot ? slot->x : 0);
  }
  RemoveAllInstances();
  if (mInvisible) return;
  for (int lane = 0; lane < GemManager::kLanes; lane++) {
    if (mLanes & (1 << lane)) AddInstance(type, lane);
  }
}

// The heads vanish while the tails stay, so that a sustain can go on burning.
void Gem::Hit() {
  for (Tail* t : mTails) t->Hit();
  RemoveAllInstances();
  mHit = true;
}

void Gem::Miss() {
  static const Symbol kMiss("miss");
  // An invisible gem is not marked missed, so LiveInWindow still counts it and UpdateGemStates can
  // give it a look later.
  if (mInvisible) return;
  for (Tail* t : mTails) t->Miss();
  RemoveAllInstances();
  for (int lane = 0; lane < GemManager::kLanes; lane++) {
    if (mLanes & (1 << lane)) AddInstance(kMiss, lane);
  }
  mMissed = true;
}

// This marks the gem and tells the tails. How much tail remains is up to the caller, through
// SetTailOffset or KillDuration.
void Gem::Release() {
  for (Tail* t : mTails) t->Release();
  mReleased = true;
}

void Gem::ApplyDuration(float lower, float upper) {
  for (Tail* t : mTails) t->SetDuration(lower, upper);
}

void Gem::KillDuration() {
  for (Tail* t : mTails) t->KillDuration();
}

void Gem::Reset() {
  mHit = mMissed = mReleased = false;
  mTailOffset = 0;
}

void Gem::Poll(float songMs, float whammy, float bonusBlend) {
  if (!HasSustain()) return;
  const TrackDir* dir = mManager->GetTrackDir();
  const float now = songMs / 1000;
  const float top = now + dir->TopSeconds();
  if (mStart >= top) return;
  const float bottom = now + dir->BottomSeconds();
  // Tail ends are measured from the gem's start and cut to the visible stretch. For a gem from 10
  // to 14 s at 11 s, with the top 2 s ahead, the upper end stands for 3 s.
  const float upper = dir->SecondsToY(std::min(top, mEnd) - mStart);
  float lower = dir->SecondsToY(mTailOffset);
  // The lower end is the larger of the consumed part and the part below the board. With the bottom
  // at 10.5 s and the gem at 10, an offset of 0 gives 0.5 s, while an offset of 1 s stands.
  if (mStart + mTailOffset < bottom) lower = dir->SecondsToY(bottom - mStart);
  ApplyDuration(lower, upper);
  for (Tail* t : mTails) t->Poll(songMs, whammy, bonusBlend);
}

// ---- The manager --------------------------------------------------------------------------------

GemManager::GemManager(const TrackConfig& config, TrackDir* dir) : mTrackDir(dir), mConfig(config), mTemplate(config) {
  static const Symbol kGraphics("track_graphics"), kScoring("scoring"), kStarPower("star_power"),
      kClip("nowbar_tail_clip"), kFills("fills"), kDownbeat("downbeat_fills"), kTails("tails.grp"),
      kGemTail("gem_tail");
  mGraphics = SystemConfig(kGraphics);
  mTailClip = GemRequired(mGraphics, "track_graphics", kClip);
  DataArray* star = SystemConfig(kScoring, kStarPower);
  mFillsDeploy = GemRequired(star, "scoring star_power", kFills) != 0;
  mDownbeatFills = GemRequired(star, "scoring star_power", kDownbeat) != 0;
  mTailGroup = dir ? dir->Find<RndGroup>(kTails.Str(), false) : nullptr;
  // The now bar has to exist before UpdateLeftyFlip, which finds the smashers through it to place
  // the lanes.
  mNowBar = new NowBar(NowBarDir(), mConfig);
  ObjectDir* art = dir ? dir->Find<ObjectDir>(kGemTail.Str(), false) : nullptr;
  if (!art) TheDebug.Notify(kNoticeTrack, "%s: no tail artwork directory gem_tail", dir ? PathName(dir) : "(none)");
  mTemplate.Init(art);
  // The widget table comes before any look is chosen, since GetGemWidget finds nothing without it.
  SetWidgetTable();
  SetupGems(0);
  UpdateLeftyFlip();
}

GemManager::~GemManager() {
  // The tails were made from mTemplate, so they go while the manager's members are still whole.
  mGems.clear();
  delete mNowBar;
}

// Static, so that CheckScene can read the same table without a manager. Lefty drums have a table
// of their own; on other tracks the lefty setting does not change the table.
DataArray* GemManager::WidgetTable(const TrackConfig& config, bool notify) {
  static const Symbol kGraphics("track_graphics"), kGem("gem"), kGems("gems"), kDrum("drum"), kLefty("drum_lefty");
  Symbol type = config.Type();
  if (config.IsDrumTrack() && config.UseLeftyGems()) type = kLefty;
  else if (config.IsDrumTrack()) type = kDrum;
  DataArray* gems = SystemConfig(kGraphics, kGem, kGems);
  DataArray* table = gems && !type.Null() ? gems->FindArray(type, false) : nullptr;
  if (!table && notify) {
    TheDebug.Notify(kNoticeTrack, "the required key (track_graphics gem gems %s) is missing from the configuration",
                    type.Str());
  }
  return table;
}

void GemManager::SetWidgetTable() { mGemWidgets = WidgetTable(mConfig, true); }

// Goes on after a missing object, so one call tells everything the scene lacks. A missing widget
// table does not fail the check by itself.
bool GemManager::CheckScene(const TrackConfig& config, TrackDir* dir) {
  if (!dir) return false;
  bool ok = true;
  auto need = [dir, &ok](ObjectDir* in, const char* name, bool present) {
    if (present) return;
    TheDebug.Notify(kNoticeTrack, "%s: the gem track needs %s, which the scene lacks; the track is not shown",
                    PathName(in ? in : dir), name);
    ok = false;
  };
  need(dir, "tails.grp", dir->Find<RndGroup>("tails.grp", false) != nullptr);
  need(dir, "gem_tail", dir->Find<ObjectDir>("gem_tail", false) != nullptr);
  const char* plateName = config.IsDrumTrack() ? "smasher_plate_drum" : "smasher_plate_guitar";
  RndDir* plate = dir->Find<RndDir>(plateName, false);
  need(dir, plateName, plate != nullptr);
  if (plate) {
    for (int i = 0; i < kLanes; i++) {
      const char* name = MakeString("gem_smasher%d", i);
      need(plate, name, plate->Find<RndDir>(name, false) != nullptr);
    }
  }
  if (DataArray* table = WidgetTable(config, false)) {
    // Node 0 holds the key, so lanes start at 1; inside a lane, the entries after the first pair a
    // look with a widget name.
    for (int i = 1; i < table->Size(); i++) {
      DataArray* lane = table->Node(i).Type() == kDataArray ? table->Array(i) : nullptr;
      for (int j = 1; lane && j < lane->Size(); j++) {
        DataArray* entry = lane->Node(j).Type() == kDataArray ? lane->Array(j) : nullptr;
        if (!entry || entry->Size() < 2) continue;
        const char* name = entry->Str(1);
        need(dir, name, dir->Find<TrackWidget>(name, false) != nullptr);
      }
    }
  }
  return ok;
}

Player* GemManager::GetPlayer() const {
  BandUser* u = mConfig.GetBandUser();
  return u ? u->GetPlayer() : nullptr;
}

// Builds one Gem per chart gem, so a gem's index here equals its index in the chart. Hidden gems
// stay in the list with no lanes for that reason. The gems point into the song's list, which must
// outlive them.
void GemManager::SetupGems(int startTick) {
  if (!TheSongDB) return;
  const int track = mConfig.TrackNum();
  const GameGemList* list = track >= 0 && track < TheSongDB->GetNumTracks() ? TheSongDB->GetGemList(track) : nullptr;
  float rangeStart = 0, rangeEnd = 0;
  bool practice = false;
  if (TheGameMode && TheGameMode->HasSongSections() && TheGameConfig) {
    ClearGems();
    int first = 0, last = 0;
    float unused = 0;
    // The range runs from the start of the first chosen section to the end of the last one.
    TheGameConfig->GetPracticeSections(first, last);
    TheGameConfig->GetSectionBounds(first, rangeStart, unused);
    TheGameConfig->GetSectionBounds(last, unused, rangeEnd);
    practice = true;
  }
  mHitGems.clear();
  mMissedPhrases.clear();
  // Instances must leave the widgets before the gems are destroyed, because the destructor does
  // not remove them.
  for (int i = mBegin; i < mEnd; i++) {
    mGems[size_t(i)].RemoveAllInstances();
    mGems[size_t(i)].RemoveRep();
  }
  mGems.clear();
  mBegin = mEnd = 0;
  if (!list) return;
  const std::vector<GameGem>& chart = list->GetGems();
  mGems.reserve(chart.size());
  const bool separate = TheGameMode && TheGameMode->SeparateParts();
  BandUser* user = mConfig.GetBandUser();
  const int slot = user ? user->GetSlot() : 0;
  for (size_t i = 0; i < chart.size(); i++) {
    const GameGem& g = chart[i];
    const float start = g.GetMs();
    const float end = g.IgnoreDuration() ? start : start + float(g.GetDurationMs());
    uint8_t lanes = uint8_t(g.GetSlots() & kLaneMask);
    bool hidden = false;
    if ((mFillsDeploy && !mConfig.IsDrumTrack()) || TheSongDB->IsInCoda(g.GetTick())) {
      const DrumFillInfo* fills = TheSongDB->GetFillInfo(track, g.GetTick());
      if (fills && fills->FillAt(g.GetTick(), false)) hidden = true;
    }
    if (!hidden && separate && !g.PlayableBy(slot)) hidden = true;
    // A hammer-on needs a gem before it, and with separate parts that gem must belong to this
    // player too; otherwise it is shown as an ordinary gem.
    const bool hopo = !hidden && g.NoStrum() && i >= 1 && (!separate || chart[i - 1].PlayableBy(slot));
    if (g.GetTick() < startTick) hidden = true;
    // A gem whose tail reaches the end of the range is hidden as well. With an end at 20000 ms, a
    // gem at 19500 lasting 500 ms is hidden and one lasting 400 ms is shown.
    if (practice && (start < rangeStart || end >= rangeEnd)) hidden = true;
    if (hidden) lanes = 0;
    // The chart's milliseconds become seconds here, the unit of Start, End and the tail offset.
    mGems.emplace_back(g, lanes, start / 1000, end / 1000, hopo);
    mGems.back().mManager = this;
  }
  if (practice) TheSongDB->EnableGems(track, rangeStart, rangeEnd);
}

// Looks and tails are made as a gem enters the window, so its type reflects the state at that
// moment. UpdateGemStates brings later changes to gems already inside.
void GemManager::AdvanceEnd() {
  mGems[size_t(mEnd)].AddRep(mTemplate, mTailGroup, GetTypeForGem(mEnd), mConfig);
  mEnd++;
}

void GemManager::AdvanceBegin() {
  mGems[size_t(mBegin)].RemoveRep();
  mBegin++;
}

void GemManager::Poll(float songMs, const PlayerState& state) {
  if (!mTrackDir) return;
  const int n = int(mGems.size());
  int i = mBegin;
  while (i < n && !mGems[size_t(i)].OnScreen(songMs)) i++;
  // After a long frame, gems that came and went unseen are skipped without being built. With the
  // window at 10 to 12 and the first gem on screen at 15, mEnd jumps to 15 and the begin follows,
  // finding no tails on 12 to 14.
  mEnd = std::max(mEnd, i);
  const float top = songMs / 1000 + mTrackDir->TopSeconds();
  // Where no frame is ever seen the gems come on the board without their meshes and tails; what
  // was hit is still let go at the now bar.
  const bool unseen = SystemHostUnseen();
  while (mEnd < n && mGems[size_t(mEnd)].Start() < top) {
    if (unseen) mEnd++;
    else AdvanceEnd();
  }
  while (mBegin < i) AdvanceBegin();
  // This comes before the visible gems are polled, since it sets the tail offsets from which
  // Gem::Poll works out the lengths.
  PollHitGems(songMs);
  if (!unseen) PollVisibleGems(songMs, state.mWhammy);
}

// The song time lying at the clip height of the now bar. Held tails are cut there, and a held
// sustain ends when its end reaches it.
float GemManager::ClipSeconds(float songMs) const {
  return songMs / 1000 + (mTrackDir ? mTrackDir->YToSeconds(mTailClip) : 0);
}

void GemManager::PollVisibleGems(float songMs, float whammy) {
  for (int i = mBegin; i < mEnd; i++) mGems[size_t(i)].Poll(songMs, whammy, 0);
  mNowBar->Poll(songMs, false);
}

void GemManager::PollHitGems(float songMs) {
  size_t drop = 0;
  while (drop < mHitGems.size() && !mGems[size_t(mHitGems[drop].mGem)].OnScreen(songMs)) drop++;
  // Gems are dropped from the front only, so one that is gone can wait behind a longer sustain;
  // the loop below tests OnScreen again for that case.
  if (drop) mHitGems.erase(mHitGems.begin(), mHitGems.begin() + long(drop));
  const float clip = ClipSeconds(songMs);
  for (const HitGem& h : mHitGems) {
    Gem& g = mGems[size_t(h.mGem)];
    if (!g.OnScreen(songMs) || !g.HasSustain() || g.Released()) continue;
    // A gem from 10 to 12 s with the clip at 11.5 has 1.5 s of its tail consumed. Once the clip
    // reaches 12, the tail is removed and the gem marked released, so later frames skip it.
    if (clip < g.End()) {
      g.SetTailOffset(clip - g.Start());
    } else {
      g.KillDuration();
      mNowBar->StopBurning();
      g.Release();
    }
  }
}

void GemManager::ReleaseHitGems() {
  for (const HitGem& h : mHitGems) {
    Gem& g = mGems[size_t(h.mGem)];
    if (g.HasSustain() && !g.Released()) {
      g.KillDuration();
      g.Release();
    }
  }
  mNowBar->StopBurning();
}

void GemManager::Hit(float songMs, int gem, int flags) {
  if (gem < 0 || gem >= int(mGems.size())) return;
  // Earlier sustains end before the new gem joins the list; the other way round, the new sustain
  // would be released at once.
  ReleaseHitGems();
  mGems[size_t(gem)].Hit();
  mHitGems.push_back(HitGem{songMs, gem});
  bool unison = false;
  if (IsSpotlightGem(gem, unison)) {
    flags |= NowBar::kHitStar;
    bool nextUnison = false;
    // The last-star flag is set when no spotlight gem follows directly, the end of the chart
    // included.
    if (gem + 1 >= int(mGems.size()) || !IsSpotlightGem(gem + 1, nextUnison)) flags |= NowBar::kHitStarLast;
  }
  mNowBar->Hit(songMs, gem, false, mInCoda, flags);
}

// This is a swing that matched nothing, so no gem changes its look except a burning sustain, which
// is let go first. Pass is the one that gives a gem its missed look.
void GemManager::Miss(float songMs, int, int lane) {
  if (lane == -1) return;
  const int burning = mNowBar->BurningGem();
  if (burning != -1) Released(songMs, burning);
  mNowBar->Miss(songMs, lane);
}

void GemManager::Pass(int gem) {
  if (gem >= 0 && gem < int(mGems.size())) mGems[size_t(gem)].Miss();
}

void GemManager::Released(float songMs, int gem) {
  if (gem < 0 || gem >= int(mGems.size())) return;
  Gem& g = mGems[size_t(gem)];
  // A second release does nothing, so Miss and a release event may both arrive for one sustain.
  if (!g.HasSustain() || g.Released()) return;
  g.Release();
  const float now = songMs / 1000;
  // Let go early, the tail keeps the part still to come: a gem from 10 to 14 s released at 11.5
  // gets an offset of 1.5 and leaves 2.5 s of tail.
  if (g.End() > now) {
    g.SetTailOffset(now - g.Start());
  } else {
    g.KillDuration();
  }
  mNowBar->StopBurning();
}

void GemManager::Jump(float songMs) {
  while (mBegin < mEnd) AdvanceBegin();
  mHitGems.clear();
  mMissedPhrases.clear();
  mNowBar->Reset();
  const float bottom = songMs / 1000 + (mTrackDir ? mTrackDir->BottomSeconds() : 0);
  const int oldEnd = mEnd;
  int first = -1;
  // Gems from the old end onward have not entered the window, so they have no hit or miss marks to
  // clear.
  for (int i = 0; i < oldEnd; i++) {
    Gem& g = mGems[size_t(i)];
    if (g.Start() < bottom) continue;
    // The instances it left in the widgets go, or it would be drawn twice.
    g.RemoveAllInstances();
    g.Reset();
    if (first == -1) first = i;
  }
  // If no gem laid out so far starts at or after the new bottom, the window restarts at 0 and Poll
  // walks on to the first gem on screen. Poll also fills the window right away, without waiting
  // for the next frame.
  mBegin = mEnd = first == -1 ? 0 : first;
  Poll(songMs, PlayerState());
}

bool GemManager::LiveInWindow(int i) const {
  const Gem& g = mGems[size_t(i)];
  // A missed or released gem is finished, and so is a hit gem without a sustain; these keep
  // whatever look they have.
  return !g.Missed() && !g.Released() && (!g.IsHit() || g.HasSustain());
}

void GemManager::UpdateGemStates() {
  for (int i = mBegin; i < mEnd; i++) {
    if (LiveInWindow(i)) mGems[size_t(i)].SetType(GetTypeForGem(i));
  }
}

// Takes the heads away but leaves tails and hit marks alone; UpdateGemStates puts the heads back.
void GemManager::ClearGems() {
  for (int i = mBegin; i < mEnd; i++) {
    if (LiveInWindow(i)) mGems[size_t(i)].RemoveAllInstances();
  }
}

// Covers gems outside the window too, but one that enters later gets its look from GetTypeForGem
// again.
void GemManager::HideGems() {
  for (Gem& g : mGems) g.SetType(GemSymInvisible());
}

void GemManager::SetGemsEnabled(float ms) {
  mGemsEnabledMs = ms;
  UpdateGemStates();
}

void GemManager::SetBonusGems(bool on, const PlayerState&) {
  UpdateGemStates();
  mNowBar->SetBonus(on);
}

void GemManager::OnMissPhrase(int phraseId) {
  SongDB::Extent extent{0, 0};
  if (TheSongDB && TheSongDB->GetCommonPhraseExtent(mConfig.TrackNum(), phraseId, extent)) {
    // The extent is stored before the refresh, because GetTypeForGem consults it to take the star
    // look away.
    mMissedPhrases.push_back(extent);
  }
  UpdateGemStates();
}

void GemManager::SetSmasherGlowing(int lane, bool glowing) { mNowBar->SetSmasherGlowing(lane, glowing); }

void GemManager::PopSmasher(int lane) { mNowBar->PopSmasher(lane); }

RndDir* GemManager::GetSmasherObj(int lane) const {
  GemSmasher* s = mNowBar->FindSmasher(lane);
  return s ? s->GetDir() : nullptr;
}

int GemManager::GetSlotsForGem(int gem) const {
  return gem >= 0 && gem < int(mGems.size()) ? mGems[size_t(gem)].Lanes() : 0;
}

void GemManager::EnableSlot(int lane) {
  mDisabledLanes.erase(std::remove(mDisabledLanes.begin(), mDisabledLanes.end(), lane), mDisabledLanes.end());
}

// The check keeps a lane from being listed twice. Gems already placed stay as they are: the list
// is read when an instance is added.
void GemManager::DisableSlot(int lane) {
  if (SlotEnabled(lane)) mDisabledLanes.push_back(lane);
}

bool GemManager::SlotEnabled(int lane) const {
  return std::find(mDisabledLanes.begin(), mDisabledLanes.end(), lane) == mDisabledLanes.end();
}

float GemManager::SlotRoll(int lane) const {
  auto it = mLaneRoll.find(lane);
  return it == mLaneRoll.end() ? 0.0f : it->second;
}

// The first matching rule wins, so the order is the priority: reasons to hide or dim a gem come
// before the star looks, and those before the tom look. A tom inside a spotlight phrase therefore
// shows as a star.
Symbol GemManager::GetTypeForGem(int i) {
  static const Symbol kDim("dim"), kUnison("unison"), kStar("star"), kTom("tom"), kNormal("normal");
  const Gem& gem = mGems[size_t(i)];
  const GameGem& g = gem.Chart();
  const int tick = g.GetTick();
  // Ignored marks exist on a GemPlayer; with any other player, or none, this rule is passed over.
  if (auto* gp = dynamic_cast<GemPlayer*>(GetPlayer())) {
    if (gp->GemState(i) & GemPlayer::kGemIgnored) return GemSymInvisible();
  }
  if (mFillsDeploy && IsInFill(tick) && TheGameMode && TheGameMode->NoGemsInFills()) return GemSymInvisible();
  const int fillType = GemScriptInt("drum_fill_type");
  // Type 1 dims the gem that ends a fill and type 2 hides it; with other values the gem goes on to
  // the rules below.
  if ((fillType == 1 || fillType == 2) && IsEndOfFill(tick)) return fillType == 1 ? kDim : GemSymInvisible();
  // A negative time hides all gems. With 5000, a gem at 4999 ms is hidden and one at 5000 is
  // shown.
  if (mGemsEnabledMs < 0 || mGemsEnabledMs > g.GetMs()) return GemSymInvisible();
  bool unison = false;
  if (!InMissedPhrase(i) && IsSpotlightGem(i, unison)) return unison ? kUnison : kStar;
  if (mConfig.IsDrumTrack() && TheSongDB &&
      TheSongDB->IsAlternateGem(mConfig.TrackNum(), tick, GemLowestLane(gem.Lanes()))) {
    return kTom;
  }
  return kNormal;
}

// The phrase ids run parallel to the gems, and -1 means the gem is in no phrase. unison is written
// only when the result is true, so callers must set it beforehand.
bool GemManager::IsSpotlightGem(int i, bool& unison) const {
  if (!TheSongDB) return false;
  const int track = mConfig.TrackNum();
  const std::vector<int>& ids = TheSongDB->GetPhraseIDs(track);
  if (i < 0 || i >= int(ids.size())) return false;
  const int id = ids[size_t(i)];
  if (id == -1) return false;
  Player* p = GetPlayer();
  Zora* band = p ? p->GetBandPtr() : nullptr;
  CommonPhraseCapturer* capturer = band ? band->GetCapturer() : nullptr;
  if (capturer && capturer->DidTrackFail(id, track)) return false;
  const std::vector<int>& info = TheSongDB->GetSpotlightPhraseInfo();
  const int value = id >= 0 && id < int(info.size()) ? info[size_t(id)] : 0;
  // A value with exactly one of the four lowest bits set is not a unison: 4 gives false and 3
  // gives true. A phrase without an entry reads 0 and counts as a unison.
  unison = !(value == 1 || value == 2 || value == 4 || value == 8);
  return true;
}

bool GemManager::GetFill(int tick, FillExtent& extent) const {
  Player* p = GetPlayer();
  // Without a player the fill is still looked up; a player whose fills are off at this tick sees
  // none.
  if ((p && !p->FillsEnabled(tick)) || !TheSongDB) return false;
  const DrumFillInfo* fills = TheSongDB->GetFillInfo(mConfig.TrackNum(), tick);
  return fills && fills->FillAt(tick, extent, true);
}

bool GemManager::IsInFill(int tick) const {
  Player* p = GetPlayer();
  // Forced fills make every tick count as inside one, but they give no extent, so IsEndOfFill
  // still goes by the chart's fills.
  if (p && p->AreFillsForced()) return true;
  FillExtent e{0, 0};
  return GetFill(tick, e);
}

bool GemManager::IsEndOfFill(int tick) const {
  FillExtent e{0, 0};
  return GetFill(tick, e) && e.mEnd == tick;
}

bool GemManager::InMissedPhrase(int gem) const {
  const int tick = mGems[size_t(gem)].Chart().GetTick();
  for (const SongDB::Extent& e : mMissedPhrases) {
    // Both ends of the phrase belong to it, as ticks.
    if (tick >= e.mStart && tick <= e.mEnd) return true;
  }
  return false;
}

bool GemManager::GetGemWidget(Symbol& name, int lane, Symbol type) const {
  if (!mGemWidgets) return false;
  DataArray* laneArray = nullptr;
  for (int i = 1; i < mGemWidgets->Size() && !laneArray; i++) {
    DataArray* a = mGemWidgets->Node(i).Type() == kDataArray ? mGemWidgets->Array(i) : nullptr;
    // A lane is found by the number leading its array, not by its position, so the table may list
    // lanes in any order or leave some out.
    if (a && a->Size() > 0 && a->Node(0).Type() == kDataInt && a->Int(0) == lane) laneArray = a;
  }
  DataArray* entry = laneArray ? laneArray->FindArray(type, false) : nullptr;
  if (!entry || entry->Size() < 2) return false;
  name = entry->Sym(1);
  return true;
}

TrackWidget* GemManager::GetWidgetByName(Symbol name) {
  auto it = mWidgetCache.find(name);
  if (it != mWidgetCache.end()) return it->second;
  TrackWidget* w = mTrackDir ? mTrackDir->Find<TrackWidget>(name.Str(), false) : nullptr;
  if (!w) TheDebug.Notify(kNoticeTrack, "%s: no widget %s", mTrackDir ? PathName(mTrackDir) : "(none)", name.Str());
  // A failed search is cached as null too, so a missing widget is told once and not looked for
  // again with each gem.
  mWidgetCache[name] = w;
  return w;
}

RndDir* GemManager::NowBarDir() {
  if (!mTrackDir) return nullptr;
  if (mConfig.IsDrumTrack()) {
    // The two plates are cached apart, and one that was not found is looked for again on the next
    // call.
    if (!mDrumPlate) mDrumPlate = mTrackDir->Find<RndDir>("smasher_plate_drum", false);
    return mDrumPlate;
  }
  if (!mGuitarPlate) mGuitarPlate = mTrackDir->Find<RndDir>("smasher_plate_guitar", false);
  return mGuitarPlate;
}

// The lanes follow the artwork: position and roll are read from where the smashers stand now, so
// this must run after anything that moves them. A lane without a smasher keeps its old position.
void GemManager::UpdateSlotPositions() {
  if (!mTrackDir) return;
  for (int lane = 0; lane < kLanes; lane++) {
    RndDir* s = GetSmasherObj(lane);
    if (!s) continue;
    const Transform& world = s->WorldXfm();
    mTrackDir->SetSlotPosition(lane, SlotPosition{world.v.x, world.v.z});
    Vector3 euler;
    MakeEuler(world.m, euler);
    SetSlotRoll(lane, euler.y);
  }
}

void GemManager::UpdateLeftyFlip() {
  static const Symbol kSetLefty("set_lefty"), kCrash("crash"), kBeard("beard");
  ClearGems();
  // The plate rearranges its smashers before their positions are read on the next line.
  if (RndDir* plate = NowBarDir()) plate->Handle(Message(kSetLefty, int(mConfig.UseLeftyGems())), false);
  UpdateSlotPositions();
  if (mConfig.IsDrumTrack()) {
    const Symbol kinds[2] = {kCrash, kBeard};
    float kept[2] = {0, 0};
    for (int k = 0; k < 2; k++) {
      Symbol name;
      // These names must be looked up while the old table is still in use, because the flip may
      // give the same look another widget.
      if (!GetGemWidget(name, 4, kinds[k])) continue;
      TrackWidget* w = GetWidgetByName(name);
      if (!w) continue;
      if (!w->Instances().empty()) kept[k] = w->Instances().front().xfm.v.y;
      w->Clear();
    }
    SetWidgetTable();
    for (int k = 0; k < 2; k++) {
      Symbol name;
      // A kept y of 0 means there was no instance to carry over. Otherwise one instance is placed
      // in the new table's widget, at the lane's new position and the old distance down the track.
      if (kept[k] == 0 || !GetGemWidget(name, 4, kinds[k])) continue;
      TrackWidget* w = GetWidgetByName(name);
      if (!w) continue;
      Transform xfm;
      mTrackDir->MakeSlotXfm(4, xfm);
      xfm.v.y = kept[k];
      w->AddInstance(xfm, 0);
    }
  } else {
    SetWidgetTable();
  }
  // Puts back the heads ClearGems removed, now from the new table, and moves the tails on the
  // board to their lanes' new x.
  UpdateGemStates();
}
