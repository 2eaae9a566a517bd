// BandNetGameData: the band's answers to the network session, read at each call from the game
// mode, the game configuration, the band's users and the session (it keeps nothing of its own):
// the players a session allows, ranked or local-network play, what a joining console brings
// and whether the host has places for it, who won a head-to-head game and the leaderboard of a
// result. A ranked head-to-head game whose opponent's console leaves is awarded to the player
// who stayed.
//
// The join's data, as the joiner writes it: u8 invited (1 for a given user, or when the front
// end accepted an invitation), u32 count, then that many u8 controller types (the user's, or
// each participating band user's of the console). The host counts types 0 to 2 against its open
// places; a count beyond the join's players, or a type this game does not know, is refused. The
// invited byte is the joiner's say only: a private session's host admits a join on an invitation
// of its own record (Invitations), whatever the byte says.
#pragma once

#include <vector>

#include "online/NetGameData.h"
#include "script/Object.h"

class BandNetGameData : public NetGameData, public virtual Cvn::Object {
  OBJ_CLASS(BandNetGameData)
  // Custom errors of a refused join.
  static constexpr int kJoiningNotAllowed = 0;
  static constexpr int kNotInvited = 2;
  static constexpr int kNoPlaceForController = 4;
  // Custom setting ids of the open places by controller type (0, 1, 2).
  static constexpr int kOpenDrums = 0x10000005;
  static constexpr int kOpenGuitars = 0x10000007;
  static constexpr int kOpenVocals = 0x10000006;

  // Installs itself as the network root's game data and hears the session's leaving players.
  BandNetGameData();
  ~BandNetGameData() override;

  void Reset() override;
  int GetNumPlayersAllowed() const override;
  bool IsLocalNetwork() const override;
  void GetEndGameStats(std::vector<UserStat>& stats) const override;
  int PublicID() const override { return 0x10000009; }
  void AuthenticationData(BinStream& s, const User* user) const override;
  bool AuthenticateJoin(BinStream& s, int& customError, int players) const override;

  bool IsRanked() const;
  // The only member, or the winner of a head-to-head game by its result; null for none.
  User* WinningUser() const;
  int LeaderboardID() const;
  // Both band slots' results, won by the local player (or, with remoteWins, the remote one),
  // written to the session.
  void DefaultRankedMatch(bool remoteWins);
  void OnRemovingRemoteUser(User* user);
};
