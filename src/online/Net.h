// Net: the network layer's root (sync store, session, session searcher, server).
#pragma once

class Net {
 public:
  void Init();
  void Poll();
};

extern Net TheNet;
