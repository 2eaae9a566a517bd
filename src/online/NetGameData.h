// NetGameData: what the network layer asks of the game about its play: whether it is played on
// the local network only (nothing is advertised or searched for on the back end), and how many
// players a session holds, and what a joiner shows the host. The game installs its own with TheNet.SetGameData.
#pragma once

class BinStream;
class User;

class NetGameData {
 public:
  virtual ~NetGameData() {}
  virtual bool IsLocalNetwork() const { return false; }
  virtual int GetNumPlayersAllowed() const { return 4; }
  // What a joining console sends for the user (none: for the console) to be checked by the host.
  virtual void AuthenticationData(BinStream& s, const User* user) const {}
};
