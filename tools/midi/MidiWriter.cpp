// MidiWriter: events sorted by tick into delta times, chunks and the file header.
#include "midi/MidiWriter.h"

#include <algorithm>
#include <fstream>

namespace {
// High byte first, as every number in a MIDI chunk or file header is stored. Bits above the low 16
// are dropped: 480 (0x1E0) appends 01 E0.
void Append16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
void Append32(std::vector<uint8_t>& out, uint32_t v) {
  Append16(out, v >> 16);
  Append16(out, v);
}
}  // namespace

// Cuts v into 7-bit groups from the low end, then writes them in reverse, with 0x80 set on each
// but the last to say more follow. 480 splits into 0x60 and 0x03 and comes out as 83 60. The
// do-while makes 0 still yield one byte, 00, and five groups are enough for 32 bits.
void MidiAppendVarLen(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = uint8_t(v & 0x7F);
    v >>= 7;
  } while (v);
  while (n > 1) out.push_back(uint8_t(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

// Only appends; nothing is sorted until Chunk, so callers may add ticks in any order.
void MidiTrackWriter::Add(int tick, Kind kind, std::vector<uint8_t> bytes) {
  mEvents.push_back({tick, int(mEvents.size()), kind, std::move(bytes)});
}

// The masks keep a message well formed: the channel stays in the status byte's low four bits (16
// wraps to 0), and no data byte can have its top bit set and be taken for a status.
void MidiTrackWriter::Channel(int tick, int status, int channel, std::initializer_list<int> data) {
  std::vector<uint8_t> b{uint8_t(status | (channel & 0x0F))};
  for (int d : data) b.push_back(uint8_t(d & 0x7F));
  Add(tick, kChannel, std::move(b));
}

void MidiTrackWriter::NoteOn(int tick, int channel, int note, int velocity) {
  Channel(tick, 0x90, channel, {note, velocity});
}

// The note-on form loses the release velocity, but shares status 0x90 with the notes themselves,
// so running status can drop more bytes.
void MidiTrackWriter::NoteOff(int tick, int channel, int note, int velocity) {
  if (mNoteOffAsNoteOn) {
    Channel(tick, 0x90, channel, {note, 0});
  } else {
    Channel(tick, 0x80, channel, {note, velocity});
  }
}

// The note on is added first, so with length 0 both share a tick and the off still follows the on.
void MidiTrackWriter::Note(int tick, int length, int channel, int note, int velocity) {
  NoteOn(tick, channel, note, velocity);
  NoteOff(tick + length, channel, note);
}

void MidiTrackWriter::ControlChange(int tick, int channel, int controller, int value) {
  Channel(tick, 0xB0, channel, {controller, value});
}

void MidiTrackWriter::ProgramChange(int tick, int channel, int program) {
  Channel(tick, 0xC0, channel, {program});
}

void MidiTrackWriter::ChannelPressure(int tick, int channel, int pressure) {
  Channel(tick, 0xD0, channel, {pressure});
}

void MidiTrackWriter::PolyPressure(int tick, int channel, int note, int pressure) {
  Channel(tick, 0xA0, channel, {note, pressure});
}

// The low seven bits go first: the centre, 0x2000, is sent as 00 40.
void MidiTrackWriter::PitchBend(int tick, int channel, int value) {
  Channel(tick, 0xE0, channel, {value & 0x7F, (value >> 7) & 0x7F});
}

// declaredLength changes only the length field; the whole payload is written whatever it says.
void MidiTrackWriter::Meta(int tick, int type, const std::vector<uint8_t>& payload,
                           int64_t declaredLength) {
  std::vector<uint8_t> b{0xFF, uint8_t(type)};
  MidiAppendVarLen(b, uint32_t(declaredLength < 0 ? int64_t(payload.size()) : declaredLength));
  b.insert(b.end(), payload.begin(), payload.end());
  Add(tick, kMeta, std::move(b));
}

void MidiTrackWriter::Text(int tick, int type, const std::string& text) {
  Meta(tick, type, std::vector<uint8_t>(text.begin(), text.end()));
}

// Three bytes, high first: 500000 (120 quarters a minute) is 07 A1 20. Bits above 24 are lost.
void MidiTrackWriter::Tempo(int tick, int microsecondsPerQuarter) {
  uint32_t t = uint32_t(microsecondsPerQuarter);
  Meta(tick, 0x51, {uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t)});
}

// 6/8 time is numerator 6 and denominatorPower 3, since 2 to the 3rd is 8.
void MidiTrackWriter::TimeSig(int tick, int numerator, int denominatorPower, int clocks,
                              int thirtySeconds) {
  Meta(tick, 0x58,
       {uint8_t(numerator), uint8_t(denominatorPower), uint8_t(clocks), uint8_t(thirtySeconds)});
}

// The length counts the bytes after it, a closing 0xF7 included, but not the leading 0xF0.
void MidiTrackWriter::Sysex(int tick, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> b{0xF0};
  MidiAppendVarLen(b, uint32_t(bytes.size()));
  b.insert(b.end(), bytes.begin(), bytes.end());
  Add(tick, kSysex, std::move(b));
}

void MidiTrackWriter::Raw(int tick, const std::vector<uint8_t>& bytes) { Add(tick, kRaw, bytes); }

// Sorts pointers instead of the events, so the track is left unchanged and can be added to and
// written again.
std::vector<uint8_t> MidiTrackWriter::Chunk() const {
  std::vector<const Event*> order;
  order.reserve(mEvents.size());
  for (const Event& e : mEvents) order.push_back(&e);
  std::stable_sort(order.begin(), order.end(),
                   [](const Event* a, const Event* b) { return a->tick < b->tick; });

  std::vector<uint8_t> body;
  int last = 0;
  uint8_t status = 0;
  for (const Event* e : order) {
    // After the sort only negative ticks can lie before last, which starts at 0. They are moved to
    // 0, as a delta time cannot be negative.
    int tick = std::max(e->tick, last);
    MidiAppendVarLen(body, uint32_t(tick - last));
    last = tick;
    if (e->kind == kChannel) {
      // status starts at 0, which no channel message has, so the first one is written in full.
      bool drop = mRunningStatus && e->bytes[0] == status;
      body.insert(body.end(), e->bytes.begin() + (drop ? 1 : 0), e->bytes.end());
      status = e->bytes[0];
    } else {
      body.insert(body.end(), e->bytes.begin(), e->bytes.end());
      // Raw bytes may hold any status, so the next channel message must state its own. Meta and
      // system-exclusive events leave status alone.
      if (e->kind == kRaw) status = 0;
    }
  }
  if (mEndOfTrack) {
    int end = std::max(mEndTick, last);
    MidiAppendVarLen(body, uint32_t(end - last));
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
  }

  std::vector<uint8_t> out{'M', 'T', 'r', 'k'};
  // The body is built first because its size, end-of-track event included, is written ahead of it.
  Append32(out, mDeclaredLength < 0 ? uint32_t(body.size()) : uint32_t(mDeclaredLength));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

MidiTrackWriter& MidiFileWriter::AddTrack() {
  mTracks.emplace_back();
  return mTracks.back();
}

MidiTrackWriter& MidiFileWriter::AddTrack(const std::string& name) {
  MidiTrackWriter& t = AddTrack();
  t.TrackName(0, name);
  return t;
}

// The header length field can be overridden, but the same three 16-bit fields follow it
// regardless.
std::vector<uint8_t> MidiFileWriter::Bytes() const {
  std::vector<uint8_t> out{'M', 'T', 'h', 'd'};
  Append32(out, mHeaderLength);
  Append16(out, uint32_t(mFormat));
  Append16(out, uint32_t(mDeclaredTracks < 0 ? int(mTracks.size()) : mDeclaredTracks));
  Append16(out, uint32_t(mDivision));
  for (const MidiTrackWriter& t : mTracks) {
    std::vector<uint8_t> c = t.Chunk();
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

bool MidiFileWriter::Save(const std::string& path) const {
  std::vector<uint8_t> bytes = Bytes();
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}
