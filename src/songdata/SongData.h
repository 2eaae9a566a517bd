// SongData: the parsed song. Loads a song's chart over a few frames through the chart parser,
// keeps what it finds per track and per difficulty, fixes the tracks up for the game's players,
// then hands every track's gems and phrases to its sinks and beat matchers. It owns the song's
// tempo, measure and beat maps and installs the tempo and beat maps as the current ones.
#pragma once

#include <map>
#include <vector>

#include "math/SongPos.h"
#include "songdata/FillInfo.h"
#include "songdata/GameGemInfo.h"
#include "songdata/GameGemList.h"
#include "songdata/PhraseList.h"
#include "songdata/SongParser.h"
#include "songdata/TickedInfo.h"
#include "songdata/VocalNoteList.h"
#include "util/String.h"
#include "util/Symbol.h"

class BeatMap;
class BeatMatcher;
class DataArray;
class DrumMixDB;
class MeasureMap;
class MemStream;
class PhraseDB;
class PlayerTrackConfigList;
class TempoMap;

// The public listeners of a loaded song: the song database and the song clock.
class SongParserSink {
 public:
  virtual ~SongParserSink() {}
  virtual void SetNumTracks(int tracks) = 0;
  virtual void AddTrack(int track, Symbol name, Symbol instrument, bool isDrum) = 0;
  virtual void AddMultiGem(int track, const GameGem& gem) = 0;
  virtual void AddPhrase(BeatmatchPhraseType type, int track, const Phrase& phrase) = 0;
};

// How the chart file is checked against the data-file digests as it is read.
enum SongDataValidate {
  kSongDataNoValidate = 0,
  kSongDataValidateName = 1,  // looked up by the bare file name
  kSongDataValidatePath = 2,  // by the localized path
};

class SongData : public InternalSongParserSink {
 public:
  struct TrackInfo {
    Symbol mName;
    Symbol mInstrument;
    bool mIsDrum = false;
    TickedInfoCollection<String> mLyricEvents;
  };
  // A stretch of the vocal range: from its tick to the next section's, with the range shift in
  // force and the lowest and highest pitch sung in it.
  struct RangeSection {
    int mStartTick;
    float mRangeShift;
    float mLowPitch;
    float mHighPitch;
  };

  SongData();
  ~SongData() override;
  SongData(const SongData&) = delete;
  SongData& operator=(const SongData&) = delete;

  // Before loading.
  void AddSink(SongParserSink* sink) { mSinks.push_back(sink); }
  void SetBeatMatcher(BeatMatcher* matcher) { mBeatMatchers.push_back(matcher); }
  void SetSeparateParts(bool on) { mSeparateParts = on; }
  bool SeparateParts() const { return mSeparateParts; }
  void SetFakeHitGemsInFill(bool on) { mFakeHitGemsInFill = on; }
  bool GetFakeHitGemsInFill() const { return mFakeHitGemsInFill; }

  // Reads the song's chart file (MidiFile) and starts parsing it; with loadAll it is parsed at
  // once. The receivers get every event of the file; config says who plays (it must outlive the
  // load). A file that cannot be read gives a song without tracks.
  void Load(const DataArray* song, int numDifficulties, PlayerTrackConfigList* config,
            std::vector<MidiReceiver*>& receivers, bool loadAll, SongDataValidate validate, Symbol suffix);
  // The same over chart bytes already read; file names the chart in messages.
  void Load(const DataArray* song, const void* chart, int size, const char* file, int numDifficulties,
            PlayerTrackConfigList* config, std::vector<MidiReceiver*>& receivers, bool loadAll, Symbol suffix);
  // Once a frame while loading: true once the song is loaded and handed over.
  bool Poll();

  // InternalSongParserSink.
  void AddTrack(int track, Symbol name, Symbol instrument, bool isDrum) override;
  void AddMultiGem(int difficulty, const MultiGemInfo& info) override;
  void AddVocalNote(const VocalNote& note) override;
  void AddPitchOffset(int tick, float offset) override;
  void AddVocalTonic(int tonic, Symbol trackName) override;
  void OnTambourineGem(int tick) override;
  void StartVocalPlayerPhrase(int tick, int player) override;
  void EndVocalPlayerPhrase(int tick, int player) override;
  void AddPhrase(BeatmatchPhraseType type, int difficulty, int track, float ms, int tick, float durationMs,
                 int durationTicks) override;
  void AddDrumFill(int track, int lanes, int startTick, int endTick) override;
  void AddMix(int track, int tick, int difficulty, const char* name) override;
  void AddLyricEvent(int track, int tick, const char* text) override;
  void DrumMapLane(int track, int tick, int lane, bool on) override;
  void AddBeat(int tick, int downbeat) override;
  bool UsePartTrack(const char* trackName) override;
  void AddRangeShift(int tick, float value) override;

  // Queries; a track or difficulty that does not exist gives null.
  int NumTracks() const { return mNumTracks; }
  int NumDifficulties() const { return mNumDifficulties; }
  const TrackInfo* GetTrackInfo(int track) const;
  // The track's difficulty for its player, set once loaded.
  int TrackDifficulty(int track) const;
  GameGemList* GetGemListByDiff(int track, int difficulty) const;
  GameGemList* GetGemList(int track) const;
  GameGemInfoList* GetGemInfoList(const UserGuid& user, int track) const;
  PhraseList* GetPhraseList(int track, BeatmatchPhraseType type) const;
  PhraseList* GetPhraseListByDiff(int track, int difficulty, BeatmatchPhraseType type) const;
  TickedInfoCollection<String>* GetSubmixes(int track) const;
  TickedInfoCollection<String>* GetSubmixesByDiff(int track, int difficulty) const;
  DrumFillInfo* GetDrumFillInfo(int track) const;
  DrumFillInfo* GetFillInfo(int track) const { return GetDrumFillInfo(track); }
  DrumMap* GetDrumMap(int track) const;
  VocalNoteList* GetVocalNoteList(int i) const;
  int NumVocalNoteLists() const { return int(mVocalNoteLists.size()); }
  // The index of the track with that name, or -1.
  int TrackNamed(Symbol name) const;
  int GetVocalTonic() const { return mVocalTonic; }
  const TickedInfoCollection<float>& PitchOffsets() const { return mPitchOffsets; }
  const std::map<int, float>& RangeShifts() const { return mRangeShifts; }
  const std::vector<RangeSection>& GetRangeSections() const { return mRangeSections; }
  TempoMap* GetTempoMap() const { return mTempoMap; }
  const MeasureMap* GetMeasureMap() const { return mMeasureMap; }
  MeasureMap* GetMeasureMap() { return mMeasureMap; }
  const BeatMap* GetBeatMap() const { return mBeatMap; }
  const DataArray* Song() const { return mSong; }

  SongPos CalcSongPos(float ms) const;
  // The song's "tracks" list, whose entries begin with their instrument: either the list held as
  // element 1, or the array's own entries; null without one.
  static DataArray* SongTracks(const DataArray* song);
  // The chart file's name after its last "/".
  const char* SongName() const;
  static const char* SongName(const DataArray* song);
  // The song's "midi_file", else its "name" and ".mid"; valid until the next call.
  static const char* MidiFile(const DataArray* song);

  // Practice.
  void RecalculateGemTimes(int track);
  void CopyGems(int startTick, int endTick, int destTick, int count, int difficulty, int dstTrack, int srcTrack,
                int stopTick, const UserGuid& user);
  // Every gem not wholly inside the span [start, end) is played by no one: one that reaches its end
  // belongs to what follows.
  void EnableGems(int track, float startMs, float endMs);

 private:
  void PostLoad(PlayerTrackConfigList* config);
  void DuplicateTrack(int source);
  void VocalPostProcess();
  void CheckVocalCommonPhrases();
  void Report(const char* what, int tick) const;
  const char* FmtTick(int tick) const;
  bool ValidTrack(int track) const { return track >= 0 && track < mNumTracks; }
  bool ValidDifficulty(int d) const { return d >= 0 && d < mNumDifficulties; }
  void Clear();

  int mNumTracks = 0;
  int mNumDifficulties = 0;
  DataArray* mSong = nullptr;  // one reference held
  String mFile;
  bool mSeparateParts = true;
  bool mFakeHitGemsInFill = false;
  std::vector<SongParserSink*> mSinks;
  std::vector<BeatMatcher*> mBeatMatchers;

  std::vector<TrackInfo> mTrackInfos;
  std::vector<DrumFillInfo*> mDrumFills;
  std::vector<DrumMap*> mDrumMaps;
  std::vector<int> mTrackDifficulties;

  std::vector<GameGemDB*> mGemDBs;
  std::vector<GameGemInfoDB*> mGemInfoDBs;
  std::vector<DrumMixDB*> mMixDBs;
  std::vector<PhraseDB*> mPhraseDBs;

  std::vector<VocalNoteList*> mVocalNoteLists;
  int mVocalList = 0;
  int mVocalTonic = -1;
  TickedInfoCollection<float> mPitchOffsets;
  std::map<int, float> mRangeShifts;
  std::vector<RangeSection> mRangeSections;

  TempoMap* mTempoMap = nullptr;
  MeasureMap* mMeasureMap = nullptr;
  BeatMap* mBeatMap = nullptr;

  MemStream* mChart = nullptr;
  SongParser* mParser = nullptr;
  PlayerTrackConfigList* mConfig = nullptr;
};
