// GameplayNetMsgs: the fields, their bounds and what each message does where it arrives.
#include "gameplay/GameplayNetMsgs.h"

#include <algorithm>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/FrontEndServices.h"
#include "gameplay/GameplayTypes.h"
#include "gameplay/NetSession.h"
#include "gameplay/Player.h"
#include "gameplay/SongMgr.h"
#include "platform/Debug.h"
#include "platform/PlatformMgr.h"
#include "platform/User.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "ui/UIManager.h"
#include "util/BufStream.h"
#include "util/Compress.h"
#include "util/MemStream.h"

// Moves game-session events between consoles: a message writes its fields in Save, reads them back
// in the same order in Load and acts on them in Dispatch. Users travel as guids and songs as
// numeric ids, and the receiving console looks both up again in its own managers. Song lists share
// helpers that deflate them and check their lengths before anything is unpacked. Load judges the
// form of the data and calls Refuse on what does not fit, while Dispatch judges what needs the
// sender or the live user. Some handlers end in a hook of TheFrontEndServices, which is tested
// first because it may be unset.
void GameplayNetMsgsInit() {
  // Once a program: a start-up run again (tests) leaves the table as it is.
  if (TheNetMessageFactory.IsRegistered(PlayerGameplayMsg::StaticByteCode())) return;
  // The check above looks for this class alone, so it stands for the whole list: a message
  // registered outside the list is not covered by it.
  PlayerGameplayMsg::Register();
  RestartGameMsg::Register();
  PlayerStatsMsg::Register();
  SetUserTrackTypeMsg::Register();
  SetUserDifficultyMsg::Register();
  ReassignUserTrackTypeMsg::Register();
  H2HSetTrackTypesMsg::Register();
  ReadyForSongsMsg::Register();
  LocalSongsMsg::Register();
  SharedSongsMsg::Register();
  ChapterSelectMsg::Register();
  AccomplishmentMsg::Register();
  SetUpMicsMsg::Register();
}

namespace {

// A message made without a user still has a guid to write, the default one, so Save needs no
// special case.
UserGuid GuidOf(const User* user) { return user ? user->GetUserGuid() : UserGuid(); }

// Runs a command of one word, made once.
void RunCommand(DataArray*& command, const char* word) {
  // The pointer is the caller's own static, taken by reference, so each call site builds its array
  // on the first run and keeps it for later ones.
  if (!command) {
    command = new DataArray(1);
    command->Node(0) = DataNode(Symbol(word));
  }
  command->Execute();
}

Cvn::Object* MainObject(const char* name, const char* message) {
  // A main directory that does not exist yet is treated like one without the object: a notice and
  // null, on which the caller has to stop.
  Cvn::Object* obj = ObjectDir::sMainDir ? ObjectDir::sMainDir->FindObject(name, false) : nullptr;
  if (!obj) {
    TheDebug.Notify(kNoticeGame, "%s is dropped: the main directory holds no \"%s\"", message, name);
  }
  return obj;
}

BandUser* BandUserOf(const UserGuid& guid) {
  return TheBandUserMgr ? TheBandUserMgr->GetBandUser(guid, false) : nullptr;
}

std::vector<int> SongIds(const std::vector<Symbol>& songs) {
  std::vector<int> ids;
  // Each symbol yields one id, so order and length are kept; without a song manager the ids are
  // all 0.
  for (Symbol s : songs) ids.push_back(TheSongMgr ? TheSongMgr->GetSongIDFromShortName(s, true) : 0);
  return ids;
}

std::vector<Symbol> SongsOf(const std::vector<int>& ids) {
  // Without a song manager the result is empty, unlike SongIds, which keeps the length.
  return TheSongMgr ? TheSongMgr->SongsFromIds(ids) : std::vector<Symbol>();
}

// The body's bytes, deflated, after its two lengths.
void SaveDeflated(BinStream& s, MemStream& body) {
  int bodyLength = body.BufferSize();
  std::vector<char> packed(size_t(CompressBound(bodyLength)));
  // Goes in as the room available and comes out as the bytes used. A failed compression sends a
  // length of 0 and no bytes, so the stream still holds what its lengths announce.
  int packedLength = int(packed.size());
  if (!CompressMem(body.Buffer(), bodyLength, packed.data(), packedLength)) packedLength = 0;
  s << int32_t(bodyLength) << int32_t(packedLength);
  s.Write(packed.data(), packedLength);
}

// The inflated body, within the most a list can need; false (why set) when it is refused.
bool LoadDeflated(BinStream& s, int maxBody, std::vector<char>& body, const char*& why) {
  int32_t bodyLength = 0, packedLength = 0;
  s >> bodyLength >> packedLength;
  // The reason is set ahead of each test, so that every early return leaves the right one with the
  // caller.
  why = "it is cut short";
  if (s.Fail()) return false;
  why = "its lengths are out of bounds";
  // Both lengths come from the other console, so they are bounded before either one sizes a
  // buffer.
  if (bodyLength < 0 || bodyLength > maxBody || packedLength < 0 || packedLength > CompressBound(maxBody)) return false;
  std::vector<char> packed;
  why = "it is cut short";
  for (int got = 0; got < packedLength;) {
    // The buffer grows by at most 65536 bytes at a time, and only as data arrives: a claimed 70000
    // bytes is read as 65536 and then 4464, and a stream that ends early never causes the full
    // claim to be allocated.
    int step = std::min(packedLength - got, 1 << 16);
    packed.resize(size_t(got + step));
    s.Read(packed.data() + got, step);
    if (s.Fail()) return false;
    got += step;
  }
  body.assign(size_t(bodyLength), 0);
  // Goes in as the capacity of body and comes back as the length produced; a body that inflates to
  // less than was announced is refused too.
  int inflated = bodyLength;
  why = "its compressed body is damaged or not of its length";
  return DecompressMem(packed.data(), packedLength, body.data(), inflated) && inflated == bodyLength;
}

// The song count and ids that end a list's body, which must hold them exactly.
bool ReadSongIds(BinStream& b, int left, std::vector<int>& ids) {
  int32_t count = 0;
  b >> count;
  // Here left includes the count's own 4 bytes: 3 ids need left to be 16, since 3 * 4 = 16 - 4.
  // Testing this before the resize keeps a false count from allocating memory, and leaves no stray
  // bytes after the list.
  if (b.Fail() || count < 0 || count > kMaxNetSongs || int64_t(count) * 4 != left - 4) return false;
  ids.resize(size_t(count));
  for (int& id : ids) b >> id;
  return !b.Fail();
}

// The value whose symbol has the text, compared with the values' own symbols so that a peer's
// text is never made a symbol; -1, with a notice, for a text that names none.
template <class ToSym>
int ValueNamed(const String& text, int count, ToSym toSym, const char* what) {
  for (int v = 0; v < count; v++) {
    if (toSym(v) == text.c_str()) return v;
  }
  TheDebug.Notify(kNoticeGame, "a %s from another console, \"%s\", names none; it is not taken", what, text.c_str());
  return -1;
}

// The largest body Save can build: a byte for the user count, 255 guids at 20 bytes, 4 bytes for
// the song count and 16384 ids of 4 bytes, 70641 in all. A change to the layout or to either limit
// has to be carried over here.
constexpr int kMaxLocalSongsBody = 1 + 255 * 20 + 4 + kMaxNetSongs * 4;
constexpr int kMaxSharedSongsBody = 4 + kMaxNetSongs * 4;

}  // namespace

// ---- PlayerGameplayMsg --------------------------------------------------------------------------

PlayerGameplayMsg::PlayerGameplayMsg(const User* user, int opcode, int first, int second, int third)
    : mUser(GuidOf(user)), mOpcode(opcode), mArgs{first, second, third} {}

void PlayerGameplayMsg::Save(BinStream& s) const {
  // The opcode goes out as a single byte, so it has to lie within 0 to 255.
  s << mUser << uint8_t(mOpcode) << int32_t(mArgs[0]) << int32_t(mArgs[1]) << int32_t(mArgs[2]);
}

void PlayerGameplayMsg::Load(BinStream& s) {
  // Read through a byte to match Save; reading straight into the int member would take more bytes
  // and shift the arguments.
  uint8_t opcode = 0;
  s >> mUser >> opcode >> mArgs[0] >> mArgs[1] >> mArgs[2];
  mOpcode = opcode;
}

void PlayerGameplayMsg::Dispatch() {
  // Kept between calls, with five argument slots: the opcode, the user, then the three values. All
  // five are overwritten before the message is handled.
  static Message sMsg(Symbol("incoming_msg"), 0, DataNode((Cvn::Object*)nullptr), 0, 0, 0);
  Cvn::Object* delegator = MainObject("net_gameplay_delegator", "a player's gameplay message");
  if (!delegator) return;
  // A guid that finds no user does not stop the message; the delegator then receives a null user.
  User* user = TheBandUserMgr ? TheBandUserMgr->GetUser(mUser, false) : nullptr;
  // A console speaks only for its own players: a result aimed at another console's player, or
  // at one of this console's, is refused.
  BandUser* band = user && Sender() >= 0 ? BandUserOf(mUser) : nullptr;
  // With sender 2, a remote player on machine 2 passes, while one on machine 3 or a local one is
  // refused. A negative sender skips the test, as band is then null.
  if (band && (band->IsLocal() || band->GetMachineID() != Sender())) {
    TheDebug.Notify(kNoticeNet, "a gameplay message %d from station %d for %s is refused: that console does not own the player",
                    mOpcode, Sender(), user->UserName().c_str());
    return;
  }
  sMsg.Arg(0) = mOpcode;
  sMsg.Arg(1) = DataNode(static_cast<Cvn::Object*>(user));
  for (int i = 0; i < 3; i++) sMsg.Arg(2 + i) = mArgs[i];
  delegator->Handle(sMsg, true);
}

// ---- RestartGameMsg, H2HSetTrackTypesMsg, ReadyForSongsMsg --------------------------------------

void RestartGameMsg::Dispatch() {
  static DataArray* sCommand = nullptr;
  // Set before the command runs, so that whatever the script starts already sees the restart under
  // way.
  ThePlatformMgr.SetIsRestarting(true);
  RunCommand(sCommand, "game_restart");
}

void H2HSetTrackTypesMsg::Dispatch() {
  static DataArray* sCommand = nullptr;
  RunCommand(sCommand, "h2h_set_track_types");
}

void ReadyForSongsMsg::Dispatch() {
  if (TheFrontEndServices.songSyncReadyForSongs) TheFrontEndServices.songSyncReadyForSongs();
}

// ---- PlayerStatsMsg -----------------------------------------------------------------------------

PlayerStatsMsg::PlayerStatsMsg(const User* user, int score, const Stats& stats)
    : mUser(GuidOf(user)), mScore(score), mStats(stats) {}

void PlayerStatsMsg::Save(BinStream& s) const {
  s << mUser << int32_t(mScore);
  mStats.SaveForEndGame(s);
}

void PlayerStatsMsg::Load(BinStream& s) {
  s >> mUser >> mScore;
  // The statistics are read only if the guid and score arrived; a stream that has already failed
  // is not reported as a damaged block.
  if (!s.Fail() && !mStats.LoadForEndGame(s)) Refuse("its statistics block is damaged");
}

void PlayerStatsMsg::Dispatch() {
  BandUser* user = BandUserOf(mUser);
  Player* player = user ? user->GetPlayer() : nullptr;
  // A user who is unknown or has no player here is passed over without a notice.
  if (player) player->SetStats(mScore, mStats);
}

// ---- Track types and difficulties ---------------------------------------------------------------

SetUserTrackTypeMsg::SetUserTrackTypeMsg(const User* user, const char* text) : mUser(GuidOf(user)), mText(text) {}

void SetUserTrackTypeMsg::Save(BinStream& s) const { s << mUser << mText; }

void SetUserTrackTypeMsg::Load(BinStream& s) {
  s >> mUser;
  if (!s.Fail() && !ReadNetString(s, mText, kMaxNetSymbolText)) Refuse("its track type is not a symbol's text");
}

void SetUserTrackTypeMsg::Dispatch() {
  BandUser* user = BandUserOf(mUser);
  // The text is looked up only for a known user, so a message for an unknown one brings no notice
  // about its track type.
  int t = user ? ValueNamed(mText, kNumTrackTypes, [](int v) { return TrackTypeToSym(TrackType(v)); }, "track type") : -1;
  if (t >= 0) user->SetTrackType(TrackType(t));
}

SetUserDifficultyMsg::SetUserDifficultyMsg(const User* user, const char* text) : mUser(GuidOf(user)), mText(text) {}

void SetUserDifficultyMsg::Save(BinStream& s) const { s << mUser << mText; }

void SetUserDifficultyMsg::Load(BinStream& s) {
  s >> mUser;
  if (!s.Fail() && !ReadNetString(s, mText, kMaxNetSymbolText)) Refuse("its difficulty is not a symbol's text");
}

void SetUserDifficultyMsg::Dispatch() {
  BandUser* user = BandUserOf(mUser);
  int d = user ? ValueNamed(mText, kNumDifficulties, [](int v) { return DifficultyToSym(Difficulty(v)); }, "difficulty") : -1;
  // Both a missing user and an unknown text give -1; 0 is a real difficulty, hence the test for 0
  // or more.
  if (d >= 0) user->SetDifficulty(Difficulty(d));
}

ReassignUserTrackTypeMsg::ReassignUserTrackTypeMsg(const User* user, int trackType)
    : mUser(GuidOf(user)), mTrackType(trackType) {}

void ReassignUserTrackTypeMsg::Save(BinStream& s) const { s << mUser << int32_t(mTrackType); }

void ReassignUserTrackTypeMsg::Load(BinStream& s) { s >> mUser >> mTrackType; }

void ReassignUserTrackTypeMsg::Dispatch() {
  static Message sUpdate(Symbol("update"));
  BandUser* user = BandUserOf(mUser);
  // Only the console that owns the user changes the track; the others go straight to the refresh
  // below, which runs in every case.
  if (user && user->IsLocal()) {
    // This message carries a number instead of a text, so the range is checked before the cast to
    // the enum.
    if (mTrackType >= 0 && mTrackType < kNumTrackTypes) {
      user->SetTrackType(TrackType(mTrackType));
    } else {
      TheDebug.Notify(kNoticeGame, "a track type from another console, %d, names none; it is not taken", mTrackType);
    }
  }
  if (TheFrontEndServices.multiFocusExportAll) TheFrontEndServices.multiFocusExportAll(sUpdate);
}

// ---- Song lists ---------------------------------------------------------------------------------

LocalSongsMsg::LocalSongsMsg(const std::vector<UserGuid>& users, const std::vector<Symbol>& songs)
    : mUsers(users), mSongs(SongIds(songs)) {
  // Save writes the user count as one byte: 256 users would be written as 0, with their guids then
  // read as songs.
  if (mUsers.size() > 255) mUsers.resize(255);
  // The receiver refuses a list with a larger count outright, so the surplus is cut here and the
  // rest still gets through.
  if (mSongs.size() > size_t(kMaxNetSongs)) mSongs.resize(size_t(kMaxNetSongs));
}

void LocalSongsMsg::Save(BinStream& s) const {
  // Built apart from the outgoing stream because the lengths are written ahead of the bytes.
  MemStream body(false);
  body << uint8_t(mUsers.size());
  for (const UserGuid& g : mUsers) body << g;
  body << int32_t(mSongs.size());
  for (int id : mSongs) body << int32_t(id);
  SaveDeflated(s, body);
}

void LocalSongsMsg::Load(BinStream& s) {
  std::vector<char> body;
  const char* why;
  if (!LoadDeflated(s, kMaxLocalSongsBody, body, why)) {
    // Refuse is kept for data that arrived but is wrong; a failed stream already carries its own
    // error.
    if (!s.Fail()) Refuse(why);
    return;
  }
  BufStream b(body.data(), int(body.size()), false);
  uint8_t users = 0;
  b >> users;
  mUsers.resize(users);
  for (UserGuid& g : mUsers) b >> g;
  // Tell gives what the users took up, so only the rest is measured against the song count. Two
  // guids of 20 bytes end at 41; with 3 ids the body is 57 bytes and 16 are left.
  if (b.Fail() || !ReadSongIds(b, int(body.size()) - b.Tell(), mSongs)) Refuse("its song list does not fill its body");
}

void LocalSongsMsg::Dispatch() {
  // The songs are merged before the users are reported, so the hook finds the list already
  // updated.
  if (TheSongMgr) TheSongMgr->ProcessRemoteSharedSongs(SongsOf(mSongs));
  // A console answers only for its own users: another's are not taken off the leader's wait.
  std::vector<UserGuid> own;
  for (const UserGuid& g : mUsers) {
    BandUser* u = TheBandUserMgr ? TheBandUserMgr->GetBandUser(g, false) : nullptr;
    // A negative sender keeps every known user; otherwise only those on the sending machine stay.
    if (u && (Sender() < 0 || u->GetMachineID() == Sender())) own.push_back(g);
  }
  // Called even when no user is left in the list.
  if (TheFrontEndServices.songSyncProcessedSongs) TheFrontEndServices.songSyncProcessedSongs(own);
}

SharedSongsMsg::SharedSongsMsg(const std::vector<Symbol>& songs) : mSongs(SongIds(songs)) {
  if (mSongs.size() > size_t(kMaxNetSongs)) mSongs.resize(size_t(kMaxNetSongs));
}

void SharedSongsMsg::Save(BinStream& s) const {
  MemStream body(false);
  body << int32_t(mSongs.size());
  for (int id : mSongs) body << int32_t(id);
  SaveDeflated(s, body);
}

void SharedSongsMsg::Load(BinStream& s) {
  std::vector<char> body;
  const char* why;
  if (!LoadDeflated(s, kMaxSharedSongsBody, body, why)) {
    if (!s.Fail()) Refuse(why);
    return;
  }
  BufStream b(body.data(), int(body.size()), false);
  // There is no user part here, so the whole body is the list: two ids make 12 bytes.
  if (!ReadSongIds(b, int(body.size()), mSongs)) Refuse("its song list does not fill its body");
}

void SharedSongsMsg::Dispatch() {
  // The shared list is brought up to date before the hook announces it.
  if (TheSongMgr) TheSongMgr->SyncSharedSongs(SongsOf(mSongs));
  if (TheFrontEndServices.songSyncSyncedSongs) TheFrontEndServices.songSyncSyncedSongs();
}

// ---- The story, accomplishments, microphones ----------------------------------------------------

void ChapterSelectMsg::Save(BinStream& s) const { s << int32_t(mChapter); }

void ChapterSelectMsg::Load(BinStream& s) { s >> mChapter; }

void ChapterSelectMsg::Dispatch() {
  Cvn::Object* panel = MainObject("story_chapter_panel", "a story chapter selected on another console");
  if (panel && TheFrontEndServices.storyChapterSelect) TheFrontEndServices.storyChapterSelect(panel, mChapter);
}

void AccomplishmentMsg::Save(BinStream& s) const { s << mText; }

void AccomplishmentMsg::Load(BinStream& s) {
  // The read comes first and the stream is asked afterwards, which tells a text that breaks the
  // limit from one that was cut short.
  if (!ReadNetString(s, mText, kMaxNetSymbolText) && !s.Fail()) Refuse("its accomplishment is not a symbol's text");
}

namespace {
// The sender's console has a player in the session.
bool FromSessionMember(const NetMessage& msg) {
  // A negative sender counts as no member here, whereas the player and song-list handlers let it
  // through.
  if (!TheNetSession || !TheBandUserMgr || msg.Sender() < 0) return false;
  const std::vector<RemoteBandUser*>& remotes = TheBandUserMgr->GetRemoteBandUsers();
  return std::any_of(remotes.begin(), remotes.end(), [&](const RemoteBandUser* u) {
    // Both must hold for the same user: being on the sender's machine and being in the session.
    return u->GetMachineID() == msg.Sender() && TheNetSession->HasUser(u);
  });
}
}  // namespace

void AccomplishmentMsg::Dispatch() {
  // A grant reaches every local player's profile: only a console of the session may give one.
  if (!FromSessionMember(*this)) {
    TheDebug.Notify(kNoticeNet, "the accomplishment %s from station %d is refused: its console has no player in the %s",
                    mText.c_str(), Sender(), "session");
    return;
  }
  if (TheFrontEndServices.earnAccomplishmentForAllParticipants) {
    TheFrontEndServices.earnAccomplishmentForAllParticipants(mText.c_str());
  }
}

void SetUpMicsMsg::Save(BinStream& s) const {
  for (bool f : mFlags) s << uint8_t(f ? 1 : 0);
}

void SetUpMicsMsg::Load(BinStream& s) {
  for (bool& f : mFlags) {
    uint8_t b = 0;
    s >> b;
    // Any nonzero byte counts as on, so a received 2 reads as true.
    f = b != 0;
  }
}

void SetUpMicsMsg::Dispatch() {
  static Message sMsg(Symbol("setup_mics"), 0, 0, 0);
  for (int i = 0; i < 3; i++) sMsg.Arg(i) = mFlags[i] ? 1 : 0;
  if (TheUI) TheUI->Handle(sMsg, true);
}
