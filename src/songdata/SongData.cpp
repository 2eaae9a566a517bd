// SongData: loading the chart, the parser's sink operations, the queries, the practice operations,
// and the steps after the last pass: the tracks fixed up for the players, the hand-over to the
// sinks and beat matchers, and the vocal parts completed and combined.
#include "songdata/SongData.h"

#include <cfloat>
#include <cstring>

#include "math/BeatMap.h"
#include "math/MeasureMap.h"
#include "math/TempoMap.h"
#include "math/TimeConversion.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "songdata/BeatMatcher.h"
#include "songdata/DrumMixDB.h"
#include "songdata/PhraseDB.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/TimeSpan.h"
#include "util/FileChecksum.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"
#include "util/MemStream.h"

namespace {
// Used when neither the song nor the configuration holds a threshold.
constexpr int kDefaultHopoThreshold = 170;
// Players at or beyond this bit play nothing: the mask of gems nobody has to play.
constexpr int kDataNoPlayer = 0x80;
constexpr int kMaxVocalParts = 3;
}  // namespace

// Accepts the track entries either directly behind the "tracks" tag or wrapped in one more array.
// The wrapped form is recognized by a single element that itself begins with an array. In the
// plain form node 0 of the result is the tag, in the wrapped form it is already the first entry.
DataArray* SongData::SongTracks(const DataArray* song) {
  DataArray* tracks = song ? song->FindArray(Symbol("tracks"), false) : nullptr;
  if (!tracks) return nullptr;
  if (tracks->Size() == 2 && tracks->Type(1) == kDataArray) {
    DataArray* list = tracks->Array(1);
    if (list->Size() > 0 && list->Type(0) == kDataArray) return list;
  }
  return tracks;
}

namespace {
// The song's own value wins over the configuration's, and the fixed default comes last, with a
// notice.
int HopoThreshold(const DataArray* song) {
  static const Symbol kKey("hopo_threshold"), kBeatmatcher("beatmatcher"), kParser("parser");
  int threshold = kDefaultHopoThreshold;
  if (song && song->FindData(kKey, threshold, false)) return threshold;
  DataArray* parser = SystemConfig(kBeatmatcher, kParser);
  if (!parser || !parser->FindData(kKey, threshold, false)) {
    TheDebug.Notify(kNoticeSong, "the required key (beatmatcher parser hopo_threshold) is missing from the configuration; %d is used",
                               kDefaultHopoThreshold);
  }
  return threshold;
}
}  // namespace

// The first vocal list exists from the start, so front(), back() and index 0 are valid even for a
// song without vocals.
SongData::SongData() { mVocalNoteLists.push_back(new VocalNoteList(this)); }

SongData::~SongData() { Clear(); }

void SongData::Clear() {
  // The parser goes first, since it was given the chart stream and the maps that are deleted after
  // it.
  delete mParser;
  mParser = nullptr;
  delete mChart;
  mChart = nullptr;
  // The global maps are withdrawn only if they are still this song's, and before the delete, so
  // that they neither dangle nor cut off another song's maps.
  if (TheTempoMap == mTempoMap) ResetTheTempoMap();
  if (TheBeatMap == mBeatMap) ResetTheBeatMap();
  delete mTempoMap;
  delete mMeasureMap;
  delete mBeatMap;
  mTempoMap = nullptr;
  mMeasureMap = nullptr;
  mBeatMap = nullptr;
  // Lists shared by a duplicated track are deleted by the track that made them.
  for (auto* db : mGemDBs) delete db;
  for (auto* db : mGemInfoDBs) delete db;
  for (auto* db : mMixDBs) delete db;
  for (auto* db : mPhraseDBs) delete db;
  for (auto* f : mDrumFills) delete f;
  for (auto* m : mDrumMaps) delete m;
  for (auto* l : mVocalNoteLists) delete l;
  mGemDBs.clear();
  mGemInfoDBs.clear();
  mMixDBs.clear();
  mPhraseDBs.clear();
  mDrumFills.clear();
  mDrumMaps.clear();
  mVocalNoteLists.clear();
  // Gives back the reference Load took on the song's data.
  if (mSong) mSong->Release();
  mSong = nullptr;
}

// ---- Loading ---------------------------------------------------------------------------------

void SongData::Load(const DataArray* song, int numDifficulties, PlayerTrackConfigList* config,
                    std::vector<MidiReceiver*>& receivers, bool loadAll, SongDataValidate validate, Symbol suffix) {
  // MidiFile returns a pointer into a static string that its next call overwrites, so the path is
  // copied here.
  String path(MidiFile(song));
  std::vector<char> bytes;
  File* file = NewFile(path.c_str(), kFileRead);
  if (file) {
    MemDoTempAllocations temp;
    int size = file->Size();
    bytes.resize(size_t(size > 0 ? size : 0));
    // A short read discards everything, so half a chart is never parsed; the song then loads as if
    // the file were empty.
    if (!bytes.empty() && file->Read(bytes.data(), int(bytes.size())) != int(bytes.size())) {
      TheDebug.Notify(kNoticeSong, "%s: the chart could not be read whole", path.c_str());
      bytes.clear();
    }
    delete file;
  } else {
    TheDebug.Notify(kNoticeSong, "%s: no such chart; the song has no tracks", path.c_str());
  }
  // Files are checked once the data root's digests are registered (a program without them, a
  // test's disc, checks nothing).
  if (validate != kSongDataNoValidate && file && HasFileChecksumData()) {
    StreamChecksum check;
    if (check.Begin(path.c_str(), validate == kSongDataValidateName)) {
      check.Update(reinterpret_cast<const unsigned char*>(bytes.data()), unsigned(bytes.size()));
      check.End();
      check.Validate();
    }
  }
  // This runs even without bytes, so that the maps and databases exist for the queries. The buffer
  // may die on return because the other Load copies it into its own stream.
  Load(song, bytes.data(), int(bytes.size()), path.c_str(), numDifficulties, config, receivers, loadAll, suffix);
}

void SongData::Load(const DataArray* song, const void* chart, int size, const char* file, int numDifficulties,
                    PlayerTrackConfigList* config, std::vector<MidiReceiver*>& receivers, bool loadAll,
                    Symbol suffix) {
  // The difficulty count is raised to at least 1 below and stays so, which marks the object as
  // used even after the parser is gone.
  if (mParser || mNumDifficulties > 0) {
    TheDebug.Notify(kNoticeSong, "%s: a parsed song loads one chart only; this one is not read", file);
    return;
  }
  mSong = const_cast<DataArray*>(song);
  // The song's data is kept beyond this call, so it needs a reference of its own; Clear releases
  // it.
  if (mSong) mSong->AddRef();
  mFile = file ? file : "";
  // With at least one difficulty, index 0 exists, and that is what an unknown or invalid track
  // difficulty falls back to.
  mNumDifficulties = numDifficulties < 1 ? 1 : numDifficulties;
  int threshold = HopoThreshold(song);
  for (int d = 0; d < mNumDifficulties; d++) {
    // The four vectors grow together, and the position in each is the difficulty.
    mGemDBs.push_back(new GameGemDB(this, threshold));
    mGemInfoDBs.push_back(new GameGemInfoDB(config));
    mMixDBs.push_back(new DrumMixDB);
    mPhraseDBs.push_back(new PhraseDB);
  }
  mBeatMap = new BeatMap;
  SetTheBeatMap(mBeatMap);
  // Until the file offers its own (a file of one track never does): the MIDI default of 120
  // beats a minute, in 4/4.
  MultiTempoTempoMap* tempo = new MultiTempoTempoMap;
  tempo->AddTempoInfoPoint(0, kMidiDefaultTempo);
  mTempoMap = tempo;
  mMeasureMap = new MeasureMap;
  SetTheTempoMap(mTempoMap);
  // The constructor made this list before the file name was known.
  mVocalNoteLists.front()->SetSongName(SongName());
  {
    MemDoTempAllocations temp;
    mChart = new MemStream;
    if (size > 0) mChart->Write(chart, size);
    // Writing leaves the stream at its end, and the parser has to read from the start.
    mChart->Seek(0, BinStream::kSeekBegin);
  }
  mParser = new SongParser(*this, mNumDifficulties, mSeparateParts, suffix, mTempoMap, mMeasureMap);
  mPitchOffsets = TickedInfoCollection<float>();
  // An entry before tick 0 means a lookup at any tick from 0 on finds a value, 100 until the first
  // charted offset.
  mPitchOffsets.AddInfo(-1, 100.0f);
  for (MidiReceiver* r : receivers) mParser->AddReceiver(r);
  // Kept for UsePartTrack while the tracks are read and for PostLoad in a later Poll, so the
  // config must outlive the whole load, not just this call.
  mConfig = config;
  mParser->SetNumPlayers(config ? config->NumConfigs() : 0);
  mParser->ReadMidiFile(*mChart, mFile.c_str(), SongTracks(song));
  // Without loadAll the caller has to call Poll until it returns true; until then the players'
  // tracks are not set up and the sinks have received nothing from PostLoad.
  if (loadAll) {
    while (!Poll()) {
    }
  }
}

// Returns true when the load is finished and also when none is under way. The parser is null from
// the finishing call on, so PostLoad runs once per load.
bool SongData::Poll() {
  if (!mParser) return true;
  mParser->Poll();
  if (!mParser->Done()) return false;
  delete mParser;
  mParser = nullptr;
  delete mChart;
  mChart = nullptr;
  PostLoad(mConfig);
  mConfig = nullptr;
  return true;
}

// ---- After the last pass ---------------------------------------------------------------------

void SongData::PostLoad(PlayerTrackConfigList* config) {
  if (config) {
    std::vector<Symbol> instruments;
    for (const TrackInfo& t : mTrackInfos) instruments.push_back(t.mInstrument);
    // The instruments are passed in track order, so the config's track numbers match this song's.
    config->Process(instruments);
    // The players may need more tracks than the chart has. With 5 charted tracks and 7 in the
    // config, tracks 5 and 6 are appended as copies of their sources.
    for (int t = mNumTracks; t < config->NumTracks(); t++) DuplicateTrack(config->GetSourceTrack(t));
  }
  for (int t = 0; t < mNumTracks; t++) {
    int d = config ? config->GetTrackDifficulty(t) : 0;
    // Must come before the hand-over below, because GetPhraseList and GetGemList pick their
    // database by this difficulty. One the song does not have becomes 0.
    mTrackDifficulties[size_t(t)] = ValidDifficulty(d) ? d : 0;
  }
  // The count is sent after the duplication, so it includes the copied tracks.
  for (SongParserSink* s : mSinks) s->SetNumTracks(mNumTracks);
  for (int d = 0; d < mNumDifficulties; d++) {
    // The gem databases are finalized before any sink is shown a gem.
    mGemDBs[size_t(d)]->Finalize();
    mGemInfoDBs[size_t(d)]->Finalize();
  }
  mTempoMap->Finalize();

  for (int t = 0; t < mNumTracks; t++) {
    const TrackInfo& info = mTrackInfos[size_t(t)];
    for (BeatMatcher* m : mBeatMatchers) m->AddTrack(t, info.mName, info.mInstrument, info.mIsDrum);
    // Each track is announced before its phrases and gems. SongDB depends on that: it stores solo
    // extents in the record AddTrack creates, and drops those of a track it does not know.
    for (SongParserSink* s : mSinks) s->AddTrack(t, info.mName, info.mInstrument, info.mIsDrum);
    for (int type = 0; type < kNumPhraseTypes; type++) {
      PhraseList* phrases = GetPhraseList(t, BeatmatchPhraseType(type));
      for (int i = 0; phrases && i < phrases->NumPhrases(); i++) {
        for (SongParserSink* s : mSinks) s->AddPhrase(BeatmatchPhraseType(type), t, phrases->GetPhrase(i));
      }
    }
    const GameGemList* gems = GetGemList(t);
    for (int i = 0; gems && i < gems->NumGems(); i++) {
      for (SongParserSink* s : mSinks) s->AddMultiGem(t, gems->GetGem(i));
    }
  }
  for (BeatMatcher* m : mBeatMatchers) m->PostLoad();
  VocalPostProcess();
}

// Each per-track vector and each difficulty's databases gain exactly one entry, even for an
// unknown source, because the track number indexes them all.
void SongData::DuplicateTrack(int source) {
  bool known = ValidTrack(source);
  if (!known) {
    TheDebug.Notify(kNoticeSong, "%s: a player's track copies no track of the song; it stays empty", SongName());
  }
  int track = mNumTracks++;
  TrackInfo info;
  if (known) {
    // The fields are copied out before the push_back, which may move the vector and leave this
    // reference dangling. The lyric events are not taken over.
    const TrackInfo& from = mTrackInfos[size_t(source)];
    info.mName = from.mName;
    info.mInstrument = from.mInstrument;
    info.mIsDrum = from.mIsDrum;
  }
  mTrackInfos.push_back(info);
  // The copy has its own fills and drum map, so a later change to one track's does not reach the
  // other's.
  mDrumFills.push_back(known ? new DrumFillInfo(*mDrumFills[size_t(source)]) : new DrumFillInfo);
  mDrumMaps.push_back(known ? mDrumMaps[size_t(source)]->Duplicate() : new DrumMap);
  // Holds the place until PostLoad sets the player's difficulty.
  mTrackDifficulties.push_back(0);
  for (int d = 0; d < mNumDifficulties; d++) {
    if (known) {
      mGemDBs[size_t(d)]->CopyTrack(source);
      mGemInfoDBs[size_t(d)]->CopyTrack(source);
      mMixDBs[size_t(d)]->CopyTrack(source);
      mPhraseDBs[size_t(d)]->CopyTrack(source);
    } else {
      mGemDBs[size_t(d)]->AddTrack(track);
      mGemInfoDBs[size_t(d)]->AddTrack(track);
      mMixDBs[size_t(d)]->AddTrack(track);
      mPhraseDBs[size_t(d)]->AddTrack(track);
    }
  }
}

void SongData::VocalPostProcess() {
  size_t n = mVocalNoteLists.size();
  for (size_t i = 0; i < n; i++) {
    VocalNoteList* list = mVocalNoteLists[i];
    // The second part's lyric phrases are taken before the first part's phrases are copied over
    // it. If that left none, the call further down repeats the step with the first part's phrases
    // in place.
    if (i == 1) list->CopyLyricPhrases();
    if (i > 0) list->CopyPhrasesFrom(mVocalNoteLists[0]);
    list->NotesDone(*mTempoMap, i == 0);
    if (i == 1 && list->LyricPhrases().empty()) {
      TheDebug.Notify(kNoticeSong, "%s (%s): the second vocal part has no phrases of its own; it takes the first part's",
                                 SongName(), list->TrackName().Str());
      list->CopyLyricPhrases();
    }
  }

  // Freestyle singing only where no part has an unpitched note.
  std::vector<FreestyleSection> legal, other, both;
  mVocalNoteLists[0]->GenerateLegalFreestyleSections(legal);
  for (size_t i = 1; i < n; i++) {
    mVocalNoteLists[i]->GenerateLegalFreestyleSections(other);
    both.clear();
    // Keeps a running intersection. If one part allows 0 to 1000 and the next 400 to 1500, only
    // 400 to 1000 stays legal for all of them.
    IntersectTimeSpans(legal, other, both);
    legal.swap(both);
  }
  // Each part keeps its own freestyle sections, cut down to the stretches that every part allows.
  for (VocalNoteList* list : mVocalNoteLists) {
    both.clear();
    IntersectTimeSpans(list->FreestyleSections(), legal, both);
    list->SetFreestyleSections(both);
  }
  // With three parts, the second and third end up with the same sections, those they have in
  // common; the first keeps its own.
  if (n == 3) {
    both.clear();
    IntersectTimeSpans(mVocalNoteLists[1]->FreestyleSections(), mVocalNoteLists[2]->FreestyleSections(), both);
    mVocalNoteLists[1]->SetFreestyleSections(both);
    mVocalNoteLists[2]->SetFreestyleSections(both);
  }
  // Runs last, so that it judges the sections as both intersections left them.
  for (VocalNoteList* list : mVocalNoteLists) list->RemoveInvalidFreestyleSections();

  mRangeSections.clear();
  // Each range starts inverted, low at FLT_MAX and high at -FLT_MAX, so the first pitch compared
  // replaces both. A section without any pitch stays inverted, which readers of the ranges must
  // expect.
  mRangeSections.push_back({0, 0.0f, FLT_MAX, -FLT_MAX});
  for (const auto& [tick, value] : mRangeShifts) mRangeSections.push_back({tick, value, FLT_MAX, -FLT_MAX});
  for (size_t s = 0; s < mRangeSections.size(); s++) {
    RangeSection& r = mRangeSections[s];
    // A section ends where the next starts, and the last one passes -1 for want of a next. Shifts
    // at 1920 and 3840 give 0 to 1920, 1920 to 3840, and 3840 with -1.
    int end = s + 1 < mRangeSections.size() ? mRangeSections[s + 1].mStartTick : -1;
    // The vocal parts share one range per section, each list widening the same two values.
    for (VocalNoteList* list : mVocalNoteLists) list->UpdatePitchRangeTickDelimited(r.mStartTick, end, r.mLowPitch, r.mHighPitch);
  }
  CheckVocalCommonPhrases();
}

// Only reports and changes nothing. It looks at the first vocals track, at the difficulty chosen
// for it.
void SongData::CheckVocalCommonPhrases() {
  static const Symbol kVocals("vocals");
  int track = -1;
  for (int t = 0; t < mNumTracks && track < 0; t++) {
    if (mTrackInfos[size_t(t)].mInstrument == kVocals) track = t;
  }
  PhraseList* common = track < 0 ? nullptr : GetPhraseList(track, kCommonPhrase);
  for (int c = 0; common && c < common->NumPhrases(); c++) {
    const Phrase& p = common->GetPhrase(c);
    bool matched = false;
    for (const VocalNoteList* list : mVocalNoteLists) {
      for (const VocalPhrase& v : list->Phrases()) {
        // Skips phrases that hold no notes, or whose first note lies outside the list, before it
        // is used as an index.
        if (v.mFirstNote < 0 || v.mFirstNote >= v.mEndNote || size_t(v.mFirstNote) >= list->Notes().size()) continue;
        // The common phrase must start exactly on the first note and reach the vocal phrase's end.
        // One at 960 lasting 480 covers a phrase ending at 1440 but not one ending at 1441. The
        // sum is made in 64 bits so that a long duration cannot overflow.
        if (list->Notes()[size_t(v.mFirstNote)].mTick == p.mTick && int64_t(p.mTick) + p.mDurationTicks >= v.EndTick()) {
          matched = true;
        }
      }
    }
    if (!matched) Report("a common phrase of the vocals does not cover a vocal phrase from its first note", p.mTick);
  }
}

// ---- What the parser finds -------------------------------------------------------------------

const char* SongData::FmtTick(int tick) const {
  // The measure map exists only once a load has begun; before that the bare tick is shown.
  return mMeasureMap ? TickFormat(tick, *mMeasureMap) : MakeString("%d", tick);
}

void SongData::Report(const char* what, int tick) const {
  TheDebug.Notify(kNoticeSong, "%s (%s): %s", SongName(), FmtTick(tick), what);
}

void SongData::AddTrack(int track, Symbol name, Symbol instrument, bool isDrum) {
  // The number passed in is replaced by the next free index, so tracks are numbered in order of
  // arrival, without gaps.
  track = mNumTracks++;
  TrackInfo info;
  info.mName = name;
  info.mInstrument = instrument;
  info.mIsDrum = isDrum;
  mTrackInfos.push_back(info);
  mDrumFills.push_back(new DrumFillInfo);
  mDrumMaps.push_back(new DrumMap);
  mTrackDifficulties.push_back(0);
  for (int d = 0; d < mNumDifficulties; d++) {
    mGemDBs[size_t(d)]->AddTrack(track);
    mGemInfoDBs[size_t(d)]->AddTrack(track);
    mMixDBs[size_t(d)]->AddTrack(track);
    mPhraseDBs[size_t(d)]->AddTrack(track);
  }
  const char* text = name.Str();
  if (std::strncmp(text, "PART HARM", 9) == 0) {
    // The character after "PART HARM" gives the part: '2' yields 1. A name that stops there yields
    // a negative number from its terminator and is refused.
    int part = text[9] - '1';
    if (part < 0 || part >= kMaxVocalParts) {
      TheDebug.Notify(kNoticeSong, "%s: %s is no vocal part 1 to %d; its notes join the part before", SongName(), text,
                                 kMaxVocalParts);
    } else {
      // Fills in the parts before this one as well, so a third part that arrives before the second
      // still lands at index 2.
      while (int(mVocalNoteLists.size()) <= part) {
        mVocalNoteLists.push_back(new VocalNoteList(this));
        mVocalNoteLists.back()->SetSongName(SongName());
      }
      // Vocal notes, tambourine gems and player phrases that follow go to this list, until another
      // harmony track changes it.
      mVocalList = part;
    }
  }
  mVocalNoteLists.back()->SetTrackName(name);
}

void SongData::AddMultiGem(int difficulty, const MultiGemInfo& info) {
  if (!ValidDifficulty(difficulty)) return;
  if (mGemDBs[size_t(difficulty)]->AddMultiGem(info)) {
    // The gem's info is added only when the gem was accepted, so that the two databases do not
    // drift apart.
    mGemInfoDBs[size_t(difficulty)]->AddMultiGem(info);
  } else {
    Report(MakeString("a gem of difficulty %d on track %d is dropped: it starts before the gem before it or 1 to 10 ticks after it",
                      difficulty, info.mTrack),
           info.mTick);
  }
}

void SongData::AddVocalNote(const VocalNote& note) { mVocalNoteLists[size_t(mVocalList)]->AddNote(note); }

void SongData::OnTambourineGem(int tick) { mVocalNoteLists[size_t(mVocalList)]->AddTambourineGem(tick); }

void SongData::StartVocalPlayerPhrase(int tick, int player) {
  mVocalNoteLists[size_t(mVocalList)]->StartPlayerPhrase(tick, player);
}

void SongData::EndVocalPlayerPhrase(int tick, int player) {
  mVocalNoteLists[size_t(mVocalList)]->EndPlayerPhrase(tick, player);
}

void SongData::AddPitchOffset(int tick, float offset) { mPitchOffsets.AddInfo(tick, offset); }

void SongData::AddVocalTonic(int tonic, Symbol trackName) {
  // A tonic of -1 means none has been set. A later track's tonic wins, and only a differing one is
  // reported.
  if (mVocalTonic != -1 && mVocalTonic != tonic) {
    TheDebug.Notify(kNoticeSong, "%s (%s): tonic %d replaces tonic %d", SongName(), trackName.Str(), tonic, mVocalTonic);
  }
  mVocalTonic = tonic;
}

void SongData::AddPhrase(BeatmatchPhraseType type, int difficulty, int track, float ms, int tick, float durationMs,
                         int durationTicks) {
  for (int d = 0; d < mNumDifficulties; d++) {
    // Difficulty -1 stands for every difficulty.
    if (difficulty == -1 || difficulty == d) mPhraseDBs[size_t(d)]->AddPhrase(type, track, ms, tick, durationMs, durationTicks);
  }
}

void SongData::AddDrumFill(int track, int lanes, int startTick, int endTick) {
  if (!ValidTrack(track)) return;
  DrumFillInfo* fills = mDrumFills[size_t(track)];
  bool fill = fills->AddFill(startTick, endTick - startTick);
  // Both calls are made before either result is tested, so a refused fill does not keep the lanes
  // from being tried. One report covers both.
  bool laned = fills->AddLanes(startTick, lanes);
  if (!fill || !laned) Report("a drum fill that overlaps or comes before the fill before it is dropped", startTick);
}

void SongData::AddMix(int track, int tick, int difficulty, const char* name) {
  if (!ValidDifficulty(difficulty)) {
    Report(MakeString("mix %s names difficulty %d, which the song does not have", name, difficulty), tick);
    return;
  }
  if (!mMixDBs[size_t(difficulty)]->AddMix(track, tick, name)) Report(MakeString("mix %s comes before the mix before it", name), tick);
}

void SongData::AddLyricEvent(int track, int tick, const char* text) {
  if (!ValidTrack(track)) return;
  if (!mTrackInfos[size_t(track)].mLyricEvents.AddInfo(tick, String(text))) {
    Report("a text comes before the text before it", tick);
  }
}

void SongData::DrumMapLane(int track, int tick, int lane, bool on) {
  if (!ValidTrack(track)) return;
  DrumMap* map = mDrumMaps[size_t(track)];
  if (!(on ? map->LaneOn(tick, lane) : map->LaneOff(tick, lane))) {
    Report(MakeString("drum lane %d is already %s", lane, on ? "on" : "off"), tick);
  }
}

void SongData::AddBeat(int tick, int downbeat) {
  if (!mBeatMap->AddBeat(tick, downbeat)) Report("a beat does not come after the beat before it", tick);
}

bool SongData::UsePartTrack(const char* trackName) {
  // Solo and harmony vocals exclude each other: with harmony "PART VOCALS" is skipped, otherwise,
  // or without a config, the "PART HARM" tracks are. Other tracks pass in both cases.
  if (mConfig && mConfig->UseVocalHarmony()) return std::strcmp(trackName, "PART VOCALS") != 0;
  return std::strncmp(trackName, "PART HARM", 9) != 0;
}

// A second shift at the same tick replaces the first, so a tick starts at most one range section
// from here.
void SongData::AddRangeShift(int tick, float value) { mRangeShifts[tick] = value; }

// ---- Queries ---------------------------------------------------------------------------------

const SongData::TrackInfo* SongData::GetTrackInfo(int track) const {
  return ValidTrack(track) ? &mTrackInfos[size_t(track)] : nullptr;
}

int SongData::TrackDifficulty(int track) const { return ValidTrack(track) ? mTrackDifficulties[size_t(track)] : 0; }

GameGemList* SongData::GetGemListByDiff(int track, int difficulty) const {
  return ValidDifficulty(difficulty) ? mGemDBs[size_t(difficulty)]->GetGemList(track) : nullptr;
}

// Answers for the track's chosen difficulty, which is 0 until PostLoad has read the players'
// config.
GameGemList* SongData::GetGemList(int track) const {
  return ValidTrack(track) ? GetGemListByDiff(track, TrackDifficulty(track)) : nullptr;
}

GameGemInfoList* SongData::GetGemInfoList(const UserGuid& user, int track) const {
  // The track is checked first, since its difficulty then indexes the databases unchecked.
  if (!ValidTrack(track)) return nullptr;
  GameGemInfoPlayerDB* player = mGemInfoDBs[size_t(TrackDifficulty(track))]->GetPlayerDB(user);
  return player ? player->GetGemInfoList(track) : nullptr;
}

PhraseList* SongData::GetPhraseListByDiff(int track, int difficulty, BeatmatchPhraseType type) const {
  return ValidDifficulty(difficulty) ? mPhraseDBs[size_t(difficulty)]->GetPhraseList(track, type) : nullptr;
}

PhraseList* SongData::GetPhraseList(int track, BeatmatchPhraseType type) const {
  return ValidTrack(track) ? GetPhraseListByDiff(track, TrackDifficulty(track), type) : nullptr;
}

TickedInfoCollection<String>* SongData::GetSubmixesByDiff(int track, int difficulty) const {
  return ValidDifficulty(difficulty) ? mMixDBs[size_t(difficulty)]->GetMixList(track) : nullptr;
}

TickedInfoCollection<String>* SongData::GetSubmixes(int track) const {
  return ValidTrack(track) ? GetSubmixesByDiff(track, TrackDifficulty(track)) : nullptr;
}

DrumFillInfo* SongData::GetDrumFillInfo(int track) const { return ValidTrack(track) ? mDrumFills[size_t(track)] : nullptr; }

DrumMap* SongData::GetDrumMap(int track) const { return ValidTrack(track) ? mDrumMaps[size_t(track)] : nullptr; }

VocalNoteList* SongData::GetVocalNoteList(int i) const {
  return i >= 0 && size_t(i) < mVocalNoteLists.size() ? mVocalNoteLists[size_t(i)] : nullptr;
}

int SongData::TrackNamed(Symbol name) const {
  for (int t = 0; t < mNumTracks; t++) {
    if (mTrackInfos[size_t(t)].mName == name) return t;
  }
  return -1;
}

SongPos SongData::CalcSongPos(float ms) const {
  // A song not yet loaded uses the global maps, which must then exist.
  const TempoMap* tempo = mTempoMap ? mTempoMap : TheTempoMap;
  const BeatMap* beats = mBeatMap ? mBeatMap : TheBeatMap;
  float tick = tempo->TimeToTick(ms);
  // Beat and measure are looked up at the whole tick, while the position returned keeps the
  // fractional one.
  int whole = TruncateTick(tick);
  int measure = 0, beat = 0, tickInBeat = 0;
  if (mMeasureMap) mMeasureMap->TickToMeasureBeatTick(whole, measure, beat, tickInBeat);
  return SongPos(tick, beats->Beat(whole), measure, beat, tickInBeat);
}

const char* SongData::SongName() const {
  // Drops the directories: "songs/a/a.mid" becomes "a.mid". The result points into mFile and holds
  // as long as that is unchanged.
  const char* slash = std::strrchr(mFile.c_str(), '/');
  return slash ? slash + 1 : mFile.c_str();
}

const char* SongData::SongName(const DataArray* song) {
  const char* file = MidiFile(song);
  const char* slash = std::strrchr(file, '/');
  return slash ? slash + 1 : file;
}

// An explicit midi_file wins; otherwise the name gets ".mid" appended, so "songs/a/a" gives
// "songs/a/a.mid". With neither the path is empty. The result lives in one static string shared by
// all calls, SongName(song) included, so a caller that keeps it must copy it.
const char* SongData::MidiFile(const DataArray* song) {
  static String sFile;
  static const Symbol kMidiFile("midi_file"), kName("name");
  const char* text = nullptr;
  if (song && song->FindData(kMidiFile, text, false)) {
    sFile = text;
  } else if (song && song->FindData(kName, text, false)) {
    sFile = MakeString("%s.mid", text);
  } else {
    sFile = "";
  }
  return sFile.c_str();
}

// ---- Practice --------------------------------------------------------------------------------

void SongData::RecalculateGemTimes(int track) {
  if (GameGemList* gems = GetGemList(track)) gems->RecalculateGemTimes(mTempoMap);
}

void SongData::CopyGems(int startTick, int endTick, int destTick, int count, int difficulty, int dstTrack,
                        int srcTrack, int stopTick, const UserGuid& user) {
  if (!ValidDifficulty(difficulty)) return;
  // Works on the difficulty passed in, which need not be the one chosen for the track.
  mGemDBs[size_t(difficulty)]->CopyGems(startTick, endTick, destTick, count, dstTrack, srcTrack, stopTick);
  GameGemInfoPlayerDB* player = mGemInfoDBs[size_t(difficulty)]->GetPlayerDB(user);
  // The copied gems replace what the destination track's infos described, so this user's infos
  // start afresh. Other users' are not touched.
  if (GameGemInfoList* infos = player ? player->GetGemInfoList(dstTrack) : nullptr) infos->Reset();
}

// Only takes gems out of play: those outside the range lose their players, and those inside are
// left as they are. Calling it again with a wider range does not bring back gems disabled before.
void SongData::EnableGems(int track, float startMs, float endMs) {
  GameGemList* gems = GetGemList(track);
  for (int i = 0; gems && i < gems->NumGems(); i++) {
    GameGem& g = gems->GetGem(i);
    // A gem whose duration is ignored counts as a point, so its length cannot push it out of the
    // range.
    float end = g.IgnoreDuration() ? g.GetMs() : g.GetMs() + float(g.GetDurationMs());
    // As the track shows the range: a gem reaching its end is the next section's.
    if (!(g.GetMs() >= startMs && end < endMs)) g.SetPlayers(kDataNoPlayer);
  }
}
