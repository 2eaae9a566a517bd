// SongDB: the sink operations, reading the events, the phrase states and ids, the coda's fill,
// the practice sections and the queries.
#include "songdata/SongDB.h"

#include <algorithm>
#include <cfloat>

#include "math/BeatMap.h"
#include "math/MeasureMap.h"
#include "math/TempoMap.h"
#include "script/DataArray.h"
#include "songdata/BeatMaster.h"
#include "songdata/DataEventList.h"
#include "songdata/GameGemInfo.h"
#include "songdata/MidiParserMgr.h"
#include "songdata/PlayerTrackConfig.h"

SongDB* TheSongDB = nullptr;
SongDBServices TheSongDBServices;

namespace {
// Players at or beyond this bit play nothing.
constexpr int kNoPlayer = 0x80;

// Without a mode service each property reads 0, so separate parts and surge phrases are both off.
int GameModeProperty(const char* name) {
  return TheSongDBServices.gameModeProperty ? TheSongDBServices.gameModeProperty(Symbol(name)) : 0;
}

// GetPhraseIDs returns a reference, so an unknown track needs an empty vector that outlives the
// call.
const std::vector<int> kNoIDs;
}  // namespace

// Registering as a sink makes the song call AddTrack, AddPhrase and AddMultiGem back on this
// object once its last parser pass is done. The song must exist first, because the analyzer is
// built over it.
SongDB::SongDB() : mSongData(new SongData), mPhraseAnalyzer(480) {
  mAnalyzer = TheSongDBServices.newAnalyzer ? TheSongDBServices.newAnalyzer(mSongData) : nullptr;
  mSongData->AddSink(this);
  // This must be set before the song loads, since SongData::Load passes the setting to the parser
  // it creates.
  mSongData->SetSeparateParts(GameModeProperty("separate_parts") != 0);
}

SongDB::~SongDB() {
  delete mSongData;
  delete mAnalyzer;
}

void SongDB::PreLoad(PlayerTrackConfigList* configs) {
  if (mAnalyzer) mAnalyzer->Configure(configs);
}

// Needs a fully loaded song. The order matters: grouping gives the phrases their ids before the
// states are built, ParseEvents finds the coda start DisableCodaGems tests and the end tick the
// practice sections use, and the coda's gems lose their players before the analyzer adds up
// points. The factor is read only after those totals exist.
void SongDB::PostLoad(DataEventList* events) {
  mPhraseAnalyzer.Analyze();
  ParseEvents(events);
  SetupPhrases();
  DisableCodaGems();
  if (mAnalyzer) mAnalyzer->PostLoad();
  CacheNormalizationFactor();
  SetupPracticeSections(events);
}

void SongDB::CacheNormalizationFactor() { mNormalizationFactor = mAnalyzer ? mAnalyzer->GetNormalizationFactor() : 1.0f; }

// ---- What the parsed song hands over -----------------------------------------------------------

void SongDB::SetNumTracks(int tracks) { mTrackData.reserve(size_t(tracks > 0 ? tracks : 0)); }

// The record is appended and the track number is not used to place it, so tracks must arrive in
// order from 0, as SongData::PostLoad sends them.
void SongDB::AddTrack(int track, Symbol name, Symbol instrument, bool isDrum) {
  TrackData data;
  data.mInstrument = instrument;
  mTrackData.push_back(data);
  if (mAnalyzer) mAnalyzer->AddTrack(track, name, instrument, isDrum);
}

void SongDB::AddMultiGem(int track, const GameGem& gem) {
  if (mAnalyzer) mAnalyzer->AddMultiGem(track, gem);
}

// Common phrases go to the phrase analyzer for grouping, solos straight into the track's record,
// and other types are ignored. A phrase at tick 960 lasting 480 becomes the extent 960 to 1440,
// with 1440 outside it.
void SongDB::AddPhrase(BeatmatchPhraseType type, int track, const Phrase& phrase) {
  static const Symbol kVocals("vocals");
  Extent extent{phrase.mTick, phrase.mTick + phrase.mDurationTicks};
  if (type == kCommonPhrase) {
    if (GameModeProperty("allow_surge_phrases") == 0) return;
    if (TheSongDBServices.noSurge && TheSongDBServices.noSurge()) return;
    PlayerTrackConfigList* configs = TheSongDBServices.trackConfigs ? TheSongDBServices.trackConfigs() : nullptr;
    if (configs && !configs->TrackUsed(track)) return;
    const TrackData* data = GetTrackData(track);
    bool vs = TheSongDBServices.isMultiplayerVs && TheSongDBServices.isMultiplayerVs();
    // Vocals count as independent in any mode, other tracks only in a versus game.
    bool independent = (data && data->mInstrument == kVocals) || vs;
    mPhraseAnalyzer.AddInfo(track, extent.mStart, extent.mEnd, independent);
  } else if (type == kSoloPhrase) {
    if (TrackData* data = Track(track)) data->mSoloExtents.push_back(extent);
  }
}

// ---- After the load ----------------------------------------------------------------------------

void SongDB::ParseEvents(DataEventList* events) {
  static const Symbol kCoda("coda"), kEnd("end");
  if (!events) return;
  const BeatMap* beats = mSongData->GetBeatMap();
  const TempoMap* tempo = mSongData->GetTempoMap();
  // Before a load there are no maps; the coda and end ticks then stay -1 and the duration 0.
  if (!beats || !tempo) return;
  float limit = TheSongDBServices.songLimitMs ? TheSongDBServices.songLimitMs() : FLT_MAX;
  for (int i = 0; i < events->Size(); i++) {
    DataEvent* e = events->Event(i);
    if (!e || !e->mMsg || e->mMsg->Size() < 2 || e->mMsg->Type(1) != kDataSymbol) continue;
    Symbol what = e->mMsg->LiteralSym(1);
    if (what == kCoda) {
      mCodaStartTick = int(beats->BeatToTick(e->mStart));
    } else if (what == kEnd) {
      mSongEndTick = int(beats->BeatToTick(e->mStart));
      mSongDurationMs = std::min(tempo->TickToTime(beats->BeatToTick(e->mStart)), limit);
      // The first end event closes the reading, so a coda listed after it has no effect.
      break;
    }
  }
}

void SongDB::SetupPhrases() {
  for (int t = 0; t < GetNumTracks() && t < GetNumTrackData(); t++) {
    TrackData& data = mTrackData[size_t(t)];
    SetupPhrasesForTrack(t, data.mSoloExtents, data.mSoloStates);
    SetupCommonPhrasesForTrack(t);
  }
}

// Appends one state byte per gem in a single walk, so gems and extents must both be in tick order
// and states empty on entry. With the extent 960 to 1440 and gems at 480, 960, 1200 and 1440, the
// bytes are 0, 3, 6 and 0. Without extents nothing is appended, and IsInPhrase answers false from
// its size test.
void SongDB::SetupPhrasesForTrack(int track, const std::vector<Extent>& extents, std::vector<unsigned char>& states) {
  const GameGemList* gems = GetGemList(track);
  if (extents.empty() || !gems) return;
  size_t e = 0;
  int n = gems->NumGems();
  for (int j = 0; j < n; j++) {
    int t = gems->GetGem(j).GetTick();
    unsigned char flags = 0;
    if (e < extents.size()) {
      if (t >= extents[e].mStart) {
        // A gem right after one that closed a phrase starts a new one, so phrases that touch keep
        // separate first flags. A phrase of a single gem gets all three bits, 7.
        bool starts = j == 0 || !(states[size_t(j - 1)] & kInPhrase) || (states[size_t(j - 1)] & kLastInPhrase);
        if (starts) flags |= kFirstInPhrase;
        flags |= kInPhrase;
      }
      if (j == n - 1 || gems->GetGem(j + 1).GetTick() >= extents[e].mEnd) {
        flags |= kLastInPhrase;
        e++;
      }
    }
    states.push_back(flags);
  }
}

void SongDB::SetupCommonPhrasesForTrack(int track) {
  const GameGemList* gems = GetGemList(track);
  TrackData* data = Track(track);
  if (!gems || gems->NumGems() == 0 || !data) return;
  int n = gems->NumGems();
  int j = 0;
  for (const RawPhrase& p : mPhraseAnalyzer.GetRawPhrases()) {
    if (p.mTrack != track) continue;
    int id = p.mPhraseID;
    if (id >= 0) {
      // Pads the ids this track lacks with -1, so that a phrase id indexes the vector directly.
      // Ids 0 and 3 give 0, -1, -1, 1. This needs ids that rise along the track, and the index
      // must be taken before the extent itself is pushed below.
      if (data->mExtentByID.size() < size_t(id)) data->mExtentByID.resize(size_t(id), -1);
      data->mExtentByID.push_back(int(data->mCommonExtents.size()));
    }
    data->mCommonExtents.push_back({p.mStartTick, p.mEndTick});
    // The gem index j only moves forward across phrases, so the track's phrases must come in tick
    // order. Gems in the gaps get -1, which keeps mPhraseIDs at one entry per gem.
    for (; j < n && gems->GetGem(j).GetTick() < p.mStartTick; j++) data->mPhraseIDs.push_back(-1);
    for (; j < n && gems->GetGem(j).GetTick() < p.mEndTick; j++) data->mPhraseIDs.push_back(id);
  }
  for (; j < n; j++) data->mPhraseIDs.push_back(-1);
  SetupPhrasesForTrack(track, data->mCommonExtents, data->mCommonStates);
}

void SongDB::DisableCodaGems() {
  if (mCodaStartTick == -1) return;
  for (int t = 0; t < GetNumTracks(); t++) {
    DrumFillInfo* fills = mSongData->GetDrumFillInfo(t);
    GameGemList* gems = GetGemList(t);
    if (!fills || !gems || fills->Fills().empty()) continue;
    const FillExtent& last = fills->Fills().back();
    // A last fill that starts before the coda is an ordinary one and stays playable.
    if (last.mStart < mCodaStartTick) continue;
    int first = gems->ClosestMarkerIdxAtOrAfterTick(last.mStart);
    for (int i = first; i >= 0 && i < gems->NumGems() && gems->GetGem(i).GetTick() <= last.mEnd; i++) {
      // The gem stays in its list with only its player mask changed, so the phrase states and ids,
      // which go by gem index, remain in step.
      gems->GetGem(i).SetPlayers(kNoPlayer);
    }
  }
}

void SongDB::SetupPracticeSections(DataEventList* given) {
  static const Symbol kSection("section");
  mPracticeSections.clear();
  // The game's song clock's events, the very list the game hands PostLoad; without a game, those.
  BeatMaster* master = TheSongDBServices.beatMaster ? TheSongDBServices.beatMaster() : nullptr;
  MidiParserMgr* parsers = master ? master->GetMidiParserMgr() : nullptr;
  DataEventList* events = parsers ? parsers->GetEventsList() : given;
  const BeatMap* beats = mSongData->GetBeatMap();
  for (int i = 0; events && beats && i < events->Size(); i++) {
    DataEvent* e = events->Event(i);
    if (!e || !e->mMsg || e->mMsg->Size() < 3 || e->mMsg->Type(1) != kDataSymbol) continue;
    if (e->mMsg->LiteralSym(1) != kSection) continue;
    // The end tick -1 marks a section still to be closed by the loop at the bottom.
    mPracticeSections.push_back({e->mMsg->ForceSym(2), int(beats->BeatToTick(e->mStart)), -1, 0.0f, 0.0f, true});
  }
  mPracticeSections.shrink_to_fit();
  // The last section ends with the song: at its end event, as the practice list has it, or
  // without one where its last note ends.
  int end = mSongEndTick;
  for (int t = 0; end < 0 && t < GetNumTracks(); t++) {
    const GameGemList* gems = GetGemList(t);
    for (int i = 0; gems && i < gems->NumGems(); i++) {
      end = std::max(end, gems->GetGem(i).GetTick() + gems->GetGem(i).GetDurationTicks());
    }
  }
  // Keeps the last section from ending before it starts: with an end at 9600 and a last section at
  // 10080, the end becomes 10080 and that section is empty.
  if (!mPracticeSections.empty()) end = std::max(end, mPracticeSections.back().mStartTick);
  for (size_t s = 0; s < mPracticeSections.size(); s++) {
    if (mPracticeSections[s].mEndTick != -1) continue;
    mPracticeSections[s].mEndTick = s + 1 < mPracticeSections.size() ? mPracticeSections[s + 1].mStartTick : end;
  }
}

// ---- Queries -----------------------------------------------------------------------------------

SongDB::TrackData* SongDB::Track(int track) {
  return track >= 0 && track < GetNumTrackData() ? &mTrackData[size_t(track)] : nullptr;
}

const SongDB::TrackData* SongDB::GetTrackData(int track) const {
  return track >= 0 && track < GetNumTrackData() ? &mTrackData[size_t(track)] : nullptr;
}

int SongDB::GetTotalGems(int track) const {
  const GameGemList* gems = GetGemList(track);
  return gems ? gems->NumGems() : 0;
}

// Searches by binary search, so the extents must be in order. With extents 960 to 1440 and 1920 to
// 2400, tick 1500 returns false but still sets 1920 and 2400, the phrase ahead. Both outputs are
// left alone when no extent remains or the track is unknown.
bool SongDB::GetPhraseExtents(BeatmatchPhraseType type, int track, int tick, int& start, int& end) const {
  const TrackData* data = GetTrackData(track);
  if (type == kNumPhraseTypes || !data) return false;
  const std::vector<Extent>& extents = type == kCommonPhrase ? data->mCommonExtents : data->mSoloExtents;
  auto it = std::lower_bound(extents.begin(), extents.end(), tick,
                             [](const Extent& e, int t) { return e.mEnd < t; });
  if (it == extents.end()) return false;
  start = it->mStart;
  end = it->mEnd;
  return start <= tick && tick < end;
}

bool SongDB::GetCommonPhraseExtent(int track, int id, Extent& out) const {
  const TrackData* data = GetTrackData(track);
  if (!data || id < 0 || size_t(id) >= data->mExtentByID.size()) return false;
  int index = data->mExtentByID[size_t(id)];
  // The -1 entries are ids that belong to phrases of other tracks.
  if (index < 0) return false;
  out = data->mCommonExtents[size_t(index)];
  return true;
}

bool SongDB::IsInPhrase(BeatmatchPhraseType type, int track, int gem) const {
  const TrackData* data = GetTrackData(track);
  if (!data || gem < 0) return false;
  const std::vector<unsigned char>& states = type == kCommonPhrase ? data->mCommonStates : data->mSoloStates;
  return size_t(gem) < states.size() && (states[size_t(gem)] & kInPhrase);
}

const std::vector<int>& SongDB::GetPhraseIDs(int track) const {
  const TrackData* data = GetTrackData(track);
  return data ? data->mPhraseIDs : kNoIDs;
}

int SongDB::GetCommonPhraseID(int track, int tick) const {
  for (const RawPhrase& p : mPhraseAnalyzer.GetRawPhrases()) {
    // The first phrase ending after the tick decides: either it has begun and gives its id, or the
    // tick lies in a gap.
    if (p.mTrack != track || p.mEndTick <= tick) continue;
    return p.mStartTick <= tick ? p.mPhraseID : -1;
  }
  return -1;
}

DrumFillInfo* SongDB::GetFillInfo(int track, int tick) {
  return IsInCoda(tick) ? mSongData->GetDrumFillInfo(track) : mSongData->GetFillInfo(track);
}

SongDB::MBT SongDB::GetMBT(int tick) const {
  MBT mbt{0, 0, 0};
  if (const MeasureMap* m = mSongData->GetMeasureMap()) m->TickToMeasureBeatTick(tick, mbt.mMeasure, mbt.mBeat, mbt.mTick);
  return mbt;
}

int SongDB::GetBeatsPerMeasure(int tick) const {
  int measure = 0, beat = 0, inBeat = 0, perMeasure = 4;
  if (const MeasureMap* m = mSongData->GetMeasureMap()) m->TickToMeasureBeatTick(tick, measure, beat, inBeat, perMeasure);
  return perMeasure;
}

bool SongDB::IsAlternateGem(int track, int tick, int slot) const {
  const DrumMap* map = mSongData->GetDrumMap(track);
  // The slot is tested before the shift, because shifting an int by a negative count or by 32 is
  // undefined.
  return map && slot >= 0 && slot < 32 && (map->LanesAt(tick) & (1 << slot));
}

bool SongDB::IsActive(float ms, int track, int part) const {
  if (part < 0 || part > 1) return false;
  const PhraseList* list = mSongData->GetPhraseList(track, BeatmatchPhraseType(kPlayer1Phrase + part));
  return list && list->IsMsInPhrase(ms);
}

float SongDB::GetPitchOffsetForTick(int tick) const {
  const TickedInfoCollection<float>& offsets = mSongData->PitchOffsets();
  // SongData seeds the offsets with 100 at tick -1, so a tick before the first charted offset
  // reads 100. Raising negative ticks to 0 lets them find that entry too.
  int i = offsets.IndexAtOrBefore(tick < 0 ? 0 : tick);
  return i >= 0 ? offsets[i].mInfo : 0.0f;
}

float SongDB::GetScoreNormalizationFactor(int part) const {
  float f = mNormalizationFactor;
  // The two factors pull both players to the same maximum. With maxima of 2000 and 1000, f is 2:
  // part 0 gets 0.75 and the other 1.5, and both reach 1500. A zero f is caught before the
  // division.
  if (part == 0) return f != 0 ? (1 + 1 / f) / 2 : 1.0f;
  return (1 + f) / 2;
}

int SongDB::TotalBasePoints() const { return mAnalyzer ? mAnalyzer->TotalBasePoints() : 0; }
int SongDB::GetBaseMaxPoints(const UserGuid& user) const { return mAnalyzer ? mAnalyzer->GetMaxPoints(user) : 0; }
int SongDB::GetBaseMaxStreakPoints(const UserGuid& user) const {
  return mAnalyzer ? mAnalyzer->GetMaxStreakPoints(user) : 0;
}
int SongDB::GetBaseBonusPoints(const UserGuid& user) const { return mAnalyzer ? mAnalyzer->GetBonusPoints(user) : 0; }

void SongDB::CorrectBasePoints(const UserGuid& user, int maxPoints, int maxStreakPoints, int bonusPoints) {
  if (!mAnalyzer) return;
  mAnalyzer->CorrectBasePoints(user, maxPoints, maxStreakPoints, bonusPoints);
  // The corrected maxima change the ratio, so the cached factor would otherwise be stale.
  CacheNormalizationFactor();
}
