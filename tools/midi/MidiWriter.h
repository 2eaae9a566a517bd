// MidiWriter: writes standard MIDI files from events at absolute ticks, for the chart tool and for
// tests, which also need files a careful writer would never make (running status kept across
// meta events, lying lengths, raw bytes, a missing end of track).
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

// Appends the standard variable-length form of v (1 to 5 bytes).
void MidiAppendVarLen(std::vector<uint8_t>& out, uint32_t v);

class MidiTrackWriter {
 public:
  // Events at one tick keep the order they were added in; ticks may be added in any order.
  void NoteOn(int tick, int channel, int note, int velocity);
  // As a note-off status, or as a note on of velocity 0 while NoteOffAsNoteOn is set.
  void NoteOff(int tick, int channel, int note, int velocity = 0);
  // A note on at tick and its note off at tick + length.
  void Note(int tick, int length, int channel, int note, int velocity = 100);
  void ControlChange(int tick, int channel, int controller, int value);
  void ProgramChange(int tick, int channel, int program);
  void ChannelPressure(int tick, int channel, int pressure);
  void PolyPressure(int tick, int channel, int note, int pressure);
  // value is 14 bits, 0x2000 the centre.
  void PitchBend(int tick, int channel, int value);

  // A meta event; a declared length of -1 is the payload's own.
  void Meta(int tick, int type, const std::vector<uint8_t>& payload, int64_t declaredLength = -1);
  void Text(int tick, int type, const std::string& text);
  void TrackName(int tick, const std::string& name) { Text(tick, 3, name); }
  void Lyric(int tick, const std::string& text) { Text(tick, 5, text); }
  void Tempo(int tick, int microsecondsPerQuarter);
  // The denominator as the power of two the file stores.
  void TimeSig(int tick, int numerator, int denominatorPower, int clocks = 24, int thirtySeconds = 8);
  // Status 0xF0, the length, then the bytes (which normally end with 0xF7).
  void Sysex(int tick, const std::vector<uint8_t>& bytes);
  // Bytes written as they are after the event's delta time; they end any running status.
  void Raw(int tick, const std::vector<uint8_t>& bytes);

  // Channel messages drop a status equal to the last channel status written, across meta and
  // system-exclusive events too. Off by default.
  void SetRunningStatus(bool on) { mRunningStatus = on; }
  void SetNoteOffAsNoteOn(bool on) { mNoteOffAsNoteOn = on; }
  // The end-of-track event goes at the last event's tick unless given a later one; it can be left out.
  void SetEndTick(int tick) { mEndTick = tick; }
  void OmitEndOfTrack() { mEndOfTrack = false; }
  // The chunk length written in place of the true one.
  void SetDeclaredLength(uint32_t length) { mDeclaredLength = int64_t(length); }

  // The chunk: "MTrk", its length, the events.
  std::vector<uint8_t> Chunk() const;

 private:
  enum Kind { kChannel, kMeta, kSysex, kRaw };
  struct Event {
    int tick;
    int order;
    Kind kind;
    std::vector<uint8_t> bytes;  // a channel message's status and data, or the whole event
  };
  void Add(int tick, Kind kind, std::vector<uint8_t> bytes);
  void Channel(int tick, int status, int channel, std::initializer_list<int> data);

  std::vector<Event> mEvents;
  bool mRunningStatus = false;
  bool mNoteOffAsNoteOn = false;
  bool mEndOfTrack = true;
  int mEndTick = 0;
  int64_t mDeclaredLength = -1;
};

class MidiFileWriter {
 public:
  explicit MidiFileWriter(int division = 480, int format = 1) : mDivision(division), mFormat(format) {}

  // Tracks stay where they are: the references stay valid while the writer lives.
  MidiTrackWriter& AddTrack();
  // A track with a name event at tick 0.
  MidiTrackWriter& AddTrack(const std::string& name);
  int NumTracks() const { return int(mTracks.size()); }
  MidiTrackWriter& Track(int i) { return mTracks[size_t(i)]; }

  // Header fields written in place of the true ones.
  void SetDeclaredTrackCount(int count) { mDeclaredTracks = count; }
  void SetHeaderLength(uint32_t length) { mHeaderLength = length; }

  std::vector<uint8_t> Bytes() const;
  // False when the file cannot be written.
  bool Save(const std::string& path) const;

 private:
  int mDivision;
  int mFormat;
  int mDeclaredTracks = -1;
  uint32_t mHeaderLength = 6;
  std::deque<MidiTrackWriter> mTracks;
};
