// BeatMaster: the song clock of a game. It loads the song through the parsed song over several
// frames (a loader the load manager polls within its budget), owns the song audio and the event
// parsers, and every frame turns the song time into a position, tells its sinks, runs the event
// parsers, fires the configured beat callbacks and announces drum-mix and active-player changes,
// then polls the song audio. It also steps the replay of a recorded input log.
#pragma once

#include <vector>

#include "math/SongPos.h"
#include "songdata/BeatMasterSink.h"
#include "songdata/SongData.h"

class BeatMasterLoader;
class DataArray;
class MasterAudio;
class MidiParserMgr;
class PlayerTrackConfigList;

class BeatMaster : public SongParserSink {
 public:
  // participants: the players of the song audio. Reads "beatmatcher" "recording", "callbacks",
  // "playback" and the required "audio".
  BeatMaster(SongData* song, int participants);
  ~BeatMaster() override;
  BeatMaster(const BeatMaster&) = delete;
  BeatMaster& operator=(const BeatMaster&) = delete;

  void RegisterSink(BeatMasterSink& sink) { mSinks.push_back(&sink); }

  // Starts the song's parsing (the event parsers get every event, after the receivers given);
  // with now the load manager is polled until it is done. song and tracks must outlive the load.
  void Load(DataArray* song, int players, PlayerTrackConfigList* tracks, bool now, SongDataValidate validate,
            std::vector<MidiReceiver*>* receivers);
  // The loader's step: the parsed song's poll, and once parsed the song audio's load.
  void LoaderPoll();
  bool IsLoaded() const { return mLoaded; }
  // Loaded, but the song cannot be played: its chart has no beats or its audio failed.
  bool LoadFailed();

  // SongParserSink: a submix cursor per track.
  void SetNumTracks(int) override {}
  void AddTrack(int track, Symbol name, Symbol instrument, bool isDrum) override;
  void AddMultiGem(int, const GameGem&) override {}
  void AddPhrase(BeatmatchPhraseType, int, const Phrase&) override {}

  // Once a frame while the song time is not negative.
  void Poll(float ms);
  // A seek: no beat callback fires for it.
  void Jump(float ms);
  // Back to the song's start.
  void Reset();
  void ResetAudio();

  // Head to head: the track whose gems decide which player is active.
  void SetActivePlayerTrack(int track) { mActivePlayerTrack = track; }
  MasterAudio* GetAudio() const { return mAudio; }
  MidiParserMgr* GetMidiParserMgr() const { return mMidiParserMgr; }
  SongData* GetSongData() const { return mSongData; }
  const SongPos& GetSongPos() const { return mSongPos; }

 private:
  void CheckBeat();
  void CheckSubmixes(int tick);
  void CheckActivePlayer(float ms);
  void ExportInitialSubmixes();
  // The named callback's commands, when the callbacks array has them.
  void RunCallback(Symbol name);

  bool mRecording = false;
  SongData* mSongData;
  std::vector<BeatMasterSink*> mSinks;
  MasterAudio* mAudio = nullptr;
  MidiParserMgr* mMidiParserMgr = nullptr;
  DataArray* mSongCfg = nullptr;
  PlayerTrackConfigList* mTrackCfg = nullptr;
  BeatMasterLoader* mLoader = nullptr;
  bool mLoaded = false;
  bool mNoBeats = false;
  SongPos mSongPos;
  SongPos mLastSongPos;
  std::vector<int> mSubmixIdx;
  int mActivePlayerTrack = 0;
  int mActivePlayerMask = -1;
  int mActivePlayerIdx = 0;
  DataArray* mCallbacks = nullptr;
};
