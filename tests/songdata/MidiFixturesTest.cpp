// MIDI files made by another MIDI library and by hand read the same as the same content written
// by our writer.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "midi/MidiWriter.h"
#include "songdata/MidiTrace.h"
#include "support/TestEnv.h"

namespace {
// Checks fixture files against the same content built in code by MidiFileWriter. Each test loads
// the fixture, writes its counterpart and passes both through TraceMidi, so what is compared is
// the callbacks a receiver gets rather than the bytes. The running-status test compares bytes as
// well. A fixture that cannot be opened comes back as an empty vector, which is why every test
// asserts on that before it traces anything.
std::vector<uint8_t> Fixture(const char* name) {
  std::ifstream f(std::string(TestDataDir()) + "/midi/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<uint8_t> OurChart() {
  // With 480 ticks to a beat the reader hands file ticks on unchanged, so the ticks written here
  // are those of the expected lines.
  MidiFileWriter w(480);
  MidiTrackWriter& tempo = w.AddTrack("tempo");
  tempo.Tempo(0, 500000);
  tempo.TimeSig(0, 4, 2);
  tempo.Tempo(1920, 400000);
  // The last argument is the power of two of the denominator: 3 and 2 are traced as 3/4.
  tempo.TimeSig(3840, 3, 2);
  MidiTrackWriter& part = w.AddTrack("PART GUITAR");
  part.ProgramChange(0, 0, 29);
  part.NoteOn(480, 0, 96, 100);
  part.NoteOn(480, 0, 97, 100);
  part.ControlChange(480, 0, 7, 90);
  part.Text(480, 1, "[play]");
  part.NoteOff(720, 0, 96, 64);
  // A note on of velocity 0 is traced as a note off, "720 80 97 0".
  part.NoteOn(720, 0, 97, 0);
  part.PitchBend(720, 0, 0x2000 + 1000);
  part.Sysex(840, {0x7E, 0x7F, 0x09, 0x01, 0xF7});
  part.NoteOn(960, 1, 60, 80);
  part.Lyric(960, "la");
  part.ChannelPressure(970, 1, 50);
  part.PolyPressure(970, 1, 60, 40);
  part.NoteOff(1440, 1, 60, 0);
  part.Text(2400, 6, "verse");
  MidiTrackWriter& events = w.AddTrack("EVENTS");
  events.Text(0, 1, "[section intro]");
  events.Text(3840, 1, "[end]");
  return w.Bytes();
}
}  // namespace

TEST(MidiFixtures, AFileWrittenByAnotherLibrary) {
  std::vector<uint8_t> theirs = Fixture("mido_chart.mid");
  ASSERT_FALSE(theirs.empty());
  std::vector<std::string> lines = TraceMidi(theirs);
  EXPECT_EQ(lines, TraceMidi(OurChart()));
  for (const char* line : {"3840 timesig 3/4", "maps", "480 text1 [play]", "720 80 96 64", "720 80 97 0",
                           "960 text5 la", "1440 81 60 0", "2400 text6 verse", "3840 text1 [end]", "all"}) {
    EXPECT_TRUE(Has(lines, line)) << line;
  }
  // 8 lines for the tempo track, 13 for the guitar, 5 for the events and the closing "all".
  // Program change, pitch bend, both pressures and the system-exclusive event add none.
  EXPECT_EQ(lines.size(), 27u);
}

TEST(MidiFixtures, AnotherDivisionAndFormatZero) {
  std::vector<uint8_t> theirs = Fixture("mido_division96.mid");
  ASSERT_FALSE(theirs.empty());
  // At 96 ticks to a beat each file tick becomes five: 1 is traced as 5 and 96 as 480.
  MidiFileWriter w(96, 0);
  MidiTrackWriter& t = w.AddTrack();
  t.Tempo(0, 600000);
  t.NoteOn(1, 9, 36, 127);
  t.NoteOn(1, 9, 38, 127);
  t.NoteOff(96, 9, 36);
  t.NoteOff(96, 9, 38);
  std::vector<std::string> lines = TraceMidi(theirs);
  EXPECT_EQ(lines, TraceMidi(w.Bytes()));
  EXPECT_EQ(lines.size(), 8u);
  EXPECT_TRUE(Has(lines, "5 99 38 127"));
  EXPECT_TRUE(Has(lines, "480 89 36 0"));
}

TEST(MidiFixtures, RunningStatusAcrossMetaEventsWrittenByHand) {
  std::vector<uint8_t> theirs = Fixture("running_status.mid");
  ASSERT_FALSE(theirs.empty());
  MidiFileWriter w(480, 0);
  MidiTrackWriter& t = w.AddTrack();
  t.SetRunningStatus(true);
  t.NoteOn(0, 2, 64, 100);
  t.Text(96, 1, "abc");
  t.NoteOn(96, 2, 66, 101);
  t.Sysex(288, {0x01, 0xF7});
  t.NoteOn(288, 2, 64, 0);
  // The trace shows no tick for the end of a track, so only the comparison of bytes below depends
  // on this one.
  t.SetEndTick(768);
  EXPECT_EQ(w.Bytes(), theirs);  // the writer makes the same bytes
  EXPECT_EQ(TraceMidi(theirs),
            (std::vector<std::string>{"track 0", "0 92 64 100", "96 text1 abc", "96 92 66 101", "288 82 64 0",
                                      "end", "all"}));
}
