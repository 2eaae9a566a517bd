// RndPropAnim: the general keyframe animation: a list of property tracks (PropKeys), each driving
// one property path of one target. Setting the frame applies every track; directory-event tracks
// fire the event triggers whose keys the frame passes. Scripts add, edit and walk tracks and keys
// through its messages. Scene files name it "PropAnim".
#pragma once

#include <vector>

#include "render/Anim.h"
#include "render/PropKeys.h"

class RndPropAnim : public RndAnimatable {
  OBJ_CLASS_NAMED("PropAnim")
  static Cvn::Object* NewObject() { return new RndPropAnim; }

  RndPropAnim();
  ~RndPropAnim() override;

  // Revision 11: the object and animatable parts, then the tracks. Every older revision loads;
  // a later one is read as 11.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // Tracks of a replaced target follow it (they may lose their path); a deleted target's go.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  void Print() override;

  // Event keys fire for every step whose interval [last frame, frame] holds them; a step that
  // does not move the frame, or moves it back, fires nothing. A SetFrame reached from inside one
  // of its own tracks does nothing.
  void SetFrame(float frame, float blend) override;
  // The greatest of the tracks' last key frames, at least 0.
  float EndFrame() override;
  // Step tracks write their value at the next SetFrame.
  void StartAnim() override;
  // Every track records its target's current value.
  void SetKey(float frame) override;

  // The track for (target, path), or a new one of the type (object, bool and symbol tracks step).
  // Null for an unknown type.
  PropKeys* AddKeys(Cvn::Object* target, DataArray* path, int type);
  // Null when either is null.
  PropKeys* GetKeys(Cvn::Object* target, DataArray* path);
  bool HasKeys(Cvn::Object* target, DataArray* path);
  bool RemoveKeys(Cvn::Object* target, DataArray* path);
  void RemoveKeys();
  // A null or empty new path removes the track.
  bool ChangePropPath(Cvn::Object* target, DataArray* from, DataArray* to);
  void SetKey(Cvn::Object* target, DataArray* path, float frame);
  // Adds or replaces the key at frame with the value converted to the track's type.
  void SetKeyVal(Cvn::Object* target, DataArray* path, float frame, const DataNode& value);
  int InterpType(Cvn::Object* target, DataArray* path);
  Symbol InterpHandler(Cvn::Object* target, DataArray* path);
  void SetInterpHandler(Cvn::Object* target, DataArray* path, Symbol handler);

  const std::vector<PropKeys*>& PropKeysList() const { return mPropKeys; }
  float LastFrame() const { return mLastFrame; }

 private:
  // The first matching track: with a null path, the first track without one.
  std::vector<PropKeys*>::iterator FindKeys(Cvn::Object* target, DataArray* path);
  void LoadPre7(BinStream& s, int rev);
  void FireEvents(ObjectKeys* keys, float frame);

  DataNode OnForeachTarget(DataArray* msg);
  DataNode OnForeachKeyframe(DataArray* msg);
  DataNode OnForallKeyframes(DataArray* msg);
  DataNode OnReplaceKeyframe(DataArray* msg);

  std::vector<PropKeys*> mPropKeys;
  float mLastFrame;
  bool mInSetFrame;
};
