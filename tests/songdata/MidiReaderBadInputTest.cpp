// MIDI reading of damaged files: every one ends (all at once and per poll) with its tracks closed
// and the file over, and the faults that end reading give a notice naming the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "midi/MidiWriter.h"
#include "songdata/MidiTrace.h"
#include "support/NoticeCatcher.h"

namespace {
using Lines = std::vector<std::string>;

// Each track that began ended, the file ended exactly once and last.
void ExpectClosed(const Lines& lines, const std::string& what) {
  // ASSERT leaves this function before back() could be called on an empty vector; the caller goes
  // on.
  ASSERT_FALSE(lines.empty()) << what;
  EXPECT_EQ(lines.back(), "all") << what;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "all"), 1) << what;
  int tracks = 0, ends = 0;
  for (const std::string& l : lines) {
    // rfind from position 0 is a test for a prefix. Event lines begin with their tick, so a text
    // event cannot be counted as a track.
    if (l.rfind("track ", 0) == 0) tracks++;
    if (l == "end") ends++;
  }
  EXPECT_EQ(tracks, ends) << what;
}

std::vector<uint8_t> Chart() {
  MidiFileWriter w(480);
  MidiTrackWriter& tempo = w.AddTrack("tempo");
  tempo.Tempo(0, 500000);
  tempo.TimeSig(0, 4, 2);
  MidiTrackWriter& notes = w.AddTrack("notes");
  notes.SetRunningStatus(true);
  for (int i = 0; i < 8; i++) notes.Note(i * 240, 120, 0, 60 + i, 100);
  // The lyric and the system-exclusive event are added after the notes but fall between them, at
  // ticks 480 and 600, so cuts also land inside variable-length events.
  notes.Lyric(480, "la");
  notes.Sysex(600, {1, 2, 3, 0xF7});
  return w.Bytes();
}

TEST(MidiReaderBadInput, EveryCutOfAFileEndsWithANotice) {
  std::vector<uint8_t> whole = Chart();
  // n stops short of the whole size, so every file here lacks at least its last byte; n = 0 is the
  // empty file.
  for (size_t n = 0; n < whole.size(); n++) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
    // 0 reads with ReadAllTracks; 1 and 7 read with ReadSomeEvents, so that the cut meets
    // different poll boundaries.
    for (int perPoll : {0, 1, 7}) {
      NoticeCatcher notices;
      Lines lines = TraceMidi(cut, perPoll, nullptr, "cut.mid");
      ExpectClosed(lines, "cut at " + std::to_string(n));
      EXPECT_TRUE(notices.Saw("cut.mid")) << "cut at " << n;
    }
  }
}

struct BadCase {
  const char* name;
  // A function rather than the bytes, so the static table holds no files and each one is built
  // when its case runs.
  std::function<std::vector<uint8_t>()> file;
  const char* notice;  // null: read without a notice
  Lines expected;      // empty: only closed
  const char* skipOn = "";  // a text that skips the rest of its track
};

// Adds no track, so the file is a bare header whatever count it declares.
std::vector<uint8_t> Header(int tracks, int division) {
  MidiFileWriter w(division);
  w.SetDeclaredTrackCount(tracks);
  return w.Bytes();
}

// The raw bytes are the first event data of the only track. The writer still adds its end-of-track
// event after them, so an event with too long a length claims those bytes too.
std::vector<uint8_t> WithRaw(const std::vector<uint8_t>& raw, int division = 480) {
  MidiFileWriter w(division);
  w.AddTrack().Raw(0, raw);
  return w.Bytes();
}

const BadCase kBadCases[] = {
    {"an empty file", [] { return std::vector<uint8_t>(); }, "too short", {"all"}},
    {"a header of 4 bytes", [] { return std::vector<uint8_t>{'M', 'T', 'h', 'd'}; }, "too short", {"all"}},
    {"division 0", [] { return Header(1, 0); }, "division 0", {"all"}},
    {"time-code timing", [] { return Header(1, 0xE728); }, "is not supported", {"all"}},
    {"more tracks declared than there are",
     [] {
       MidiFileWriter w(480);
       // 65535 is the most a 16-bit count can hold. The maps are still offered after the one real
       // track, since the declared count says that more will follow.
       w.SetDeclaredTrackCount(65535);
       w.AddTrack().NoteOn(0, 0, 60, 100);
       return w.Bytes();
     },
     "before track 2 of 65535", {"track 0", "0 90 60 100", "maps", "end", "all"}},
    {"a skipped track whose chunk length runs past the end",
     [] {
       MidiFileWriter w(480);
       MidiTrackWriter& t = w.AddTrack("tempo");
       // The length fits an int, but the track's data starts at byte 22, after a 14-byte file
       // header and an 8-byte chunk header, and 22 + 0x7FFFFFF0 is past the int range. Skipping on
       // "tempo" makes the reader use this length, and the second track is not reached.
       t.SetDeclaredLength(0x7FFFFFF0);
       w.AddTrack("notes");
       return w.Bytes();
     },
     "ends inside track 0", {"track 0", "0 text3 tempo", "end", "all"}, "tempo"},
    {"a track without its end-of-track event ends with its chunk",
     [] {
       MidiFileWriter w(480);
       MidiTrackWriter& t = w.AddTrack();
       t.NoteOn(0, 0, 60, 100);
       // The missing event costs only a notice: track 1 is expected in full, so reading has to
       // resume exactly at the next chunk.
       t.OmitEndOfTrack();
       w.AddTrack().NoteOn(0, 0, 61, 100);
       return w.Bytes();
     },
     "no end-of-track", {"track 0", "0 90 60 100", "maps", "end", "track 1", "0 90 61 100", "end", "all"}},
    {"a data byte with no running status is dropped",
     [] {
       MidiFileWriter w(480);
       MidiTrackWriter& t = w.AddTrack();
       // 0x3C is below 0x80 and no status came before it. Only that byte may be dropped, or the
       // note on after it would be read out of step.
       t.Raw(0, {0x3C});
       t.NoteOn(0, 0, 60, 100);
       return w.Bytes();
     },
     "no status to run on", {"track 0", "0 90 60 100", "end", "all"}},
    {"ticks past the int range are held at the last tick",
     [] {
       // With one file tick to a beat, each file tick counts for 480 ticks.
       MidiFileWriter w(1);
       MidiTrackWriter& t = w.AddTrack();
       t.NoteOn(0x0FFFFFFF, 0, 60, 100);
       // The two deltas, 268435455 and 268435454, both fit a four-byte variable-length number.
       // Times 480 each position is far beyond 2147483647, so both events are held at that tick,
       // where the note off sorts before the note on.
       t.NoteOff(0x0FFFFFFF * 2 - 1, 0, 60);
       return w.Bytes();
     },
     "beyond the last tick", {"track 0", "2147483647 80 60 0", "2147483647 90 60 100", "end", "all"}},
    {"a system-exclusive event longer than the file", [] { return WithRaw({0xF0, 0x8F, 0xFF, 0xFF, 0x7F}); },
     "past the end of the file", {"track 0", "end", "all"}},
    {"a meta event longer than the file", [] { return WithRaw({0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}); },
     "past the end of the file", {"track 0", "end", "all"}},
    {"a tempo too short to hold one", [] { return WithRaw({0xFF, 0x51, 0x02, 0x07, 0xA1}); },
     "tempo event of 2 bytes", {"track 0", "end", "all"}},
    {"a time signature of a huge denominator", [] { return WithRaw({0xFF, 0x58, 0x04, 0x04, 0xFF, 24, 8}); },
     "denominator 2^255", {"track 0", "end", "all"}},
    {"a tempo change before an earlier one stays out of the map",
     [] {
       MidiFileWriter w(480);
       w.AddTrack().Tempo(480, 500000);
       // Track 1 starts again at tick 0, behind the change at 480 that is already in the map. The
       // receiver still gets the tempo callback; only the map goes without it.
       w.AddTrack().Tempo(0, 400000);
       return w.Bytes();
     },
     "comes before an earlier one",
     {"track 0", "480 tempo 500000", "maps", "end", "track 1", "0 tempo 400000", "end", "all"}},
    {"a delta time of continuation bytes up to the end of the file",
     [] {
       MidiFileWriter w(480);
       MidiTrackWriter& t = w.AddTrack();
       std::vector<uint8_t> raw{0x90, 60, 100};
       // Every 0xFF has its continuation bit set, so the delta time after the note finds no last
       // byte and reading has to be stopped by the end of the file.
       raw.insert(raw.end(), 64, 0xFF);
       t.Raw(0, raw);
       t.OmitEndOfTrack();
       return w.Bytes();
     },
     "ends inside track 0", {"track 0", "0 90 60 100", "end", "all"}},
};

TEST(MidiReaderBadInput, DamagedFilesAreBoundedOrRefused) {
  for (const BadCase& c : kBadCases) {
    std::vector<uint8_t> bytes = c.file();
    for (int perPoll : {0, 1, 5}) {
      NoticeCatcher notices;
      Lines lines = TraceMidi(bytes, perPoll, [&](MidiTrace& t) {
        // The trace still writes "maps" but refuses them, so it takes no ownership and its
        // destructor has nothing to delete.
        t.mAccept = false;
        t.mSkipOn = c.skipOn;
      }, "bad.mid");
      ExpectClosed(lines, c.name);
      if (!c.expected.empty()) {
        EXPECT_EQ(lines, c.expected) << c.name << ", " << perPoll << " a poll";
      }
      if (c.notice) {
        EXPECT_TRUE(notices.Saw(c.notice)) << c.name << ": " << notices.Last();
        EXPECT_TRUE(notices.Saw("bad.mid")) << c.name;
      } else {
        EXPECT_EQ(notices.Count(), 0) << c.name << ": " << notices.Last();
      }
    }
  }
}

TEST(MidiReaderBadInput, DivisionsThatWouldOverflow32BitTicks) {
  // At 15360 a beat, 32-bit arithmetic would wrap after 291 beats.
  MidiFileWriter w(15360);
  w.AddTrack().NoteOn(300 * 15360, 0, 60, 100);
  EXPECT_EQ(TraceMidi(w.Bytes())[1], "144000 90 60 100");
}

TEST(MidiReaderBadInput, TextsOfAnyBytes) {
  std::string all;
  // Starts at 1 because a zero byte would end the text. That makes 255 bytes, the longest text the
  // reader passes on uncut.
  for (int b = 1; b < 256; b++) all += char(b);
  MidiFileWriter w(480);
  MidiTrackWriter& t = w.AddTrack();
  t.Text(0, 1, all);
  // The explicit length of 12 keeps the zero byte and "after" in the string; without it the
  // constructor would stop at "before" and the case would test nothing.
  t.Text(1, 2, std::string("before\0after", 12));
  Lines lines = TraceMidi(w.Bytes());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "0 text1 " + all);
  EXPECT_EQ(lines[2], "1 text2 before");  // texts reach receivers as C strings
}

}  // namespace
