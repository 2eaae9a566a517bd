// The multitrack song audio. Sections: construction and configuration; loading (the
// description's checks, channels, tracks, extra players); transport; the mix controls; muting
// and the per-track faders; hit-detection and song-clock events; script messages.
#include "songdata/MasterAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/Faders.h"
#include "audio/StandardStream.h"
#include "audio/Stream.h"
#include "audio/Synth.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "math/TempoMap.h"
#include "songdata/BeatMatchUtl.h"
#include "songdata/ChannelData.h"
#include "songdata/FillInfo.h"
#include "songdata/GameGemList.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongData.h"
#include "songdata/Submix.h"

namespace {
// The names stand in the order of the FaderId values, since the constructor names mFaders[i] with
// entry i and SharedFader searches the same way. Both lists must change together.
const char* const kFaderNames[] = {
    "MasterFader", "ForegroundFader", "MultiplayerFader", "BackgroundFader", "BackgroundAttenFader",
    "CommonFader", "RemoteFader", "PracticeFader", "VocalDuckFader", "VocalCueFader", "VocalFailFader",
    "CrowdFader", "BaseCrowdFader",
};
constexpr float kSilence = -96.0f;
// From the fourth channel below this level on, channels play at it.
constexpr float kQuietChannel = -40.0f;
constexpr int kQuietChannelsKept = 3;
constexpr float kMuteFadeMs = 50.0f;
// Swings this many ticks or more before the first gem never mute.
constexpr int kMissLeadTicks = 240;
constexpr float kMashHoldMs = 500.0f;

// The value of a required key; a notice naming it and the default when it is missing.
float RequiredFloat(DataArray* config, const char* key, float fallback) {
  // A null configuration counts as a missing key, so the caller gets a usable level either way.
  // The notice prints the fallback as a whole number.
  float v = fallback;
  if (!config || !config->FindData(Symbol(key), v, false)) {
    TheDebug.Notify(kNoticeSong, "the required key (beatmatcher audio %s) is missing from the configuration; %d is used",
                    key, int(fallback));
  }
  return v;
}

float OptionalFloat(DataArray* config, const char* key, float fallback) {
  float v = fallback;
  if (config) config->FindData(Symbol(key), v, false);
  return v;
}

// Anything but the symbol "slip", including a node of another type, gives the unmute style.
AudioStyle ParseStyle(const DataNode& n) {
  static const Symbol kSlip("slip");
  return n.Type() == kDataSymbol && n.LiteralSym() == kSlip ? kAudioSlip : kAudioUnmute;
}

// The list of a description key, written (key (value ...)); null when absent or of another form.
DataArray* KeyList(DataArray* a, const char* key) {
  DataArray* k = a ? a->FindArray(Symbol(key), false) : nullptr;
  // The form is checked here so that callers may index the inner list from 0 without looking at
  // the key again.
  return k && k->Size() == 2 && k->Type(1) == kDataArray ? k->Array(1) : nullptr;
}

// Every integer of the array and the arrays inside it.
void IntegersIn(DataArray* a, std::vector<int>& out) {
  // Nodes that are neither integers nor arrays, such as the instrument's symbol, are skipped.
  for (int i = 0; i < a->Size(); i++) {
    if (a->Type(i) == kDataInt) out.push_back(a->Int(i));
    else if (a->Type(i) == kDataArray) IntegersIn(a->Array(i), out);
  }
}

// The channels of an entry's channel spec: an integer, or an array of integers and arrays of them.
void SpecChannels(DataArray* entry, int index, std::vector<int>& out) {
  // An entry without an element at this index has no channels, which is no error. Integers are
  // read down to two levels: 5 gives channel 5, and (1 (2 3)) gives 1, 2 and 3.
  if (index >= entry->Size()) return;
  if (entry->Type(index) == kDataInt) {
    out.push_back(entry->Int(index));
    return;
  }
  if (entry->Type(index) != kDataArray) return;
  DataArray* spec = entry->Array(index);
  for (int i = 0; i < spec->Size(); i++) {
    if (spec->Type(i) == kDataInt) {
      out.push_back(spec->Int(i));
    } else if (spec->Type(i) == kDataArray) {
      DataArray* sub = spec->Array(i);
      for (int j = 0; j < sub->Size(); j++) {
        if (sub->Type(j) == kDataInt) out.push_back(sub->Int(j));
      }
    }
  }
}
}  // namespace

// ---- Construction and configuration ------------------------------------------------------------

MasterAudio::MasterAudio(DataArray* config, int players, BeatMaster* clock, SongData* song)
    : mStyle(kAudioUnmute), mPlayers(players), mStream(nullptr), mSongData(song), mClock(clock), mReady(false),
      mSubmixes(nullptr), mFocusEnabled(true), mFocusTrack(-1), mCommonActive(false), mMultiplayerScale(1.0f),
      mMultiplayerCommonAttenuation(0.0f), mBackgroundAttenuation(0.0f), mMultiplayerAttenuation(0.0f),
      mMuteVolume(kSilence), mMuteVolumeVocals(kSilence), mPassVolume(kSilence), mUnplayedAttenuation(kSilence),
      mCueAttenuation(-12.0f), mPracticeAttenuation(0.0f), mRemoteAttenuation(0.0f), mMasterVolume(0.0f),
      mHeadToHead(false), mMuteMaster(false), mSpeedWobble(nullptr), mWhammyEnabled(true), mAddFaders(true),
      mPracticeMode(false), mRefused(false), mLoaded(false), mNeededChannels(0) {
  for (int i = 0; i < kNumFaders; i++) {
    Cvn::Object* made = Cvn::Object::NewObject(Fader::StaticClassName());
    Fader* f = dynamic_cast<Fader*>(made);
    // The factory may return null or some other class; a plain Fader then takes its place, so that
    // each entry of mFaders can be used without a null check.
    if (!f) {
      delete made;
      f = new Fader;
    }
    f->SetName(kFaderNames[i], ObjectDir::sMainDir);
    mFaders[i] = f;
  }
  SetName("audio", ObjectDir::sMainDir);
  // The clock registers the song audio as its sink when it makes it.
  ReadConfig(config);
  mSubmixes = new SubmixCollection(config ? config->FindArray(Symbol("submixes"), false) : nullptr);
  // Crowd channels carry both of these faders: the crowd one starts silent until SetCrowdFader
  // raises it, while the base one starts at 0 dB.
  mFaders[kCrowdFader]->SetVal(kSilence);
  mFaders[kBaseCrowdFader]->SetVal(0.0f);
  mSpeedWobble = new SpeedWobble;
}

// Attenuations are written as positive decibels and stored negated, ready for a fader. A
// multiplayer_attenuation of 6 becomes -6 with two or more players and 0 with one.
void MasterAudio::ReadConfig(DataArray* config) {
  mMultiplayerScale = RequiredFloat(config, "multiplayer_scale", 1.0f);
  float atten = RequiredFloat(config, "multiplayer_attenuation", 0.0f);
  mMultiplayerAttenuation = mPlayers >= 2 ? -atten : 0.0f;
  mMultiplayerCommonAttenuation = -RequiredFloat(config, "multiplayer_common_attenuation", 0.0f);
  mBackgroundAttenuation = -RequiredFloat(config, "background_attenuation", 0.0f);
  mPracticeAttenuation = -OptionalFloat(config, "practice_attenuation", 0.0f);
  // The fallback is 96, so without the key the stored level is -96, silence.
  mUnplayedAttenuation = -OptionalFloat(config, "unplayed_attenuation", -kSilence);
  mCueAttenuation = -OptionalFloat(config, "cue_attenuation", 12.0f);
  mRemoteAttenuation = -OptionalFloat(config, "remote_attenuation", 0.0f);
  Symbol style;
  if (config && config->FindData(Symbol("default_style"), style, false)) {
    mStyle = style == Symbol("slip") ? kAudioSlip : kAudioUnmute;
  }
  mMuteVolume = OptionalFloat(config, "mute_volume", kSilence);
  // The order matters: the pass volume first takes the mute volume, and that value then serves as
  // the fallback when "pass_volume" is absent.
  mPassVolume = mMuteVolume;
  mMuteVolumeVocals = OptionalFloat(config, "mute_volume_vocals", kSilence);
  mPassVolume = OptionalFloat(config, "pass_volume", mPassVolume);
  if (config) config->FindData(Symbol("whammy_enabled"), mWhammyEnabled, false);
}

MasterAudio::~MasterAudio() {
  // Teardown runs from users to what they use: channels hold the stream, tracks were built from
  // the copy specs and the submixes, and the stream's fader groups refer to mFaders. Each goes
  // before the things it refers to.
  for (ChannelData* c : mChannels) delete c;
  for (TrackData* t : mTracks) delete t;
  for (DataArray* spec : mCopySpecs) spec->Release();
  if (mStream) {
    // Both effect cores are switched off while there is still a stream to do it through.
    mStream->SetFX(0, false);
    mStream->SetFX(1, false);
  }
  delete mStream;
  for (Fader* f : mFaders) delete f;
  delete mSubmixes;
  delete mSpeedWobble;
}

// ---- Loading -----------------------------------------------------------------------------------

bool MasterAudio::CheckDescription(DataArray* songAudio, DataArray* tracks) {
  // Everything is checked before anything is built, so the setup methods can read levels, pans,
  // cores and channel numbers without testing them again. The first failure gives one notice and
  // refuses the song's audio.
  const char* name = nullptr;
  if (!songAudio || !songAudio->FindData(Symbol("name"), name, false)) {
    TheDebug.Notify(kNoticeSong, "the song's audio has no name; the song has no audio");
    return false;
  }
  DataArray* vols = KeyList(songAudio, "vols");
  DataArray* pans = KeyList(songAudio, "pans");
  DataArray* cores = KeyList(songAudio, "cores");
  if (!tracks || !vols || !pans || !cores) {
    TheDebug.Notify(kNoticeSong, "%s: the song's audio needs (tracks (...)), (pans (...)), (vols (...)) and (cores (...)); the song has no audio",
                    name);
    return false;
  }
  // The number of levels decides the number of channels; pans and cores may be longer, and their
  // surplus is ignored.
  int channels = vols->Size();
  if (channels < 1 || channels > StandardStream::kMaxChannels) {
    TheDebug.Notify(kNoticeSong, "%s: the song's audio has %d channels, not 1 to %d; the song has no audio", name,
                    channels, StandardStream::kMaxChannels);
    return false;
  }
  if (pans->Size() < channels || cores->Size() < channels) {
    TheDebug.Notify(kNoticeSong, "%s: the song's audio has %d channel levels but %d pans and %d cores; the song has no audio",
                    name, channels, pans->Size(), cores->Size());
    return false;
  }
  for (int c = 0; c < channels; c++) {
    if (vols->Type(c) != kDataFloat && vols->Type(c) != kDataInt) {
      TheDebug.Notify(kNoticeSong, "%s: the song's audio has a channel level that is no number; the song has no audio", name);
      return false;
    }
    if (pans->Type(c) != kDataFloat && pans->Type(c) != kDataInt) {
      TheDebug.Notify(kNoticeSong, "%s: the song's audio has a pan that is no number; the song has no audio", name);
      return false;
    }
    if (cores->Type(c) != kDataInt || cores->Int(c) < kFXCoreNone || cores->Int(c) > kFXCore1) {
      TheDebug.Notify(kNoticeSong, "%s: channel %d's effect core is not -1, 0 or 1; the song has no audio", name, c);
      return false;
    }
  }
  for (int i = 0; i < tracks->Size(); i++) {
    if (tracks->Type(i) != kDataArray || tracks->Array(i)->Size() < 1 || tracks->Array(i)->Type(0) != kDataSymbol) {
      TheDebug.Notify(kNoticeSong, "%s: track entry %d of the song's audio is not (instrument channels ...); the song has no audio",
                      name, i);
      return false;
    }
    // Channel numbers are collected at any depth of the entry. With 10 levels, 0 to 9 are valid
    // and 10 refuses the audio.
    std::vector<int> used;
    IntegersIn(tracks->Array(i), used);
    for (int c : used) {
      if (c < 0 || c >= channels) {
        TheDebug.Notify(kNoticeSong, "%s: the song's audio names channel %d of %d; the song has no audio", name, c, channels);
        return false;
      }
    }
  }
  return true;
}

void MasterAudio::Load(DataArray* songAudio, PlayerTrackConfigList* configs) {
  // Set before anything can go wrong: Fail reads a missing stream as a failure only after a load
  // was tried.
  mLoaded = true;
  DataArray* tracks = SongData::SongTracks(songAudio);
  if (!CheckDescription(songAudio, tracks)) {
    // A refused song stays without audio for good: IsReady answers false and Fail true from here
    // on.
    mRefused = true;
    return;
  }
  const char* name = nullptr;
  songAudio->FindData(Symbol("name"), name, false);
  // The song's voices hold more than other streams' (0: as they do): a slow frame, a stall of the
  // host, must not outlast what is decoded ahead of the song.
  DataArray* held = SystemConfig("synth", "song_buf_size");
  // A negative setting is raised to 0, the value that asks for the ordinary buffer.
  float bufferSecs = held ? std::max(held->Float(1), 0.0f) : 0.0f;
  mStream = TheSynth ? TheSynth->NewStream(name, 0.0f, bufferSecs, false, mPracticeMode) : nullptr;
  if (!mStream) {
    TheDebug.Notify(kNoticeSong, "%s: the song's stream could not be opened; the song has no audio", name);
    mRefused = true;
    return;
  }
  mReady = true;
  // The master fader sits on the whole stream, so it also covers channels added later for extra
  // players.
  mStream->Faders().Add(mFaders[kMasterFader]);
  float v;
  // The song's own level replaces both the mute and the pass volume, even where the configuration
  // gave a separate "pass_volume".
  if (songAudio->FindData(Symbol("mute_volume"), v, false)) mMuteVolume = mPassVolume = v;
  if (songAudio->FindData(Symbol("mute_volume_vocals"), v, false)) mMuteVolumeVocals = v;
  // Channels come before tracks, as the track setup adjusts the pans and levels of ChannelData
  // objects that must exist by then.
  SetupChannels(songAudio, tracks);
  SetupTracks(songAudio, tracks, configs);
  int songTracks = tracks->Size();
  // Extra players' tracks sit at the track indices the configs give them, so hit detection and
  // the song audio speak of the same track.
  for (int r = songTracks; configs && r < configs->NumTracks(); r++) {
    const UserGuid& user = configs->TrackPlayer(r);
    if (user.IsNull()) {
      // An index without a player still gets an empty track, or the tracks after it would shift
      // down by one.
      AddTrack(new TrackData);
      continue;
    }
    const PlayerTrackConfig* rec = configs->GetConfigByUserGuid(user);
    CopyTrack(configs->GetSourceTrack(r), user, rec ? rec->GetBandSlot() : 0);
  }
  if (configs && configs->UseVocalHarmony()) {
    // The lead part has its track already, so three vocal parts add two empty tracks.
    int parts = 1;
    songAudio->FindData(Symbol("vocal_parts"), parts, false);
    for (int i = 1; i < parts; i++) AddTrack(new TrackData);
  }
  // Counts the channels made for extra players too; CheckStreamChannels holds the opened stream to
  // this number.
  mNeededChannels = int(mChannels.size());
}

void MasterAudio::SetupChannels(DataArray* songAudio, DataArray* tracks) {
  DataArray* vols = KeyList(songAudio, "vols");
  DataArray* pans = KeyList(songAudio, "pans");
  DataArray* cores = KeyList(songAudio, "cores");
  DataArray* crowd = songAudio->FindArray(Symbol("crowd_channels"), false);
  int quiet = 0;
  for (int c = 0; c < vols->Size(); c++) {
    // A channel that no track names belongs to the crowd or the backing. Channels of a track get
    // their faders later, when it is known whether someone plays it.
    if (!IsNumberAnywhereInArray(tracks, c)) {
      if (crowd && IsNumberAnywhereInArray(crowd, c)) {
        AddShared(c, kBaseCrowdFader);
        AddShared(c, kCrowdFader);
      } else {
        AddShared(c, kBackgroundFader);
        AddShared(c, kBackgroundAttenFader);
      }
      AddShared(c, kPracticeFader);
    }
    float db = vols->Float(c);
    // The first three quiet channels keep their level and later ones are raised. With five
    // channels at -60 dB, the first three stay at -60 and the other two play at -40.
    if (db < kQuietChannel && ++quiet > kQuietChannelsKept) db = kQuietChannel;
    mChannels.push_back(new ChannelData(mStream, c, db, pans->Float(c), FXCore(cores->Int(c))));
  }
}

// Adds exactly one track for each entry, played or not, so that a track's index here equals its
// place in the description. Load relies on this when it appends the extra players' tracks.
void MasterAudio::SetupTracks(DataArray* songAudio, DataArray* tracks, PlayerTrackConfigList* configs) {
  DataArray* methods = KeyList(songAudio, "methods");
  for (int i = 0; i < tracks->Size(); i++) {
    DataArray* entry = tracks->Array(i);
    Symbol sym = entry->Sym(0);
    ExtraTrackInfo info;
    GetExtraTrackInfo(configs, sym, info);
    if (info.mPlayed) {
      // Styles are matched to tracks by position; a track past the end of the list takes the
      // configured default.
      AudioStyle style = methods && i < methods->Size() ? ParseStyle(methods->Node(i)) : mStyle;
      const SongData::TrackInfo* t = mSongData ? mSongData->GetTrackInfo(i) : nullptr;
      AddTrack(new TrackData(mSubmixes, entry, style, t && t->mIsDrum));
    } else {
      AddTrack(new TrackData);
    }
    UserGuid user = configs ? configs->InstrumentPlayer(sym, 0) : UserGuid();
    int slot = 0;
    if (!user.IsNull()) {
      const PlayerTrackConfig* rec = configs->GetConfigByUserGuid(user);
      slot = rec ? rec->GetBandSlot() : 0;
    }
    std::vector<int> channels;
    SpecChannels(entry, 1, channels);
    for (int c : channels) {
      // A played track's channels get faders of their own for muting and focus, while the others
      // follow the shared background faders.
      if (info.mPlayed) SetupTrackChannel(c, user, slot, info);
      else SetupBackgroundChannel(c, user, slot, info);
    }
    // Comes after the channel setup because it also unmutes the track through the mute faders made
    // there.
    if (info.mVocals) SetNonmutable(i);
  }
}

void MasterAudio::GetExtraTrackInfo(PlayerTrackConfigList* configs, Symbol track, ExtraTrackInfo& info) {
  static const Symbol kVocals("vocals");
  // With no player configuration, each track counts as played.
  if (!configs) {
    info.mPlayed = true;
    return;
  }
  const UserGuid& singer = configs->InstrumentPlayer(track, 0);
  // Nobody has this instrument, so info keeps the values it came with.
  if (singer.IsNull()) return;
  if (track == kVocals) {
    info.mVocals = true;
    const PlayerTrackConfig* rec = configs->GetConfigByUserGuid(singer);
    // A remote singer outside head to head is heard and ducked. Otherwise the vocal channels are a
    // guide for the singer, lowered by the cue attenuation.
    if (rec && rec->IsRemote() && !mHeadToHead) {
      info.mDuck = true;
      info.mPlayed = true;
    } else {
      info.mLevelOffset = mCueAttenuation;
      info.mPlayed = true;
      info.mCue = true;
    }
    return;
  }
  info.mPlayed = true;
}

void MasterAudio::SetupTrackChannel(int channel, const UserGuid&, int slot, const ExtraTrackInfo& info) {
  static const Symbol kFocus("focus"), kMute("mute"), kRemote("remote"), kDrumFill("drum_fill");
  ChannelData* data = GetChannel(channel);
  if (!data) return;
  float scale = 1.0f, offset = 0.0f;
  // Shares the stereo field between the players. With a scale of 0.5 and two players, slot 0 gets
  // offset -0.5 and slot 1 gets -0.5 + 1 = 0.5, so pans from -1 to 1 become -1 to 0 and 0 to 1.
  // Having more than one player keeps the divisor above 0.
  if (mPlayers > 1 && mHeadToHead && !info.mVocals) {
    float s = mMultiplayerScale;
    scale = s;
    offset = (s - 1.0f) + float(slot) * 2.0f * (1.0f - s) / float(mPlayers - 1);
  }
  if (!info.mVocals) data->SetPlayable(true);
  data->SetPan(scale * data->GetPan() + offset);
  // Added to the level already there, so it must run once per channel; a second call would lower a
  // cue twice and squeeze the pan again.
  data->SetFaderVal(data->GetFaderVal() + info.mLevelOffset);
  if (!mAddFaders) return;
  if (info.mCue) AddShared(channel, kVocalCueFader);
  // Vocal channels answer to the duck or fail fader in place of the foreground, multiplayer and
  // common ones.
  if (!ConfigureVocalFaders(channel, info)) {
    AddShared(channel, kForegroundFader);
    AddShared(channel, kMultiplayerFader);
    AddShared(channel, kCommonFader);
  }
  FaderGroup* g = mStream->ChannelFaders(channel);
  // These belong to the single channel. SetTrackFader finds them by name, so a fader it is asked
  // for must be listed here.
  for (Symbol local : {kFocus, kMute, kRemote, kDrumFill}) g->AddLocal(local);
}

void MasterAudio::SetupBackgroundChannel(int channel, const UserGuid&, int, const ExtraTrackInfo& info) {
  ChannelData* data = GetChannel(channel);
  if (!mAddFaders || !data) return;
  AddShared(channel, kBackgroundFader);
  AddShared(channel, kBackgroundAttenFader);
  AddShared(channel, kPracticeFader);
  AddShared(channel, kRemoteFader);
  data->SetPlayable(false);
  // The background attenuation is added to the channel's own level, except for a cue, which has
  // its own offset: -3 dB with a background attenuation of -6 becomes -9.
  data->SetFaderVal((info.mCue ? 0.0f : mBackgroundAttenuation) + (info.mLevelOffset + data->GetFaderVal()));
  if (info.mCue) AddShared(channel, kVocalCueFader);
  ConfigureVocalFaders(channel, info);
}

bool MasterAudio::ConfigureVocalFaders(int channel, const ExtraTrackInfo& info) {
  if (!info.mVocals) return false;
  // One fader or the other, never both: a ducked voice follows SetVocalDuckFader, any other
  // follows SetVocalState through the fail fader.
  AddShared(channel, info.mDuck ? kVocalDuckFader : kVocalFailFader);
  return true;
}

// Appends one track for an extra player on each path: an empty one if the source cannot be played,
// one using the source's spare channels if it has them, or else one on virtual copies of its
// channels. The index that hit detection uses depends on that single addition.
void MasterAudio::CopyTrack(int track, const UserGuid& user, int slot) {
  TrackData* source = GetTrack(track);
  if (!source || !source->Playable()) {
    AddTrack(new TrackData);
  } else if (source->HasMoreChannelsAvailable()) {
    CreateSecondaryTrack(track, user, slot);
  } else {
    std::list<int> listed;
    source->FillChannelList(listed);
    // Slots share channels: each is copied once, in the order first listed.
    std::list<int> channels;
    for (int c : listed) {
      if (std::find(channels.begin(), channels.end(), c) == channels.end()) channels.push_back(c);
    }
    // New channels are numbered from the end of mChannels, where an index is also the stream's
    // channel number: with 10 channels and 3 copies they are 10, 11 and 12.
    int base = int(mChannels.size());
    int n = int(channels.size());
    // Checked before the stream is touched, so a copy that does not fit leaves no half-made
    // channels, just an empty track.
    if (base + n > StandardStream::kMaxChannels) {
      TheDebug.Notify(kNoticeSong, "an extra player's copy of track %d needs %d more channels than the stream's %d; it has no stem",
                      track, base + n - StandardStream::kMaxChannels, StandardStream::kMaxChannels);
      AddTrack(new TrackData);
    } else {
      mStream->AddVirtualChannels(n);
      DataArray* spec = new DataArray(2);
      // Built in the shape of a description entry, (symbol channels), because TrackData reads its
      // channels from one. The symbol is not used to find an instrument here.
      spec->Node(0) = DataNode(Symbol(""));
      DataArray* list = new DataArray(n);
      int j = 0;
      for (int src : channels) {
        mStream->RemapChannel(src, base + j);
        ChannelData* from = GetChannel(src);
        // The channel must be in mChannels before SetupTrackChannel runs, as that looks it up by
        // number. The copy starts from the source's settings and then gets this player's pan.
        mChannels.push_back(from ? from->Copy(base + j)
                                 : new ChannelData(mStream, base + j, 0.0f, 0.0f, kFXCoreNone));
        SetupTrackChannel(base + j, user, slot, ExtraTrackInfo());
        list->Node(j) = DataNode(base + j);
        j++;
      }
      spec->Node(1) = DataNode(list, kDataArray);
      // The node in spec keeps the list alive, so the reference from its creation is given back.
      list->Release();
      // Kept for as long as the track that was built from it; the destructor releases it.
      mCopySpecs.push_back(spec);
      AddTrack(new TrackData(mSubmixes, spec, source->Style(), source->DrumStyle()));
    }
  }
  source = GetTrack(track);
  // Links the source to the track just added so that HandleSubmix can keep both on the same
  // mapping. A later copy of the same source replaces the link.
  if (source) source->SetCopyTrack(int(mTracks.size()) - 1);
}

void MasterAudio::CreateSecondaryTrack(int track, const UserGuid& user, int slot) {
  // The index is used unchecked, since CopyTrack has already found a playable track there.
  TrackData* t = mTracks[size_t(track)]->CreateSecondaryTrack(user);
  AddTrack(t);
  std::list<int> channels;
  t->FillChannelList(channels);
  for (int c : channels) SetupTrackChannel(c, user, slot, ExtraTrackInfo());
}

void MasterAudio::AddShared(int channel, FaderId id) { mStream->ChannelFaders(channel)->Add(mFaders[id]); }

ChannelData* MasterAudio::GetChannel(int chan) const {
  // Out of range gives null, and callers skip such a channel.
  return chan >= 0 && chan < int(mChannels.size()) ? mChannels[size_t(chan)] : nullptr;
}

Fader* MasterAudio::SharedFader(const char* name) const {
  for (int i = 0; i < kNumFaders; i++) {
    if (std::string_view(name) == kFaderNames[i]) return mFaders[i];
  }
  return nullptr;
}

bool MasterAudio::CheckStreamChannels() {
  int have = mStream->GetNumChannels();
  // A stream that only keeps time (the do-nothing synth's) has no channels to count.
  if (have == 0 || have >= mNeededChannels) return true;
  TheDebug.Notify(kNoticeSong, "the song's stream has %d channels but its tracks need %d; the song has no audio", have,
                  mNeededChannels);
  // The stream is stopped before the refusal, so that a song with too few channels does not play
  // on with tracks missing.
  mStream->Stop();
  mRefused = true;
  return false;
}

// More than a query: it refreshes mReady, which SetSpeed reads, and the channel count it checks
// can refuse the song.
bool MasterAudio::IsReady() {
  if (mRefused || !mStream) {
    mReady = false;
    return false;
  }
  mReady = mStream->IsReady() && CheckStreamChannels();
  return mReady;
}

bool MasterAudio::Fail() {
  if (mRefused) return true;
  // No stream is normal before Load and a failure after it.
  if (!mStream) return mLoaded;
  if (mStream->Fail()) return true;
  // The channels can be counted once the stream is ready; until then a stream that is still
  // opening has not failed.
  if (mStream->IsReady()) return !CheckStreamChannels();
  return false;
}

// A stream that fails while it plays (its file damaged further on) is over: nobody waiting for its
// end waits for the silence that follows the damage.
bool MasterAudio::IsFinished() { return mStream && (mStreamFailed || mStream->IsFinished()); }

bool MasterAudio::IsPlaying() { return mStream && mStream->IsPlaying(); }

float MasterAudio::GetTime() { return mStream ? mStream->GetTime() : 0.0f; }

float MasterAudio::StreamTime() { return GetTime(); }

void MasterAudio::FillChannelList(std::list<int>& channels, int track) const {
  if (TrackData* t = GetTrack(track)) t->FillChannelList(channels);
}

// ---- Transport -----------------------------------------------------------------------------------

void MasterAudio::Play() {
  if (!mStream || mRefused) return;
  // Lets Poll watch for a failure during playback; a failure before that is reported by Fail.
  mPlayed = true;
  mStream->Play();
  for (ChannelData* c : mChannels) c->ForceOn();
}

void MasterAudio::Poll() {
  // The flag makes this run once: it gives one notice, fixes the end time, and from then on
  // IsFinished answers true.
  if (mStream && mPlayed && !mStreamFailed && mStream->Fail()) {
    mStreamFailed = true;
    mFailedAtMs = mStream->GetDataEndTime();
    TheDebug.Notify(kNoticeSong, "the song's audio stream fails at %d ms; the song ends there", int(mFailedAtMs));
  }
  if (mStream && mPracticeMode && mStream->IsPlaying()) {
    SpeedWobble& w = *mSpeedWobble;
    w.mPeriod = 60;
    // In practice the speed is nudged by a thousandth, up and down in turn. The counter passes 0
    // to 59 without effect and acts at 60, then starts again.
    if (w.mCounter++ >= w.mPeriod) {
      const float step = 1.001f;
      float factor = w.mToggle ? step : 1.0f / step;
      w.mToggle = !w.mToggle;
      float speed = mStream->GetSpeed();
      float low = (1.0f / step) * (1.0f / step), high = step * step;
      // The bounds are about 0.998 and 1.002, so only a song near normal speed alternates between
      // 1.001 and 0.999. One slowed to 0.75 keeps its speed.
      if (speed > low && speed < high) mStream->SetSpeed(factor);
      w.mCounter = 0;
    }
  }
  if (IsReady()) {
    for (ChannelData* c : mChannels) c->Poll();
    float now = StreamTime();
    for (int i = 0; i < NumTracks(); i++) {
      TrackData* t = mTracks[size_t(i)];
      // Without a good mash for 500 ms the track fades out: after one at 1000 ms, the fade begins
      // once the time is past 1500.
      if (t->ButtonMashing() && t->LastMashTime() + kMashHoldMs < now) {
        SetTrackFader(i, -1, Symbol("mute"), kSilence, kMashHoldMs);
      }
    }
  }
}

// Moves the song to a time and leaves the stream stopped; playing again needs Play or
// SetPaused(false). Mutes and hit records from the old position are cleared, since they say
// nothing about the new one.
void MasterAudio::Jump(float ms) {
  if (mStream) {
    mStream->Stop();
    // The stream has to fill again from the new position, so readiness is withdrawn until IsReady
    // confirms it.
    mReady = false;
    mStream->Resync(ms);
  }
  UnmuteAllTracks();
  for (TrackData* t : mTracks) t->Reset();
}

void MasterAudio::SetPaused(bool paused) {
  if (!mStream) return;
  // Resuming goes straight to the stream and skips one that is playing already. Unlike Play, it
  // does not force the channels on.
  if (paused) mStream->Stop();
  else if (!mStream->IsPlaying()) mStream->Play();
}

// ---- Mix controls ----------------------------------------------------------------------------------

void MasterAudio::ApplyMasterFader() { mFaders[kMasterFader]->SetVal(mMuteMaster ? kSilence : mMasterVolume); }

void MasterAudio::SetMasterVolume(float db) {
  // Stored even while muted, so that unmuting brings back the latest volume and not the one at the
  // time of muting.
  mMasterVolume = db;
  ApplyMasterFader();
}

void MasterAudio::SetMuteMaster(bool mute) {
  mMuteMaster = mute;
  ApplyMasterFader();
}

void MasterAudio::ToggleMuteMaster() { SetMuteMaster(!mMuteMaster); }

void MasterAudio::SetForegroundVolume(float db) { mFaders[kForegroundFader]->SetVal(db); }

void MasterAudio::SetBackgroundVolume(float db) { mFaders[kBackgroundFader]->SetVal(db); }

// The fraction scales the vocal mute volume: with that at -20, 0.5 fades to -10 dB over 250 ms,
// and 0 brings the voice back to full level.
void MasterAudio::SetVocalDuckFader(float fraction) { mFaders[kVocalDuckFader]->DoFade(fraction * mMuteVolumeVocals, 250.0f); }

void MasterAudio::SetVocalCueFader(float db) { mFaders[kVocalCueFader]->SetVal(db); }

void MasterAudio::SetVocalFailFader(float db) { mFaders[kVocalFailFader]->SetVal(db); }

void MasterAudio::SetVocalState(bool succeeding) { SetVocalFailFader(succeeding ? 0.0f : mMuteVolumeVocals); }

void MasterAudio::SetCrowdFader(float db) { mFaders[kCrowdFader]->DoFade(db, 4000.0f); }

void MasterAudio::SetBaseCrowdFader(float db) { mFaders[kBaseCrowdFader]->SetVal(db); }

void MasterAudio::SetStereo(bool stereo) {
  for (ChannelData* c : mChannels) c->SetStereo(stereo);
}

void MasterAudio::SetFX(int track, FXCore core, bool on) {
  if (track < 0 || track >= NumTracks()) return;
  std::list<int> channels;
  mTracks[size_t(track)]->FillChannelList(channels);
  for (int c : channels) {
    // A channel that two tracks share changes for both.
    if (ChannelData* d = GetChannel(c)) d->SetFX(core, on);
  }
}

void MasterAudio::SetHeadToHead(bool on) {
  // Load reads this flag when it sets the players' pans and chooses between ducking and cueing a
  // remote singer. Changing it later moves the fader but not those choices.
  mHeadToHead = on;
  mFaders[kMultiplayerFader]->SetVal(on ? mMultiplayerAttenuation : 0.0f);
}

void MasterAudio::SetRemoteTrack(int track) {
  if (!mAddFaders) return;
  // The level goes to two places: the shared fader lowers the background channels that carry it,
  // and the local one lowers this track.
  mFaders[kRemoteFader]->SetVal(mRemoteAttenuation);
  SetTrackFader(track, -1, Symbol("remote"), mRemoteAttenuation, 0.0f);
}

void MasterAudio::SetLevels(DataArray* levels) {
  // The list is indexed by the number of captured tracks, and none captured means 0 dB. An array
  // (key -3 -6) gives 0, -3, -6. Each call appends to what is there.
  mFocusLevels.push_back(0.0f);
  for (int i = 1; levels && i < levels->Size(); i++) mFocusLevels.push_back(levels->Float(i));
}

void MasterAudio::SetNonmutable(int track) {
  if (TrackData* t = GetTrack(track)) {
    t->SetNonmutable(true);
    // MuteTrack leaves the track alone from now on, but a mute already in place has to be lifted
    // here.
    UnmuteTrack(track, -1);
  }
}

void MasterAudio::SetAutoOn(int track, int on) {
  TrackData* t = GetTrack(track);
  if (!t) return;
  t->mAutoOn = on != 0;
  // As with a nonmutable track, a mute set earlier would otherwise stay. Switching it off changes
  // no level until the next gem event.
  if (on) UnmuteTrack(track, -1);
}

void MasterAudio::SetButtonMashingMode(int track, bool on) {
  if (TrackData* t = GetTrack(track)) t->SetButtonMashingMode(on, StreamTime());
}

void MasterAudio::FadeOutDrums(int track) {
  TrackData* t = GetTrack(track);
  if (!t) return;
  // While this is set, FillsGem holds for each gem of the track, so gems passing under the fill do
  // not mute it. The range of an earlier fill is dropped as out of date.
  t->mDrumFill = true;
  t->mClosedFillStart = t->mClosedFillEnd = -1;
  SetTrackFader(track, -1, Symbol("drum_fill"), kSilence, 1000.0f);
}

void MasterAudio::RestoreDrums(int track) {
  TrackData* t = GetTrack(track);
  if (!t) return;
  // The fill closing now (by its crash, up to a hit window either side of its end) keeps its
  // gems: they pass after it.
  const FillInfo* fills = mSongData ? mSongData->GetDrumFillInfo(track) : nullptr;
  TempoMap* map = mSongData ? mSongData->GetTempoMap() : nullptr;
  FillExtent fill;
  // Must be read before mDrumFill is cleared below: the range of the fill just ended is recorded
  // only if one was in progress.
  if (t->mDrumFill && fills && map && fills->FillExtentAtOrBefore(int(map->TimeToTick(StreamTime())), fill)) {
    t->mClosedFillStart = fill.mStart;
    t->mClosedFillEnd = fill.mEnd;
  }
  t->mDrumFill = false;
  // Comes back in 125 ms, against a second for the fade out, so the drums are there for the gems
  // after the fill.
  SetTrackFader(track, -1, Symbol("drum_fill"), 0.0f, 125.0f);
}

void MasterAudio::SetSpeed(int track, const UserGuid& user, float speed) {
  TrackData* t = GetTrack(track);
  // Only the track's own player may bend its pitch, and not before the stream is ready.
  if (!t || !mReady || !mWhammyEnabled || !(t->GetUserGuid() == user)) return;
  std::list<int> channels;
  t->FillChannelList(channels);
  for (int c : channels) {
    if (ChannelData* d = GetChannel(c)) d->SetSlipTrackSpeed(speed);
  }
}

void MasterAudio::ResetSlipTrack(int track, bool force) {
  TrackData* t = GetTrack(track);
  if (!t || !IsPlaying()) return;
  std::list<int> channels;
  t->FillChannelList(channels);
  for (int c : channels) {
    if (ChannelData* d = GetChannel(c)) d->Reset(force);
  }
}

void MasterAudio::PrintFaders() {
  for (size_t c = 0; mStream && c < mChannels.size(); c++) {
    TheDebug << MakeString("channel %d:", int(c));
    mStream->ChannelFaders(int(c))->Print(TheDebug);
    TheDebug << "\n";
  }
}

// ---- Muting and the per-track faders ---------------------------------------------------------------

void MasterAudio::MuteTrack(int track) { MuteTrack(track, -1, kOther, kMuteFadeMs); }

void MasterAudio::MuteTrack(int track, int slot, DontPlayReason reason, float fadeMs) {
  TrackData* t = GetTrack(track);
  if (!t || t->Nonmutable() || t->mAutoOn) return;
  // A track without a player uses the unplayed level whatever the reason. For a played one, a miss
  // drops to the mute volume and other reasons to the pass volume, which may be milder.
  float level = t->GetUserGuid().IsNull() ? mUnplayedAttenuation : reason == kMiss ? mMuteVolume : mPassVolume;
  SetTrackFader(track, slot, Symbol("mute"), level, fadeMs);
}

// Works at once, with no fade, so that the note just hit is heard from its start. It does not
// check for nonmutable or automatic tracks.
void MasterAudio::UnmuteTrack(int track, int slot) { SetTrackFader(track, slot, Symbol("mute"), 0.0f, 0.0f); }

void MasterAudio::UnmuteAllTracks() {
  for (int i = 0; i < NumTracks(); i++) UnmuteTrack(i, -1);
}

void MasterAudio::MuteAllTracks() { MuteAllTracks(kOther, 0.0f); }

void MasterAudio::MuteAllTracks(DontPlayReason reason, float fadeMs) {
  float now = StreamTime();
  for (int i = 0; i < NumTracks(); i++) {
    // Recording the failure matters as much as the mute: SeeGem would otherwise unmute a slot that
    // still counts as succeeding.
    mTracks[size_t(i)]->SetSucceeding(false, -1, now);
    MuteTrack(i, -1, reason, fadeMs);
  }
}

// Sets one named local fader on the channels of a track, or of one slot; -1 stands for the whole
// track. All the per-track levels go through here.
void MasterAudio::SetTrackFader(int track, int slot, Symbol fader, float db, float fadeMs) {
  static const Symbol kMute("mute");
  TrackData* t = GetTrack(track);
  if (!mAddFaders || !t || !mStream) return;
  std::list<int> channels;
  t->FillChannelList(channels, slot);
  // Muting by slot also takes in channels of slots not in use at the moment; the last argument
  // tells whether this is an unmute, for which the level is exactly 0.
  if (slot != -1 && fader == kMute) t->FillChannelListWithInactiveSlots(channels, StreamTime(), db == 0.0f);
  for (int c : channels) {
    if (c < 0 || c >= int(mChannels.size())) continue;
    Fader* f = mStream->ChannelFaders(c)->FindLocal(fader, true);
    // A channel without that fader, such as one on the background faders, is skipped.
    if (!f) continue;
    if (fadeMs > 0.0f) f->DoFade(db, fadeMs);
    else f->SetVal(db);
  }
}

bool MasterAudio::FillsGem(const TrackData* t, int track, int gem) const {
  if (t->mDrumFill) return true;
  const GameGemList* gems = mSongData && t->mClosedFillEnd >= 0 ? mSongData->GetGemList(track) : nullptr;
  if (!gems || gem < 0 || gem >= gems->NumGems()) return false;
  const int tick = gems->GetGem(gem).GetTick();
  // Both ends belong to the fill: for one from tick 960 to 1440, a gem at 1440 is covered and one
  // at 1441 is not.
  return tick >= t->mClosedFillStart && tick <= t->mClosedFillEnd;
}

int MasterAudio::GemSlot(int track, int gem) const {
  if (gem < 0 || !mSongData) return -1;
  const GameGemList* gems = mSongData->GetGemList(track);
  if (!gems || gem >= gems->NumGems()) return -1;
  int mask = gems->GetGem(gem).GetSlots();
  // The lowest lane stands for a chord: lanes 1 and 3 (mask 10) give 1. Without a gem or a lane
  // the result is -1, which the fader calls take as the whole track.
  for (int s = 0; s < 8; s++) {
    if (mask & (1 << s)) return s;
  }
  return -1;
}

void MasterAudio::DontPlay(int track, int slot, DontPlayReason reason) {
  TrackData* t = GetTrack(track);
  // Tracks of the slip style are not muted here; they sound through the chunks that Hit starts.
  if (t && t->Style() == kAudioUnmute) MuteTrack(track, slot, reason, kMuteFadeMs);
}

void MasterAudio::PlayChunk(int track, int slot, float startMs, float endMs) {
  // The unmute is for the slot, but the chunk below plays on all the track's channels. The caller
  // must have checked the track index.
  UnmuteTrack(track, slot);
  std::list<int> channels;
  mTracks[size_t(track)]->FillChannelList(channels);
  for (int c : channels) {
    if (ChannelData* d = GetChannel(c)) d->PlayChunk(startMs, endMs);
  }
}

// ---- Hit-detection and song-clock events -------------------------------------------------------------

void MasterAudio::Hit(int track, float ms, int gem, bool, bool) {
  TrackData* t = GetTrack(track);
  if (!t) return;
  int slot = GemSlot(track, gem);
  t->Hit(gem, slot, ms);
  // An unmute track runs along silently and is simply opened. A slip track plays the stretch from
  // this gem to the next, so it needs a valid gem for its times.
  if (t->Style() == kAudioUnmute) {
    UnmuteTrack(track, slot);
  } else if (const GameGemList* gems = mSongData ? mSongData->GetGemList(track) : nullptr;
             gems && gem >= 0 && gem < gems->NumGems()) {
    PlayChunk(track, slot, gems->TimeAt(gem), gems->TimeAtNext(gem));
  }
}

void MasterAudio::PlayGem(int track, float ms, int gem) { Hit(track, ms, gem, false, false); }

void MasterAudio::Miss(int track, int, float ms, int gem) {
  TrackData* t = GetTrack(track);
  if (!t) return;
  if (gem == 0 && mSongData) {
    const GameGemList* gems = mSongData->GetGemList(track);
    TempoMap* map = mSongData->GetTempoMap();
    // Early noodling is let off: with the first gem at tick 960, a miss up to and including tick
    // 720 neither mutes the track nor counts against it.
    if (gems && gems->NumGems() > 0 && map && map->TimeToTick(ms) <= float(gems->GetGem(0).GetTick() - kMissLeadTicks)) {
      return;
    }
  }
  int slot = GemSlot(track, gem);
  t->Miss(slot, ms);
  DontPlay(track, slot, kMiss);
}

void MasterAudio::Pass(int track, float ms, int gem, bool counts) {
  TrackData* t = GetTrack(track);
  // During mashing or a fill, an unplayed gem is no mistake. An automatic track must keep
  // sounding.
  if (!t || !counts || t->mAutoOn || t->ButtonMashing() || FillsGem(t, track, gem)) return;
  int slot = GemSlot(track, gem);
  t->Miss(slot, ms);
  // A passed gem drops to the pass volume, where Miss would use the mute volume.
  DontPlay(track, slot, kOther);
}

void MasterAudio::Ignore(int track, float ms, int gem, const UserGuid& user) {
  TrackData* t = GetTrack(track);
  // Counts as a pass only on the track this player holds.
  if (t && t->GetUserGuid() == user) Pass(track, ms, gem, true);
}

void MasterAudio::SeeGem(int track, float, int gem) {
  TrackData* t = GetTrack(track);
  if (!t || t->Style() != kAudioUnmute || t->ButtonMashing() || FillsGem(t, track, gem)) return;
  int slot = GemSlot(track, gem);
  // Each slot keeps the state its last hit or miss left, and a gem coming up applies it again:
  // after a miss the slot stays muted until the next hit opens it.
  if (t->GetSucceeding(slot)) UnmuteTrack(track, slot);
  else MuteTrack(track, slot, kOther, kMuteFadeMs);
}

void MasterAudio::ReleaseGem(int track, float ms, int gem, float remainingMs) {
  TrackData* t = GetTrack(track);
  // Only the gem hit last, let go before its end, cuts the sound; releasing an older gem must not
  // silence the one now sounding.
  if (!t || gem != t->LastHitGem() || remainingMs <= 0.0f || !mSongData) return;
  const GameGemList* gems = mSongData->GetGemList(track);
  if (!gems || gem < 0 || gem >= gems->NumGems() || gems->GetGem(gem).IgnoreDuration()) return;
  int slot = GemSlot(track, gem);
  // Mutes in either style. For the unmute style, DontPlay below then sets the miss level over this
  // one, so a slip track keeps the pass volume.
  MuteTrack(track, slot, kOther, kMuteFadeMs);
  t->Miss(slot, ms);
  DontPlay(track, slot, kMiss);
}

void MasterAudio::Capturing(int track, bool on) {
  TrackData* t = GetTrack(track);
  if (!t) return;
  t->SetCaptured(on);
  // Needs the new captured state, since both the count and this track's own level come from it.
  UpdateFocusVolumes();
  if (!on) t->Reset();
}

void MasterAudio::ChangeTrack(const UserGuid& user, int oldTrack, int newTrack) {
  // The old track is given up only if this player still holds it, so a player who took it over
  // meanwhile keeps it.
  if (TrackData* old = GetTrack(oldTrack); old && old->GetUserGuid() == user) old->SetUserGuid(UserGuid());
  mFocusTrack = newTrack;
  if (TrackData* t = GetTrack(newTrack)) t->SetUserGuid(user);
  // Runs last, as the levels follow from both the focus track and the owners set above.
  UpdateFocusVolumes();
}

void MasterAudio::FillSwing(int track, int, int, int, bool hitsGem, bool) {
  TrackData* t = GetTrack(track);
  if (!t || !t->ButtonMashing()) return;
  if (hitsGem) {
    // Restarts the 500 ms that Poll allows between good mashes; the sound returns in 10 ms and
    // fades over half a second on a bad one.
    t->SetLastMashTime(StreamTime());
    SetTrackFader(track, -1, Symbol("mute"), 0.0f, 10.0f);
  } else {
    SetTrackFader(track, -1, Symbol("mute"), kSilence, 500.0f);
  }
}

void MasterAudio::ActivePlayersChanged(float, int playerMask) {
  if (!mHeadToHead) return;
  // Mask 0 is neither player and 3 is both. In those cases the common fader is lowered; with just
  // one active (1 or 2) it goes back to 0 dB.
  mCommonActive = playerMask == 0 || playerMask == 3;
  mFaders[kCommonFader]->SetVal(mCommonActive ? mMultiplayerCommonAttenuation : 0.0f);
}

void MasterAudio::HandleSubmix(int track, const char* name) {
  TrackData* t = GetTrack(track);
  if (!t) return;
  t->SetMapping(name);
  // An extra player's copy follows its source, so both assign slots to channels in the same way.
  if (TrackData* copy = GetTrack(t->CopyTrack())) copy->SetMapping(name);
}

int MasterAudio::NumCapturedTracks() const {
  int n = 0;
  for (int i = 0; i < NumTracks(); i++) {
    // The focus track is left out, so the level depends on how many other tracks are running.
    if (mTracks[size_t(i)]->Captured() && i != mFocusTrack) n++;
  }
  return n;
}

float MasterAudio::NumTracksToVolume(int captured) const {
  if (mFocusLevels.empty()) return 0.0f;
  // Past the end of the list the last level holds: with 0, -3 and -6, five captured tracks give
  // -6.
  return captured < int(mFocusLevels.size()) ? mFocusLevels[size_t(captured)] : mFocusLevels.back();
}

void MasterAudio::UpdateFocusVolumes() {
  static const Symbol kFocus("focus");
  float level = mFocusEnabled ? NumTracksToVolume(NumCapturedTracks()) : 0.0f;
  for (int i = 0; i < NumTracks(); i++) {
    TrackData* t = mTracks[size_t(i)];
    // A track with a player is at full level, a captured one without a player takes the level for
    // the count, and the rest are silent.
    float db = !t->GetUserGuid().IsNull() ? 0.0f : t->Captured() ? level : kSilence;
    SetTrackFader(i, -1, kFocus, db, 0.0f);
  }
  // The backing channels follow the same level as the captured tracks, so they sink together as
  // more are captured.
  mFaders[kBackgroundAttenFader]->SetVal(level);
}

// ---- Script messages -------------------------------------------------------------------------------

BEGIN_HANDLERS(MasterAudio)
  HANDLE_ACTION(set_vocal_cue_fader, SetVocalCueFader(_msg->Float(2)))
  HANDLE_ACTION(set_crowd_fader, SetCrowdFader(_msg->Float(2)))
  HANDLE_ACTION(toggle_mute_master, ToggleMuteMaster())
  HANDLE_ACTION(set_mute_master, SetMuteMaster(_msg->Int(2) != 0))
  HANDLE_ACTION(set_base_crowd_fader, SetBaseCrowdFader(_msg->Float(2)))
  HANDLE_ACTION(print_faders, PrintFaders())
END_HANDLERS

BEGIN_PROPSYNCS(MasterAudio)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
