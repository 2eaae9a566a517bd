// PracticeSectionProvider: the list of the current song's sections that practice mode offers
// (list position 0 the whole song, position i + 1 section i) and the store of their bounds. The
// sections are the chart's text events "[section NAME]", each ending where the next begins and
// the last with the song: at its "[end]", or without one where its last channel message lies. The
// game configuration owns the one provider, "practice_section_provider".
#pragma once

#include <vector>

#include "script/Object.h"
#include "songdata/MidiReader.h"
#include "ui/UIListProvider.h"

class BinStream;

struct PracticeSection {
  Symbol mName;
  int mStartTick = 0;
  int mEndTick = 0;
  float mStartMs = 0.0f;
  float mEndMs = 0.0f;
  // Not selectable; set while the chart is read.
  bool mLocked = true;
};

// Collects the section markers while a chart is read.
class MidiSectionLister : public MidiReceiver {
 public:
  explicit MidiSectionLister(std::vector<PracticeSection>& sections) : mSections(sections) {}
  void OnNewTrack(unsigned char track) override {}
  void OnEndOfTrack() override {}
  void OnAllTracksRead() override {}
  void OnMidiMessage(int tick, unsigned char status, unsigned char data1, unsigned char data2) override;
  void OnText(int tick, const char* text, unsigned char type) override;

  // The song's end: its "[end]" event, else its last channel message.
  int LastTick() const { return mEndTick >= 0 ? mEndTick : mLastTick; }
  float EndMs() const { return mEndMs; }
  void SetEndMs(float ms) { mEndMs = ms; }

 private:
  std::vector<PracticeSection>& mSections;
  int mLastTick = 0;
  int mEndTick = -1;
  float mEndMs = 0.0f;
};

class PracticeSectionProvider : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS(PracticeSectionProvider)
  static constexpr int kReservedSections = 100;

  PracticeSectionProvider();
  ~PracticeSectionProvider() override {}

  // The list again from the current song's chart.
  void InitData(RndDir* dir) override;
  // The list from a chart in the stream; a chart that cannot be read leaves the whole song only.
  void ReadSections(BinStream& chart, const char* name);

  int NumData() const override { return NumSections() + 1; }
  int NumSections() const { return int(mSections.size()); }
  // The whole song for a negative index, and (with a notice) for one past the list.
  const PracticeSection& GetSection(int section) const;
  Symbol DataSymbol(int data) const override { return GetSection(data - 1).mName; }
  int DataIndex(Symbol sym) const override { return UIListProvider::DataIndex(sym); }
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  bool IsActive(int data) const override;
  float GetSectionStartMs(int section) const { return GetSection(section).mStartMs; }
  float GetSectionEndMs(int section) const { return GetSection(section).mEndMs; }
  // The section after the last one selected in the game configuration; the empty symbol when
  // that was the song's last section or none.
  Symbol SectionAfterLast() const;
  // Positions below it are not selectable: the chosen section and those after it stay.
  void SetStartSection(int section) { mStartSection = section + 1; }

 private:
  void Clear();
  // Without a chart, the whole song alone (of no length).
  void Build(BinStream* chart, const char* name);

  std::vector<PracticeSection> mSections;
  PracticeSection mFullSong;
  int mStartSection = 0;
};
