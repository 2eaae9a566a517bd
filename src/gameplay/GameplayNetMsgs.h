// GameplayNetMsgs: the game session's messages between consoles (codes 24 to 36): a player's
// gameplay event, a restart, a player's end-of-song statistics, track and difficulty changes for
// a user of another console, the head-to-head set-up, the song-list handshake, the story chapter
// looked at, an accomplishment earned by the band and the microphone set-up. GameInit registers
// them.
#pragma once

#include <vector>

#include "gameplay/NetMessage.h"
#include "gameplay/Stats.h"
#include "util/CvGuid.h"
#include "util/String.h"
#include "util/Symbol.h"

class User;

// The longest symbol text a message carries (track types, difficulties, accomplishments).
inline constexpr uint32_t kMaxNetSymbolText = 128;
// The most song ids a song list carries.
inline constexpr int kMaxNetSongs = 16384;

void GameplayNetMsgsInit();

class PlayerGameplayMsg : public NetMessage {
  NET_MESSAGE(PlayerGameplayMsg)
  PlayerGameplayMsg() {}
  PlayerGameplayMsg(const User* user, int opcode, int first, int second, int third);
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  // (incoming_msg opcode user first second third) to "net_gameplay_delegator".
  void Dispatch() override;

  UserGuid mUser;
  int mOpcode = 0;
  int mArgs[3] = {0, 0, 0};
};

class RestartGameMsg : public NetMessage {
  NET_MESSAGE(RestartGameMsg)
  void Save(BinStream&) const override {}
  void Load(BinStream&) override {}
  // The platform is restarting; (game_restart) runs.
  void Dispatch() override;
};

class PlayerStatsMsg : public NetMessage {
  NET_MESSAGE(PlayerStatsMsg)
  PlayerStatsMsg() {}
  PlayerStatsMsg(const User* user, int score, const Stats& stats);
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  // The band user's player takes the statistics as final.
  void Dispatch() override;

  UserGuid mUser;
  int mScore = 0;
  Stats mStats;
};

// A user of the receiving console takes a track type or a difficulty by its symbol's text; a
// text that names none is refused.
class SetUserTrackTypeMsg : public NetMessage {
  NET_MESSAGE(SetUserTrackTypeMsg)
  SetUserTrackTypeMsg() {}
  SetUserTrackTypeMsg(const User* user, const char* text);
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  void Dispatch() override;

  UserGuid mUser;
  String mText;
};

class SetUserDifficultyMsg : public NetMessage {
  NET_MESSAGE(SetUserDifficultyMsg)
  SetUserDifficultyMsg() {}
  SetUserDifficultyMsg(const User* user, const char* text);
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  void Dispatch() override;

  UserGuid mUser;
  String mText;
};

class ReassignUserTrackTypeMsg : public NetMessage {
  NET_MESSAGE(ReassignUserTrackTypeMsg)
  ReassignUserTrackTypeMsg() {}
  ReassignUserTrackTypeMsg(const User* user, int trackType);
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  // A local band user takes the track; the player slots of a multi-focus screen refresh.
  void Dispatch() override;

  UserGuid mUser;
  int mTrackType = 0;
};

class H2HSetTrackTypesMsg : public NetMessage {
  NET_MESSAGE(H2HSetTrackTypesMsg)
  void Save(BinStream&) const override {}
  void Load(BinStream&) override {}
  // (h2h_set_track_types) runs.
  void Dispatch() override;
};

class ReadyForSongsMsg : public NetMessage {
  NET_MESSAGE(ReadyForSongsMsg)
  void Save(BinStream&) const override {}
  void Load(BinStream&) override {}
  void Dispatch() override;
};

// Song lists travel deflated: the body's length, the compressed length, the compressed body.
class LocalSongsMsg : public NetMessage {
  NET_MESSAGE(LocalSongsMsg)
  LocalSongsMsg() {}
  LocalSongsMsg(const std::vector<UserGuid>& users, const std::vector<Symbol>& songs);
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  // The songs this console knows join the shared list; the sync panel hears of the users.
  void Dispatch() override;

  std::vector<UserGuid> mUsers;
  std::vector<int> mSongs;
};

class SharedSongsMsg : public NetMessage {
  NET_MESSAGE(SharedSongsMsg)
  SharedSongsMsg() {}
  explicit SharedSongsMsg(const std::vector<Symbol>& songs);
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  void Dispatch() override;

  std::vector<int> mSongs;
};

class ChapterSelectMsg : public NetMessage {
  NET_MESSAGE(ChapterSelectMsg)
  ChapterSelectMsg() {}
  explicit ChapterSelectMsg(int chapter) : mChapter(chapter) {}
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  // To "story_chapter_panel".
  void Dispatch() override;

  int mChapter = 0;
};

class AccomplishmentMsg : public NetMessage {
  NET_MESSAGE(AccomplishmentMsg)
  AccomplishmentMsg() {}
  explicit AccomplishmentMsg(Symbol accomplishment) : mText(accomplishment.Str()) {}
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  void Dispatch() override;

  String mText;
};

class SetUpMicsMsg : public NetMessage {
  NET_MESSAGE(SetUpMicsMsg)
  SetUpMicsMsg() {}
  SetUpMicsMsg(bool a, bool b, bool c) : mFlags{a, b, c} {}
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  // (setup_mics a b c) to the UI.
  void Dispatch() override;

  bool mFlags[3] = {false, false, false};
};
