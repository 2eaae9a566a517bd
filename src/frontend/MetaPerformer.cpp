// QuickplayPerformer: the set list and its rules, the network form, and a finished song's results
// recorded into the profiles.
#include "frontend/MetaPerformer.h"

#include <algorithm>
#include <vector>

#include "frontend/AccomplishmentManager.h"
#include "frontend/ProfileMgr.h"
#include "frontend/shell/BandUI.h"
#include "frontend/shell/ShellNet.h"
#include "frontend/songselect/Instarank.h"
#include "gameplay/BandPerformer.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "gameplay/SongMgr.h"
#include "gameplay/SyncStore.h"
#include "gameplay/NetSession.h"
#include "gameplay/Zora.h"
#include "math/Rand.h"
#include "platform/Debug.h"
#include "frontend/SkyhallOpCompleteMsg.h"
#include "script/DataArray.h"
#include "script/DataFunc.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "songdata/SongDB.h"
#include "util/BinStream.h"

namespace {
// The one quick play performer of the process. The script handlers, the network sync and the
// results code below all work on this object, so a change made through one is seen by the others.
QuickplayPerformer gQuickplay;

// Given to the song database as a plain function at MetaPerformerInit. It asks whichever performer
// is current at the time of the call, and answers false while there is none.
bool NoSurge() { return MetaPerformer::Current() && MetaPerformer::Current()->GetNoSurge(); }

// Made on the first call rather than at static initialisation, so no order among global objects
// has to be kept.
const Symbol& Random() {
  static const Symbol s("random");
  return s;
}
// Null, "any" and "random" only hold a place in the set. They have no library entry, so callers
// test this before asking the song manager about parts or ranks.
bool Real(Symbol song) { return !song.Null() && song != AnySong() && song != Random(); }

// A mode property that is absent counts as not set to 0.
bool ModeAllows(const char* name) {
  // Without a game mode nothing is forbidden. ModeAsks takes the opposite default: an absent
  // property or mode allows here but does not ask there.
  if (!TheGameMode) return true;
  const DataNode* p = TheGameMode->Property(Symbol(name), false);
  return !p || p->Int() != 0;
}
bool ModeAsks(const char* name) {
  if (!TheGameMode) return false;
  const DataNode* p = TheGameMode->Property(Symbol(name), false);
  return p && p->Int() != 0;
}
}  // namespace

QuickplayPerformer::QuickplayPerformer() : Synchronizable("") {
  mSongs.reserve(kMaxSongs);
  mCompleted.reserve(kMaxSongs);
}

QuickplayPerformer::~QuickplayPerformer() {}

QuickplayPerformer& TheQuickplayPerformer() { return gQuickplay; }

const Symbol& AnySong() {
  static const Symbol s("any");
  return s;
}

// ---- The set list -------------------------------------------------------------------------------

Symbol QuickplayPerformer::Song() const {
  // The number of completed songs doubles as the index of the current song. With 3 songs and 1
  // completed this is mSongs[1]; with all 3 completed it is the null symbol.
  return size_t(NumCompleted()) < mSongs.size() ? mSongs[mCompleted.size()] : Symbol();
}

// Before the first completion the index is -1, which IndexedSong turns into the null symbol.
Symbol QuickplayPerformer::GetCompletedSong() const { return IndexedSong(NumCompleted() - 1); }

Symbol QuickplayPerformer::IndexedSong(int index) const {
  return index >= 0 && index < NumSongs() ? mSongs[size_t(index)] : Symbol();
}

bool QuickplayPerformer::PartPlaysInSong(Symbol part) const {
  return TheSongMgr && TheSongMgr->PartPlaysInSong(Song(), part);
}

bool QuickplayPerformer::IsNowUsingVocalHarmony() const {
  static const Symbol kAllow("allow_vocal_harmony");
  if (!TheSongMgr || !TheSongMgr->HasVocalHarmony(Song())) return false;
  if (!TheGameMode || !TheGameMode->IntProperty(kAllow)) return false;
  // The override replaces only the singer's preference. The song must still have harmony and the
  // mode must still allow it, as both were checked above.
  if (mHarmonyOverride) return true;
  if (!TheBandUserMgr) return false;
  std::vector<BandUser*> seated;
  TheBandUserMgr->GetParticipatingBandUsers(seated);
  for (BandUser* u : seated) {
    // The first participant on vocals decides for the band; a later one is not asked.
    if (u->GetTrackType() == kTrackVocals) return u->GetPreferredScoreType() == kScoreHarmony;
  }
  return false;
}

bool QuickplayPerformer::IsNoFailActive() const {
  return mUseNoFail && TheGameMode && TheGameMode->InMode(Symbol("qp_coop"));
}

bool QuickplayPerformer::SongInSet(Symbol song) const {
  return std::find(mSongs.begin(), mSongs.end(), song) != mSongs.end();
}

// True when every real song has at least one of the asked parts; not all asked parts need to play
// in each song. Placeholders are passed over, so an empty set is playable, while a song the
// library lacks has no parts and makes the set unplayable.
bool QuickplayPerformer::IsSetPlayableWithParts(bool drum, bool vocals, bool guitar, bool bass) const {
  static const Symbol kDrum("drum"), kVocals("vocals"), kGuitar("guitar"), kBass("bass");
  for (Symbol song : mSongs) {
    if (!Real(song)) continue;
    auto plays = [&](bool asked, Symbol part) {
      // A rank of 0 means that the song does not have the part.
      return asked && TheSongMgr && TheSongMgr->HasSong(song) && TheSongMgr->SongPartRank(song, part) != 0.0f;
    };
    if (!plays(drum, kDrum) && !plays(vocals, kVocals) && !plays(guitar, kGuitar) && !plays(bass, kBass)) {
      return false;
    }
  }
  return true;
}

bool QuickplayPerformer::PartPlaysInSet(Symbol part) const {
  for (Symbol song : mSongs) {
    // A placeholder may still become a song with the part, so it counts as a yes.
    // SetHasVocalHarmony goes the other way and counts only real songs.
    if (!Real(song)) return true;
    if (TheSongMgr && TheSongMgr->HasSong(song) && TheSongMgr->SongPartRank(song, part) != 0.0f) return true;
  }
  return false;
}

bool QuickplayPerformer::SetHasVocalHarmony() const {
  return TheSongMgr && std::any_of(mSongs.begin(), mSongs.end(), [](Symbol s) {
           return Real(s) && TheSongMgr->HasVocalHarmony(s);
         });
}

int QuickplayPerformer::NextAnyIndex() const {
  auto it = std::find(mSongs.begin(), mSongs.end(), AnySong());
  return it == mSongs.end() ? -1 : int(it - mSongs.begin());
}

int QuickplayPerformer::PreviousSongSelection() const {
  for (int i = NumSongs() - 1; i >= 0; i--) {
    // Only "any" is passed over; "random" counts as a selection made.
    if (mSongs[size_t(i)] != AnySong()) return i;
  }
  return -1;
}

void QuickplayPerformer::ResetSongs() {
  mSongs.clear();
  mCompleted.clear();
  mInstarank.reset();
  // A select type of 1 keeps the venue when the songs are reset; other types drop it, so that
  // SelectSong can take a new one from the first song.
  if (mVenueSelectType != 1) ClearVenue();
}

void QuickplayPerformer::Clear() {
  // Needed beside ResetSongs, which leaves the venue alone while the select type is still 1. The
  // type itself goes back to 0 last.
  ClearVenue();
  ResetSongs();
  mVenueSelectType = 0;
}

// An index equal to the set's size appends, a smaller one replaces, and one beyond it is ignored,
// so the list never has gaps. With 2 songs, index 2 appends and index 3 does nothing.
void QuickplayPerformer::SelectSong(int index, Symbol song) {
  if (index < 0 || index > NumSongs()) return;
  if (index == NumSongs()) {
    if (NumSongs() >= kMaxSongs) {
      TheDebug.Notify(kNoticeSystem, "set list: it holds %d songs already; %s is not added", kMaxSongs, song.Str());
      return;
    }
    mSongs.push_back(song);
  } else {
    mSongs[size_t(index)] = song;
  }
  MarkSyncDirty();
  // The first song gives the set its venue, but only while no venue is set and the select type is
  // 0. With "any" in first place the venue stays open until a later call puts a song there.
  if (mVenue.Null() && mVenueSelectType == 0 && !mSongs.empty() && mSongs[0] != AnySong() && TheSongMgr) {
    SetVenue(TheSongMgr->Venue(mSongs[0]));
  }
}

void QuickplayPerformer::OnFinalizeSetlist() {
  int any = NextAnyIndex();
  if (any < 0) return;
  // The set is cut at its first "any", and whatever follows goes too: {a, b, any, c} becomes {a,
  // b}. A set without "any" is left as it is and is not marked for sync.
  mSongs.resize(size_t(any));
  MarkSyncDirty();
}

// Undoes the latest choice by place, not by time: {a, b, any} becomes {a, any, any} and b is
// returned. The list keeps its length. With nothing to undo it returns the null symbol and syncs
// nothing.
Symbol QuickplayPerformer::RevertSongSelection() {
  int i = PreviousSongSelection();
  if (i < 0) return Symbol();
  Symbol song = mSongs[size_t(i)];
  mSongs[size_t(i)] = AnySong();
  MarkSyncDirty();
  SyncNow();
  return song;
}

void QuickplayPerformer::AdvanceSong(int stars) {
  // The bound keeps the completed count from passing the number of songs. Song relies on this, and
  // SetListForm::Load refuses a form that breaks it.
  if (NumCompleted() < NumSongs()) mCompleted.push_back(stars);
  MarkSyncDirty();
}

void QuickplayPerformer::Restart() {
  // Only the progress and the ranking result go; the songs and the venue stay, so Song is the
  // first song again.
  mCompleted.clear();
  mInstarank.reset();
  MarkSyncDirty();
  SyncNow();
}

int QuickplayPerformer::GetTotalStarsCapped() const {
  int total = 0;
  // A song gives at most 5 to the total, so results of 6 and 4 stars add up to 9.
  for (int stars : mCompleted) total += std::min(stars, 5);
  return total;
}

// Works out which parts the session's users cover, tests the set against them, and triggers the
// disband event when some song would have no part for anyone. The result is returned even when
// there is no band UI to tell.
bool QuickplayPerformer::DisbandIfBadConfiguration() {
  if (!TheBandUserMgr) return false;
  std::vector<BandUser*> users;
  TheBandUserMgr->GetBandUsersInSession(users);
  bool seen[4] = {};
  int undecided = 0;
  for (BandUser* u : users) {
    TrackType t = u->GetTrackType();
    // A remote user without a track yet is counted by controller when it is a drum or vocal one,
    // since that settles the part. Other controllers leave the user undecided.
    if (t == kTrackNone && !u->GetLocalBandUser() &&
        (u->GetControllerType() == kControllerDrum || u->GetControllerType() == kControllerVocals)) {
      t = ControllerTypeToTrackType(u->GetControllerType());
    }
    // The range check also protects the index into seen, which has one place for each of the four
    // parts.
    if (t >= kTrackDrum && t <= kTrackVocals) {
      seen[t] = true;
    } else {
      undecided++;
    }
  }
  const bool drum = seen[kTrackDrum], bass = seen[kTrackBass], guitar = seen[kTrackGuitar], vocals = seen[kTrackVocals];
  bool bad;
  // Undecided users are tried as guitar and bass. Two or more can cover both at once.
  if (undecided >= 2) {
    bad = !IsSetPlayableWithParts(drum, vocals, true, true);
  } else if (undecided == 1) {
    // A single undecided user is one part for the whole set, so each choice must work alone. If
    // one song has only guitar, another only bass, and nobody else is there, both tests fail and
    // the configuration is bad; with two undecided users the same set passes.
    bad = !IsSetPlayableWithParts(drum, vocals, true, bass) && !IsSetPlayableWithParts(drum, vocals, guitar, true);
  } else {
    bad = !IsSetPlayableWithParts(drum, vocals, guitar, bass);
  }
  if (bad && TheBandUI) TheBandUI->TriggerDisbandEvent(BandUI::kDisbandBadConfig);
  return bad;
}

// ---- The venue ----------------------------------------------------------------------------------

void QuickplayPerformer::ClearVenue() {
  mVenue = Symbol();
  MarkSyncDirty();
}

void QuickplayPerformer::SetUseNoFail(bool on) {
  // An unchanged value is not marked for sync.
  if (on == mUseNoFail) return;
  mUseNoFail = on;
  MarkSyncDirty();
}

void QuickplayPerformer::SetVenue(Symbol venue) {
  mVenue = venue;
  // Once a song has been completed only the venue changes. The outfit drawn earlier is kept for
  // the rest of the set.
  if (!mCompleted.empty()) return;
  MarkSyncDirty();
  // The bonus outfit: one chance in two for a band whose player has it for the venue.
  mUseBonusOutfit = false;
  if (!TheBandUserMgr || !TheProfileMgr) return;
  std::vector<LocalBandUser*> users;
  TheBandUserMgr->GetLocalParticipants(users);
  for (LocalBandUser* u : users) {
    auto* p = static_cast<FrontEndProfile*>(TheProfileMgr->GetProfile(u));
    if (p && p->IsBonusOutfitUnlocked(venue)) {
      mUseBonusOutfit = RandomInt(0, 2) != 0;
      // Leaving at the first player who has the outfit makes it a single draw for the band. Going
      // on would draw again for each further owner and change the odds.
      return;
    }
  }
}

void QuickplayPerformer::ChooseVenueForNextSong() {
  // The completed count is the index of the song to play next, so this belongs after AdvanceSong
  // when moving on in the set.
  if (TheSongMgr) SetVenue(TheSongMgr->Venue(IndexedSong(NumCompleted())));
}

bool QuickplayPerformer::UseBonusOutfit() const {
  DataNode* cheat = DataVariable(Symbol("cheat.use_bonus_outfit"));
  // The script variable can only force the outfit on. Absent, not an integer, or 0, it leaves the
  // drawn value to decide.
  return (cheat && cheat->Type() == kDataInt && cheat->Int() != 0) || mUseBonusOutfit;
}

// ---- The network form ---------------------------------------------------------------------------

void SetListForm::Save(BinStream& s) const {
  // Load reads the fields in exactly this order and these widths, so both must change together.
  // Each list follows its own count, and the closing 0 is a place that Load reads and discards.
  s << mVenue << uint32_t(mSongs.size());
  for (Symbol song : mSongs) s << song;
  s << uint32_t(mCompleted.size());
  for (int stars : mCompleted) s << int32_t(stars);
  s << mNoFail << mOutfit << int32_t(0);
}

// Takes a peer's form only as a whole. A refusal gives a notice naming who and the reason, and
// returns false.
bool SetListForm::Load(BinStream& s, const char* who) {
  auto refuse = [who](const char* what) {
    TheDebug.Notify(kNoticeSystem, "%s: a peer's form %s; it is not taken", who, what);
    return false;
  };
  // Everything is read into this local form, which replaces the object only after the last check.
  // A refused form therefore leaves the old content untouched.
  SetListForm in;
  uint32_t n = 0;
  s >> in.mVenue >> n;
  if (s.Fail()) return refuse("breaks off");
  // Checked before the resize, so a count from the network cannot ask for more than kMaxSongs
  // places.
  if (n > uint32_t(kMaxSongs)) return refuse("names more songs than a set holds");
  in.mSongs.resize(n);
  for (Symbol& song : in.mSongs) {
    s >> song;
    if (s.Fail()) return refuse("breaks off");
    // Placeholders and the null symbol pass without a lookup. A real song must be in this
    // console's library, and without a song manager none is.
    if (Real(song) && !(TheSongMgr && TheSongMgr->HasSong(song))) return refuse("names a song the library lacks");
  }
  uint32_t m = 0;
  s >> m;
  // Keeps the rule AdvanceSong keeps: 3 completed out of 2 songs is refused, 2 out of 2 is a
  // finished set.
  if (s.Fail() || m > n) return refuse("counts more songs completed than the set holds");
  in.mCompleted.resize(m);
  for (int& stars : in.mCompleted) {
    int32_t v = 0;
    s >> v;
    stars = v;
  }
  uint8_t noFail = 0, outfit = 0;
  int32_t slot = 0;
  s >> noFail >> outfit >> slot;
  if (s.Fail()) return refuse("breaks off");
  in.mNoFail = noFail != 0;
  in.mOutfit = outfit != 0;
  *this = std::move(in);
  return true;
}

void QuickplayPerformer::SyncSave(BinStream& s) const {
  SetListForm{mVenue, mSongs, mCompleted, mUseNoFail, mUseBonusOutfit}.Save(s);
}

bool QuickplayPerformer::SyncLoad(BinStream& s) {
  SetListForm form;
  // A refused form returns before any member is assigned, so the set list stays as it was.
  if (!form.Load(s, "set list")) return false;
  mVenue = form.mVenue;
  mSongs = std::move(form.mSongs);
  mCompleted = std::move(form.mCompleted);
  // The script is told only when the flag really changes. The songs, the stars and the flag are
  // already in place when the message goes out, so its receivers can read them from the performer.
  if (mUseNoFail != form.mNoFail) {
    mUseNoFail = form.mNoFail;
    static Message sNoFail(Symbol("update_no_fail"));
    if (MetaPerformerHook::sScriptHook) MetaPerformerHook::sScriptHook->Export(sNoFail, true);
  }
  mUseBonusOutfit = form.mOutfit;
  return true;
}

bool QuickplayPerformer::HasSyncPermission() const { return IsLeaderLocal(); }

void QuickplayPerformer::OnSynchronized(unsigned int) {
  static const Symbol kUpdate("update_meta_performer");
  // The script function is optional; without it there is nothing to refresh.
  if (!DataFindFunc(kUpdate)) return;
  DataArray* command = new DataArray(1);
  command->Node(0) = DataNode(kUpdate);
  command->Execute();
  command->Release();
}

void QuickplayPerformer::SyncNow() {
  // Polls the store at once instead of waiting for its next turn. Callers mark the form dirty
  // first, as Restart and RevertSongSelection do.
  if (TheSyncStore) TheSyncStore->Poll();
}

// ---- The song's results -------------------------------------------------------------------------

void QuickplayPerformer::TriggerSongCompletion() {
  if (!TheGame) return;
  for (int b = 0; b < TheGame->NumBands(); b++) {
    Zora* band = TheGame->GetBand(b);
    BandPerformer* main = band ? band->MainPerformer() : nullptr;
    if (!main) continue;
    // Built anew for each band, so that a band's score goes with its own players only.
    std::vector<BandUser*> users;
    for (Player* p : band->GetActivePlayers()) {
      if (p && p->GetUser()) users.push_back(p->GetUser());
    }
    CompleteSong(users, main->GetNumStars(), main->GetScore(), false);
  }
}

// Must run before AdvanceSong: the song is taken from Song, which names the next one as soon as
// the completed count rises. The skip flag holds back only the scores; the unlock and the
// accomplishments still happen.
void QuickplayPerformer::CompleteSong(std::vector<BandUser*>& users, int stars, int score, bool skip) {
  Symbol song = Song();
  if (TheBandUserMgr && TheSongMgr && TheSongMgr->IsUnlockable(song)) TheFrontEndProfileMgr.UnlockSong(song);
  PotentiallyUpdateLeaderboards(users, skip, song, score, stars);
  UpdateAccomplishmentProgressForSong(song);
}

bool QuickplayPerformer::CanUpdateScoreLeaderboards() const {
  // A mode that does not have the property allows the update. Persistent game data blocks it in
  // every mode.
  return ModeAllows("update_leaderboards") && !GetPersistentGameData();
}

void QuickplayPerformer::PotentiallyUpdateLeaderboards(std::vector<BandUser*>& users, bool skip, Symbol song, int score,
                                                       int stars) {
  if (!TheBandUserMgr || skip || users.empty() || !CanUpdateScoreLeaderboards()) return;
  // In head to head, a band whose first user is remote is not recorded on this console.
  if (TheGameMode && TheGameMode->InMode(Symbol("h2h")) && !users[0]->GetLocalBandUser()) return;
  int difficulty = kDifficultyExpert;
  // The band's result counts at its lowest difficulty: one player on hard and two on expert give
  // hard.
  for (BandUser* u : users) difficulty = std::min(difficulty, int(u->GetDifficulty()));
  ScoreType type = kScoreBand;
  // A single player is scored under the own instrument, with harmony separate from solo vocals.
  // Two or more share the band score type.
  if (users.size() == 1) {
    type = TrackTypeToScoreType(users[0]->GetTrackType());
    if (type == kScoreVocals && IsNowUsingVocalHarmony()) type = kScoreHarmony;
  }
  std::vector<LocalBandUser*> receivers;
  TheBandUserMgr->GetLocalParticipants(receivers);
  receivers.erase(std::remove_if(receivers.begin(), receivers.end(), [](LocalBandUser* u) { return !u->CanSaveData(false); }),
                  receivers.end());
  if (receivers.empty() && users.size() == 1) {
    // A remote or guest soloist: the console's one user who can save keeps it, if there is one.
    std::vector<LocalBandUser*> all;
    TheBandUserMgr->GetLocalBandUsers(all);
    for (LocalBandUser* u : all) {
      if (u->CanSaveData(false)) receivers.push_back(u);
    }
    // With two or more users who can save, nothing tells whose score it is, so nobody gets it.
    if (receivers.size() != 1) receivers.clear();
  }
  // The player count is that of the whole band, remote players included, not the number of
  // receivers.
  if (!receivers.empty()) SaveAndUploadScores(receivers, song, difficulty, score, stars, int(users.size()), type);
}

void QuickplayPerformer::SaveAndUploadScores(std::vector<LocalBandUser*>& receivers, Symbol song, int difficulty,
                                             int score, int stars, int players, ScoreType type) {
  int id = TheSongMgr ? TheSongMgr->GetSongIDFromShortName(song, false) : 0;
  // An id of 0 stands for a song that is not known, and nothing is stored for it.
  if (id == 0) return;
  const bool instarank = ModeAsks("insta_rank") && IsLastSong();
  for (LocalBandUser* u : receivers) {
    if (FrontEndProfile* p = TheFrontEndProfileMgr.GetSaveData(u, false)) {
      p->UpdateScore(id, type, difficulty, score, stars, players, instarank);
    }
  }
  if (!instarank) return;
  // Kept for OnInstarankComplete, which needs to know whose score the answer is about. These must
  // be set before the submission, because the branch without a service calls it right here and it
  // clears them.
  mInstarankUsers = receivers;
  mInstarankSongID = id;
  mInstarankScoreType = type;
  mInstarankScore = score;
  mAmongFriends = TheFrontEndProfileMgr.GetDefaultLeaderboardType() == 1;
  FrontEndProfile* first = TheFrontEndProfileMgr.GetSaveData(receivers[0], false);
  // Read after the loop that stores the scores. Only the first receiver's total is sent, though
  // the pads of all of them are.
  int total = first && first->GetSongStatusMgr() ? first->GetSongStatusMgr()->GetTotalScore(type, false) : 0;
  if (TheShellNetServices.submitRankedScore && MetaPerformerHook::sScriptHook) {
    std::vector<int> pads;
    for (LocalBandUser* u : receivers) pads.push_back(u->GetPadNum());
    TheShellNetServices.submitRankedScore(song, type, difficulty, score, total, pads, players, mAmongFriends,
                                          MetaPerformerHook::sScriptHook);
  } else {
    // Without a service or a script object to answer to, the submission counts as failed at once,
    // so the scores are still marked for a later upload.
    OnInstarankComplete(false, "");
  }
}

void QuickplayPerformer::OnInstarankComplete(bool success, const char* reply) {
  if (success && ModeAsks("insta_rank")) {
    // Uses mAmongFriends as it was at submission, so it has to come before the reset at the end.
    // The result is stored before the message is sent, so a receiver can fetch it.
    mInstarank = std::make_unique<Instarank>(reply, mAmongFriends);
    static Message sDone(Symbol("instarank_done"));
    if (MetaPerformerHook::sScriptHook) MetaPerformerHook::sScriptHook->Export(sDone, true);
  }
  for (LocalBandUser* u : mInstarankUsers) {
    FrontEndProfile* p = TheFrontEndProfileMgr.GetSaveData(u, false);
    // After a failure the score is marked for upload only where it is the profile's best. If the
    // run gave 80000 and the record is 95000 it is not marked; if the record is 80000 it is.
    if (!success && p && p->GetSongHighScore(mInstarankSongID, mInstarankScoreType) == mInstarankScore) {
      p->GetSongStatus()->MarkForUpload(mInstarankSongID, mInstarankScoreType);
    }
  }
  // The submission is over, so its details go back to their defaults and a second answer finds no
  // users to work on.
  mInstarankUsers.clear();
  mInstarankSongID = 0;
  mInstarankScoreType = kScoreGuitar;
  mInstarankScore = 0;
  mAmongFriends = true;
}

void QuickplayPerformer::UpdateAccomplishmentProgressForSong(Symbol song) {
  if (!TheBandUserMgr || !ModeAllows("update_leaderboards")) return;
  std::vector<LocalBandUser*> users;
  TheBandUserMgr->GetLocalParticipants(users);
  for (LocalBandUser* u : users) {
    if (!u->CanSaveData(true)) continue;
    // A participant without a player has no song data to record, but still gets the check for
    // finished accomplishments. That check comes last so that it sees what the three updates have
    // just written.
    if (u->GetPlayer()) {
      UpdateSongStatusFlagsForUser(song, u);
      UpdateMiscellaneousSongDataForUser(song, u);
      CheckForUniqueAccomplishments(song, u);
    }
    if (TheAccomplishmentMgr) TheAccomplishmentMgr->CheckForFinishedAccomplishmentsForUser(u);
  }
}

namespace {
// The songs of the game's own list whose records the accomplishments keep: a part, a lowest and
// highest difficulty, the record and what it takes.
enum RecordValue { kSoloResult, kNotesPercent, kSongStreak };
struct SongRecordRule {
  const char* song;
  TrackType track;
  Difficulty lowest, highest;
  AccomplishmentProgress::SongMap map;
  RecordValue value;
};
// Values are kept by map and song together, so songs sharing a map do not overwrite each other,
// and "demo" needs a separate map for each part. Adding a row is enough to track another record,
// as the loop in UpdateMiscellaneousSongDataForUser reads them all.
constexpr SongRecordRule kSongRecords[] = {
    {"rumble", kTrackGuitar, kDifficultyHard, kDifficultyExpert, AccomplishmentProgress::kBestGuitarSolo, kSoloResult},
    {"neon_lights", kTrackGuitar, kDifficultyHard, kDifficultyExpert, AccomplishmentProgress::kBestGuitarSolo,
     kSoloResult},
    {"static_hearts", kTrackGuitar, kDifficultyExpert, kDifficultyExpert, AccomplishmentProgress::kBestGuitarSolo,
     kSoloResult},
    {"rumble", kTrackDrum, kDifficultyExpert, kDifficultyExpert, AccomplishmentProgress::kBestDrumSoloExpert,
     kSoloResult},
    {"last_train", kTrackDrum, kDifficultyExpert, kDifficultyExpert, AccomplishmentProgress::kBestDrumExpertPercent,
     kNotesPercent},
    {"static_hearts", kTrackBass, kDifficultyExpert, kDifficultyExpert, AccomplishmentProgress::kBestBassExpertPercent,
     kNotesPercent},
    {"demo", kTrackGuitar, kDifficultyEasy, kDifficultyExpert, AccomplishmentProgress::kBestGuitarStreak, kSongStreak},
    {"demo", kTrackBass, kDifficultyEasy, kDifficultyExpert, AccomplishmentProgress::kBestBassStreak, kSongStreak},
    {"demo", kTrackDrum, kDifficultyEasy, kDifficultyExpert, AccomplishmentProgress::kBestDrumStreak, kSongStreak},
    {"last_train", kTrackGuitar, kDifficultyEasy, kDifficultyExpert, AccomplishmentProgress::kBestGuitarStreak,
     kSongStreak},
};

// The songs whose hammer-ons and pull-offs, every one hit by a guitarist on expert, earn their own
// accomplishment.
struct HopoSong {
  const char* song;
  const char* accomplishment;
};
constexpr HopoSong kHopoSongs[] = {
    {"rumble", "acc_hopo_rumble"},
    {"neon_lights", "acc_hopo_neon_lights"},
    {"static_hearts", "acc_hopo_static_hearts"},
};

// Records only ever rise.
void Raise(int (AccomplishmentProgress::*get)() const, void (AccomplishmentProgress::*set)(int),
           AccomplishmentProgress& acc, int value) {
  // The getter and the setter passed must belong to the same record, since one is compared and the
  // other written. An equal value writes nothing.
  if (value > (acc.*get)()) (acc.*set)(value);
}
}  // namespace

void QuickplayPerformer::UpdateMiscellaneousSongDataForUser(Symbol song, LocalBandUser* user) {
  Player* p = user->GetPlayer();
  FrontEndProfile* profile = TheFrontEndProfileMgr.GetSaveData(user, true);
  if (!p || !profile) return;
  AccomplishmentProgress& acc = profile->AccessAccomplishmentProgress();
  const Stats& stats = p->GetStats();
  const TrackType track = user->GetTrackType();
  const Difficulty d = user->GetDifficulty();
  // The fraction is cut, not rounded: 0.999 gives 99, and 100 takes every note.
  const int percent = int(p->GetNotesHitFraction() * 100.0);
  const int streak = p->GetLongestStreakInCurrentSong();
  // Band 0 is the fallback for a player whom no band claims; the loop replaces it with the band
  // that has the player.
  Zora* band = TheGame ? TheGame->GetBand(0) : nullptr;
  for (int b = 0; TheGame && b < TheGame->NumBands(); b++) {
    if (TheGame->GetBand(b) && TheGame->GetBand(b)->HasPlayer(p)) band = TheGame->GetBand(b);
  }
  if (band) {
    // Whole seconds only: 12900 ms counts as 12.
    Raise(&AccomplishmentProgress::GetMaxQuillManiaSeconds, &AccomplishmentProgress::SetMaxQuillManiaSeconds, acc,
          int(band->GetLongestBonusMs() / 1000.0));
    const int multiplier = band->GetBestBandMultiplier() < 2 ? 0 : band->GetBestBandMultiplier();
    // The multiplier record needs at least two active players, while the seconds above count for a
    // solo player too.
    if (band->NumActivePlayers() >= 2) {
      Raise(&AccomplishmentProgress::GetMaxQuillManiaMultiplier, &AccomplishmentProgress::SetMaxQuillManiaMultiplier,
            acc, multiplier);
    }
    if (band->MainPerformer() && !GetPersistentGameData()) {
      Raise(&AccomplishmentProgress::GetMaxSongScore, &AccomplishmentProgress::SetMaxSongScore, acc,
            band->MainPerformer()->GetScore());
    }
  }
  if (track == kTrackGuitar || track == kTrackBass) {
    Raise(&AccomplishmentProgress::GetMostQuillManias, &AccomplishmentProgress::SetMostQuillManias, acc,
          stats.mDeployCount);
  }
  // Each streak record takes exactly one part and difficulty, so a streak on expert does not raise
  // the record for hard.
  if (track == kTrackGuitar && d == kDifficultyHard) {
    Raise(&AccomplishmentProgress::GetMaxHardGuitarStreak, &AccomplishmentProgress::SetMaxHardGuitarStreak, acc, streak);
  }
  if (track == kTrackGuitar && d == kDifficultyExpert) {
    Raise(&AccomplishmentProgress::GetMaxExpertGuitarStreak, &AccomplishmentProgress::SetMaxExpertGuitarStreak, acc,
          streak);
  }
  if (track == kTrackDrum && d == kDifficultyHard) {
    Raise(&AccomplishmentProgress::GetMaxHardDrumsStreak, &AccomplishmentProgress::SetMaxHardDrumsStreak, acc, streak);
  }
  if (track == kTrackDrum && d == kDifficultyExpert) {
    Raise(&AccomplishmentProgress::GetMaxExpertDrumsStreak, &AccomplishmentProgress::SetMaxExpertDrumsStreak, acc,
          streak);
  }
  for (const SongRecordRule& r : kSongRecords) {
    // Both ends of the difficulty range are included. A guitar solo in "rumble" on hard with 92
    // percent raises a stored 88 to 92; on a difficulty below hard the row is passed over.
    if (song != r.song || track != r.track || d < r.lowest || d > r.highest) continue;
    const int value = r.value == kSoloResult ? stats.mSoloPercentage : r.value == kNotesPercent ? percent : streak;
    if (value > acc.GetSongValue(r.map, song)) acc.SetSongValue(r.map, song, value);
  }
}

void QuickplayPerformer::CheckForUniqueAccomplishments(Symbol song, LocalBandUser* user) {
  Player* p = user->GetPlayer();
  if (!p || !TheAccomplishmentMgr) return;
  if (p->GetStats().mSavedCount >= 1) TheAccomplishmentMgr->EarnAccomplishment(user, Symbol("acc_rescue"));
  if (user->GetTrackType() == kTrackBass && p->GetNotesHitFraction() >= 0.5f && !p->HitNoteWhileRighty()) {
    TheAccomplishmentMgr->EarnAccomplishment(user, Symbol("acc_authenticity"));
  }
  // From here on only a guitarist on expert with every hammer-on and pull-off hit goes on. Checks
  // for other parts or difficulties have to stand above this return.
  if (user->GetTrackType() != kTrackGuitar || user->GetDifficulty() != kDifficultyExpert ||
      p->GetHopoGemHitPercentage() < 100) {
    return;
  }
  for (const HopoSong& h : kHopoSongs) {
    if (song == h.song) TheAccomplishmentMgr->EarnAccomplishment(user, Symbol(h.accomplishment));
  }
}

void QuickplayPerformer::UpdateSongStatusFlagsForUser(Symbol song, LocalBandUser* user) {
  Player* p = user->GetPlayer();
  FrontEndProfile* profile = TheFrontEndProfileMgr.GetSaveData(user, true);
  if (!p || !profile || !profile->GetSongStatus()) return;
  const Stats& stats = p->GetStats();
  const bool vocals = user->GetTrackType() == kTrackVocals;
  const Difficulty d = user->GetDifficulty();
  BandPerformer* band = TheGame ? TheGame->GetMainPerformer() : nullptr;
  // Each condition sets its own bit independently of the others, so a run that earns 2 and 32
  // hands over 34.
  int bits = 0;
  if (p->CompletedCommonPhrase()) bits |= 1;
  if (p->GetMaxIndividualMultipler() >= 6) bits |= 2;
  if (user->GetTrackType() == kTrackGuitar && d == kDifficultyExpert && stats.mSoloPercentage >= 85) bits |= 4;
  if (vocals && p->GetHitAllDoubleHarmonies()) bits |= 8;
  if (vocals && p->GetHitAllTripleHarmonies()) bits |= 16;
  if (vocals) {
    // The richest harmony the song offered decides, and lesser ones do not make up for it. With 4
    // triple phrases, none hit, and 3 double ones hit, the bit stays off. Without any harmony
    // phrases, a streak above 0 is enough.
    bool sung = stats.mTripleHarmonyTotal >= 1   ? stats.mTripleHarmonyHit > 0
                : stats.mDoubleHarmonyTotal >= 1 ? stats.mDoubleHarmonyHit > 0
                                                 : p->GetLongestStreakInCurrentSong() > 0;
    if (sung) bits |= 32;
  }
  // The stars are those of the main performer, not of the singer alone.
  if (vocals && (d == kDifficultyExpert || d == kDifficultyHard) && band && band->GetNumStars() >= 5) bits |= 64;
  if (bits) profile->GetSongStatus()->SetSongStatusFlag(song, bits);
}

// ---- The script's object ------------------------------------------------------------------------

MetaPerformerHook* MetaPerformerHook::sScriptHook = nullptr;

namespace {
// Null while another performer is current. The handlers that need the quick play set are then
// skipped, and the message goes on to the superclass.
QuickplayPerformer* Quickplay() { return MetaPerformer::Current() == &gQuickplay ? &gQuickplay : nullptr; }
}  // namespace

DataNode MetaPerformerHook::OnSkyhallOpComplete(DataArray* a) {
  SkyhallOpCompleteMsg msg(a);
  const char* reply = TheShellNetServices.rankedScoreReply ? TheShellNetServices.rankedScoreReply() : "";
  // Goes to the quick play performer directly, not through Quickplay, so an answer that arrives
  // after another performer became current still finishes its submission.
  gQuickplay.OnInstarankComplete(msg.Success(), reply);
  return DataNode(1);
}

DataNode MetaPerformerHook::OnSetSong(DataArray* a) {
  QuickplayPerformer& q = gQuickplay;
  // The song is node 2 and an optional index node 3. With an index one place of the set is changed
  // or appended; without it the set is emptied and starts over with this song.
  if (a->Size() > 3) {
    q.SelectSong(a->Int(3), a->Sym(2));
  } else {
    q.ResetSongs();
    q.SelectSong(0, a->Sym(2));
  }
  return DataNode(0);
}

DataNode MetaPerformerHook::OnSetSongs(DataArray* a) {
  QuickplayPerformer& q = gQuickplay;
  q.ResetSongs();
  DataArray* songs = a->Array(2);
  // Appends at the current end each time, so songs beyond kMaxSongs are turned away by SelectSong
  // with a notice. A null array leaves the set empty.
  for (int i = 0; songs && i < songs->Size(); i++) q.SelectSong(q.NumSongs(), songs->Sym(i));
  // SelectSong marks each song it takes, but an empty list makes no such call, so the mark here
  // covers that case.
  q.MarkSyncDirty();
  return DataNode(0);
}

BEGIN_HANDLERS(MetaPerformerHook)
  HANDLE_EXPR(current, static_cast<Cvn::Object*>(this))
  HANDLE(sky_hall_op_complete_msg, OnSkyhallOpComplete)
  if (QuickplayPerformer* q = Quickplay()) {
    // Arguments start at node 2 of the message; the nodes before it hold the receiver and the
    // message's name.
    HANDLE_EXPR(num_songs, q->NumSongs())
    HANDLE_EXPR(num_completed, q->NumCompleted())
    HANDLE_EXPR(song, q->Song())
    HANDLE_EXPR(indexed_song, q->IndexedSong(_msg->Int(2)))
    HANDLE_EXPR(get_completed_song, q->GetCompletedSong())
    HANDLE_EXPR(next_any_index, q->NextAnyIndex())
    HANDLE_EXPR(previous_song_selection, q->PreviousSongSelection())
    HANDLE_ACTION(set_any_song, q->SetAnySong(_msg->Sym(2)))
    HANDLE_ACTION(finalize_setlist, q->OnFinalizeSetlist())
    HANDLE_EXPR(revert_song_selection, q->RevertSongSelection())
    HANDLE_ACTION(reset_songs, q->ResetSongs())
    HANDLE(set_song, OnSetSong)
    HANDLE(set_songs, OnSetSongs)
    HANDLE_ACTION(restart, q->Restart())
    HANDLE_ACTION(sync_now, q->SyncNow())
    HANDLE_EXPR(has_sync_permission, q->HasSyncPermission() ? 1 : 0)
    HANDLE_EXPR(is_first_song, q->IsFirstSong() ? 1 : 0)
    HANDLE_EXPR(is_last_song, q->IsLastSong() ? 1 : 0)
    HANDLE_EXPR(is_set_complete, q->IsSetComplete() ? 1 : 0)
    HANDLE_EXPR(get_total_stars_capped, q->GetTotalStarsCapped())
    HANDLE_ACTION(trigger_song_completion, q->TriggerSongCompletion())
    HANDLE_ACTION(advance_song, q->AdvanceSong(_msg->Int(2)))
    HANDLE_EXPR(get_venue, q->GetVenue())
    HANDLE_ACTION(set_venue, q->SetVenue(_msg->Node(2).ForceSym(_msg)))
    HANDLE_EXPR(has_instarank_data, q->HasInstarankData() ? 1 : 0)
    HANDLE_EXPR(get_instarank, const_cast<Cvn::Object*>(static_cast<const Cvn::Object*>(q->GetInstarank())))
    HANDLE_EXPR(is_no_fail_active, q->IsNoFailActive() ? 1 : 0)
    HANDLE_ACTION(use_no_fail, q->SetUseNoFail(_msg->Int(2) != 0))
    HANDLE_EXPR(use_bonus_outfit, q->UseBonusOutfit() ? 1 : 0)
    HANDLE_ACTION(set_harmony_override, q->SetHarmonyOverride(_msg->Int(2) != 0))
    HANDLE_EXPR(is_now_using_vocal_harmony, q->IsNowUsingVocalHarmony() ? 1 : 0)
    HANDLE_EXPR(set_has_vocal_harmony, q->SetHasVocalHarmony() ? 1 : 0)
    HANDLE_EXPR(part_plays_in_set, q->PartPlaysInSet(_msg->Sym(2)) ? 1 : 0)
    HANDLE_EXPR(part_plays_in_song, q->PartPlaysInSong(_msg->Sym(2)) ? 1 : 0)
    HANDLE_EXPR(disband_if_bad_configuration, q->DisbandIfBadConfiguration() ? 1 : 0)
    HANDLE_ACTION(choose_venue_for_next_song, q->ChooseVenueForNextSong())
  }
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(MetaPerformerHook)
  SYNC_SUPERCLASS(MsgSource)
END_PROPSYNCS

void MetaPerformerInit() {
  MetaPerformer::SetCurrent(&gQuickplay);
  TheSongDBServices.noSurge = NoSurge;
  // Static, so the object outlives this call and sScriptHook stays valid.
  static MetaPerformerHook sHook;
  sHook.SetName("meta_performer", ObjectDir::sMainDir);
  MetaPerformerHook::sScriptHook = &sHook;
  // Publishes only while there is no tag yet, so a repeated start-up does not publish the
  // performer twice.
  if (!*gQuickplay.GetUniqueTag()) gQuickplay.Publish("quickplay_performer");
}
