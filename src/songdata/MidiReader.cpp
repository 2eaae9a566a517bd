// MidiReader: the reading state machine over the stream, the per-tick queue of channel messages
// and the tempo and measure maps.
//
// The file is outside input. Every read target starts at 0, ticks are computed in 64 bits and
// held at the int range, and every length is followed only within the stream: a file that ends
// early, or whose lengths point past its end, ends the track and the file with a notice. Reads
// stop at the stream's end, measured when the reader is made, and never fail the stream itself:
// the song parser reads one stream in several passes, and each pass must find it sound. The stream
// only moves forward, so each step either consumes bytes or finishes. A track that reaches its
// chunk's end without an end-of-track event ends there.
#include "songdata/MidiReader.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "math/MeasureMap.h"
#include "math/TempoMap.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "songdata/Katakana.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

const char MidiChunkID::kMThd[4] = {'M', 'T', 'h', 'd'};
const char MidiChunkID::kMTrk[4] = {'M', 'T', 'r', 'k'};

namespace {
int Priority(unsigned char status) {
  switch (status & 0xF0) {
    case 0x80: return 1;
    case 0xB0: return 2;
    case 0xC0: return 3;
    case 0xD0: return 4;
    case 0xE0: return 5;
    case 0xA0: return 6;
    case 0x90: return 7;
    default: return 8;
  }
}
}  // namespace

bool DefaultMidiLess(const MidiReader::Midi& a, const MidiReader::Midi& b) {
  return Priority(a.mStatus) < Priority(b.mStatus);
}

MidiVarLenNumber::MidiVarLenNumber(BinStream& stream) {
  unsigned char b;
  do {
    b = 0;
    stream.Read(&b, 1);
    mValue = mValue * 128 + (b & 0x7F);
  } while (b & 0x80);
}

void MidiReceiver::SkipCurrentTrack() {
  if (mReader) mReader->SkipCurrentTrack();
}

void MidiReceiver::Error(const char* text, int tick) {
  const char* file = mReader ? mReader->GetFilename() : "";
  if (tick != -1 && mReader && mReader->GetMeasureMap()) {
    TheDebug.Notify(kNoticeMidi, "%s (%s): %s", file, TickFormat(tick, *mReader->GetMeasureMap()), text);
  } else {
    TheDebug.Notify(kNoticeMidi, "%s: %s", file, text);
  }
}

MidiReader::MidiReader(BinStream& stream, MidiReceiver& receiver, const char* filename)
    : mStream(stream), mReceiver(receiver), mFilename(filename ? filename : ""), mLess(DefaultMidiLess) {
  mText[0] = 0;
  mKana[0] = 0;
  Init();
}

void MidiReader::Init() {
  mPos = mStream.Tell();
  mStream.Seek(0, BinStream::kSeekEnd);
  mEnd = mStream.Tell();
  mStream.Seek(int(mPos), BinStream::kSeekBegin);
  mTempoMap = new MultiTempoTempoMap;
  // Until the file's first tempo event, the MIDI default.
  mTempoMap->AddTempoInfoPoint(0, kMidiDefaultTempo);
  mDefaultTempo = true;
  mMeasureMap = new MeasureMap;
  mOwnMaps = true;
  mReceiver.SetMidiReader(this);
  static const Symbol kJapanese("jpn");
  if (SystemLanguage() == kJapanese) {
    static const Symbol kKatakana("katakana");
    mKatakana = SystemConfig(kKatakana);
    if (!mKatakana) {
      TheDebug.Notify(kNoticeMidi,
                      "the required key (katakana) is missing from the configuration; lyrics stay as written");
    }
  }
}

MidiReader::~MidiReader() {
  // So that a receiver outliving its reader holds no dangling pointer.
  if (mReceiver.GetMidiReader() == this) mReceiver.SetMidiReader(nullptr);
  if (mOwnMaps) {
    delete mTempoMap;
    delete mMeasureMap;
  }
}

TempoMap* MidiReader::GetTempoMap() const { return mTempoMap; }

void MidiReader::ReadAllTracks() {
  SeekTo(0);
  while (ReadTrack()) {
  }
}

bool MidiReader::ReadTrack() {
  do {
    ReadNextEvent();
  } while (mState == kTrackEvents);
  return mState == kTrackHeader;
}

bool MidiReader::ReadSomeEvents(int count) {
  for (int i = 0; i < count; i++) {
    ReadNextEvent();
    if (mState == kDone) return true;
  }
  return mState == kDone;
}

void MidiReader::ReadNextEvent() {
  switch (mState) {
    case kFileHeader: ReadFileHeader(); break;
    case kTrackHeader: ReadTrackHeader(); break;
    case kTrackEvents: ReadEvent(); break;
    case kDone: break;
  }
}

bool MidiReader::Take(void* data, int bytes) {
  if (mShort || mPos + bytes > mEnd || mStream.Fail()) {
    mShort = true;
    return false;
  }
  mStream.Read(data, bytes);
  mPos += bytes;
  return !mStream.Fail();
}

unsigned char MidiReader::ReadByte() {
  unsigned char b = 0;
  Take(&b, 1);
  return b;
}

// The file's numbers are big-endian whatever the stream's own order.
uint32_t MidiReader::ReadBig(int bytes) {
  unsigned char b[4] = {};
  Take(b, bytes);
  uint32_t v = 0;
  for (int i = 0; i < bytes; i++) v = v << 8 | b[i];
  return v;
}

uint32_t MidiReader::ReadVarLen() {
  uint32_t v = 0;
  unsigned char b;
  do {
    b = ReadByte();
    v = v * 128 + (b & 0x7F);
  } while (b & 0x80);
  return v;
}

bool MidiReader::Failed() { return mShort || mStream.Fail(); }

void MidiReader::FileNotice(const char* what) {
  if (mFilename.empty()) return;
  TheDebug.Notify(kNoticeMidi, "%s: %s", mFilename.c_str(), what);
}

void MidiReader::Abandon(const char* why) {
  FileNotice(why);
  if (mState == kTrackEvents) DeliverQueue();
  mQueue.clear();
  // The receiver may have skipped the track meanwhile, which can end the file too.
  if (mState == kDone) return;
  if (mState == kTrackEvents) {
    EndLastTrack();
  } else {
    mState = kDone;
    mReceiver.OnAllTracksRead();
  }
}

void MidiReader::ReadFileHeader() {
  // The identifier and the length are not checked: exactly three fields follow.
  unsigned char id[4] = {};
  Take(id, 4);
  ReadBig(4);
  ReadBig(2);  // the format: every format is read track after track
  mNumTracks = int(ReadBig(2));
  mDivision = int16_t(ReadBig(2));
  if (Failed()) {
    Abandon("too short for a MIDI header; nothing is read");
    return;
  }
  if (mDivision <= 0) {
    Abandon(MakeString("division %d (time-code timing or none) is not supported; nothing is read",
                       mDivision));
    return;
  }
  if (mNumTracks == 0) {
    mState = kDone;
    mReceiver.OnAllTracksRead();
    return;
  }
  mState = kTrackHeader;
}

void MidiReader::ReadTrackHeader() {
  // The identifier is not checked.
  if (mCutTrack >= 0) {
    // The track before ran past the end of the file; that is the fault to name.
    Abandon(MakeString("the file ends inside track %d", mCutTrack));
    return;
  }
  bool ended = mPos >= mEnd;
  unsigned char id[4] = {};
  Take(id, 4);
  uint32_t length = ReadBig(4);
  if (ended || Failed()) {
    Abandon(MakeString("the file ends before track %d of %d", mTracksRead + 1, mNumTracks));
    return;
  }
  mTrackEnd = mPos + length;
  mTracksRead++;
  mRunningStatus = 0;
  mDroppedData = false;
  mTrackDelta = 0;
  mQueuedTick = -1;
  mState = kTrackEvents;
  mReceiver.OnNewTrack((unsigned char)(mTracksRead - 1));
}

void MidiReader::ReadEvent() {
  if (Failed() || mPos >= mEnd) {
    Abandon(MakeString("the file ends inside track %d", mTracksRead - 1));
    return;
  }
  if (mPos >= mTrackEnd) {
    FileNotice(MakeString("track %d has no end-of-track event; it ends with its chunk", mTracksRead - 1));
    EndOfTrack();
    return;
  }

  uint32_t delta = ReadVarLen();
  // Past 2^40 file ticks every tick is held at the last anyway; the total stops there.
  if (mTrackDelta < int64_t(1) << 40) mTrackDelta += delta;
  int64_t t = mTrackDelta * mTicksPerBeat / mDivision;
  if (t > INT_MAX) {
    if (!mTickClamped) FileNotice("events beyond the last tick are held at it");
    mTickClamped = true;
    t = INT_MAX;
  }
  int tick = int(t);
  if (tick != mQueuedTick) {
    DeliverQueue();
    if (mState != kTrackEvents) return;
    mQueuedTick = tick;
  }

  unsigned char b = ReadByte();
  if (Failed()) {
    Abandon(MakeString("the file ends inside track %d", mTracksRead - 1));
    return;
  }
  unsigned char status;
  bool haveData1 = false;
  if (b & 0x80) {
    status = b;
    if (b < 0xF0) mRunningStatus = b;  // meta and system-exclusive events leave it as it was
  } else {
    if (!mRunningStatus) {
      if (!mDroppedData) {
        FileNotice(MakeString("track %d holds data bytes with no status to run on; they are dropped", mTracksRead - 1));
      }
      mDroppedData = true;
      return;
    }
    status = mRunningStatus;
    haveData1 = true;
  }

  if (status == 0xF0 || status == 0xF7) {
    uint32_t length = ReadVarLen();
    if (Failed() || !SeekTo(mPos + length)) {
      Abandon(MakeString("a system-exclusive event in track %d runs past the end of the file", mTracksRead - 1));
    }
    return;
  }
  if (status == 0xFF) {
    ReadMetaEvent(tick);
    return;
  }
  if (status > 0xF0) return;

  unsigned char data1 = haveData1 ? b : ReadByte();
  unsigned char data2 = 0;
  unsigned char kind = status & 0xF0;
  if (kind != 0xC0 && kind != 0xD0) data2 = ReadByte();
  if (Failed()) {
    Abandon(MakeString("the file ends inside track %d", mTracksRead - 1));
    return;
  }
  if (kind == 0x90 && data2 == 0) status = 0x80 | (status & 0x0F);
  if (kind == 0x90 || kind == 0x80 || kind == 0xB0) mQueue.push_back({status, data1, data2});
}

void MidiReader::ReadMetaEvent(int tick) {
  unsigned char type = ReadByte();
  uint32_t length = ReadVarLen();
  if (Failed()) {
    Abandon(MakeString("the file ends inside track %d", mTracksRead - 1));
    return;
  }
  int64_t end = mPos + length;
  if (type >= 1 && type <= 7) {
    ReadText(tick, type, length);
  } else if (type == 0x51) {
    ReadTempo(tick, length);
  } else if (type == 0x58) {
    ReadTimeSig(tick, length);
  } else if (type == 0x2F) {
    EndOfTrack();
  }
  // Whatever was read of it, a meta event is skipped whole.
  if (mState == kTrackEvents && !SeekTo(end)) {
    Abandon(MakeString("a meta event in track %d runs past the end of the file", mTracksRead - 1));
  }
}

void MidiReader::ReadText(int tick, int type, uint32_t length) {
  int n = int(std::min<uint32_t>(length, kTextSize - 1));
  std::memset(mText, 0, size_t(n) + 1);
  Take(mText, n);
  if (Failed()) return;  // the seek past it ends the file
  const char* text = mText;
  if (mKatakana && (type == 1 || type == 5) && std::strchr(mText, '@')) {
    TransliterateKatakana(mText, mKatakana, mKana, kTextSize);
    text = mKana;
  }
  mReceiver.OnText(tick, text, (unsigned char)type);
}

void MidiReader::ReadTempo(int tick, uint32_t length) {
  if (length < 3) {
    FileNotice(MakeString("a tempo event of %u bytes in track %d is ignored", length, mTracksRead - 1));
    return;
  }
  int tempo = int(ReadBig(3));
  if (Failed()) return;
  if (mDefaultTempo && tempo > 0) {
    mDefaultTempo = false;
    if (tick == 0) mTempoMap->WipeTempoInfoPoints(-1);
  }
  int points = mTempoMap->GetNumTempoChangePoints();
  if (points > 0 && tick < mTempoMap->GetTempoChangePoint(points - 1)) {
    // Out of order the map would give wrong times everywhere after it.
    FileNotice(MakeString("a tempo change at tick %d comes before an earlier one; not in the tempo map", tick));
  } else {
    mTempoMap->AddTempoInfoPoint(tick, tempo);
  }
  mReceiver.OnTempo(tick, tempo);
}

void MidiReader::ReadTimeSig(int tick, uint32_t length) {
  if (length < 2) {
    FileNotice(MakeString("a time signature of %u bytes in track %d is ignored", length, mTracksRead - 1));
    return;
  }
  int num = ReadByte();
  int power = ReadByte();
  if (Failed()) return;
  if (power > 30) {
    FileNotice(MakeString("a time signature with denominator 2^%d in track %d is ignored", power, mTracksRead - 1));
    return;
  }
  int den = 1 << power;
  int measure, beat, tickInBeat;
  mMeasureMap->TickToMeasureBeatTick(tick, measure, beat, tickInBeat);
  mMeasureMap->AddTimeSignature(measure, num, den, false);
  mReceiver.OnTimeSig(tick, num, den);
}

void MidiReader::EndOfTrack() {
  DeliverQueue();
  if (mState != kTrackEvents) return;
  if (mTracksRead >= mNumTracks) {
    EndLastTrack();
    return;
  }
  mState = kTrackHeader;
  if (mTracksRead == 1 && mReceiver.OnAcceptMaps(mTempoMap, mMeasureMap)) mOwnMaps = false;
  mReceiver.OnEndOfTrack();
}

void MidiReader::EndLastTrack() {
  mState = kDone;
  mReceiver.OnEndOfTrack();
  mReceiver.OnAllTracksRead();
}

void MidiReader::SkipCurrentTrack() {
  if (mState != kTrackEvents) return;
  mQueue.clear();
  if (mTracksRead >= mNumTracks) {
    EndLastTrack();
    return;
  }
  mState = kTrackHeader;
  // Only forwards, so that reading always moves on (an event may have run past a short chunk);
  // past the end the next header read finds the file over.
  if (mTrackEnd > mPos && !SeekTo(mTrackEnd)) mCutTrack = mTracksRead - 1;
  mReceiver.OnEndOfTrack();
}

void MidiReader::DeliverQueue() {
  if (mQueue.empty()) return;
  std::sort(mQueue.begin(), mQueue.end(), mLess);
  // A receiver may skip the track from its callback, which empties the queue.
  for (size_t i = 0; i < mQueue.size(); i++) {
    Midi m = mQueue[i];
    mReceiver.OnMidiMessage(mQueuedTick, m.mStatus, m.mData1, m.mData2);
    if (mState != kTrackEvents) break;
  }
  mQueue.clear();
}

bool MidiReader::SeekTo(int64_t pos) {
  bool inside = pos <= mEnd;
  if (!inside) pos = mEnd;
  if (pos != mPos) {
    mStream.Seek(int(pos), BinStream::kSeekBegin);
    mPos = pos;
  }
  return inside && !mStream.Fail();
}
