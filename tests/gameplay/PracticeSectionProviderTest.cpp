// Practice sections from a chart's "[section NAME]" markers: bounds in ticks and milliseconds,
// the whole song, the list's selectable positions and the section after the last one chosen.
#include <gtest/gtest.h>

#include <memory>

#include "gameplay/GameConfig.h"
#include "gameplay/PracticeSectionProvider.h"
#include "midi/MidiWriter.h"
#include "support/NoticeCatcher.h"
#include "ui/UILabel.h"
#include "util/MemStream.h"

namespace {

// 125 beats a minute (1 ms a tick); markers at 0, 1920 and 3840 among other texts, the last
// channel message at 7680.
std::vector<uint8_t> PracticeSectionProviderChart() {
  MidiFileWriter w(480);
  MidiTrackWriter& tempo = w.AddTrack();
  // 480000 microseconds a beat over 480 ticks a beat is 1000 microseconds a tick, so the tests can
  // compare ticks and milliseconds as the same number.
  tempo.Tempo(0, 480000);
  MidiTrackWriter& guitar = w.AddTrack();
  guitar.TrackName(0, "PART GUITAR");
  // Starts at 7600 and lasts 80 ticks, so its note off at 7680 is the last channel message; with
  // no [end] text in this chart, that tick closes the song.
  guitar.Note(7600, 80, 0, 96);
  MidiTrackWriter& events = w.AddTrack();
  events.TrackName(0, "EVENTS");
  events.Text(0, 1, "[section intro]");
  events.Text(960, 1, "[coda]");
  events.Text(1920, 1, "[section verse_1]");
  // A well-formed marker in the wrong kind of event: 6 is the MIDI marker meta event, while
  // sections are taken from text events, type 1.
  events.Text(2000, 6, "[section not_a_text_event]");
  // Shares the letters "[section" but has no space after them, so a looser prefix match would
  // count a fourth section.
  events.Text(3000, 1, "[sectionless]");
  events.Text(3840, 1, "[section chorus]");
  return w.Bytes();
}

void Read(PracticeSectionProvider& p, const std::vector<uint8_t>& bytes) {
  MemStream s;
  s.Write(bytes.data(), int(bytes.size()));
  // Writing left the position at the end of the stream; without the seek the reader would start
  // past the last byte.
  s.Seek(0, BinStream::kSeekBegin);
  p.ReadSections(s, "chart.mid");
}

TEST(PracticeSectionProvider, ThreeMarkersMakeThreeSectionsEndingWhereTheNextBegins) {
  PracticeSectionProvider p;
  Read(p, PracticeSectionProviderChart());
  ASSERT_EQ(p.NumSections(), 3);
  EXPECT_EQ(p.NumData(), 4);
  struct Expect {
    const char* name;
    int start, end;
  } sections[] = {{"intro", 0, 1920}, {"verse_1", 1920, 3840}, {"chorus", 3840, 7680}};
  for (int i = 0; i < 3; i++) {
    const PracticeSection& s = p.GetSection(i);
    EXPECT_EQ(s.mName, Symbol(sections[i].name)) << i;
    EXPECT_EQ(s.mStartTick, sections[i].start) << i;
    EXPECT_EQ(s.mEndTick, sections[i].end) << i;
    EXPECT_FLOAT_EQ(s.mStartMs, float(sections[i].start)) << i;
    EXPECT_FLOAT_EQ(s.mEndMs, float(sections[i].end)) << i;
    EXPECT_FALSE(s.mLocked) << i;
  }
  const PracticeSection& full = p.GetSection(-1);
  EXPECT_EQ(full.mName, Symbol("full_song"));
  EXPECT_EQ(full.mEndTick, 7680);
  EXPECT_FLOAT_EQ(p.GetSectionStartMs(-1), 0.0f);
  EXPECT_FLOAT_EQ(p.GetSectionEndMs(-1), 7680.0f);
  // Position 0 is the whole song, position i + 1 section i.
  EXPECT_EQ(p.DataSymbol(0), Symbol("full_song"));
  EXPECT_EQ(p.DataSymbol(2), Symbol("verse_1"));
  EXPECT_EQ(p.DataIndex(Symbol("chorus")), 3);
  EXPECT_EQ(p.DataIndex(Symbol("bridge")), -1);
  UILabel label;
  // Takes a list position, not a section index: position 1 is section 0, the intro.
  p.Text(0, 1, nullptr, &label);
  EXPECT_EQ(label.TextToken(), Symbol("intro"));
}

TEST(PracticeSectionProvider, TheLastSectionAndTheWholeSongEndAtTheSongsEnd) {
  // The chart's end marker before its last channel message, and after it.
  for (int end : {5760, 9600}) {
    MidiFileWriter w(480);
    w.AddTrack().Tempo(0, 480000);
    w.AddTrack().Note(7600, 80, 0, 96);
    MidiTrackWriter& events = w.AddTrack();
    events.TrackName(0, "EVENTS");
    events.Text(0, 1, "[section intro]");
    events.Text(3840, 1, "[section outro]");
    events.Text(end, 1, "[end]");
    PracticeSectionProvider p;
    Read(p, w.Bytes());
    ASSERT_EQ(p.NumSections(), 2) << end;
    // The [end] text wins in both directions: at 5760 it cuts the section short although the note
    // sounds until 7680, and at 9600 it stretches the section past that note.
    EXPECT_EQ(p.GetSection(1).mEndTick, end);
    EXPECT_FLOAT_EQ(p.GetSection(1).mEndMs, float(end));
    EXPECT_EQ(p.GetSection(-1).mEndTick, end);
  }
}

TEST(PracticeSectionProvider, TheStartSectionNarrowsWhatIsSelectable) {
  PracticeSectionProvider p;
  Read(p, PracticeSectionProviderChart());
  for (int i = 0; i < 4; i++) EXPECT_TRUE(p.IsActive(i)) << i;
  DataArray* msg = new DataArray(3);
  msg->Node(1) = Symbol("set_start_section");
  // A section index, while IsActive takes list positions: section 2, the chorus, stands at
  // position 3, so the whole song and the two earlier sections drop out.
  msg->Node(2) = 2;
  p.Handle(msg, true);
  msg->Release();
  for (int i = 0; i < 4; i++) EXPECT_EQ(p.IsActive(i), i >= 3) << i;
}

TEST(PracticeSectionProvider, TheSectionAfterTheLastChosenOneIsNamedUnlessItWasTheSongsLast) {
  GameConfig config;
  PracticeSectionProvider& p = *config.GetPracticeSectionProvider();
  Read(p, PracticeSectionProviderChart());
  EXPECT_TRUE(p.SectionAfterLast().Null());
  // The second argument is the last section chosen: after 0 comes verse_1, while 2 in the later
  // call is the chorus, which nothing follows.
  config.SetPracticeSection(1, 0);
  EXPECT_EQ(p.SectionAfterLast(), Symbol("verse_1"));
  config.SetPracticeSection(1, 2);
  EXPECT_TRUE(p.SectionAfterLast().Null());
  // No game: section bounds are 0, and 0 to 1 in ticks.
  float start = -1, end = -1;
  // Both values go in as -1, so the zeros show that the call wrote them.
  config.GetSectionBounds(1, start, end);
  EXPECT_EQ(start, 0.0f);
  EXPECT_EQ(end, 0.0f);
}

TEST(PracticeSectionProvider, AChartWithoutMarkersOrUnreadableListsTheWholeSongAlone) {
  PracticeSectionProvider p;
  MidiFileWriter w(480);
  w.AddTrack().Tempo(0, 500000);
  w.AddTrack().Note(960, 60, 0, 60);
  Read(p, w.Bytes());
  EXPECT_EQ(p.NumData(), 1);
  EXPECT_EQ(p.GetSection(-1).mEndTick, 1020);  // the note off
  NoticeCatcher notices;
  // The header breaks off two bytes into its length field. The same provider is read again, so the
  // failed read must also drop the end tick of 1020 left by the first.
  Read(p, {'M', 'T', 'h', 'd', 0, 0});
  EXPECT_EQ(p.NumSections(), 0);
  EXPECT_EQ(p.GetSection(-1).mEndTick, 0);
  // A section past the list is the whole song, with a notice.
  int before = notices.Count();
  EXPECT_EQ(p.GetSection(5).mName, Symbol("full_song"));
  EXPECT_EQ(notices.Count(), before + 1);
}

}  // namespace
