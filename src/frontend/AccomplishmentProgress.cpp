// AccomplishmentProgress: earning, the hard-core status upload, the icon message and the record.
#include "frontend/AccomplishmentProgress.h"

#include "frontend/SkyhallOpCompleteMsg.h"
#include "frontend/shell/PassiveMessenger.h"
#include "frontend/shell/ShellNet.h"
#include "gameplay/ProfileMgr.h"
#include "platform/Debug.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Without a manager both level functions give 0 for any count, so AddAccomplishment sees no change
// of level and reports none.
HardCoreStatus LeaderboardLevel(int count) {
  return TheAccomplishmentMgr ? TheAccomplishmentMgr->GetLeaderboardHardcoreStatus(count) : 0;
}
HardCoreStatus IconLevel(int count) {
  return TheAccomplishmentMgr ? TheAccomplishmentMgr->GetIconHardCoreStatus(count) : 0;
}
}  // namespace

// The pending flag is written directly, not through its setter, so clearing does not mark the
// owner dirty. The owner itself is kept.
void AccomplishmentProgress::Clear() {
  mUpdatePending = false;
  mEarned.clear();
  for (int& c : mCounters) c = 0;
  for (SongValues& m : mSongMaps) m.clear();
  mRequest = 0;
}

// The owner and the request number are not copied: this record stays with its own profile and goes
// on matching answers against its own number.
void AccomplishmentProgress::Assign(const AccomplishmentProgress& other) {
  mUpdatePending = other.mUpdatePending;
  mEarned = other.mEarned;
  for (int i = 0; i < kNumCounters; i++) mCounters[i] = other.mCounters[i];
  for (int m = 0; m < kNumSongMaps; m++) mSongMaps[m] = other.mSongMaps[m];
}

bool AccomplishmentProgress::AddAccomplishment(Symbol name) {
  if (HasAccomplishment(name)) return false;
  // Enforced here so that Save can write each name into a fixed field and its padding cannot
  // become negative.
  if (!FitsSymbolField(name) || NumEarned() >= kMaxEarned) {
    TheDebug.Notify(kNoticeSave, "the profile cannot take the accomplishment %s (it holds %d of %d)", name.Str(),
                    NumEarned(), kMaxEarned);
    return false;
  }
  int count = NumEarned();
  // Both levels are taken before the insertion to compare with those of count + 1. With thresholds
  // 0, 10, 25 and 40, the tenth accomplishment moves the level from 0 to 1 and is reported, while
  // the eleventh changes nothing.
  HardCoreStatus board = LeaderboardLevel(count), icon = IconLevel(count);
  // Has to precede the two reports below, because both work out their level from NumEarned().
  mEarned.insert(name);
  if (LeaderboardLevel(count + 1) != board) SendHardCoreStatusUpdateToSkyhall();
  if (IconLevel(count + 1) != icon) {
    if (mOwner) mOwner->SetHardcoreIconLevel(IconLevel(count + 1));
    NotifyPlayerOfNewIcon();
  }
  return true;
}

// A song without a value gives 0, the same as a stored 0, so callers cannot tell the two apart.
int AccomplishmentProgress::GetSongValue(SongMap map, Symbol song) const {
  if (map < 0 || map >= kNumSongMaps) return 0;
  auto it = mSongMaps[map].find(song);
  return it == mSongMaps[map].end() ? 0 : it->second;
}

void AccomplishmentProgress::SetSongValue(SongMap map, Symbol song, int value) {
  if (map < 0 || map >= kNumSongMaps) return;
  SongValues& values = mSongMaps[map];
  auto it = values.find(song);
  // A song already held is overwritten even when the map is full, since it takes no new place. The
  // values are not compared, so a caller that keeps bests must check before calling.
  if (it != values.end()) {
    it->second = value;
    return;
  }
  if (!FitsSymbolField(song) || int(values.size()) >= kMaxPerSong) {
    TheDebug.Notify(kNoticeSave, "the profile keeps bests of %d songs a kind; %s is not kept", kMaxPerSong,
                    song.Str());
    return;
  }
  values[song] = value;
}

HardCoreStatus AccomplishmentProgress::GetLeaderboardHardCoreStatus() const { return LeaderboardLevel(NumEarned()); }
HardCoreStatus AccomplishmentProgress::GetIconHardCoreStatus() const { return IconLevel(NumEarned()); }

void AccomplishmentProgress::SetHardCoreStatusUpdatePending(bool pending) {
  // Only a real change marks the owner dirty, so repeated calls do not cause needless saves.
  if (pending == mUpdatePending) return;
  mUpdatePending = pending;
  if (mOwner) mOwner->MakeDirty();
}

// The new number makes answers to earlier requests stale. The flag is set before the request goes
// out, so an answer arriving during the call is not overwritten.
void AccomplishmentProgress::SendHardCoreStatusUpdateToSkyhall() {
  mRequest++;
  SetHardCoreStatusUpdatePending(true);
  SkyhallUpdateHardCoreStatus(mOwner, mRequest, GetLeaderboardHardCoreStatus(), this);
}

void AccomplishmentProgress::NotifyPlayerOfNewIcon() {
  if (!ThePassiveMessenger || !TheAccomplishmentMgr) return;
  String icon = TheAccomplishmentMgr->GetIconNameForHardCoreStatus(GetIconHardCoreStatus());
  String name = mOwner ? mOwner->GetName() : String();
  ThePassiveMessenger->TriggerEarnedIconMsg(name.c_str(), icon.c_str());
}

int AccomplishmentProgress::OnMsg(const SkyhallOpCompleteMsg& msg) {
  // Only a successful answer to the newest request clears the flag. After requests 1 and 2,
  // success for 1 leaves it set, since that upload may carry an older level. A failure also leaves
  // it set.
  if (msg.Success() && msg.Arg2().Int() == mRequest) SetHardCoreStatusUpdatePending(false);
  return 1;
}

void AccomplishmentProgress::Save(BinStream& s) const {
  // Capacities are kept as names and songs come in, so every list fits its record.
  s << int32_t(mEarned.size());
  for (const Symbol& name : mEarned) SaveSymbol(s, name);
  // Unused places are filled so that the record keeps its size: with 3 names held, kMaxEarned - 3
  // empty fields follow. Read must skip the same amount, so the two change together.
  PadStream(s, (kMaxEarned - NumEarned()) * kSymbolFieldSize);
  s << mUpdatePending;
  for (int c : mCounters) s << int32_t(c);
  for (const SongValues& values : mSongMaps) {
    s << int32_t(values.size());
    for (const auto& [song, value] : values) {
      SaveSymbol(s, song);
      s << uint32_t(value);
    }
    PadStream(s, (kMaxPerSong - int(values.size())) * kSongEntrySize);
  }
}

void AccomplishmentProgress::Load(BinStream& s, int version) {
  LoadResult r = Read(s, version);
  if (r != kLoadOK) TheDebug.Notify(kNoticeSave, "the accomplishment progress %s; it is not read", LoadResultText(r));
}

FixedSizeSaveable::LoadResult AccomplishmentProgress::Read(BinStream& s, int) {
  // Every version has this layout. Read whole, then added at once, so damage adds nothing.
  int n = 0;
  if (LoadResult r = ReadListCount(s, kMaxEarned, n); r != kLoadOK) return r;
  // Starts from a copy of the names already held, so loading adds to them and a duplicate takes no
  // extra place. The union is then checked: 30 held and 30 different ones read make 60, which is
  // past a capacity of 50 and is refused.
  std::set<Symbol, ByText> earned = mEarned;
  for (int i = 0; i < n; i++) {
    Symbol name;
    if (LoadResult r = ReadSymbolField(s, name); r != kLoadOK) return r;
    earned.insert(name);
  }
  if (int(earned.size()) > kMaxEarned) return kLoadPastCapacity;
  // Skips by the count in the stream, not by the merged size, because the padding was written for
  // that count.
  DepadStream(s, (kMaxEarned - n) * kSymbolFieldSize);
  uint8_t pending = 0;
  s >> pending;
  int32_t counters[kNumCounters] = {};
  for (int32_t& c : counters) s >> c;
  if (s.Fail()) return kLoadTruncated;
  SongValues maps[kNumSongMaps];
  for (int m = 0; m < kNumSongMaps; m++) {
    maps[m] = mSongMaps[m];
    int count = 0;
    if (LoadResult r = ReadListCount(s, kMaxPerSong, count); r != kLoadOK) return r;
    for (int i = 0; i < count; i++) {
      Symbol song;
      if (LoadResult r = ReadSymbolField(s, song); r != kLoadOK) return r;
      uint32_t value = 0;
      s >> value;
      // A value read replaces the one held for the same song; songs missing from the stream keep
      // theirs.
      maps[m][song] = int(value);
    }
    if (int(maps[m].size()) > kMaxPerSong) return kLoadPastCapacity;
    DepadStream(s, (kMaxPerSong - count) * kSongEntrySize);
  }
  // Catches a stream that ended within the song values or the last padding, before any member is
  // touched. From here on nothing can fail, so the record changes completely or not at all. Names
  // and songs are merged, while the counters and the pending flag are replaced.
  if (s.Fail()) return kLoadTruncated;
  mEarned.swap(earned);
  mUpdatePending = pending != 0;
  for (int i = 0; i < kNumCounters; i++) mCounters[i] = counters[i];
  for (int m = 0; m < kNumSongMaps; m++) mSongMaps[m].swap(maps[m]);
  return kLoadOK;
}

BEGIN_HANDLERS(AccomplishmentProgress)
  HANDLE_EXPR(get_icon_hardcore_status, GetIconHardCoreStatus())
  HANDLE_SUPERCLASS(Cvn::Object)
  {
    OBJ_NAME_MATCHES(sky_hall_op_complete_msg) { return DataNode(OnMsg(SkyhallOpCompleteMsg(_msg))); }
  }
END_HANDLERS

BEGIN_PROPSYNCS(AccomplishmentProgress)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
