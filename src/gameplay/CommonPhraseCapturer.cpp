// CommonPhraseCapturer: the phrases' states, the gems judged into them, completions and failures.
#include "gameplay/CommonPhraseCapturer.h"

#include "bandobjects/TrackPanelDirBase.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/GemPlayer.h"
#include "gameplay/Player.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "songdata/SongDB.h"
#include "track/TrackPanel.h"

namespace {
// Tracks a mask can name.
constexpr int kMaxTracks = 32;

// Every track mask in this class is built from these bits, so track 3 is 0x8. A track outside 0 to
// 31 gives 0, which adds nothing to a mask and matches nothing in one, and also avoids an invalid
// shift.
int Bit(int track) { return track >= 0 && track < kMaxTracks ? 1 << track : 0; }
}  // namespace

CommonPhraseCapturer::CommonPhraseCapturer() {
  // Makes entries 0 to 50; higher phrase ids grow the list when they are first reported.
  ExtendPhraseStates(50);
  Reset();
}

void CommonPhraseCapturer::Reset() {
  mDisabledTracks = 0;
  if (TheGame) {
    for (Player* p : TheGame->GetActivePlayers()) {
      if (p->GetEnabledState() == kPlayerDisconnected) mDisabledTracks |= Bit(p->GetTrackNum());
    }
  }
  mCurrentUnison = -1;
  mEndedTracks = 0;
  mUnisonStarted = false;
  for (PhraseState& s : mPhraseStates) s = PhraseState();
}

void CommonPhraseCapturer::ExtendPhraseStates(int id) {
  // The sign is tested first because a negative id cast to size_t would be huge. The list never
  // shrinks here, so states already recorded survive.
  if (id >= 0 && size_t(id) >= mPhraseStates.size()) mPhraseStates.resize(size_t(id) + 1);
}

int CommonPhraseCapturer::PhraseTracks(int phrase) {
  if (!TheSongDB) return 0;
  const std::vector<int>& info = TheSongDB->GetSpotlightPhraseInfo();
  return phrase >= 0 && size_t(phrase) < info.size() ? info[size_t(phrase)] : 0;
}

int CommonPhraseCapturer::PhraseOfGem(int track, int gem) {
  if (!TheSongDB || gem < 0) return -1;
  const std::vector<int>& ids = TheSongDB->GetPhraseIDs(track);
  // Answering -1 past the last gem lets callers look at gem + 1 without a bounds check: the end of
  // the track simply reads as the end of the phrase.
  return size_t(gem) < ids.size() ? ids[size_t(gem)] : -1;
}

int CommonPhraseCapturer::PhraseAtTick(int track, int tick) {
  return TheSongDB ? TheSongDB->GetCommonPhraseID(track, tick) : -1;
}

int CommonPhraseCapturer::ComputeTracks(int phrase, int track) const {
  if (TheGameMode && TheGameMode->IsBandArrangement()) return PhraseTracks(phrase) & ~mDisabledTracks;
  return Bit(track);
}

bool CommonPhraseCapturer::IsUnisonPhrase(int phrase) const {
  if (!TheBandUserMgr || !TheBandUserMgr->IsMultiplayerGame()) return false;
  if (!TheGameMode || !TheGameMode->IsBandArrangement()) return false;
  // Disabled tracks do not count towards a unison. With phrase tracks 0xB and track 1 disabled,
  // 0x9 remains, which is two tracks and still a unison; if track 3 drops out as well, 0x1 is left
  // and the phrase is an ordinary one.
  int tracks = PhraseTracks(phrase) & ~mDisabledTracks;
  int n = 0;
  int numTracks = TheSongDB ? TheSongDB->GetNumTracks() : 0;
  for (int t = 0; t < numTracks && t < kMaxTracks; t++) n += (tracks >> t) & 1;
  return n > 1;
}

void CommonPhraseCapturer::HandlePhraseNote(GemPlayer* player, int track, int gem, bool hit) {
  int phrase = PhraseOfGem(track, gem);
  if (phrase < 0) return;
  ExtendPhraseStates(phrase);
  int tracks = ComputeTracks(phrase, track);
  bool unison = IsUnisonPhrase(phrase);
  // The display's start and end follow judged gems whether they were hit or missed, so this runs
  // before the result is applied.
  if (unison) {
    // The track's last gem of the phrase: once every track is past it, the unison is over.
    if (PhraseOfGem(track, gem + 1) != phrase) {
      mEndedTracks |= Bit(track);
      // With tracks 0x5, the end of track 0 leaves 0x4 outstanding; the end of track 2 leaves 0,
      // and the display is told once.
      if ((tracks & ~mEndedTracks) == 0) {
        if (TrackPanelDirBase* dir = GetTrackPanelDir()) dir->UnisonEnd();
        mEndedTracks = 0;
        mUnisonStarted = false;
      }
    }
    // Tracks reach their first gem of the phrase at separate times. mCurrentUnison and
    // mUnisonStarted let the first one announce the start and keep the others from repeating it.
    if ((gem == 0 || PhraseOfGem(track, gem - 1) == -1) && phrase != mCurrentUnison && !mUnisonStarted) {
      if (TrackPanelDirBase* dir = GetTrackPanelDir()) dir->UnisonStart();
      mUnisonStarted = true;
      mCurrentUnison = phrase;
    }
  }
  if (!hit) {
    Fail(player, phrase, track);
  } else if (HasPlayedWholePhrase(player, phrase, track, gem)) {
    HitLastGem(player, phrase, track);
  }
}

bool CommonPhraseCapturer::HasPlayedWholePhrase(GemPlayer* player, int phrase, int track, int gem) const {
  if (DidTrackFail(phrase, track) || !TheSongDB) return false;
  // The judged gem need not be the last one, so the search first runs forward to the phrase's end.
  // With phrase ids -1, 4, 4, 4, -1 and gem 2 judged, last becomes 3; gems 3, 2 and 1 are checked,
  // and gem 0 ends the phrase with true.
  int last = gem;
  while (PhraseOfGem(track, last + 1) == phrase) last++;
  // From the phrase's last gem back to its first: its later gems count as much as the earlier.
  for (int i = last; i >= 0; i--) {
    if (PhraseOfGem(track, i) != phrase) return true;
    // Gems that the player's slot cannot play are passed over, since waiting for them would keep
    // the phrase from ever completing.
    if (TheSongDB->GetGem(track, i).PlayableBy(player->GetSlot()) && !player->HasDealtWithGem(i)) return false;
  }
  return true;
}

void CommonPhraseCapturer::HandleVocalPhrase(Player* player, int track, int phrase, bool hit) {
  if (phrase < 0) return;
  ExtendPhraseStates(phrase);
  // One track's completion leaves mState at 0; it becomes 1 in AllTracksCompletedPhrase and 2 in
  // LocalFail.
  if (mPhraseStates[size_t(phrase)].mState != 0) return;
  if (hit) {
    HitLastGem(player, phrase, track);
  } else {
    Fail(player, phrase, track);
  }
}

void CommonPhraseCapturer::Miss(Player* player, int track, int tick) {
  int phrase = PhraseAtTick(track, tick);
  if (phrase < 0) return;
  ExtendPhraseStates(phrase);
  if (mPhraseStates[size_t(phrase)].mState == 0) Fail(player, phrase, track);
}

void CommonPhraseCapturer::Enabled(Player* player, int track, int tick, bool enabled) {
  if (enabled) {
    mDisabledTracks &= ~Bit(track);
    return;
  }
  int phrase = PhraseAtTick(track, tick);
  if (phrase >= 0) {
    ExtendPhraseStates(phrase);
    // Fails the phrase before the track is disabled. ComputeTracks leaves disabled tracks out in a
    // band arrangement, so with the order reversed the player dropping out would not get its
    // UnisonMiss.
    Fail(player, phrase, track);
  }
  mDisabledTracks |= Bit(track);
}

bool CommonPhraseCapturer::DidTrackFail(int phrase, int track) const {
  if (phrase < 0 || size_t(phrase) >= mPhraseStates.size()) return false;
  return (mPhraseStates[size_t(phrase)].mFailedTracks & Bit(track)) != 0;
}

void CommonPhraseCapturer::HitLastGem(Player* player, int phrase, int track) {
  static const Symbol kSend("send_hit_last_unison_gem");
  if (player->IsNet()) return;
  // Applied here first, then handed to the player's type with the same phrase and track, which is
  // all that LocalHitLastGem needs besides the player. Fail works the same way with LocalFail.
  LocalHitLastGem(player, phrase, track);
  player->HandleType(Message(kSend, phrase, track));
}

void CommonPhraseCapturer::Fail(Player* player, int phrase, int track) {
  static const Symbol kSend("send_fail_unison_phrase");
  if (player->IsNet()) return;
  LocalFail(player, phrase, track);
  player->HandleType(Message(kSend, phrase, track));
}

void CommonPhraseCapturer::LocalHitLastGem(Player* player, int phrase, int track) {
  if (phrase < 0) return;
  ExtendPhraseStates(phrase);
  // The track's own player is credited for any common phrase; the bookkeeping below is for unisons
  // alone.
  OneTrackCompletedPhrase(phrase, track);
  if (!IsUnisonPhrase(phrase)) return;
  // Taken after ExtendPhraseStates, because a resize can move the elements and leave an earlier
  // reference dangling.
  PhraseState& s = mPhraseStates[size_t(phrase)];
  s.mCompletedTracks |= Bit(track);
  int taking = PhraseTracks(phrase);
  // Done when every track of the phrase has completed it or is disabled. A track that failed and
  // is still enabled keeps its bit here, so the band reward is held back.
  if ((taking & ~(s.mCompletedTracks | mDisabledTracks)) == 0) {
    // True only when bits 0, 1 and 2 are all set: completed tracks 0xF pass, while 0xB gives 0x3
    // and does not.
    bool allInstruments = (s.mCompletedTracks & 0x7) == 0x7;
    AllTracksCompletedPhrase(phrase, track, allInstruments);
  }
  if (TrackPanel* panel = GetTrackPanel()) panel->UnisonPlayerSuccess(player);
}

void CommonPhraseCapturer::LocalFail(Player* player, int phrase, int track) {
  if (phrase < 0) return;
  ExtendPhraseStates(phrase);
  int tracks = ComputeTracks(phrase, track);
  for (int t = 0; t < kMaxTracks && TheGame; t++) {
    if (!(tracks & Bit(t))) continue;
    Player* p = TheGame->GetPlayerFromTrack(t);
    // Only players belonging to the failing user hear of the miss, not everyone in the phrase.
    if (p && p->GetUserGuid() == player->GetUserGuid()) p->UnisonMiss(phrase);
  }
  PhraseState& s = mPhraseStates[size_t(phrase)];
  s.mState = 2;
  s.mFailedTracks |= Bit(track);
  if (IsUnisonPhrase(phrase)) {
    if (TrackPanel* panel = GetTrackPanel()) panel->UnisonPlayerFailure(player);
  }
}

void CommonPhraseCapturer::OneTrackCompletedPhrase(int phrase, int track) {
  Player* p = TheGame ? TheGame->GetPlayerFromTrack(track) : nullptr;
  if (!p) return;
  p->CompleteCommonPhrase(false, false);
  p->UnisonHit();
}

void CommonPhraseCapturer::AllTracksCompletedPhrase(int phrase, int track, bool allInstruments) {
  int tracks = ComputeTracks(phrase, track);
  for (int t = 0; t < kMaxTracks && TheGame; t++) {
    if (!(tracks & Bit(t))) continue;
    // Each player was already credited with (false, false) when its own track finished; this
    // second call, with true, marks the shared success. Disabled tracks are not in the mask and
    // get nothing.
    if (Player* p = TheGame->GetPlayerFromTrack(t)) p->CompleteCommonPhrase(true, allInstruments);
  }
  if (TrackPanelDirBase* dir = GetTrackPanelDir()) dir->UnisonSucceed();
  ExtendPhraseStates(phrase);
  mPhraseStates[size_t(phrase)].mState = 1;
}
