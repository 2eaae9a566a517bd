// MIDI reading: the callback trace of edge files read at once and a few events per poll, the
// maps the reader builds and offers, skipping tracks, and Japanese lyrics.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "midi/MidiWriter.h"
#include "platform/System.h"
#include "songdata/MidiTrace.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"

namespace {
using MidiReaderLines = std::vector<std::string>;

struct TraceCase {
  const char* name;
  // Called once per case; the same bytes are then read in each of the ways the test tries.
  std::function<std::vector<uint8_t>()> file;
  MidiReaderLines expected;
};

// A tempo track and one of notes, as every chart has.
std::vector<uint8_t> TwoTracks(int division, const std::function<void(MidiTrackWriter&)>& notes) {
  // The tempo track comes first and another follows, so the traces of these files have a "maps"
  // line before the first "end".
  MidiFileWriter w(division);
  w.AddTrack("tempo").Tempo(0, 500000);
  notes(w.AddTrack("notes"));
  return w.Bytes();
}

// The track has no name and no other follows it, so the traces have neither a name line nor a
// "maps" line.
std::vector<uint8_t> OneTrack(const std::function<void(MidiTrackWriter&)>& events) {
  MidiFileWriter w(480);
  events(w.AddTrack());
  return w.Bytes();
}

const TraceCase kTraceCases[] = {
    {"division 960: 960 file ticks are a beat",
     [] { return TwoTracks(960, [](MidiTrackWriter& t) { t.Note(960, 480, 0, 60, 100); }); },
     {"track 0", "0 text3 tempo", "0 tempo 500000", "maps", "end", "track 1", "0 text3 notes",
      "480 90 60 100", "720 80 60 0", "end", "all"}},
    {"division 96: one file tick is five",
     [] { return TwoTracks(96, [](MidiTrackWriter& t) { t.Note(1, 96, 2, 61, 90); }); },
     {"track 0", "0 text3 tempo", "0 tempo 500000", "maps", "end", "track 1", "0 text3 notes",
      "5 92 61 90", "485 82 61 0", "end", "all"}},
    {"running status carries across a meta event and a system-exclusive event",
     [] {
       return OneTrack([](MidiTrackWriter& t) {
         t.SetRunningStatus(true);
         t.NoteOn(0, 1, 60, 100);
         t.Text(10, 1, "between");
         t.NoteOn(20, 1, 62, 101);
         // The writer repeats no status byte after the text or this event, so the note at tick 40
         // still runs on the 0x91 written at tick 0. A reader that forgot it here would lose the
         // note.
         t.Sysex(30, {0x7E, 0x7F, 0x09, 0x01, 0xF7});
         t.NoteOn(40, 1, 64, 102);
       });
     },
     {"track 0", "0 91 60 100", "10 text1 between", "20 91 62 101", "40 91 64 102", "end", "all"}},
    {"a note on of velocity 0 is a note off of the same channel",
     [] {
       return OneTrack([](MidiTrackWriter& t) {
         // The end of the note is written as a note on of velocity 0, so the file has 0x93 where
         // the trace must show 83.
         t.SetNoteOffAsNoteOn(true);
         t.Note(0, 480, 3, 60, 100);
       });
     },
     {"track 0", "0 93 60 100", "480 83 60 0", "end", "all"}},
    {"at one tick: texts, then note offs, control changes, note ons; other messages dropped",
     [] {
       return OneTrack([](MidiTrackWriter& t) {
         t.NoteOn(0, 0, 60, 100);
         // The events of tick 480 are added in an order unlike the expected one: the text and the
         // note off come last here and first in the trace.
         t.NoteOn(480, 0, 64, 100);
         t.ControlChange(480, 0, 7, 100);
         t.ProgramChange(480, 0, 5);
         t.PitchBend(480, 0, 0x2100);
         t.ChannelPressure(480, 0, 30);
         t.PolyPressure(480, 0, 64, 20);
         t.Text(480, 6, "marker");
         t.NoteOff(480, 0, 60, 64);
       });
     },
     {"track 0", "0 90 60 100", "480 text6 marker", "480 80 60 64", "480 b0 7 100", "480 90 64 100",
      "end", "all"}},
    {"a meta event is skipped by its declared length, however much of it is read",
     [] {
       return OneTrack([](MidiTrackWriter& t) {
         t.Meta(0, 0x51, {0x07, 0xA1, 0x20, 0x55}, 4);  // a tempo of four bytes
         // 3 is a power of two, hence 6/8. The fifth byte, 99, has to be skipped: read as the next
         // delta time it would shift every event after it, which the note at tick 10 would show.
         t.Meta(0, 0x58, {6, 3, 24, 8, 99});            // a time signature of five
         t.Meta(0, 0x7F, {1, 2, 3});                    // not a type the reader knows
         t.NoteOn(10, 0, 60, 100);
       });
     },
     {"track 0", "0 tempo 500000", "0 timesig 6/8", "10 90 60 100", "end", "all"}},
    {"a text of 300 bytes is cut to 255",
     [] {
       return OneTrack([](MidiTrackWriter& t) {
         // The note that follows shows that the 45 bytes cut from the text were still read past.
         t.Lyric(0, std::string(300, 'x'));
         t.NoteOn(1, 0, 60, 100);
       });
     },
     {"track 0", "0 text5 " + std::string(255, 'x'), "1 90 60 100", "end", "all"}},
    {"a file of one track never offers its maps",
     [] { return OneTrack([](MidiTrackWriter& t) { t.Tempo(0, 600000); }); },
     {"track 0", "0 tempo 600000", "end", "all"}},
    {"a file of no tracks only ends",
     [] { return MidiFileWriter(480).Bytes(); },
     {"all"}},
    {"the maps are offered once, after the first of three tracks",
     [] {
       MidiFileWriter w(480);
       // The signature is in the first track, so it is already in the maps when they are offered
       // at that track's end.
       w.AddTrack().TimeSig(0, 3, 2);
       w.AddTrack().NoteOn(0, 0, 60, 1);
       w.AddTrack().NoteOn(0, 0, 61, 1);
       return w.Bytes();
     },
     {"track 0", "0 timesig 3/4", "maps", "end", "track 1", "0 90 60 1", "end", "track 2", "0 90 61 1",
      "end", "all"}},
};

TEST(MidiReader, TraceOfEdgeFilesAtOnceAndPerPoll) {
  for (const TraceCase& c : kTraceCases) {
    std::vector<uint8_t> bytes = c.file();
    // Made before the first reading, so the count at the end covers all four readings of the case.
    NoticeCatcher notices;
    EXPECT_EQ(TraceMidi(bytes), c.expected) << c.name;
    // 1, 3 and 20 events a poll split the files at different places, in the middle of a tick among
    // them; the trace may not depend on it.
    for (int perPoll : {1, 3, 20}) EXPECT_EQ(TraceMidi(bytes, perPoll), c.expected) << c.name << ", " << perPoll << " a poll";
    EXPECT_EQ(notices.Count(), 0) << c.name << ": " << notices.Last();
  }
}

TEST(MidiReader, TheWriterDropsRepeatedStatusBytesOnlyWhenAsked) {
  auto notes = [](bool running) {
    return OneTrack([running](MidiTrackWriter& t) {
      t.SetRunningStatus(running);
      t.NoteOn(0, 1, 60, 100);
      t.Text(10, 1, "x");
      t.NoteOn(20, 1, 62, 100);
    });
  };
  std::vector<uint8_t> plain = notes(false), running = notes(true);
  // 0x91 occurs in these files only as the status byte, so counting that value over the whole file
  // counts the note ons that carry one.
  EXPECT_EQ(std::count(plain.begin(), plain.end(), 0x91), 2);
  EXPECT_EQ(std::count(running.begin(), running.end(), 0x91), 1);
}

TEST(MidiReader, BuildsTheTempoAndMeasureMapsAndHandsThemOver) {
  // Division 960: the second tempo at file tick 1920 is tick 960; 6/8 from the third measure.
  MidiFileWriter w(960);
  MidiTrackWriter& tempo = w.AddTrack("tempo");
  tempo.Tempo(0, 500000);
  // One beat of this file is 960 file ticks, so the reader halves each position: 1920 becomes tick
  // 960.
  tempo.Tempo(1920, 250000);
  tempo.TimeSig(0, 3, 2);
  // File tick 5760 is tick 2880, two 3/4 measures of 1440 ticks. The power 3 gives the denominator
  // 8.
  tempo.TimeSig(5760, 6, 3);
  w.AddTrack("notes").NoteOn(0, 0, 60, 100);
  std::vector<uint8_t> bytes = w.Bytes();

  // The stream is made over the vector's own memory, so the vector is kept in place until the
  // reader is done.
  BufStream stream(bytes.data(), int(bytes.size()));
  MidiTrace trace;
  MidiReader reader(stream, trace, "maps.mid");
  reader.ReadAllTracks();
  // The trace accepts maps unless told otherwise, so it owns them from here and deletes them in
  // its destructor.
  ASSERT_NE(trace.mTempo, nullptr);
  ASSERT_NE(trace.mMeasures, nullptr);
  // The reader goes on using the map it handed over, so a receiver must not delete it while the
  // reader still has tracks to read.
  EXPECT_EQ(reader.GetTempoMap(), trace.mTempo);

  EXPECT_EQ(trace.mTempo->GetNumTempoChangePoints(), 2);
  // Two beats of 500 ms make 1000 at tick 960; the third beat, at the faster tempo, adds 250 and
  // gives 1250 at tick 1440.
  EXPECT_FLOAT_EQ(trace.mTempo->TickToTime(960), 1000);
  EXPECT_FLOAT_EQ(trace.mTempo->TickToTime(1440), 1250);

  ASSERT_EQ(trace.mMeasures->NumChanges(), 2);
  EXPECT_EQ(trace.mMeasures->Change(0).numerator, 3);
  // Measures count from 0 in the map, so the third measure is number 2.
  EXPECT_EQ(trace.mMeasures->Change(1).measure, 2);
  EXPECT_EQ(trace.mMeasures->Change(1).denominator, 8);
  // Two 3/4 measures and one 6/8 measure have gone by, and the printed position counts from one,
  // so this is the start of measure 4.
  EXPECT_STREQ(TickFormat(2880 + 1440, *trace.mMeasures), "4:1:000");  // 6/8 measures of 1440 ticks

  // Faults a receiver finds name the file and the position.
  NoticeCatcher notices;
  // 480 ticks into the third measure is printed as beat 2, in 6/8 as well: a printed beat is 480
  // ticks there too.
  trace.Error("a fault", 2880 + 480);
  // A negative tick leaves the position out of the notice.
  trace.Error("no position", -1);
  EXPECT_TRUE(notices.Saw("maps.mid (3:2:000): a fault"));
  EXPECT_TRUE(notices.Saw("maps.mid: no position"));
}

TEST(MidiReader, SkippingTracksFromACallback) {
  // The lambda is called on the spot, so file is the finished bytes, shared by every case.
  auto file = [] {
    MidiFileWriter w(480);
    w.AddTrack("tempo").Tempo(0, 500000);
    MidiTrackWriter& a = w.AddTrack("skipped");
    a.NoteOn(0, 0, 60, 100);
    a.Text(0, 1, "after the name");
    a.NoteOn(480, 0, 62, 100);
    w.AddTrack("kept").NoteOn(0, 0, 64, 100);
    return w.Bytes();
  }();
  struct Case {
    const char* skipOn;
    MidiReaderLines expected;
  } cases[] = {
      // The name is the track's first event: nothing of the rest arrives, not even its tick's notes.
      {"skipped",
       {"track 0", "0 text3 tempo", "0 tempo 500000", "maps", "end", "track 1", "0 text3 skipped", "end",
        "track 2", "0 text3 kept", "0 90 64 100", "end", "all"}},
      // In the last track the file ends at once.
      {"kept",
       {"track 0", "0 text3 tempo", "0 tempo 500000", "maps", "end", "track 1", "0 text3 skipped",
        "0 text1 after the name", "0 90 60 100", "480 90 62 100", "end", "track 2", "0 text3 kept", "end",
        "all"}},
      // Skipping the first track offers no maps.
      {"tempo",
       {"track 0", "0 text3 tempo", "end", "track 1", "0 text3 skipped", "0 text1 after the name",
        "0 90 60 100", "480 90 62 100", "end", "track 2", "0 text3 kept", "0 90 64 100", "end", "all"}},
  };
  for (const Case& c : cases) {
    for (int perPoll : {0, 1, 20}) {
      // The skip is asked for from inside OnText, while events of the same tick may still be
      // waiting. The poll sizes move that moment to the start, middle and end of a poll.
      EXPECT_EQ(TraceMidi(file, perPoll, [&](MidiTrace& t) { t.mSkipOn = c.skipOn; }), c.expected)
          << c.skipOn << ", " << perPoll << " a poll";
    }
  }
}

TEST(MidiReader, PollingAfterTheEndDoesNothing) {
  std::vector<uint8_t> bytes = OneTrack([](MidiTrackWriter& t) { t.NoteOn(0, 0, 60, 100); });
  BufStream stream(bytes.data(), int(bytes.size()));
  MidiTrace trace;
  MidiReader reader(stream, trace, "done.mid");
  EXPECT_FALSE(reader.ReadSomeEvents(2));  // the header, then the track's header
  // ReadSomeEvents returns true once the file is over; until then the loop polls again.
  while (!reader.ReadSomeEvents(20)) {
  }
  size_t lines = trace.mLines.size();
  // A finished reader keeps reporting that it is done, while ReadTrack reports that there was no
  // track to read. Neither these calls nor a skip may reach the receiver, so the trace keeps its
  // length.
  EXPECT_TRUE(reader.ReadSomeEvents(20));
  EXPECT_FALSE(reader.ReadTrack());
  reader.SkipCurrentTrack();
  EXPECT_EQ(trace.mLines.size(), lines);
}

TEST(MidiReader, AReceiverOutlivesItsReader) {
  std::vector<uint8_t> bytes = OneTrack([](MidiTrackWriter& t) { t.NoteOn(0, 0, 60, 100); });
  BufStream stream(bytes.data(), int(bytes.size()));
  MidiTrace trace;
  {
    MidiReader reader(stream, trace, "gone.mid");
    EXPECT_EQ(trace.GetMidiReader(), &reader);
    reader.ReadAllTracks();
  }
  // The reader takes itself out of its receiver when it is destroyed. Without that, the two calls
  // below would go through a pointer to a dead object.
  EXPECT_EQ(trace.GetMidiReader(), nullptr);
  NoticeCatcher notices;
  trace.SkipCurrentTrack();
  trace.Error("late", 480);
  // With no reader there is no file name to ask for, so only the end of the notice is checked.
  EXPECT_TRUE(notices.Saw(": late"));
}

TEST(MidiReader, JapaneseTextsAfterAnAtSignBecomeKatakana) {
  ScopedConfig config(
      "(system (language (supported (eng jpn)) (default eng)))"
      "(katakana (ka \"\xE3\x82\xAB\") (ki \"\xE3\x82\xAD\") (tt \"\xE3\x83\x83\") (e \"\xE3\x82\xA8\")"
      " (~ \"\xE3\x83\xBC\"))");
  SetSystemLanguage("jpn", false);
  // Stops here if the language was not taken, since every expected text below depends on it.
  ASSERT_EQ(SystemLanguage(), Symbol("jpn"));
  std::vector<uint8_t> bytes = OneTrack([](MidiTrackWriter& t) {
    // The text before the at sign and the closing hyphen are both dropped, leaving the one sign
    // for "ka".
    t.Lyric(0, "yes@ka-");
    // Split as ki, tt, e: the double consonant has an entry of its own and is looked up as one
    // piece.
    t.Text(1, 1, "@kitte");
    // The tilde has an entry and becomes the long-vowel mark; the number sign has none and is kept
    // as it is.
    t.Lyric(2, "@ka~#");
    // No entry matches, so the whole text turns into MISSING and a notice names the syllables.
    t.Lyric(3, "@zo");
    t.Lyric(4, "plain");
    t.TrackName(5, "@ka");  // only texts and lyrics are read out
  });
  NoticeCatcher notices;
  MidiReaderLines lines = TraceMidi(bytes);
  // The language is global, so it is set back before the checks. The second reading at the end
  // needs it as well.
  SetSystemLanguage("eng", false);
  EXPECT_EQ(lines, (MidiReaderLines{"track 0", "0 text5 \xE3\x82\xAB", "1 text1 \xE3\x82\xAD\xE3\x83\x83\xE3\x82\xA8",
                          "2 text5 \xE3\x82\xAB\xE3\x83\xBC#", "3 text5 MISSING", "4 text5 plain",
                          "5 text3 @ka", "end", "all"}));
  EXPECT_TRUE(notices.Saw("Failed katakana lookup for \"zo\"."));

  // In another language the same file reads as written.
  EXPECT_EQ(TraceMidi(bytes)[1], "0 text5 yes@ka-");
}

}  // namespace
