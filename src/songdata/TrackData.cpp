// Track data of the song audio: slot states, the slot-to-channel mapping and mix events.
#include "songdata/TrackData.h"

#include <cctype>
#include <cstring>

#include "platform/Debug.h"
#include "script/DataArray.h"
#include "songdata/BeatMatchUtl.h"
#include "songdata/ChannelMapping.h"
#include "songdata/Submix.h"

namespace {
// Tracks which stream channels belong to a song track and how well each slot is being played. The
// two SetMapping functions choose the slot mapping, one from the track's spec and one from a mix
// text; Hit and Miss record success and time, and the FillChannelList functions turn slots into
// channels. mMultiSlot, set along with the mapping, decides whether the one track-wide flag or the
// per-slot states count.
constexpr int kMaxSubmixName = 63;

// The integer elements of a channel spec (an integer, or an array of integers).
void IntegerChannels(DataArray* spec, int i, std::vector<int>& out) {
  if (i >= spec->Size()) return;
  if (spec->Type(i) == kDataInt) {
    out.push_back(spec->Int(i));
  } else if (spec->Type(i) == kDataArray) {
    DataArray* a = spec->Array(i);
    for (int j = 0; j < a->Size(); j++) {
      if (a->Type(j) == kDataInt) out.push_back(a->Int(j));
    }
  }
}
}  // namespace

// While mSubmixes is null neither SetMapping builds a mapping, so the channel lists stay empty.
TrackData::TrackData() { Init(nullptr, kAudioUnmute, false); }

TrackData::TrackData(SubmixCollection* submixes, DataArray* spec, AudioStyle style, bool drumStyle) {
  Init(submixes, style, drumStyle);
  SetMapping(spec);
}

TrackData::TrackData(SubmixCollection* submixes, AudioStyle style, bool drumStyle) { Init(submixes, style, drumStyle); }

TrackData::~TrackData() { delete mMapping; }

// For constructors only: mMapping is set to null without a delete, so a mapping already owned
// would leak.
void TrackData::Init(SubmixCollection* submixes, AudioStyle style, bool drumStyle) {
  mDrumFill = false;
  mClosedFillStart = mClosedFillEnd = -1;
  mAutoOn = false;
  mSucceeding = true;
  mSlotSucceeding.assign(kMaxSlots, false);
  mSlotTimes.assign(kMaxSlots, -10000.0f);
  mMultiSlot = false;
  mLastHitGem = -1;
  mCaptured = false;
  mMapping = nullptr;
  mSubmixes = submixes;
  mStyle = style;
  mUser = UserGuid();
  mDrumStyle = drumStyle;
  mNonmutable = false;
  mButtonMashing = false;
  mLastMashTime = 0.0f;
  mTrackSpec = nullptr;
  mSpecIndex = 1;
  mCopyTrack = -1;
  // Must follow the setting of mMultiSlot, which SetSucceeding reads to choose between the single
  // flag and the slots.
  SetSucceeding(true, -1, -10000.0f);
}

void TrackData::SetMapping(DataArray* spec) {
  // Stored before the submix check, so Playable and HasMoreChannelsAvailable work even when no
  // mapping is built.
  mTrackSpec = spec;
  if (!mSubmixes) return;
  delete mMapping;
  mMapping = nullptr;
  if (!spec || mSpecIndex >= spec->Size()) {
    TheDebug.Notify(kNoticeSong, "a song track has no channel spec %d; its stem does not follow the playing", mSpecIndex);
    return;
  }
  if (spec->Type(mSpecIndex) == kDataInt) {
    mMapping = new SingleSlotChannelMapping(spec->Int(mSpecIndex));
    mMultiSlot = false;
  } else if (spec->Type(mSpecIndex) == kDataArray && spec->Array(mSpecIndex)->Size() > 0) {
    DataArray* channels = spec->Array(mSpecIndex);
    // A list headed by a submix is per slot whatever the instrument: its name is no channel.
    bool submix = channels->Type(0) == kDataSymbol;
    mMapping = NewSlotChannelMapping(mSubmixes, channels, !mDrumStyle && !submix);
    // Lists of one or two elements share one state for the whole track; from three elements on,
    // slots are judged separately.
    mMultiSlot = channels->Size() > 2;
  } else {
    TheDebug.Notify(kNoticeSong, "a song track's channel spec is neither a channel nor a list of them; its stem does not follow the playing");
  }
}

void TrackData::SetMapping(const char* text) {
  if (!mSubmixes || !text) return;
  char name[kMaxSubmixName + 1];
  size_t n = 0;
  while (text[n] && text[n] != ' ' && n < kMaxSubmixName) n++;
  std::memcpy(name, text, n);
  name[n] = '\0';
  // Starts again from text rather than from n, so the tail of a name cut at 63 characters is
  // skipped too and not read as numbers.
  const char* p = text;
  while (*p && *p != ' ') p++;
  std::vector<int> channels;
  bool numbers = false;
  for (;;) {
    while (*p == ' ') p++;
    if (!*p || !std::isdigit(static_cast<unsigned char>(*p))) break;
    // The number is an index into the track spec, not a channel: with the spec (drum 4 5 6), "mix
    // 2 3" gives channels 5 and 6.
    int element = ConsumeNumber(p);
    numbers = true;
    // The numbers come from the chart: only an integer element of the spec is a channel.
    if (mTrackSpec && element < mTrackSpec->Size() && mTrackSpec->Type(element) == kDataInt) {
      channels.push_back(mTrackSpec->Int(element));
    } else {
      TheDebug.Notify(kNoticeSong, "mix %s: the track has no channel element %d; left out", name, element);
    }
  }
  // Only a text without numbers falls back to spec element 1; if its numbers were all refused, the
  // channel list stays empty.
  if (!numbers && mTrackSpec) IntegerChannels(mTrackSpec, 1, channels);
  delete mMapping;
  mMapping = nullptr;
  if (Submix* submix = mSubmixes->Find(Symbol(name))) {
    mMapping = new MultiChannelMapping(submix, name, channels);
  } else {
    TheDebug.Notify(kNoticeSong, "mix %s: no such submix; the track's stem no longer follows the playing", name);
  }
  mMultiSlot = true;
}

bool TrackData::Playable() const {
  static const Symbol kVocals("vocals");
  if (!mTrackSpec) return false;
  // Any spec not headed by the symbol vocals counts as playable, an empty one included.
  return !(mTrackSpec->Size() > 0 && mTrackSpec->Type(0) == kDataSymbol && mTrackSpec->Sym(0) == kVocals);
}

bool TrackData::HasMoreChannelsAvailable() const { return mTrackSpec && mSpecIndex + 1 < mTrackSpec->Size(); }

// The caller owns the result. The spec index has to be raised before SetMapping, which reads it;
// hence the constructor that takes no spec. From (drum (0 1) (2 3)), a track at index 1 yields one
// at index 2, which has no further channels.
TrackData* TrackData::CreateSecondaryTrack(const UserGuid&) const {
  TrackData* t = new TrackData(mSubmixes, mStyle, mDrumStyle);
  t->mSpecIndex = mSpecIndex + 1;
  t->SetMapping(mTrackSpec);
  return t;
}

void TrackData::FillChannelList(std::list<int>& channels) const {
  if (mMapping) mMapping->FillChannelList(channels);
}

void TrackData::FillChannelList(std::list<int>& channels, int slot) const {
  if (!mMapping) return;
  if (slot == -1) {
    mMapping->FillChannelList(channels);
  } else {
    mMapping->FillChannelList(channels, slot);
  }
}

void TrackData::FillChannelListWithInactiveSlots(std::list<int>& channels, float ms, bool unmuting) const {
  if (!mMultiSlot || !mMapping) return;
  int active = 0, inactive = 0;
  bool allSucceeding = true;
  for (int slot = 0; slot < mMapping->GetNumSlots(); slot++) {
    if (IsSlotActive(slot, ms)) {
      active |= mMapping->ChannelBitfield(slot);
      if (!GetSucceeding(slot)) allSucceeding = false;
    } else {
      inactive |= mMapping->ChannelBitfield(slot);
    }
  }
  // A channel shared with an active slot counts as active: active bits 0011 and inactive bits 0110
  // leave 0100, channel 2.
  inactive &= ~active;
  // Unmuting needs every active slot to be succeeding, muting at least one that is not. With no
  // active slot allSucceeding stays true, so only unmuting lists channels.
  if (allSucceeding != unmuting) return;
  for (int c = 0; c < 32; c++) {
    if (inactive & (1 << c)) channels.push_back(c);
  }
}

bool TrackData::GetSucceeding(int slot) const {
  if (!mMultiSlot) return mSucceeding;
  // With separate slots there is no overall answer: -1, like any slot out of range, gives false.
  return slot >= 0 && slot < kMaxSlots && mSlotSucceeding[size_t(slot)];
}

// A track with a single state ignores slot and ms; otherwise -1 sets all slots and other values
// out of range do nothing.
void TrackData::SetSucceeding(bool on, int slot, float ms) {
  if (!mMultiSlot) {
    mSucceeding = on;
  } else if (slot == -1) {
    for (int s = 0; s < kMaxSlots; s++) {
      mSlotSucceeding[size_t(s)] = on;
      mSlotTimes[size_t(s)] = ms;
    }
  } else if (slot >= 0 && slot < kMaxSlots) {
    mSlotSucceeding[size_t(slot)] = on;
    mSlotTimes[size_t(slot)] = ms;
  }
}

void TrackData::Hit(int gem, int slot, float ms) {
  SetSucceeding(true, slot, ms);
  mLastHitGem = gem;
}

void TrackData::Miss(int slot, float ms) { SetSucceeding(false, slot, ms); }

bool TrackData::IsSlotActive(int slot, float ms) const {
  if (!mMultiSlot) return true;
  // A miss stamps the time just as a hit does, so either keeps the slot active until kActiveMs
  // have passed.
  return slot >= 0 && slot < kMaxSlots && ms - mSlotTimes[size_t(slot)] < kActiveMs;
}

// Resets the playing state and the fill but keeps the current mapping, even one set by a mix.
void TrackData::Reset() {
  SetSucceeding(true, -1, -10000.0f);
  mDrumFill = false;
  mClosedFillStart = mClosedFillEnd = -1;
}
