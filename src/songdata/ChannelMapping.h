// ChannelMapping: which stream channels carry each note slot (fret or pad lane) of an instrument
// track: one channel for the whole track, channels every slot shares, or channels per slot.
#pragma once

#include <list>
#include <vector>

class DataArray;
class Submix;
class SubmixCollection;

class SlotChannelMapping {
 public:
  virtual ~SlotChannelMapping() {}
  // Appends the channels of every slot.
  virtual void FillChannelList(std::list<int>& channels) const = 0;
  virtual void FillChannelList(std::list<int>& channels, int slot) const = 0;
  virtual int GetNumSlots() const = 0;
  // Bit c for every channel c of the slot; channels outside 0 to 31 give no bit.
  virtual int ChannelBitfield(int slot) const = 0;
};

class SingleSlotChannelMapping : public SlotChannelMapping {
 public:
  explicit SingleSlotChannelMapping(int channel) : mChannel(channel) {}
  void FillChannelList(std::list<int>& channels) const override { channels.push_back(mChannel); }
  void FillChannelList(std::list<int>& channels, int) const override { channels.push_back(mChannel); }
  int GetNumSlots() const override { return 1; }
  int ChannelBitfield(int) const override;

 private:
  int mChannel;
};

// Every slot sounds on all the channels.
class MassChannelMapping : public SlotChannelMapping {
 public:
  // Every element of spec, as an integer, in order.
  explicit MassChannelMapping(DataArray* spec);
  void FillChannelList(std::list<int>& channels) const override;
  void FillChannelList(std::list<int>& channels, int) const override { FillChannelList(channels); }
  int GetNumSlots() const override { return 1; }
  int ChannelBitfield(int) const override;

 private:
  std::list<int> mChannels;
};

class MultiChannelMapping : public SlotChannelMapping {
 public:
  // spec is (channel-or-list ...), or (submix-name channel ...) where the submix's channel
  // indices pick from the channels that follow its name.
  MultiChannelMapping(SubmixCollection* submixes, DataArray* spec);
  // The submix's slots with its channel indices picked from channels (kept as they are when
  // channels is empty); name is for messages.
  MultiChannelMapping(Submix* submix, const char* name, std::vector<int>& channels);

  void FillChannelList(std::list<int>& channels) const override;
  // Slot -1 is every slot; a slot out of range adds nothing.
  void FillChannelList(std::list<int>& channels, int slot) const override;
  int GetNumSlots() const override { return int(mSlots.size()); }
  int ChannelBitfield(int slot) const override;

 private:
  std::vector<std::list<int>> mSlots;
};

// spec of one element: a single channel; of two, or with mass: a mass mapping; otherwise a
// mapping per slot.
SlotChannelMapping* NewSlotChannelMapping(SubmixCollection* submixes, DataArray* spec, bool mass);
