// ChannelMapping: building the mappings from a song's track description and from submixes.
#include "songdata/ChannelMapping.h"

#include "platform/Debug.h"
#include "script/DataArray.h"
#include "songdata/Submix.h"

namespace {
// Turns channel descriptions into the lists and bit masks that tell which channels a slot uses.
// NewSlotChannelMapping picks the form from the spec, and the mapping then answers from what it
// stored when it was built. A submix names indices, not channels, so MultiChannelMapping
// translates them once, in its constructors. Masks are joined with OR, so a channel listed twice
// gives one bit, while the lists keep duplicates.
int Bit(int channel) { return channel >= 0 && channel < 32 ? int(1u << channel) : 0; }

int Bits(const std::list<int>& channels) {
  int bits = 0;
  for (int c : channels) bits |= Bit(c);
  return bits;
}
}  // namespace

int SingleSlotChannelMapping::ChannelBitfield(int) const { return Bit(mChannel); }

MassChannelMapping::MassChannelMapping(DataArray* spec) {
  for (int i = 0; spec && i < spec->Size(); i++) mChannels.push_back(spec->Int(i));
}

void MassChannelMapping::FillChannelList(std::list<int>& channels) const {
  channels.insert(channels.end(), mChannels.begin(), mChannels.end());
}

int MassChannelMapping::ChannelBitfield(int) const { return Bits(mChannels); }

MultiChannelMapping::MultiChannelMapping(SubmixCollection* submixes, DataArray* spec) {
  if (!spec) return;
  int first = 0;
  Submix* submix = nullptr;
  // A leading symbol is taken as a submix name and moves the channels along by one. If no such
  // submix is found, the elements after the name are read as one entry per slot.
  if (spec->Size() > 0 && spec->Type(0) == kDataSymbol) {
    first = 1;
    if (submixes) submix = submixes->Find(spec->LiteralSym(0));
  }
  if (submix) {
    for (int s = 0; s < submix->GetNumSlots(); s++) {
      std::list<int> indices, channels;
      submix->FillChannelList(indices, s);
      for (int i : indices) {
        // For (name 4 5 6), first is 1 and the size 4: index 2 reads element 3, channel 6, while
        // index 3 is out of range.
        if (i < 0 || first + i >= spec->Size()) {
          TheDebug.Notify(kNoticeSong, "channel mapping: submix %s names channel %d of %d; left out",
                                     spec->LiteralSym(0), i, spec->Size() - first);
          continue;
        }
        channels.push_back(spec->Int(first + i));
      }
      // Added even when empty, so that slot numbers stay those of the submix.
      mSlots.push_back(channels);
    }
    return;
  }
  for (int i = first; i < spec->Size(); i++) {
    std::list<int> slot;
    if (spec->Type(i) == kDataArray) {
      DataArray* a = spec->Array(i);
      for (int j = 0; j < a->Size(); j++) {
        // Elements that are not integers are skipped, but the list still takes up its slot.
        if (a->Type(j) == kDataInt) slot.push_back(a->LiteralInt(j));
      }
    } else {
      slot.push_back(spec->Int(i));
    }
    mSlots.push_back(slot);
  }
}

MultiChannelMapping::MultiChannelMapping(Submix* submix, const char* name, std::vector<int>& channels) {
  if (!submix) return;
  for (int s = 0; s < submix->GetNumSlots(); s++) {
    std::list<int> indices;
    submix->FillChannelList(indices, s);
    if (!channels.empty()) {
      std::list<int> picked;
      for (int i : indices) {
        if (i < 0 || size_t(i) >= channels.size()) {
          TheDebug.Notify(kNoticeSong, "mix %s: submix channel %d of %d; left out", name ? name : "", i,
                                     int(channels.size()));
          continue;
        }
        picked.push_back(channels[size_t(i)]);
      }
      indices.swap(picked);
    }
    mSlots.push_back(indices);
  }
}

void MultiChannelMapping::FillChannelList(std::list<int>& channels) const {
  for (const std::list<int>& slot : mSlots) channels.insert(channels.end(), slot.begin(), slot.end());
}

void MultiChannelMapping::FillChannelList(std::list<int>& channels, int slot) const {
  if (slot == -1) {
    FillChannelList(channels);
  } else if (slot >= 0 && size_t(slot) < mSlots.size()) {
    const std::list<int>& s = mSlots[size_t(slot)];
    channels.insert(channels.end(), s.begin(), s.end());
  }
}

// Slot -1 gives 0 here, unlike in FillChannelList, where it stands for every slot.
int MultiChannelMapping::ChannelBitfield(int slot) const {
  return slot >= 0 && size_t(slot) < mSlots.size() ? Bits(mSlots[size_t(slot)]) : 0;
}

// The size of one is tested first, so it wins over mass. A null spec gives a mapping without
// channels, and the caller owns the result.
SlotChannelMapping* NewSlotChannelMapping(SubmixCollection* submixes, DataArray* spec, bool mass) {
  if (spec && spec->Size() == 1) return new SingleSlotChannelMapping(spec->Int(0));
  if (mass || (spec && spec->Size() == 2)) return new MassChannelMapping(spec);
  return new MultiChannelMapping(submixes, spec);
}
