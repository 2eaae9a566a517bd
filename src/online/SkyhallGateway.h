// SkyhallGateway: the gateway to the online service. Until the online services are built nobody
// logs in: a logout has nothing to end.
#pragma once

class SkyhallGateway {
 public:
  void Init(bool flag);
  void Poll();
  // The game mode needs the online service: every mode but those played on a local network.
  bool IsLoginMandatory() const;
  // Logs out when logged in or logging in.
  void ForceLogout() {}
};

extern SkyhallGateway Skyhall;
