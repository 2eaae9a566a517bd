// BeatMaster: construction and loading, then the per-frame steps: position, sinks, event parsers,
// beat callbacks, drum mixes, active players, the song audio; jumps and resets.
#include "songdata/BeatMaster.h"

#include "math/BeatMap.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "songdata/BeatMatchOutput.h"
#include "songdata/GameGemList.h"
#include "songdata/MasterAudio.h"
#include "songdata/MidiParserMgr.h"
#include "songdata/Playback.h"
#include "util/LoadMgr.h"

// Polled by the load manager while the song loads; the beat master deletes it once loaded.
class BeatMasterLoader : public Loader {
 public:
  explicit BeatMasterLoader(BeatMaster* master) : Loader(FilePath(), kLoadQueued), mMaster(master) {}
  // The loader never reports itself done; its work ends when BeatMaster::LoaderPoll deletes it.
  bool IsLoaded() const override { return false; }
  void PollLoading() override { mMaster->LoaderPoll(); }

 private:
  BeatMaster* mMaster;
};

BeatMaster::BeatMaster(SongData* song, int participants) : mSongData(song) {
  static const Symbol kBeatmatcher("beatmatcher"), kRecording("recording"), kCallbacks("callbacks"),
      kPlayback("playback"), kAudio("audio");
  mSongData->AddSink(this);
  DataArray* cfg = SystemConfig(kBeatmatcher);
  const char* playback = nullptr;
  if (cfg) {
    cfg->FindData(kRecording, mRecording, false);
    mCallbacks = cfg->FindArray(kCallbacks, false);
    DataArray* p = cfg->FindArray(kPlayback, false);
    // A playback entry that is missing, of another type or blank means no replay, so the value is
    // tested before it is used as a file name.
    if (p && p->Size() > 1 && (p->Type(1) == kDataString || p->Type(1) == kDataSymbol) && *p->Str(1)) {
      playback = p->Str(1);
    }
  }
  // The callbacks are used long after the configuration is read, so a reference is held until the
  // destructor.
  if (mCallbacks) mCallbacks->AddRef();
  mMidiParserMgr = new MidiParserMgr(song);
  TheBeatMatchOutput.SetActive(mRecording);
  if (playback) TheBeatMatchPlayback.LoadFile(String(playback));
  // Needs the event parsers made above, because it resets them. The song audio does not exist yet,
  // which ResetAudio allows for.
  Reset();
  DataArray* audio = cfg ? cfg->FindArray(kAudio, false) : nullptr;
  if (!audio) TheDebug.Notify(kNoticeBeatMatch, "the required array (beatmatcher audio) is missing from the configuration");
  mAudio = new MasterAudio(audio, participants, this, song);
  // The audio is the first sink registered, so it is told of each change ahead of the sinks added
  // later.
  RegisterSink(*mAudio);
}

BeatMaster::~BeatMaster() {
  // Still set when the beat master goes away in the middle of a load; otherwise it is null.
  delete mLoader;
  delete mMidiParserMgr;
  delete mAudio;
  if (mCallbacks) mCallbacks->Release();
}

// ---- Loading -----------------------------------------------------------------------------------

void BeatMaster::Load(DataArray* song, int players, PlayerTrackConfigList* tracks, bool now,
                      SongDataValidate validate, std::vector<MidiReceiver*>* receivers) {
  mSongCfg = song;
  mTrackCfg = tracks;
  std::vector<MidiReceiver*> all;
  if (receivers) all = *receivers;
  all.push_back(mMidiParserMgr);
  mSongData->Load(song, players, tracks, all, now, validate, Symbol());
  // A load started before the last one finished replaces its loader, so only one ever polls this
  // beat master.
  delete mLoader;
  mLoader = new BeatMasterLoader(this);
  mLoaded = false;
  if (now) TheLoadMgr.PollUntilLoaded(mLoader);
}

void BeatMaster::LoaderPoll() {
  // Not parsed yet: the loader stays, and its next poll tries again.
  if (!mSongData->Poll()) return;
  const BeatMap* beats = mSongData->GetBeatMap();
  mNoBeats = !beats || beats->NumBeats() == 0;
  if (mNoBeats) {
    // Without beats there is no song clock to play by: the song is refused, its audio never opened.
    TheDebug.Notify(kNoticeBeatMatch, "%s: the chart has no beat track; the song cannot be played", mSongData->SongName());
  } else {
    mAudio->Load(mSongCfg, mTrackCfg);
  }
  // From here on a refused song is finished like a playable one, so that loading ends and
  // LoadFailed can report it.
  mMidiParserMgr->FinishLoad();
  // A log recorded over another song would replay into gems this one lacks.
  TheBeatMatchPlayback.CheckSong(*mSongData);
  mLoaded = true;
  // This runs inside the loader's own PollLoading, so the loader must touch none of its members
  // after the call returns. The pointer is cleared first, so that neither the destructor nor a
  // later Load deletes it again.
  BeatMasterLoader* loader = mLoader;
  mLoader = nullptr;
  delete loader;
}

bool BeatMaster::LoadFailed() { return mLoaded && (mNoBeats || mAudio->Fail()); }

// The cursor's place in the vector serves as the track number later on, so tracks must be
// announced in order from 0.
void BeatMaster::AddTrack(int, Symbol, Symbol, bool) { mSubmixIdx.push_back(0); }

// ---- Per frame ---------------------------------------------------------------------------------

void BeatMaster::Poll(float ms) {
  // The replay steps first, then the new position is worked out, because the sinks and the checks
  // below all read mSongPos.
  if (TheBeatMatchPlayback.Loaded()) TheBeatMatchPlayback.Poll(ms);
  mSongPos = mSongData->CalcSongPos(ms);
  for (BeatMasterSink* s : mSinks) s->UpdateSongPos(mSongPos);
  mMidiParserMgr->Poll();
  CheckBeat();
  CheckSubmixes(int(mSongPos.GetTotalTick()));
  CheckActivePlayer(ms);
  mAudio->Poll();
}

void BeatMaster::RunCallback(Symbol name) {
  DataArray* commands = mCallbacks ? mCallbacks->FindArray(name, false) : nullptr;
  if (!commands) return;
  // Element 0 is the callback's name; elements that are not commands are skipped.
  for (int i = 1; i < commands->Size(); i++) {
    if (commands->Type(i) == kDataCommand) commands->Command(i)->Execute();
  }
}

void BeatMaster::CheckBeat() {
  static const Symbol kBeat("beat"), kDownbeat("downbeat"), kMeasure("measure"), kEighth("eighth_note"),
      kSixteenth("sixteenth_note");
  // Compares whole beats: going from 3.9 to 4.1 fires once, and a slow frame from 3.9 to 6.1 also
  // fires once, for beat 6 alone.
  if (int(mSongPos.GetTotalBeat()) != int(mLastSongPos.GetTotalBeat())) {
    *DataVariable(kBeat) = DataNode(int(mSongPos.GetTotalBeat()));
    RunCallback(kBeat);
    for (BeatMasterSink* s : mSinks) s->Beat(mSongPos.GetMeasure(), mSongPos.GetBeat());
  }
  if (mSongPos.GetMeasure() != mLastSongPos.GetMeasure()) {
    *DataVariable(kMeasure) = DataNode(mSongPos.GetMeasure());
    RunCallback(kDownbeat);
  }
  // Fires when the quotient changes. From tick 230 to 250 the eighth goes from 0 to 1 and the
  // sixteenth from 1 to 2, so both fire.
  if (mSongPos.GetTick() / 240 != mLastSongPos.GetTick() / 240) RunCallback(kEighth);
  if (mSongPos.GetTick() / 120 != mLastSongPos.GetTick() / 120) RunCallback(kSixteenth);
  mLastSongPos = mSongPos;
}

void BeatMaster::CheckSubmixes(int tick) {
  for (size_t t = 0; t < mSubmixIdx.size(); t++) {
    const TickedInfoCollection<String>* mixes = mSongData->GetSubmixes(int(t));
    if (!mixes) continue;
    int& i = mSubmixIdx[t];
    // Sends every mix passed since the last poll, in order, so the last one sent is the one in
    // force. With mixes at ticks 0, 480 and 960 and the cursor at 1, tick 1000 sends the second
    // and third and leaves the cursor at 3.
    for (; i < mixes->Size() && (*mixes)[i].mTick <= tick; i++) {
      for (BeatMasterSink* s : mSinks) s->HandleSubmix(int(t), (*mixes)[i].mInfo.c_str());
    }
  }
}

// Tells the sinks each track's first mix ahead of its tick. The cursors do not move, so
// CheckSubmixes sends it again once its tick is reached.
void BeatMaster::ExportInitialSubmixes() {
  for (size_t t = 0; t < mSubmixIdx.size(); t++) {
    const TickedInfoCollection<String>* mixes = mSongData->GetSubmixes(int(t));
    if (!mixes || mixes->Empty()) continue;
    for (BeatMasterSink* s : mSinks) s->HandleSubmix(int(t), (*mixes)[0].mInfo.c_str());
  }
}

void BeatMaster::CheckActivePlayer(float ms) {
  const GameGemList* gems = mSongData->GetGemList(mActivePlayerTrack);
  if (!gems) return;
  // Walks every gem reached since the last poll and announces only changes of mask. The cursor
  // moves on past unchanged gems too, so none is looked at twice.
  for (; mActivePlayerIdx < gems->NumGems() && gems->GetGem(mActivePlayerIdx).GetMs() <= ms; mActivePlayerIdx++) {
    int mask = gems->GetGem(mActivePlayerIdx).GetPlayers();
    if (mask == mActivePlayerMask) continue;
    for (BeatMasterSink* s : mSinks) s->ActivePlayersChanged(ms, mask);
    mActivePlayerMask = mask;
  }
}

// ---- Song control ------------------------------------------------------------------------------

void BeatMaster::Jump(float ms) {
  mSongPos = mSongData->CalcSongPos(ms);
  // Equal positions leave CheckBeat nothing to compare, so the next poll fires only for what it
  // crosses after the landing point.
  mLastSongPos = mSongPos;
  // With no mask remembered and the cursor at the first gem, the next poll replays the changes up
  // to ms and ends on the mask in force there.
  mActivePlayerMask = -1;
  mActivePlayerIdx = 0;
  // The drum mixes restart from the song's start, so the next poll announces those in force at ms
  // (left where they were, a backward jump kept the later mix).
  for (int& i : mSubmixIdx) i = 0;
  mMidiParserMgr->Reset(int(mSongPos.GetTotalTick()));
  TheBeatMatchPlayback.Jump(ms);
  if (mAudio) mAudio->Jump(ms);
}

void BeatMaster::Reset() {
  static const Symbol kReset("reset");
  // Only the last position is cleared; mSongPos keeps its old value until the next Poll or Jump.
  mLastSongPos = SongPos();
  mActivePlayerMask = -1;
  mActivePlayerIdx = 0;
  for (int& i : mSubmixIdx) i = 0;
  ExportInitialSubmixes();
  mMidiParserMgr->Reset();
  if (mRecording) TheBeatMatchOutput.Reset();
  TheBeatMatchPlayback.Jump(0);
  RunCallback(kReset);
  ResetAudio();
}

void BeatMaster::ResetAudio() {
  // Skips the seek when the audio already stands at the start, and does nothing while the
  // constructor has yet to make it.
  if (mAudio && mAudio->GetTime() != 0) mAudio->Jump(0);
}
