// SongParser: reads a song's chart (a standard MIDI file) in passes, a few events a poll, and
// turns its tracks into calls on the parsed song: tracks, gems, phrases, fills, drum-map lanes,
// mixes, vocal notes and their markup, pitch offsets, tonics, tambourine gems, player phrases,
// beats and range shifts. Every event also reaches the further receivers (the event parsers).
#pragma once

#include <vector>

#include "platform/Timer.h"
#include "songdata/GameGem.h"
#include "songdata/MidiReader.h"
#include "songdata/PhraseList.h"
#include "songdata/VocalNoteList.h"
#include "util/String.h"
#include "util/Symbol.h"

class BinStream;
class DataArray;
class MeasureMap;
class TempoMap;

// What the parser finds, in the order it finds it; the parsed song implements it.
class InternalSongParserSink {
 public:
  virtual ~InternalSongParserSink() {}
  virtual void AddTrack(int track, Symbol name, Symbol instrument, bool isDrum) = 0;
  virtual void AddMultiGem(int difficulty, const MultiGemInfo& info) = 0;
  virtual void AddVocalNote(const VocalNote& note) = 0;
  virtual void AddPitchOffset(int tick, float offset) = 0;
  virtual void AddVocalTonic(int tonic, Symbol trackName) = 0;
  virtual void OnTambourineGem(int tick) = 0;
  virtual void StartVocalPlayerPhrase(int tick, int player) = 0;
  virtual void EndVocalPlayerPhrase(int tick, int player) = 0;
  // difficulty -1 is every difficulty, as the parser always gives it.
  virtual void AddPhrase(BeatmatchPhraseType type, int difficulty, int track, float ms, int tick,
                         float durationMs, int durationTicks) = 0;
  virtual void AddDrumFill(int track, int lanes, int startTick, int endTick) = 0;
  virtual void AddMix(int track, int tick, int difficulty, const char* name) = 0;
  virtual void AddLyricEvent(int track, int tick, const char* text) = 0;
  virtual void DrumMapLane(int track, int tick, int lane, bool on) = 0;
  virtual void AddBeat(int tick, int downbeat) = 0;
  virtual bool UsePartTrack(const char* trackName) = 0;
  virtual void AddRangeShift(int tick, float value) = 0;
};

// Restarted by the game when a song load begins.
extern Timer gSongLoadTimer;

// Lists the track names of a file: reads it whole with a reader of its own, skipping each track
// once named.
class MidiTrackLister : public MidiReceiver {
 public:
  MidiTrackLister(std::vector<Symbol>& names, BinStream& stream);

  void OnNewTrack(unsigned char) override {}
  void OnEndOfTrack() override {}
  void OnAllTracksRead() override {}
  void OnMidiMessage(int, unsigned char, unsigned char, unsigned char) override {}
  void OnText(int tick, const char* text, unsigned char type) override;

 private:
  std::vector<Symbol>& mNames;
};

// The track names of the file in stream, which is left at its start.
void FillTrackList(std::vector<Symbol>& names, BinStream& stream);

class SongParser : public MidiReceiver {
 public:
  // One instrument track of the file.
  struct PartInfo {
    Symbol mPart;        // the word after "PART "
    Symbol mSuffix;      // what follows the part name and a blank; empty for none
    Symbol mInstrument;  // from "track_mapping"
    Symbol mTrackName;   // the whole name
    int mTrackType;      // BeatmatchTrackType of the instrument
  };

  // The tempo and measure map pointers are the song's: each pass fills them with its reader's maps.
  SongParser(InternalSongParserSink& sink, int numDifficulties, bool separateParts, Symbol suffix,
             TempoMap*& tempoMap, MeasureMap*& measureMap);
  ~SongParser() override;
  SongParser(const SongParser&) = delete;
  SongParser& operator=(const SongParser&) = delete;

  // Gets every event of every pass; not owned.
  void AddReceiver(MidiReceiver* receiver) { mReceivers.push_back(receiver); }
  void SetNumPlayers(int players) { mNumPlayers = players; }
  // Starts the first pass over the stream (kept, not owned); songTracks is the song's "tracks"
  // list, whose entries begin with their instrument.
  void ReadMidiFile(BinStream& stream, const char* filename, DataArray* songTracks);
  // At most 20 events; moves to the next pass when one ends.
  void Poll();
  bool Done() const { return mState == kDone; }
  TempoMap* GetTempoMap() const { return mTempoMap; }
  const std::vector<PartInfo>& Parts() const { return mParts; }
  // measure:beat:tick through the song's measure map, for the fault reports.
  const char* FmtTick(int tick) const;

  void SetMidiReader(MidiReader* reader) override;
  void OnNewTrack(unsigned char track) override;
  void OnEndOfTrack() override;
  void OnAllTracksRead() override;
  void OnMidiMessage(int tick, unsigned char status, unsigned char data1, unsigned char data2) override;
  void OnText(int tick, const char* text, unsigned char type) override;
  bool OnAcceptMaps(TempoMap* tempo, MeasureMap* measures) override;

 private:
  enum State { kBeatPass = 0, kOtherPass = 1, kPartPass = 2, kDone = 3 };
  enum TrackKind { kIgnored = 0, kGemTrack = 1, kVocalTrack = 2, kBeatTrack = 3 };
  static constexpr int kNoWindow = 0x10000000;

  struct GemInProgress {
    int mStart = -1;        // the pending note on's tick; -1 for none
    int mPlayers = 0;       // the player mask at the note on
    int mEmittedEnd = -1;   // the end of the chord this note was emitted with; -1 for none
  };
  struct DifficultyInfo {
    std::vector<GemInProgress> mGems;
    // Finished gems in start order, held until no note still open starts before them.
    std::vector<MultiGemInfo> mFinished;
    int mActivePlayers = 0;
    int mHopoStart = -1, mHopoEnd = -1;
    int mStrumStart = -1, mStrumEnd = -1;
  };

  // Choosing and ordering the parts the song plays.
  void AnalyzeTrackList(const std::vector<Symbol>& names);
  bool InstrumentUsed(Symbol instrument) const;
  bool UsePart(const PartInfo& part, const std::vector<PartInfo>& kept) const;
  const PartInfo* FindPart(Symbol trackName) const;
  bool ShouldReadTrack(const char* name) const;
  void NewReader();
  void Reset();

  bool OnTrackName(const char* name);
  void GemTrackMessage(int tick, bool on, int note);
  void VocalTrackMessage(int tick, unsigned char status, int note, int value);
  void GemNote(int tick, bool on, int difficulty, int slot);
  void FinishGem(int difficulty, const MultiGemInfo& info);
  // Hands the finished gems that no open note precedes to the sink; all of them with all.
  void ReleaseGems(int difficulty, bool all);
  void EndGemTrack();
  void EndPartTrack();
  void EndPhrase(BeatmatchPhraseType type, int& start, int tick);
  void SetActivePlayer(int tick, bool on, int player);
  void FillLane(int tick, bool on, int lane);
  void TrackText(int tick, const char* text);
  void Command(int tick, const char* command);

  // Vocal notes (SongParserVocals.cpp).
  void StartVocalNote(int tick, int pitch, const char* lyric);
  void EndVocalNote(int tick);
  void ApplyLyric(int tick, const char* lyric);
  // Removes the markup of the lyric into the note's flags; true when it began with "+".
  bool ParseAndStripLyricText(const char* text, VocalNote& note) const;

  void Fault(const char* what, int tick);
  float TickToMs(int tick) const;
  bool InList(DataArray* list, Symbol instrument) const;

  InternalSongParserSink& mSink;
  int mNumDifficulties;
  bool mSeparateParts;
  Symbol mSuffix;
  TempoMap*& mTempoMap;
  MeasureMap*& mMeasureMap;
  int mNumPlayers = 0;
  std::vector<MidiReceiver*> mReceivers;

  // Settings.
  int mNumSlots;
  int mPlayerSlot;
  int mLowVocalPitch;
  int mHighVocalPitch;
  DataArray* mTrackMapping;
  DataArray* mDrumStyle;
  DataArray* mVocalStyle;
  DataArray* mSubmixes;
  bool mIgnoreDurations = false;
  bool mJapanese = false;  // lyrics are UTF-8 already and keep all but a last markup character

  std::vector<DifficultyInfo> mDifficulties;
  std::vector<PartInfo> mParts;
  std::vector<Symbol> mSongTracks;  // the instruments of the song's tracks, in order
  bool mDrumTrainer = false;

  // Per track.
  TrackKind mKind = kIgnored;
  Symbol mTrackName;
  bool mDrum = false;
  bool mNamed = false;
  int mCommonStart = -1;
  int mSoloStart = -1;
  int mFillStart = -1;
  int mPlayerStart[2] = {-1, -1};
  int mLastSoloEnd = -1;
  int mLastFillEnd = -1;
  int mFillLanes = 0;
  int mFileTrack = -1;  // of this pass, from 0
  int mFileTracks = 0;
  int mSongTrack = -1;
  bool mPartTrackRead = false;  // this pass has read its part; a later track of that name is not

  // Vocals: the note being built and the one before.
  VocalNote mNote;
  VocalNote mPrevNote;
  bool mHavePrevNote = false;
  bool mPitchSeen = false;
  bool mLyricSeen = false;
  bool mSlide = false;
  int mPendingLyricTick = -1;
  String mPendingLyric;

  State mState = kBeatPass;
  int mPartIndex = 0;
  BinStream* mStream = nullptr;
  String mFilename;
  MidiReader* mFileReader = nullptr;
};
