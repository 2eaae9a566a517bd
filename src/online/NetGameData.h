// NetGameData: what the network session asks of the game about its play: how many players a
// session holds, whether it is played on the local network only (nothing is advertised or
// searched for on the back end), what a joining console tells the host of its players, whether
// the host takes them, and each player's result at a game's end. The game installs its own with
// TheNet.SetGameData; the session resets it when it clears.
#pragma once

#include <vector>

class BinStream;
class User;

// One player's result of a game.
struct UserStat {
  User* user = nullptr;
  int slot = 0;
  bool won = false;
  int leaderboard = 0;
};

class NetGameData {
 public:
  virtual ~NetGameData() {}
  virtual void Reset() {}
  virtual int GetNumPlayersAllowed() const { return 4; }
  virtual bool IsLocalNetwork() const { return false; }
  virtual void GetEndGameStats(std::vector<UserStat>& stats) const {}
  virtual int PublicID() const { return 0; }
  // What a joining console sends for the user (none: for the console) to be checked by the host.
  virtual void AuthenticationData(BinStream& s, const User* user) const {}
  // The host's check of a join of that many players; false refuses it with the custom error.
  // The data comes from another console: only what it can prove counts.
  virtual bool AuthenticateJoin(BinStream& s, int& customError, int players) const { return true; }
};
