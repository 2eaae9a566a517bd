// MidiReader: reads a standard MIDI file from a stream, track by track, at 480 ticks a beat; builds
// the song's tempo and measure maps and hands every event to a MidiReceiver.
#pragma once

#include <cstdint>
#include <vector>

#include "util/String.h"

class BinStream;
class DataArray;
class MeasureMap;
class MidiReader;
class MultiTempoTempoMap;
class TempoMap;

// What a reader tells. A receiver may call SkipCurrentTrack from any callback.
class MidiReceiver {
 public:
  MidiReceiver() {}
  virtual ~MidiReceiver() {}
  MidiReceiver(const MidiReceiver&) = delete;
  MidiReceiver& operator=(const MidiReceiver&) = delete;

  // The track's 0-based index, cut to 8 bits.
  virtual void OnNewTrack(unsigned char track) = 0;
  virtual void OnEndOfTrack() = 0;
  virtual void OnAllTracksRead() = 0;
  // Note on, note off (a note on of velocity 0 arrives as a note off, its velocity kept) and
  // control change only. At one tick every note off precedes every control change, which
  // precede every note on; the order among equals is not defined.
  virtual void OnMidiMessage(int tick, unsigned char status, unsigned char data1,
                             unsigned char data2) = 0;
  // Meta types 1 to 7, at most 255 bytes. A tick's texts come before its channel messages.
  virtual void OnText(int tick, const char* text, unsigned char type) = 0;
  virtual void OnTempo(int tick, int microsecondsPerQuarter) {}
  virtual void OnTimeSig(int tick, int numerator, int denominator) {}
  // Offered once, after the first track of a file of two or more tracks. True takes both maps:
  // the receiver deletes them, and keeps them while the reader lives.
  virtual bool OnAcceptMaps(TempoMap* tempo, MeasureMap* measures) { return false; }
  // The reader sets itself here when made and clears itself when deleted.
  virtual void SetMidiReader(MidiReader* reader) { mReader = reader; }
  MidiReader* GetMidiReader() const { return mReader; }

  void SkipCurrentTrack();
  // A fault found in the file, as a notice naming the file and, unless tick is -1, the position
  // (measure:beat:tick). Reading goes on.
  void Error(const char* text, int tick);

 protected:
  MidiReader* mReader = nullptr;
};

// A variable-length number as the file stores it: 7 bits a byte, high groups first; no limit on
// the bytes, wrapping at 32 bits.
class MidiVarLenNumber {
 public:
  explicit MidiVarLenNumber(BinStream& stream);
  uint32_t Value() const { return mValue; }

 private:
  uint32_t mValue = 0;
};

// 120 beats a minute, in microseconds a beat: the tempo of a file before its first tempo event.
constexpr int kMidiDefaultTempo = 500000;

struct MidiChunkID {
  static const char kMThd[4];
  static const char kMTrk[4];
};

class MidiReader {
 public:
  // One queued channel message; its tick is the queue's.
  struct Midi {
    unsigned char mStatus;
    unsigned char mData1;
    unsigned char mData2;
  };
  typedef bool MidiLess(const Midi& a, const Midi& b);

  // The stream and the receiver stay the caller's. The file name is for messages only; a reader
  // without one (a pre-scan whose faults the real reading reports) gives no notices of its own.
  MidiReader(BinStream& stream, MidiReceiver& receiver, const char* filename);
  ~MidiReader();
  MidiReader(const MidiReader&) = delete;
  MidiReader& operator=(const MidiReader&) = delete;

  // The whole file, from the stream's start.
  void ReadAllTracks();
  // Reads up to the next track header or the end; true when another track follows.
  bool ReadTrack();
  // At most count steps; true once the file is done.
  bool ReadSomeEvents(int count);
  // One step: the file header, a track header or one event.
  void ReadNextEvent();
  void SkipCurrentTrack();

  const char* GetFilename() const { return mFilename.c_str(); }
  // The maps being built; after a receiver took them they are the receiver's.
  TempoMap* GetTempoMap() const;
  const MeasureMap* GetMeasureMap() const { return mMeasureMap; }
  bool Done() const { return mState == kDone; }

 private:
  enum State { kFileHeader = 0, kTrackHeader = 1, kTrackEvents = 2, kDone = 3 };

  void Init();
  void ReadFileHeader();
  void ReadTrackHeader();
  void ReadEvent();
  void ReadMetaEvent(int tick);
  void ReadText(int tick, int type, uint32_t length);
  void ReadTempo(int tick, uint32_t length);
  void ReadTimeSig(int tick, uint32_t length);
  void EndOfTrack();
  void EndLastTrack();
  void DeliverQueue();
  // Moves the stream to an absolute position; false (the file ended) when it lies beyond, and
  // the stream is left at its end.
  bool SeekTo(int64_t pos);
  // Reads stop at the end without failing the stream: false, and the reader has run short.
  bool Take(void* data, int bytes);
  unsigned char ReadByte();
  uint32_t ReadBig(int bytes);
  uint32_t ReadVarLen();
  bool Failed();
  // The file is damaged past reading on: a notice, then the track and the file end.
  void Abandon(const char* why);
  void FileNotice(const char* what);

  BinStream& mStream;
  MidiReceiver& mReceiver;
  String mFilename;
  State mState = kFileHeader;
  int mNumTracks = 0;
  int mDivision = 0;  // file ticks a beat
  int mTicksPerBeat = 480;

  int64_t mEnd = 0;         // the stream's length
  int64_t mPos = 0;         // the stream's position, kept here: every read goes through Take
  bool mShort = false;      // a read ran into the end
  int mCutTrack = -1;       // a skipped track whose chunk runs past the end
  int64_t mTrackEnd = 0;    // stream position where the current track chunk ends
  int mTracksRead = 0;      // track headers read so far
  int64_t mTrackDelta = 0;  // the track's delta times so far, in file ticks
  unsigned char mRunningStatus = 0;
  bool mDroppedData = false;  // the track's data bytes without a status were named
  int mQueuedTick = -1;
  bool mTickClamped = false;
  std::vector<Midi> mQueue;
  MidiLess* mLess;

  MultiTempoTempoMap* mTempoMap = nullptr;
  bool mDefaultTempo = false;  // the map holds only the default point
  MeasureMap* mMeasureMap = nullptr;
  bool mOwnMaps = false;
  DataArray* mKatakana = nullptr;  // only when the language is Japanese

  // Texts are cut to 255 bytes; transliterated ones too.
  static constexpr int kTextSize = 256;
  char mText[kTextSize];
  char mKana[kTextSize];
};

// Note offs, control changes, program changes, channel pressure, pitch bend, polyphonic pressure,
// note ons, anything else: a is less when its kind comes first.
bool DefaultMidiLess(const MidiReader::Midi& a, const MidiReader::Midi& b);
