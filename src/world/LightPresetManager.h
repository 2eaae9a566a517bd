// LightPresetManager, least form: the world's light-preset manager as the world drives it each
// frame. It answers no message and moves no light until the venue lighting is built.
#pragma once

class DataArray;
class DataNode;
class WorldDir;

class LightPresetManager {
 public:
  explicit LightPresetManager(WorldDir* owner) : mOwner(owner) {}
  virtual ~LightPresetManager() {}
  LightPresetManager(const LightPresetManager&) = delete;
  LightPresetManager& operator=(const LightPresetManager&) = delete;

  virtual DataNode Handle(DataArray* msg, bool warn);
  void SyncObjects() {}
  void Enter() {}
  // Recorded in the service log, so the world's poll order can be followed.
  void Poll();

  WorldDir* Owner() const { return mOwner; }

 private:
  WorldDir* mOwner;
};
