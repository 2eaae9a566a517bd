// FrontEndProfileMgr: the profile queries, the global options and their record, the sliders, the
// latency model, the microphones, the push of every option, and the scripts' commands.
#include "frontend/ProfileMgr.h"

#include "audio/Faders.h"
#include "audio/FxSend.h"
#include "audio/Mic.h"
#include "audio/MicClientMapper.h"
#include "audio/Synth.h"
#include "bandobjects/TqCrowdAudio.h"
#include "frontend/StoryProgress.h"
#include "frontend/shell/ShellNet.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/NetSession.h"
#include "gameplay/Player.h"
#include "gameplay/SongMgr.h"
#include "math/Decibel.h"
#include "platform/Debug.h"
#include "platform/Joypad.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "render/Rnd.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "songdata/MasterAudio.h"
#include "util/BinStream.h"

// The one instance, built during static initialization. The order of such construction across
// source files isn't fixed, so the constructor touches no other global and the real setup waits
// for Init.
FrontEndProfileMgr TheFrontEndProfileMgr;

FrontEndProfileMgr::FrontEndProfileMgr() {}

// Doesn't unsubscribe from anything: Terminate does that, and has to run while TheNetSession and
// TheSynth still exist, because it skips whichever is null.
FrontEndProfileMgr::~FrontEndProfileMgr() {}

void FrontEndProfileMgr::Init() {
  if (DataArray* mgr = SystemConfig("profile_mgr")) mgr->FindData("max_bands", mMaxBands, false);
  // Clearing first means a second Init still leaves exactly one profile, on pad 0.
  mProfiles.clear();
  mProfiles.push_back(std::make_unique<FrontEndProfile>());
  mProfiles[0]->Init(0);
  SetName("profile_mgr", ObjectDir::sMainDir);
  if (TheNetSession) TheNetSession->AddSink(this);
  if (TheSynth && TheSynth->GetMicClientMapper()) {
    TheSynth->GetMicClientMapper()->AddSink(this, Symbol("mic_client_mapping_done"));
  }
  // A language other than English starts with subtitles on. This is just a starting value: a
  // loaded record of version 10 or later replaces it.
  if (SystemLanguage() != Symbol("eng") && SystemLanguage() != Symbol()) mSubtitles = true;
  InitSliders();
  if (DataArray* sound = SystemConfig("sound")) {
    sound->FindData("karaoke_db_offset", mKaraokeDbOffset, false);
    sound->FindData("realistic_mode_db_offset", mRealisticDbOffset, false);
  }
  // A fresh calibration. The console's allows for a television's video lag and its audio path (a
  // sync offset of 14 ms, a song-to-task offset of -33 ms) and its controllers' own lags; a host
  // that shows, plays and reads its controllers with none starts neutral: both offsets 0.
  if (DataArray* mgr = SystemConfig("profile_mgr")) mgr->FindData("console_latency", mConsoleLatency, false);
  // The two branches differ in side effects. SetExcessVideoLag goes through the setters, so a
  // value that changes marks the options as changed and can push them. The other branch writes the
  // fields directly and does neither. There the raw sync offset cancels the fixed one, so
  // GetSyncOffset gives 0.
  if (mConsoleLatency) {
    SetExcessVideoLag(0);
  } else {
    mSyncOffsetRaw = -kSyncFixedOffset;
    mSongToTaskRaw = kSongToTaskFixedOffset;
  }
}

void FrontEndProfileMgr::Terminate() {
  // Mirrors the AddSink calls of Init; a subscription added there needs its removal here.
  if (TheNetSession) TheNetSession->RemoveSink(this);
  if (TheSynth && TheSynth->GetMicClientMapper()) TheSynth->GetMicClientMapper()->RemoveSink(this);
  // Destroys the profiles, so every pointer handed out by GetAll, GetSignedIn and the other
  // queries dangles from here on.
  mProfiles.clear();
}

// ---- Profiles -----------------------------------------------------------------------------------

std::vector<Profile*> FrontEndProfileMgr::GetAll() {
  // The pointers are borrowed: mProfiles keeps ownership.
  std::vector<Profile*> all;
  for (auto& p : mProfiles) all.push_back(p.get());
  return all;
}

std::vector<Profile*> FrontEndProfileMgr::GetSignedIn() {
  std::vector<Profile*> out;
  for (auto& p : mProfiles) {
    if (ThePlatformMgr.IsSignedIn(p->GetPadNum())) out.push_back(p.get());
  }
  return out;
}

std::vector<FrontEndProfile*> FrontEndProfileMgr::GetNewlySignedIn() {
  std::vector<FrontEndProfile*> out;
  for (auto& p : mProfiles) {
    int pad = p->GetPadNum();
    // Save state 0 marks a profile whose saving hasn't been settled yet. GetShouldAutosave wants
    // state 1, so a profile is never in both lists at once. Guests are left out here even though
    // they count as signed in.
    if (ThePlatformMgr.IsSignedIn(pad) && !ThePlatformMgr.IsPadAGuest(pad) && p->GetSaveState() == 0) {
      out.push_back(p.get());
    }
  }
  return out;
}

std::vector<FrontEndProfile*> FrontEndProfileMgr::GetShouldAutosave() {
  std::vector<FrontEndProfile*> out;
  for (auto& p : mProfiles) {
    if (ThePlatformMgr.IsSignedIn(p->GetPadNum()) && p->GetSaveState() == 1 && p->IsUnsaved()) out.push_back(p.get());
  }
  return out;
}

bool FrontEndProfileMgr::HasUnsavedDataForPad(int pad) {
  // The same three conditions as GetShouldAutosave, asked of one pad; keep the two in step.
  FrontEndProfile* p = TheProfile();
  return p && p->GetPadNum() == pad && ThePlatformMgr.IsSignedIn(pad) && p->GetSaveState() == 1 && p->IsUnsaved();
}

FrontEndProfile* FrontEndProfileMgr::GetSaveData(const LocalBandUser* user, bool flag) {
  if (!user || !user->CanSaveData(flag)) return nullptr;
  // One profile: the user's own pad's, or the first signed-in user's; here the same.
  return TheProfile();
}

bool FrontEndProfileMgr::IsAutosaveEnabled(const LocalBandUser* user) {
  FrontEndProfile* p = GetSaveData(user, false);
  // State 2 is the one that turns autosave off. State 0 therefore counts as enabled here, although
  // GetShouldAutosave doesn't pick such a profile until it reaches state 1.
  return p && p->GetSaveState() != 2;
}

void FrontEndProfileMgr::GetValidProfiles(std::vector<FrontEndProfile*>& out, bool flag) {
  // Replaces what the caller's vector held, unlike GetUsersWhoCanOwnBands, which appends. A
  // profile is valid here when it has at least one associated user; its save data isn't looked at.
  out.clear();
  for (auto& p : mProfiles) {
    std::vector<LocalBandUser*> users;
    p->GetAssociatedUsers(users, flag);
    if (!users.empty()) out.push_back(p.get());
  }
}

void FrontEndProfileMgr::GetUsersWhoCanOwnBands(std::vector<LocalBandUser*>& users, bool anyValid) {
  for (auto& p : mProfiles) {
    if (!p->HasValidSaveData()) continue;
    // The limit is on bands already held: with a maximum of 4, a profile with 3 passes and one
    // with 4 is skipped. anyValid waives the limit but not the need for valid save data.
    if (!anyValid && p->NumProgressSaves() >= GetMaxBands()) continue;
    // The user added is the first local one, not one looked up from the profile. With no local
    // users nothing is added, and CanAnyProfileOwnANewBand then answers false even if a profile
    // has room.
    if (TheBandUserMgr && !TheBandUserMgr->GetLocalBandUsers().empty()) {
      users.push_back(TheBandUserMgr->GetLocalBandUsers()[0]);
    }
  }
}

bool FrontEndProfileMgr::CanAnyProfileOwnANewBand() {
  std::vector<LocalBandUser*> users;
  GetUsersWhoCanOwnBands(users, false);
  return !users.empty();
}

Profile* FrontEndProfileMgr::FindStoryProgressOwner(const StoryProgress* progress) const {
  for (auto& p : mProfiles) {
    if (p->HasValidSaveData() && p->OwnsProgress(progress)) return p.get();
  }
  return nullptr;
}

bool FrontEndProfileMgr::IsSongUnlocked(Symbol song) const {
  for (auto& p : mProfiles) {
    if (p->HasValidSaveData() && p->IsSongUnlocked(song)) return true;
  }
  return false;
}

void FrontEndProfileMgr::UnlockSong(Symbol song) {
  std::vector<FrontEndProfile*> valid;
  GetValidProfiles(valid, true);
  for (FrontEndProfile* p : valid) p->UnlockSong(song);
}

bool FrontEndProfileMgr::UnlockAllSongs() {
  // The result tells whether this call made the change: true the first time, false when the songs
  // were already unlocked.
  bool was = mAllSongsUnlocked;
  mAllSongsUnlocked = true;
  return !was;
}

bool FrontEndProfileMgr::NeedsUpload() const {
  // With everything unlocked by UnlockAllSongs, nothing is reported as needing upload, whatever
  // the profiles hold.
  if (mAllSongsUnlocked) return false;
  for (auto& p : mProfiles) {
    if (p->HasSomethingToUpload()) return true;
  }
  return false;
}

void FrontEndProfileMgr::HandlePendingProfileUploads() {
  // Giving up while offline is fine because the server_status_changed handler calls this again, so
  // a profile loaded without a connection gets another attempt.
  if (!SkyhallConnected()) return;
  for (Profile* base : GetSignedIn()) {
    // The downcast holds because GetSignedIn draws from mProfiles, which stores FrontEndProfile
    // objects.
    auto* p = static_cast<FrontEndProfile*>(base);
    if (!p->HasValidSaveData()) continue;
    p->UpdateLeaderboards();
    if (p->GetAccomplishmentProgress().IsHardCoreStatusUpdatePending()) {
      p->AccessAccomplishmentProgress().SendHardCoreStatusUpdateToSkyhall();
    }
  }
}

void FrontEndProfileMgr::HandlePendingGamerpicRewards() {
  for (Profile* base : GetSignedIn()) {
    auto* p = static_cast<FrontEndProfile*>(base);
    if (p->HasValidSaveData()) p->AccessAccomplishmentProgress().HandlePendingGamerpicRewards();
  }
}

void FrontEndProfileMgr::HandleProfileLoadComplete() {
  // The connection check sits inside the upload step, so the gamerpic rewards are handled offline
  // too.
  HandlePendingProfileUploads();
  HandlePendingGamerpicRewards();
}

GameplayOptions* FrontEndProfileMgr::GetGameplayOptionsFromUser(LocalBandUser* user) {
  if (!user) return nullptr;
  int slot = user->GetSlot();
  if (slot < 0) return nullptr;
  // In these modes two players may use the same instrument, so the six records are read as three
  // pairs picked by controller: guitar 0 and 1, drums 2 and 3, vocals 4 and 5. Slot 1 on drums
  // gets record 2 + 1 = 3. Slots above 1 would run into the next pair and get null.
  if (TheGameMode && (TheGameMode->InMode(Symbol("h2h")) || TheGameMode->InMode(Symbol("drum_trainer")) ||
                      TheGameMode->InMode(Symbol("tutorial")))) {
    if (slot > 1) return nullptr;
    switch (user->GetControllerType()) {
      case kControllerGuitar:
        return &mOptionRecords[0 + slot];
      case kControllerDrum:
        return &mOptionRecords[2 + slot];
      case kControllerVocals:
        return &mOptionRecords[4 + slot];
      default:
        return nullptr;
    }
  }
  // Elsewhere the slot alone decides: slots 0, 1 and 2 take the first record of each pair, and
  // slot 3 takes record 1, the second guitar record. The result points into mOptionRecords, so the
  // caller edits the stored options themselves.
  switch (slot) {
    case 0:
      return &mOptionRecords[0];
    case 1:
      return &mOptionRecords[2];
    case 2:
      return &mOptionRecords[4];
    case 3:
      return &mOptionRecords[1];
    default:
      return nullptr;
  }
}

// ---- Global options -----------------------------------------------------------------------------

bool FrontEndProfileMgr::GlobalOptionsNeedsSave() const {
  // Nothing is due for saving unless the save state is 1. The per-player records carry their own
  // dirty marks, so a change there counts even when mOptionsChanged is false.
  if (mOptionsSaveState != 1) return false;
  for (const GameplayOptions& o : mOptionRecords) {
    if (o.IsDirty()) return true;
  }
  return mOptionsChanged;
}

void FrontEndProfileMgr::SaveGlobalOptions(BinStream& s) {
  // The order and widths must match what LoadGlobalOptions reads for the current version,
  // including the played-before flags in the order 1, 0, 2. A new field needs a higher
  // kOptionsVersion, a version test in the loader, and its bytes added to GetGlobalOptionsSize.
  s << uint32_t(kOptionsVersion) << mMono << mSyncOffsetRaw << mSongToTaskRaw << int32_t(mMusicVolume)
    << int32_t(mFxVolume) << mBassBoost << int32_t(mCrowdVolume) << mDolby << int32_t(mSyncPreset)
    << mPlayedBefore[1] << mPlayedBefore[0] << mPlayedBefore[2] << mOverscan << mSubtitles
    << int32_t(mDefaultLeaderboardType) << mHyperspeed << int32_t(mVoiceChatVolume) << mBonusPhotos << mKaraoke;
  for (const GameplayOptions& o : mOptionRecords) s << o;
  s << ThePlatformMgr.GetUsername() << ThePlatformMgr.NetsDisabled();
  mOptionsChanged = false;
}

void FrontEndProfileMgr::LoadGlobalOptions(BinStream& s, bool push) {
  uint32_t v = 0;
  s >> v;
  // Remembered because bonus photos may be unlocked before the record arrives, and loading must
  // not take them away again.
  bool photosBefore = mBonusPhotos;
  bool photosRead = false;
  // Both readers go through a temporary and assign it only if the stream is still good. A record
  // that ends early leaves the remaining fields at the values they had.
  auto readBool = [&s](bool& b) {
    uint8_t x = 0;
    s >> x;
    if (!s.Fail()) b = x != 0;
  };
  auto readInt = [&s](int& i) {
    int32_t x = 0;
    s >> x;
    if (!s.Fail()) i = x;
  };
  // A record from a newer version has an unknown layout, so none of its fields are read. The steps
  // after this block still run: the options count as loaded and may be pushed.
  if (v <= uint32_t(kOptionsVersion) && !s.Fail()) {
    int discard = 0;
    readBool(mMono);
    // The two calibration values are taken together or not at all, since the audio lag is worked
    // out from both.
    float sync = mSyncOffsetRaw, task = mSongToTaskRaw;
    s >> sync >> task;
    if (!s.Fail()) {
      mSyncOffsetRaw = sync;
      mSongToTaskRaw = task;
    }
    readInt(mMusicVolume);
    // Records before version 9 hold an extra integer after each of these two volumes. It has no
    // use now but must be read, or every later field would be out of step.
    if (v < 9) readInt(discard);
    readInt(mFxVolume);
    if (v < 9) readInt(discard);
    readBool(mBassBoost);
    readInt(mCrowdVolume);
    readBool(mDolby);
    readInt(mSyncPreset);
    readBool(mPlayedBefore[1]);
    readBool(mPlayedBefore[0]);
    readBool(mPlayedBefore[2]);
    readBool(mOverscan);
    if (v >= 10) readBool(mSubtitles);
    if (v >= 4) readInt(mDefaultLeaderboardType);
    if (v >= 6) readBool(mHyperspeed);
    if (v >= 7) readInt(mVoiceChatVolume);
    if (v >= 8) {
      bool photos = false;
      readBool(photos);
      photosRead = photos;
      // An unlock from either side wins: photos unlocked in memory stay unlocked when the record
      // says 0.
      mBonusPhotos = photos || photosBefore;
    }
    if (v >= 9) readBool(mKaraoke);
    // Just versions 9 and 10 hold this flag. SaveGlobalOptions doesn't write it, so realistic mode
    // isn't kept between saves.
    if (v == 9 || v == 10) readBool(mRealisticMode);
    // Versions 2 to 4 have a padded block here; it is stepped over so that the option records
    // after it are read from the right place.
    if (v >= 2 && v <= 4) {
      int32_t count = 0;
      s >> discard >> count;
      FixedSizeSaveable::DepadStream(s, count);
    }
    if (v >= 1) {
      // These records follow FixedSizeSaveable's load version, which is separate from the version
      // v of the surrounding record.
      for (GameplayOptions& o : mOptionRecords) o.Read(s, FixedSizeSaveable::LoadVersion());
    }
    if (v >= 12) {
      String name;
      s >> name;
      // Goes straight to ThePlatformMgr instead of through this class's SetUsername, which would
      // mark the options as changed merely because they were loaded. The network flag below is
      // treated the same way.
      if (!s.Fail()) ThePlatformMgr.SetUsername(name);
    }
    if (v >= 13) {
      bool nets = false;
      readBool(nets);
      if (!s.Fail()) ThePlatformMgr.SetNetsDisabled(nets);
    }
  }
  mOptionsLoaded = true;
  // The record lacks an unlock that memory has, so it is out of date. For example, photos unlocked
  // before loading a record that holds 0 leave mBonusPhotos true and ask for a new save.
  if (photosBefore && !photosRead) mOptionsChanged = true;
  if (push) PushAllOptions();
}

int FrontEndProfileMgr::GetGlobalOptionsSize() const {
  // The 52 bytes are the fixed part of SaveGlobalOptions: 47 from the version through the karaoke
  // flag, counting 4 for each number and 1 for each flag, then 4 for the length of the user name
  // and 1 for the network flag. The name's characters and the six option records vary and are
  // added separately.
  return 52 + 6 * GameplayOptions::SaveSize(FixedSizeSaveable::kCurrentVersion) +
         int(ThePlatformMgr.GetUsername().length());
}

void FrontEndProfileMgr::SetMusicVolume(int ix) {
  // The music volume is a step of the small-range table, not of the general slider table. Without
  // that table the step count is 0 and each index is refused.
  if (ix < 0 || ix >= GetSliderSmallRangeStepCount()) return;
  mMusicVolume = ix;
  mOptionsChanged = true;
  PushAllOptions();
}

void FrontEndProfileMgr::SetFxVolume(int ix) {
  mFxVolume = ix;
  mOptionsChanged = true;
  PushAllOptions();
}

void FrontEndProfileMgr::SetCrowdVolume(int ix) {
  mCrowdVolume = ix;
  mOptionsChanged = true;
  PushAllOptions();
}

void FrontEndProfileMgr::SetVoiceChatVolume(int ix) {
  mVoiceChatVolume = ix;
  mOptionsChanged = true;
  PushAllOptions();
}

void FrontEndProfileMgr::SetBassBoost(bool on) { SetAndPush(mBassBoost, on); }
void FrontEndProfileMgr::SetDolby(bool on) { SetAndPush(mDolby, on); }
void FrontEndProfileMgr::SetMono(bool on) { SetAndPush(mMono, on); }
void FrontEndProfileMgr::SetKaraokeMode(bool on) { SetAndPush(mKaraoke, on); }

void FrontEndProfileMgr::SetOverscan(bool on) {
  // The early return avoids reconfiguring the renderer for nothing. The three renderer calls are
  // repeated in PushAllOptions, which applies a loaded value; change both places together.
  if (on == mOverscan) return;
  mOverscan = on;
  if (TheRnd) {
    TheRnd->SetOverscan(on);
    TheRnd->ConfigureRenderMode();
    TheRnd->ChangeYScale(true);
  }
  mOptionsChanged = true;
}

void FrontEndProfileMgr::SetPlayedBefore(int kind) {
  // Kind 3 isn't one of the stored flags: it stands for the options having been loaded, and so
  // doesn't ask for a save. Kinds 0 to 2 can be set here but not cleared.
  if (kind == 3) {
    mOptionsLoaded = true;
    return;
  }
  if (kind < 0 || kind > 2 || mPlayedBefore[kind]) return;
  mPlayedBefore[kind] = true;
  mOptionsChanged = true;
}

bool FrontEndProfileMgr::GetPlayedBefore(int kind) const {
  if (kind == 3) return mOptionsLoaded;
  return kind >= 0 && kind <= 2 && mPlayedBefore[kind];
}

void FrontEndProfileMgr::SetUsername(const String& name) {
  // The name lives in ThePlatformMgr but is saved in the options record, so the record has to be
  // marked as changed here.
  mOptionsChanged = true;
  ThePlatformMgr.SetUsername(name);
}

void FrontEndProfileMgr::SetNetsDisabled(bool on) {
  mOptionsChanged = true;
  ThePlatformMgr.SetNetsDisabled(on);
}

// ---- Sliders ------------------------------------------------------------------------------------

void FrontEndProfileMgr::InitSliders() {
  DataArray* sound = SystemConfig("sound");
  if (!sound) return;
  // Fills in just the tables still missing, so repeated calls are harmless. The pointers lead into
  // the configuration's own arrays, which must stay in place while this manager uses them.
  if (!mSlider) mSlider = sound->FindArray(Symbol("slider"), false);
  if (!mSliderSmallRange) mSliderSmallRange = sound->FindArray(Symbol("slider_smallrange"), false);
  if (!mSliderVoiceChat) mSliderVoiceChat = sound->FindArray(Symbol("slider_voicechat"), false);
}

// Before InitSliders (a manager of a test), the configuration's table of the moment.
DataArray* FrontEndProfileMgr::Slider(DataArray* const& cached, const char* name) const {
  if (cached) return cached;
  DataArray* sound = SystemConfig("sound");
  return sound ? sound->FindArray(Symbol(name), false) : nullptr;
}

namespace {
float TableDb(DataArray* table, int ix) {
  // Element 0 of a table is its name, so step ix sits at ix + 1. A table of a name and three
  // values has size 4 and three steps: index 2 reads element 3, and index 3 is out of range. A
  // missing table or a bad index gives 0 dB, which is unchanged level and not silence.
  if (!table || ix < 0 || ix + 1 >= table->Size()) return 0;
  return table->Float(ix + 1);
}
int Steps(DataArray* table) { return table ? table->Size() - 1 : 0; }
}  // namespace

float FrontEndProfileMgr::SliderIxToDb(int ix) const { return TableDb(Slider(mSlider, "slider"), ix); }
float FrontEndProfileMgr::SliderIxToSmallRangeDb(int ix) const {
  return TableDb(Slider(mSliderSmallRange, "slider_smallrange"), ix);
}
int FrontEndProfileMgr::GetSliderStepCount() const { return Steps(Slider(mSlider, "slider")); }
int FrontEndProfileMgr::GetSliderSmallRangeStepCount() const {
  return Steps(Slider(mSliderSmallRange, "slider_smallrange"));
}

bool FrontEndProfileMgr::SliderIxToMicGainInfo(int ix, const Symbol& micName, float& gain, float& outputDb) const {
  // The lookup goes from ratio_sliders to the microphone's name to the step, again one past the
  // name. Each step is itself an array of input gain and output level in dB. On false, gain and
  // outputDb are left untouched.
  DataArray* ratios = SystemConfig("sound", "ratio_sliders");
  DataArray* mic = ratios ? ratios->FindArray(micName, false) : nullptr;
  if (!mic || ix < 0 || ix + 1 >= mic->Size() || mic->Type(ix + 1) != kDataArray) return false;
  DataArray* step = mic->Array(ix + 1);
  if (step->Size() < 2) return false;
  gain = step->Float(0);
  outputDb = step->Float(1);
  return true;
}

// ---- Latency ------------------------------------------------------------------------------------

float FrontEndProfileMgr::GetPadExtraLag(int pad, int context) const {
  if (!mConsoleLatency) return 0;
  const JoypadData* data = pad >= 0 ? JoypadGetPadData(pad) : nullptr;
  int type = data ? int(data->mType) : -1;
  struct Lag {
    int video, audio, plain;  // contexts 1, 2 and 0
  };
  // Used for pad types not in the table, and also when there is no pad or no data for it. For a
  // listed type the context picks the column: type 8 gives 43 for context 1, 19 for context 2 and
  // 36 for any other.
  Lag lag{-20, -20, -20};
  switch (type) {
    case 5: case 6: case 7: lag = {27, 18, 18}; break;
    case 8: case 9: case 10: lag = {43, 19, 36}; break;
    case 11: lag = {25, 10, 10}; break;
    case 12: lag = {35, 20, 20}; break;
    case 13: case 14: case 16: case 17: lag = {24, -1, 16}; break;
    case 15: lag = {10, 10, 10}; break;
    case 22: lag = {-21, -23, -23}; break;
    case 23: case 26: case 27: lag = {15, -10, 7}; break;
    case 24: lag = {8, 6, 6}; break;
    case 25: lag = {18, 16, 16}; break;
    default: break;
  }
  return float(context == 1 ? lag.video : context == 2 ? lag.audio : lag.plain);
}

float FrontEndProfileMgr::GetSyncOffset(int pad) const {
  // A pad's own lag is subtracted: if the fixed and raw offsets add up to 14 ms, a pad of type 5
  // gets 14 - 18 = -4 ms. Pad -1 means no particular pad and leaves the lag out, whereas an
  // unknown pad under console latency gets the -20 default, which adds 20 ms.
  return kSyncFixedOffset + mSyncOffsetRaw - (pad == -1 ? 0 : GetPadExtraLag(pad, 0));
}

void FrontEndProfileMgr::SetSyncOffsetRaw(float ms) {
  if (ms == mSyncOffsetRaw) return;
  mSyncOffsetRaw = ms;
  mOptionsChanged = true;
  PushAllOptions();
}

void FrontEndProfileMgr::SetSongToTaskMgrMsRaw(float ms) {
  // Needs no push, unlike the sync offset: PushAllOptions doesn't use this value.
  if (ms == mSongToTaskRaw) return;
  mSongToTaskRaw = ms;
  mOptionsChanged = true;
}

namespace {
constexpr NoticeArea kNoticeLatency{"latency"};

float ClampLag(const char* which, float ms) {
  using M = FrontEndProfileMgr;
  // A NaN fails this test and the one below it, and so comes back as the maximum.
  if (ms >= M::kMinExcessLag && ms <= M::kMaxExcessLag) return ms;
  const float clamped = ms < M::kMinExcessLag ? M::kMinExcessLag : M::kMaxExcessLag;
  TheDebug.Notify(kNoticeLatency, "the %s delay of %g ms is out of range; %g ms is kept", which, double(ms),
                  double(clamped));
  return clamped;
}
}  // namespace

void FrontEndProfileMgr::SetExcessAudioLag(float ms) {
  ms = ClampLag("audio", ms);
  // The stored value also contains the raw sync offset, so the same audio lag needs a different
  // raw number whenever that offset moves. With a raw sync offset of 50, a lag of 20 ms is stored
  // as -(70 + kPlatformAudioLatency).
  SetSongToTaskMgrMsRaw(-(ms + kPlatformAudioLatency + mSyncOffsetRaw));
}

void FrontEndProfileMgr::SetExcessVideoLag(float ms) {
  ms = ClampLag("video", ms);
  // Read before the sync offset changes, because the audio lag is derived from that offset; the
  // last line then stores it again against the new one. Without this, moving the video slider
  // would shift the audio lag as well.
  float audio = GetExcessAudioLag();
  // The 80 ms is a bias in the raw value: a video lag of 0 gives 80 - kPlatformVideoLatency, and a
  // lag of 30 gives 50 - kPlatformVideoLatency.
  SetSyncOffsetRaw(-((ms - 80) + kPlatformVideoLatency));
  SetExcessAudioLag(audio);
}

// ---- Microphones --------------------------------------------------------------------------------

void FrontEndProfileMgr::SetMicGain(int mic, int ix) {
  // Stores the index and no more: the microphone hears of it at the next UpdateMicGain, and no
  // save is requested, since the mic gains aren't part of the options record.
  if (mic < 0 || mic >= kNumMics || ix < 0 || ix >= GetSliderStepCount()) return;
  mMicGains[mic] = ix;
}

int FrontEndProfileMgr::GetMicGain(int mic) const { return mic >= 0 && mic < kNumMics ? mMicGains[mic] : 0; }

namespace {
Mic* MappedMic(int client) {
  // Microphone numbers held by this class are client IDs, which the mapper turns into the synth's
  // own IDs. A negative ID means the client has no microphone; callers must expect null.
  if (!TheSynth || !TheSynth->GetMicClientMapper()) return nullptr;
  int id = TheSynth->GetMicClientMapper()->GetMicIDForClientID(MicClientID(client));
  return id < 0 ? nullptr : TheSynth->GetMic(id);
}
}  // namespace

void FrontEndProfileMgr::UpdateMicGain(int mic) {
  Mic* m = MappedMic(mic);
  if (!m || m->GetType() == 0) return;
  int ix = GetMicGain(mic);
  float forced = mic >= 0 && mic < kNumMics ? mForcedGains[mic] : kNotForcingGain;
  // A forced gain overrides the slider. It sets the input gain alone, leaving the output gain and
  // the other microphones' sliders as they are.
  if (forced != kNotForcingGain) {
    m->SetGain(forced);
    return;
  }
  float gain = 0, outputDb = 0;
  if (!SliderIxToMicGainInfo(ix, m->GetName(), gain, outputDb)) return;
  m->SetGain(gain);
  m->SetOutputGain(DbToRatio(outputDb));
  // Has to follow SetGain, because it finds related microphones by comparing their gain with the
  // one this microphone now has.
  UpdateMultiMicDeviceSliders(m, ix);
}

void FrontEndProfileMgr::UpdateAllMicGains() {
  for (int mic = 0; mic < kNumMics; mic++) UpdateMicGain(mic);
}

void FrontEndProfileMgr::UpdateMultiMicDeviceSliders(Mic* mic, int ix) {
  if (!mic || !mic->IsMultiMicDevice()) return;
  for (int client = 0; client < kNumMics; client++) {
    Mic* other = MappedMic(client);
    // Microphones of one device share a name, and a matching gain shows that the change reached
    // them too. Their slider indexes are brought into line so that the sliders agree. Just the
    // index is stored, so this doesn't loop back into UpdateMicGain.
    if (other && other != mic && other->GetName() == mic->GetName() && other->GetGain() == mic->GetGain()) {
      mMicGains[client] = ix;
    }
  }
}

void FrontEndProfileMgr::ForceMicGain(int mic, float gain) {
  if (mic < 0 || mic >= kNumMics) return;
  // Any negative gain releases the override by storing the exact marker UpdateMicGain compares
  // with. The update that follows then returns the microphone to its slider at once.
  mForcedGains[mic] = gain < 0 ? kNotForcingGain : gain;
  UpdateMicGain(mic);
}

void FrontEndProfileMgr::ForceMicOutputGain(int mic, float db) {
  if (mic < 0 || mic >= kNumMics || !TheSynth) return;
  Mic* m = TheSynth->GetMic(mic);
  // Not remembered: the next UpdateMicGain that isn't forced sets the output gain from the table
  // again.
  if (m && m->GetType() != 0) m->SetOutputGain(DbToRatio(db));
}

void FrontEndProfileMgr::UpdateVocalVolume(LocalBandUser* user) {
  if (!TheSynth || !user) return;
  GameplayOptions* options = user->GetGameplayOptions();
  if (!options) return;
  // One user's vocal volume is applied to every microphone of the synth, so the last user passed
  // in decides for all of them.
  for (int id = 0; id < TheSynth->GetNumMics(); id++) {
    if (Mic* m = TheSynth->GetMic(id)) m->SetVolume(SliderIxToDb(options->GetVocalVolume()));
  }
}

// ---- The push -----------------------------------------------------------------------------------

void FrontEndProfileMgr::PushAllOptions() {
  // Sends the whole set of options each time instead of tracking what changed. Each receiver is
  // tested for null because this can run before a game exists, for instance from Init by way of
  // SetExcessVideoLag.
  float music = GetMusicVolumeDb();
  float effects = SliderIxToDb(mFxVolume);
  bool realistic = false;
  // Realistic mode takes effect only during a performance whose song has a venue listed in the
  // configuration. The result is worked out anew at each push, so the mode drops out by itself
  // when the venue isn't listed.
  if (mRealisticMode && TheGame && MetaPerformer::Current() && TheSongMgr) {
    Symbol venue = TheSongMgr->Venue(MetaPerformer::Current()->Song());
    DataArray* venues = SystemConfig("profile_mgr", "realistic_mode_venues");
    realistic = venues && venues->Contains(DataNode(venue));
  }
  if (realistic) {
    // Added in dB on top of the slider: with an offset of -3, music at -10 dB is sent as -13 dB.
    // The crowd level below doesn't get this offset.
    music += float(mRealisticDbOffset);
    effects += float(mRealisticDbOffset);
  }
  if (TheTqCrowdAudio) TheTqCrowdAudio->SetRealisticMode(realistic);
  if (TheGame) {
    TheGame->SetBackgroundVolume(music);
    TheGame->SetForegroundVolume(music);
  }
  if (TheSynth) {
    const struct {
      const char* name;
      float db;
    } kFaders[] = {{"background_music_level.fade", music},
                   {"crowd_level.fade", music},
                   {"sfx_level.fade", effects},
                   {"instrument_level.fade", music}};
    for (const auto& f : kFaders) {
      if (Fader* fader = TheSynth->Find<Fader>(f.name)) fader->SetVal(f.db);
    }
    if (FxSend* send = TheSynth->Find<FxSend>("bass_boost.send")) {
      // Bass boost swaps the signal paths instead of mixing them: one gets 0 dB and the other -96
      // dB, about 0.000016 of full amplitude.
      send->SetProperty(Symbol("wet_gain"), DataNode(mBassBoost ? 0.0f : -96.0f));
      send->SetProperty(Symbol("dry_gain"), DataNode(mBassBoost ? -96.0f : 0.0f));
    }
  }
  const float crowd = GetCrowdVolumeDb();
  if (MasterAudio* audio = TheGame ? TheGame->GetAudio() : nullptr) audio->SetBaseCrowdFader(crowd);
  if (TheGame) {
    // The cue level builds on music after the realistic offset, so with karaoke on both offsets
    // can add up.
    TheGame->SetVocalCueVolume(music + float(mKaraoke ? mKaraokeDbOffset : 0));
    for (Player* player : TheGame->GetActivePlayers()) {
      BandUser* user = player ? player->GetUser() : nullptr;
      LocalBandUser* local = user ? user->GetLocalBandUser() : nullptr;
      // A player without a local user has no pad here, and -1 asks for the offset without any
      // controller lag.
      player->SetSyncOffset(GetSyncOffset(local ? local->GetPadNum() : -1));
    }
  }
  // Compared with the renderer's own state, so the costly mode change is made just when it differs
  // and not on every volume step.
  if (TheRnd && TheRnd->GetOverscan() != mOverscan) {
    TheRnd->SetOverscan(mOverscan);
    TheRnd->ConfigureRenderMode();
    TheRnd->ChangeYScale(true);
  }
  if (TheSynth) {
    TheSynth->SetDolby(mDolby, false);
    TheSynth->SetMono(mMono);
    TheSynth->SetIncomingVoiceChatVolume(TableDb(Slider(mSliderVoiceChat, "slider_voicechat"), mVoiceChatVolume));
  }
  *DataVariable(Symbol("crowd_audio.volume")) = crowd;
  // The venue crowd reads the variable as its volume is worked out.
  if (TheTqCrowdAudio) TheTqCrowdAudio->UpdateVolume();
}

// ---- Script commands ----------------------------------------------------------------------------

namespace {
// The user a script passes, as a variable or a command too: what the argument evaluates to.
LocalBandUser* UserArg(DataArray* msg, int i) {
  // Gives null when the argument is missing, isn't an object or is some other kind of object.
  // GetSaveData and UpdateVocalVolume, which receive the result, both accept null.
  if (msg->Size() <= i) return nullptr;
  const DataNode& user = msg->Evaluate(i);
  return user.Type() == kDataObject ? dynamic_cast<LocalBandUser*>(user.GetObj()) : nullptr;
}
Cvn::Object* AsObject(Profile* p) { return dynamic_cast<Cvn::Object*>(p); }
}  // namespace

// Script arguments start at index 2, after the receiver and the message name. Flags go out as 1 or
// 0 and any nonzero number sets them. Note that set_sync_offset and set_song_to_taskmgr_ms store
// raw values: their counterparts are the getters ending in _raw, while get_sync_offset adds the
// fixed offset and takes off the pad's lag.
BEGIN_HANDLERS(FrontEndProfileMgr)
  // Profiles.
  HANDLE_EXPR(get_profile, AsObject(TheProfile()))
  HANDLE_EXPR(get_save_data, static_cast<Cvn::Object*>(GetSaveData(UserArg(_msg, 2), false)))
  HANDLE_EXPR(get_played_before, GetPlayedBefore(_msg->Int(2)) ? 1 : 0)
  HANDLE_ACTION(set_played_before, SetPlayedBefore(_msg->Int(2)))
  HANDLE_ACTION(purge_old_data, PurgeOldData())
  HANDLE_EXPR(can_any_profile_own_a_new_band, CanAnyProfileOwnANewBand() ? 1 : 0)
  HANDLE_EXPR(needs_upload, NeedsUpload() ? 1 : 0)
  HANDLE_EXPR(get_profile_from_pad, AsObject(GetProfileFromPad(_msg->Int(2))))
  HANDLE_EXPR(get_max_bands, GetMaxBands())
  HANDLE_EXPR(unlock_all_songs, UnlockAllSongs() ? 1 : 0)
  HANDLE_ACTION(relock_songs, RelockSongs())
  HANDLE_EXPR(get_all_unlocked, mAllSongsUnlocked ? 1 : 0)
  HANDLE_EXPR(global_options_needs_save, GlobalOptionsNeedsSave() ? 1 : 0)
  // Volumes.
  HANDLE_EXPR(get_music_volume, mMusicVolume)
  HANDLE_EXPR(get_fx_volume, mFxVolume)
  HANDLE_EXPR(get_crowd_volume, mCrowdVolume)
  HANDLE_EXPR(get_voice_chat_volume, mVoiceChatVolume)
  HANDLE_EXPR(get_music_volume_db, GetMusicVolumeDb())
  HANDLE_EXPR(get_fx_volume_db, GetFxVolumeDb())
  HANDLE_EXPR(get_crowd_volume_db, GetCrowdVolumeDb())
  HANDLE_EXPR(get_voice_chat_volume_db, GetVoiceChatVolumeDb())
  // Flags.
  HANDLE_EXPR(get_bass_boost, mBassBoost ? 1 : 0)
  HANDLE_EXPR(get_dolby, mDolby ? 1 : 0)
  HANDLE_EXPR(get_overscan, mOverscan ? 1 : 0)
  HANDLE_EXPR(get_subtitles, mSubtitles ? 1 : 0)
  HANDLE_EXPR(get_mono, mMono ? 1 : 0)
  HANDLE_EXPR(get_hyperspeed, mHyperspeed ? 1 : 0)
  HANDLE_EXPR(get_bonus_photos_unlocked, mBonusPhotos ? 1 : 0)
  HANDLE_EXPR(get_karaoke_mode, mKaraoke ? 1 : 0)
  HANDLE_EXPR(get_realistic_mode, mRealisticMode ? 1 : 0)
  HANDLE_EXPR(get_performance_mode, mPerformanceMode ? 1 : 0)
  HANDLE_EXPR(get_sync_preset_ix, mSyncPreset)
  HANDLE_EXPR(get_default_lb_type, mDefaultLeaderboardType)
  // Latency.
  HANDLE_EXPR(get_sync_offset_raw, GetSyncOffsetRaw())
  HANDLE_EXPR(get_song_to_taskmgr_ms, GetSongToTaskMgrMs(0))
  HANDLE_EXPR(get_song_to_taskmgr_ms_raw, GetSongToTaskMgrMsRaw())
  HANDLE_EXPR(get_excess_audio_lag, GetExcessAudioLag())
  HANDLE_EXPR(get_excess_video_lag, GetExcessVideoLag())
  HANDLE_EXPR(get_audio_delay, GetAudioDelay())
  HANDLE_EXPR(get_video_delay, GetVideoDelay())
  HANDLE_EXPR(get_sync_offset, GetSyncOffset(_msg->Int(2)))
  HANDLE_EXPR(get_pad_extra_lag, GetPadExtraLag(_msg->Int(2), 0))
  HANDLE_EXPR(get_mic_gain, GetMicGain(_msg->Int(2)))
  // Setters.
  HANDLE_ACTION(set_music_volume, SetMusicVolume(_msg->Int(2)))
  HANDLE_ACTION(set_fx_volume, SetFxVolume(_msg->Int(2)))
  HANDLE_ACTION(set_crowd_volume, SetCrowdVolume(_msg->Int(2)))
  HANDLE_ACTION(set_voice_chat_volume, SetVoiceChatVolume(_msg->Int(2)))
  HANDLE_ACTION(set_bass_boost, SetBassBoost(_msg->Int(2) != 0))
  HANDLE_ACTION(set_dolby, SetDolby(_msg->Int(2) != 0))
  HANDLE_ACTION(set_overscan, SetOverscan(_msg->Int(2) != 0))
  HANDLE_ACTION(set_subtitles, SetSubtitles(_msg->Int(2) != 0))
  HANDLE_ACTION(set_mono, SetMono(_msg->Int(2) != 0))
  HANDLE_ACTION(set_hyperspeed, SetHyperspeed(_msg->Int(2) != 0))
  HANDLE_ACTION(set_bonus_photos_unlocked, SetBonusPhotosUnlocked(_msg->Int(2) != 0))
  HANDLE_ACTION(set_karaoke_mode, SetKaraokeMode(_msg->Int(2) != 0))
  HANDLE_ACTION(set_realistic_mode, SetRealisticMode(_msg->Int(2) != 0))
  HANDLE_ACTION(set_performance_mode, SetPerformanceMode(_msg->Int(2) != 0))
  HANDLE_ACTION(set_sync_preset_ix, SetSyncPresetIx(_msg->Int(2)))
  HANDLE_ACTION(set_default_lb_type, SetDefaultLeaderboardType(_msg->Int(2)))
  HANDLE_ACTION(set_sync_offset, SetSyncOffsetRaw(_msg->Float(2)))
  HANDLE_ACTION(set_song_to_taskmgr_ms, SetSongToTaskMgrMsRaw(_msg->Float(2)))
  HANDLE_ACTION(set_excess_audio_lag, SetExcessAudioLag(_msg->Float(2)))
  HANDLE_ACTION(set_excess_video_lag, SetExcessVideoLag(_msg->Float(2)))
  HANDLE_ACTION(set_mic_gain, SetMicGain(_msg->Int(2), _msg->Int(3)))
  // Users and microphones.
  HANDLE_EXPR(is_autosave_enabled, IsAutosaveEnabled(UserArg(_msg, 2)) ? 1 : 0)
  HANDLE_ACTION(update_vocal_volume, UpdateVocalVolume(UserArg(_msg, 2)))
  HANDLE_ACTION(update_mic_gain, UpdateMicGain(_msg->Int(2)))
  HANDLE_ACTION(update_all_mic_gains, UpdateAllMicGains())
  HANDLE_ACTION(force_mic_gain, ForceMicGain(_msg->Int(2), _msg->Float(3)))
  HANDLE_ACTION(force_mic_output_gain, ForceMicOutputGain(_msg->Int(2), _msg->Float(3)))
  // The user name and the network.
  HANDLE_EXPR(check_username, ThePlatformMgr.GetUsername().length() > 0 ? 1 : 0)
  HANDLE_EXPR(get_username, ThePlatformMgr.GetUsername().c_str())
  HANDLE_ACTION(set_username, SetUsername(String(_msg->Str(2))))
  HANDLE_ACTION(clear_username, SetUsername(String("")))
  HANDLE_ACTION(set_nets_disabled, SetNetsDisabled(_msg->Int(2) != 0))
  HANDLE_EXPR(are_nets_disabled, ThePlatformMgr.NetsDisabled() ? 1 : 0)
  // What the manager hears.
  HANDLE_EXPR(signin_changed, 1)
  HANDLE_EXPR(server_status_changed, (HandlePendingProfileUploads(), 1))
  HANDLE_EXPR(mic_client_mapping_done, (UpdateAllMicGains(), 1))
  HANDLE_SUPERCLASS(Cvn::Object)
  {
    // A profile's "profile_changed_msg", and anything else, goes on to the subscribers.
    DataNode r = MsgSource::Handle(_msg, false);
    // Reached after the handlers above have had their turn. An unhandled reply isn't returned
    // here, so the message falls through to the macro's ending.
    if (r.Type() != kDataUnhandled) return r;
  }
END_HANDLERS

BEGIN_PROPSYNCS(FrontEndProfileMgr)
  SYNC_SUPERCLASS(MsgSource)
END_PROPSYNCS
