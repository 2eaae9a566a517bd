// SkyhallGateway: the gateway to the online service.
#pragma once

class SkyhallGateway {
 public:
  void Init(bool flag);
  void Poll();
};

extern SkyhallGateway Skyhall;
