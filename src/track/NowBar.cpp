// NowBar and GemSmasher: the reaction of each lane to hits, burns and misses.
#include "track/NowBar.h"

#include <algorithm>

#include "platform/Debug.h"
#include "render/Dir.h"
#include "script/Msg.h"
#include "songdata/SongDB.h"
#include "track/Track.h"
#include "util/MakeString.h"


// Turns what happens to a gem into one-word messages that the lanes' scene directories handle. A
// hit ends the running burn, sends a reaction to the lanes in the gem's mask and remembers whether
// a sustain now burns, so that StopBurning knows if there is anything to end. A lane without a
// directory still has a smasher, whose messages go nowhere.
void GemSmasher::Send(Symbol msg) {
  if (!mDir) return;
  Message m(msg);
  mDir->HandleType(m);
}

void GemSmasher::SetShowing(bool showing) {
  static const Symbol kSetShowing("set_showing");
  if (mDir) mDir->HandleType(Message(kSetShowing, int(showing)));
}

void GemSmasher::SetGlowing(bool glowing) {
  static const Symbol kSetGlow("set_glow");
  if (mDir) mDir->HandleType(Message(kSetGlow, int(glowing)));
}

bool GemSmasher::Glowing() const {
  static const Symbol kGlow("glow");
  if (!mDir) return false;
  const DataNode* v = mDir->Property(kGlow, false);
  return v && v->Int() != 0;
}

GemSmasher* NewGemSmasher(int lane, RndDir* dir) { return new GemSmasher(lane, dir); }

// The configuration is kept by reference and must outlive the bar.
NowBar::NowBar(ObjectDir* dir, const TrackConfig& config) : mConfig(config) {
  for (int i = 0; i < 5; i++) {
    const char* name = MakeString("gem_smasher%d", i);
    RndDir* found = dir ? dir->Find<RndDir>(name, false) : nullptr;
    if (!found) {
      TheDebug.Notify(kNoticeTrack, "%s: no smasher %s; lane %d shows no reactions", dir ? PathName(dir) : "(none)",
                      name, i);
    }
    // Added even when the directory was not found, so the list stays complete and sorted by lane,
    // as the binary search in FindSmasher needs.
    mSmashers.push_back(NewGemSmasher(i, found));
  }
}

NowBar::~NowBar() {
  for (GemSmasher* s : mSmashers) delete s;
}

GemSmasher* NowBar::FindSmasher(int lane) const {
  auto it = std::lower_bound(mSmashers.begin(), mSmashers.end(), lane,
                             [](const GemSmasher* s, int l) { return s->Slot() < l; });
  return it != mSmashers.end() && (*it)->Slot() == lane ? *it : nullptr;
}

// Each pad of a chord on its own: the kick is a plain hit, the snare a drum, a tom marked at the
// gem's tick a drum, any other pad a cymbal.
Symbol NowBar::DrumHit(int track, int tick, int lane) {
  static const Symbol kHit("hit"), kHitDrum("hit_drum"), kHitCymbal("hit_cymbal");
  if (lane == 0) return kHit;
  if (lane == 1 || TheSongDB->IsAlternateGem(track, tick, lane)) return kHitDrum;
  return kHitCymbal;
}

void NowBar::Hit(float, int gem, bool, bool inCoda, int flags) {
  static const Symbol kHit("hit"), kHitBonus("hit_bonus"), kCombo("combo"), kCodaHit("coda_hit"), kBurn("burn"),
      kBurnBonus("burn_bonus"), kCodaBurn("coda_burn");
  if (!TheSongDB) return;
  const int track = mConfig.TrackNum();
  const GameGemList* list = TheSongDB->GetGemList(track);
  // An index outside the list returns before StopBurning, so a running burn goes on.
  if (!list || gem < 0 || gem >= int(list->GetGems().size())) return;
  const GameGem& g = list->GetGems()[size_t(gem)];
  const bool sustained = !g.IgnoreDuration();
  // One bit per lane: a mask of 5 reaches lanes 0 and 2.
  const int mask = g.GetSlots() & 0x1F;
  const bool drumTrack = mConfig.IsDrumTrack();
  // Must come before the loop: the stop message goes to every smasher and would put out the burns
  // started below.
  StopBurning();
  for (int lane = 0; lane < 5; lane++) {
    if (!(mask & (1 << lane))) continue;
    GemSmasher* s = FindSmasher(lane);
    if (!s || s->Null()) continue;
    if (inCoda) {
      s->Send(kCodaHit);
      if (sustained) s->Send(kCodaBurn);
    } else if (flags & kHitStar) {
      // Flags of 2 send the bonus hit and 6 the combo; 4 without 2 counts as a plain hit.
      s->Send(flags & kHitStarLast ? kCombo : kHitBonus);
      if (sustained) s->Send(kBurnBonus);
    } else {
      s->Send(drumTrack ? DrumHit(track, g.GetTick(), lane) : kHit);
      if (sustained) s->Send(kBurn);
    }
  }
  mBurning = sustained;
  mBurningGem = gem;
}

// Smashers still glowing get the miss along with the lane's own. mBurning is left alone, so a
// later StopBurning still sends its message.
void NowBar::Miss(float, int lane) {
  static const Symbol kMiss("miss");
  GemSmasher* own = FindSmasher(lane);
  mBurningGem = -1;
  if (!own) return;
  for (GemSmasher* s : mSmashers) {
    if (s == own || s->Glowing()) s->Send(kMiss);
  }
}

void NowBar::PopSmasher(int lane) {
  static const Symbol kMiss("miss");
  for (GemSmasher* s : mSmashers) {
    if (lane == -1 || s->Slot() == lane) s->Send(kMiss);
  }
}

void NowBar::SetSmasherGlowing(int lane, bool glowing) {
  for (GemSmasher* s : mSmashers) {
    if (lane == -1 || s->Slot() == lane) s->SetGlowing(glowing);
  }
}

void NowBar::StopBurning() {
  static const Symbol kStopBurn("stop_burn");
  // Cleared ahead of the early return because Hit records gems without a sustain too.
  mBurningGem = -1;
  if (!mBurning) return;
  mBurning = false;
  for (GemSmasher* s : mSmashers) s->Send(kStopBurn);
}

void NowBar::Reset() {
  static const Symbol kReset("reset");
  for (GemSmasher* s : mSmashers) s->Send(kReset);
  mBurning = false;
}
