// SongDB: gameplay's one view of the loaded song. It owns the parsed song, groups the tracks'
// common phrases into band phrases, and builds per track the solo and common phrase extents, a
// phrase-state byte and a phrase id per gem; from the song's events it takes the end, the coda
// and the practice sections, and it frees the coda's last fill from every player.
#pragma once

#include <algorithm>
#include <vector>

#include "songdata/PhraseAnalyzer.h"
#include "songdata/SongData.h"
#include "songdata/SongDBServices.h"
#include "util/Symbol.h"

class DataEventList;

class SongDB : public SongParserSink {
 public:
  // A stretch of ticks; the end is exclusive.
  struct Extent {
    int mStart;
    int mEnd;
  };
  // Bits of a gem's phrase-state byte.
  enum { kFirstInPhrase = 1, kInPhrase = 2, kLastInPhrase = 4 };
  struct TrackData {
    Symbol mInstrument;
    std::vector<Extent> mSoloExtents;
    std::vector<Extent> mCommonExtents;
    std::vector<unsigned char> mSoloStates;
    std::vector<unsigned char> mCommonStates;
    std::vector<int> mPhraseIDs;
    std::vector<int> mExtentByID;  // phrase id to index in mCommonExtents, or -1
  };
  struct PracticeSection {
    Symbol mName;
    int mStartTick;
    int mEndTick;
    float mStartMs;
    float mEndMs;
    bool mFlag;
  };
  struct MBT {
    int mMeasure;
    int mBeat;
    int mTick;
  };

  SongDB();
  ~SongDB() override;
  SongDB(const SongDB&) = delete;
  SongDB& operator=(const SongDB&) = delete;

  // Before the song loads: the analyzer learns the players.
  void PreLoad(PlayerTrackConfigList* configs);
  // Once parsed: phrases grouped, events read, phrase states set, the coda's fill freed, points
  // worked out, practice sections listed.
  void PostLoad(DataEventList* events);

  // SongParserSink.
  void SetNumTracks(int tracks) override;
  void AddTrack(int track, Symbol name, Symbol instrument, bool isDrum) override;
  void AddMultiGem(int track, const GameGem& gem) override;
  void AddPhrase(BeatmatchPhraseType type, int track, const Phrase& phrase) override;

  SongData* GetSongData() const { return mSongData; }
  float GetSongDurationMs() const { return mSongDurationMs; }
  // The song ends by then at the latest (its audio failed there).
  void EndSongBy(float ms) { mSongDurationMs = std::min(mSongDurationMs, std::max(ms, 0.0f)); }
  int GetCodaStartTick() const { return mCodaStartTick; }
  bool IsInCoda(int tick) const { return mCodaStartTick != -1 && tick >= mCodaStartTick; }
  int GetNumTracks() const { return mSongData->NumTracks(); }
  int GetNumTrackData() const { return int(mTrackData.size()); }
  const TrackData* GetTrackData(int track) const;
  GameGemList* GetGemList(int track) const { return mSongData->GetGemList(track); }
  const std::vector<GameGem>& GetGems(int track) const { return GetGemList(track)->GetGems(); }
  const GameGem& GetGem(int track, int i) const { return GetGemList(track)->GetGem(i); }
  int GetTotalGems(int track) const;
  GameGemInfoList* GetGemInfos(int track, const UserGuid& user) const { return mSongData->GetGemInfoList(user, track); }
  VocalNoteList* GetVocalNoteList(int part) const { return mSongData->GetVocalNoteList(part); }
  int GetVocalNoteListCount() const { return mSongData->NumVocalNoteLists(); }

  // The first extent of that kind ending at or after tick, and whether tick lies in it.
  bool GetPhraseExtents(BeatmatchPhraseType type, int track, int tick, int& start, int& end) const;
  bool GetCommonPhraseExtent(int track, int id, Extent& out) const;
  bool IsInPhrase(BeatmatchPhraseType type, int track, int gem) const;
  const std::vector<int>& GetPhraseIDs(int track) const;
  const std::vector<int>& GetSpotlightPhraseInfo() const { return mPhraseAnalyzer.GetPhrases(); }
  int GetCommonPhraseID(int track, int tick) const;
  DrumFillInfo* GetFillInfo(int track, int tick);
  MBT GetMBT(int tick) const;
  int GetBeatsPerMeasure(int tick) const;
  bool IsAlternateGem(int track, int tick, int slot) const;
  bool IsActive(float ms, int track, int part) const;
  float GetPitchOffsetForTick(int tick) const;
  int GetTonic() const { return mSongData->GetVocalTonic(); }
  const std::vector<SongData::RangeSection>& GetRangeSections() const { return mSongData->GetRangeSections(); }
  const std::vector<PracticeSection>& GetPracticeSections() const { return mPracticeSections; }

  // Points: part 0 gets (1 + 1/f) / 2, any other (1 + f) / 2.
  float GetScoreNormalizationFactor(int part) const;
  int TotalBasePoints() const;
  int GetBaseMaxPoints(const UserGuid& user) const;
  int GetBaseMaxStreakPoints(const UserGuid& user) const;
  int GetBaseBonusPoints(const UserGuid& user) const;
  void CorrectBasePoints(const UserGuid& user, int maxPoints, int maxStreakPoints, int bonusPoints);

  // Forwarded to the parsed song.
  void SetFakeHitGemsInFill(bool on) { mSongData->SetFakeHitGemsInFill(on); }
  void RecalculateGemTimes(int track) { mSongData->RecalculateGemTimes(track); }
  void CopyGems(int startTick, int endTick, int destTick, int count, int difficulty, int dstTrack, int srcTrack,
                int stopTick, const UserGuid& user) {
    mSongData->CopyGems(startTick, endTick, destTick, count, difficulty, dstTrack, srcTrack, stopTick, user);
  }
  void EnableGems(int track, float startMs, float endMs) { mSongData->EnableGems(track, startMs, endMs); }

 private:
  void ParseEvents(DataEventList* events);
  void SetupPhrases();
  void SetupPhrasesForTrack(int track, const std::vector<Extent>& extents, std::vector<unsigned char>& states);
  void SetupCommonPhrasesForTrack(int track);
  void DisableCodaGems();
  void SetupPracticeSections(DataEventList* given);
  void CacheNormalizationFactor();
  TrackData* Track(int track);

  SongData* mSongData;
  std::vector<TrackData> mTrackData;
  float mSongDurationMs = 0;
  int mCodaStartTick = -1;
  int mSongEndTick = -1;  // the "end" event's; -1 without one
  PhraseAnalyzer mPhraseAnalyzer;
  PointsAnalyzer* mAnalyzer;
  float mNormalizationFactor = 1.0f;
  std::vector<PracticeSection> mPracticeSections;
};

// The song database of the game, made by the game; null between games.
extern SongDB* TheSongDB;
