// PropKeys: one keyframe track of a property animation: the keys of one value type that drive
// one property path of one target object. Seven classes hold the seven value types. A few
// tracks are routed past the property itself: rotation, scale and position tracks on a
// transformable write its local transform, directory "event" tracks name the event triggers
// their animation fires, a track with an interpolation handler sends the target a message, and a
// macro track writes the integer value of the macro each key names.
#pragma once

#include "math/Key.h"
#include "script/Msg.h"
#include "script/ObjPtr.h"

class RndTransformable;

// The value of an object key: a reference owned by the object current in sOwner when it was
// made (the animation whose key list holds it).
class ObjectStage : public ObjPtr<Cvn::Object> {
 public:
  ObjectStage() : ObjPtr<Cvn::Object>(sOwner) {}
  explicit ObjectStage(Cvn::Object* obj) : ObjPtr<Cvn::Object>(sOwner, obj) {}
  ObjectStage(const ObjectStage&) = default;
  // Takes the other's target; the owner stays.
  ObjectStage& operator=(const ObjectStage& o) {
    ObjPtr<Cvn::Object>::operator=(o.Ptr());
    return *this;
  }
  ObjectStage& operator=(Cvn::Object* obj) {
    ObjPtr<Cvn::Object>::operator=(obj);
    return *this;
  }

  static Cvn::Object* sOwner;
};

// sOwner for the life of a scope, then the previous one back.
class ObjectStageOwner {
 public:
  explicit ObjectStageOwner(Cvn::Object* owner) : mOld(ObjectStage::sOwner) { ObjectStage::sOwner = owner; }
  ~ObjectStageOwner() { ObjectStage::sOwner = mOld; }
  ObjectStageOwner(const ObjectStageOwner&) = delete;
  ObjectStageOwner& operator=(const ObjectStageOwner&) = delete;

 private:
  Cvn::Object* mOld;
};

// Stored form: the name of the directory holding the object (from revision 9 of the property
// animation), then the object's name; empty names for none. Read back in the directory of
// sOwner: the object is looked up in the named directory, else in sOwner's own. Names that are
// not found give null.
BinStream& operator<<(BinStream& s, const ObjectStage& o);
BinStream& operator>>(BinStream& s, ObjectStage& o);
// The object's name, or "<null>".
TextStream& operator<<(TextStream& s, const ObjectStage& o);
// b's object once r reaches 1, a's before.
void Interp(const ObjectStage& a, const ObjectStage& b, float r, Cvn::Object*& out);

// Object keys and the owner of the references they hold.
class ObjKeys : public Keys<ObjectStage, Cvn::Object*> {
 public:
  explicit ObjKeys(Cvn::Object* owner = nullptr) : mOwner(owner) {}
  ObjKeys(const ObjKeys&) = delete;
  ObjKeys& operator=(const ObjKeys& from);

  // Keys::Add with the owner holding the new reference.
  int Add(Cvn::Object* obj, float frame, bool unique);
  Cvn::Object* Owner() const { return mOwner; }
  void SetOwner(Cvn::Object* owner) { mOwner = owner; }

 private:
  Cvn::Object* mOwner;
};
// Reads with the list's owner as sOwner.
BinStream& operator>>(BinStream& s, ObjKeys& k);

class FloatKeys;
class ColorKeys;
class ObjectKeys;
class BoolKeys;
class QuatKeys;
class Vector3Keys;
class SymbolKeys;

class PropKeys {
 public:
  enum AnimKeysType {
    kFloat = 0,
    kColor = 1,
    kObject = 2,
    kBool = 3,
    kQuat = 4,
    kVector3 = 5,
    kSymbol = 6,
    kNumKeysTypes = 7,
  };
  enum KeysException {
    kNoException = 0,
    kTransQuat = 1,     // "rotation" of a transformable
    kTransScale = 2,    // "scale" of a transformable
    kTransPos = 3,      // "position" of a transformable
    kDirEvent = 4,      // "event" of a directory: the keys name triggers the animation fires
    kHandleInterp = 5,  // the interpolation handler is sent to the target
    kMacro = 6,         // symbol keys name macros whose integer value is written
  };
  enum InterpCode {
    kStep = 0,
    kLinear = 1,
    kSpline = 2,
    kSlerp = 3,
    kEase = 4,
  };

  // The target reference is owned by owner, the animation, whose Replace hears when the target
  // is replaced or deleted.
  PropKeys(Cvn::Object* owner, Cvn::Object* target);
  virtual ~PropKeys();
  PropKeys(const PropKeys&) = delete;
  PropKeys& operator=(const PropKeys&) = delete;

  // The frame of the last key; 0 without keys.
  virtual float EndFrame() = 0;
  // False outside 0 ... NumKeys() - 1.
  virtual bool FrameFromIndex(int i, float& frame) = 0;
  virtual int NumKeys() = 0;
  // Applies the value at frame to the target (blend is not used). Nothing without a target, a
  // path or keys.
  virtual void SetFrame(float frame, float blend) = 0;
  // Records the target's current value as a key at frame: the key within 0.0001 of the frame, or
  // a new one. Its index; -1 without a target or a path.
  int SetKey(float frame);
  // Duplicates key i after every key of its frame; nothing for an index outside the keys.
  virtual void CloneKey(int i) = 0;
  // Removes key i (an index inside the keys); the number of keys left.
  virtual int RemoveKey(int i) = 0;
  // Overwrites key i (an index inside the keys) with the target's current value.
  virtual void SetToCurrentVal(int i) = 0;

  // The track's record: keys type, target name, path, interpolation, handler, exception id, keys.
  void Save(BinStream& s);
  // Reads the record by the revision SetPropKeysRev gave.
  void Load(BinStream& s);
  // Interpolation, handler and exception id; the keys only from a track of the same keys type.
  virtual void Copy(const PropKeys* from);
  // The track to the debug text stream.
  void Print();

  virtual FloatKeys* AsFloatKeys() { return nullptr; }
  virtual ColorKeys* AsColorKeys() { return nullptr; }
  virtual ObjectKeys* AsObjectKeys() { return nullptr; }
  virtual BoolKeys* AsBoolKeys() { return nullptr; }
  virtual QuatKeys* AsQuatKeys() { return nullptr; }
  virtual Vector3Keys* AsVector3Keys() { return nullptr; }
  virtual SymbolKeys* AsSymbolKeys() { return nullptr; }

  // A deep copy of an array node becomes the path; then the exception id is decided again.
  void SetProp(const DataNode& path);
  // The path stays when the new target has it, or for a transform or event track.
  void SetTarget(Cvn::Object* target);
  void SetInterpHandler(Symbol handler);
  // 1, 2 and 3 for a one-element path rotation, scale or position on a transformable, 4 for event
  // on a directory, 0 otherwise and for a null target or path.
  static int PropExceptionID(Cvn::Object* target, DataArray* path);
  void SetPropExceptionID();

  Cvn::Object* Target() const { return mTarget.Ptr(); }
  DataArray* Prop() const { return mProp; }
  int KeysType() const { return mKeysType; }
  void SetKeysType(int type) { mKeysType = type; }
  int Interpolation() const { return mInterpolation; }
  void SetInterpolation(int interp) { mInterpolation = interp; }
  int ExceptionID() const { return mPropExceptionID; }
  Symbol InterpHandler() const { return mInterpHandler; }
  int LastKeyIndex() const { return mLastKeyFrameIndex; }
  // -1 makes the next SetFrame of a step track write its value.
  void ResetLastKeyIndex() { mLastKeyFrameIndex = -1; }

  // The revision of the animation being read; keys and object names read by it.
  static void SetPropKeysRev(int rev) { sRev = rev; }
  static int PropKeysRev() { return sRev; }

 protected:
  // A key of the type's default value at frame, after every key of that frame; its index.
  virtual int InsertDefaultKey(float frame) = 0;
  virtual void SaveKeys(BinStream& s) = 0;
  virtual void LoadKeys(BinStream& s) = 0;
  virtual void PrintKeys() = 0;
  // The target as a transformable, refreshed.
  RndTransformable* Trans();
  // Sends the interpolation handler to the target with the two values around the frame and the
  // fraction between them.
  void SendInterpHandler(const DataNode& prev, const DataNode& next, float r);
  bool Ready() const { return mTarget && mProp; }

  ObjOwnerPtr<Cvn::Object> mTarget;
  DataArray* mProp;
  int mKeysType;
  int mInterpolation;
  int mPropExceptionID;
  RndTransformable* mTrans;
  Symbol mInterpHandler;
  int mLastKeyFrameIndex;

  static int sRev;
};

// What the seven key classes share: their key list and the operations on it.
template <class List>
class PropKeysOf : public PropKeys, public List {
 public:
  PropKeysOf(Cvn::Object* owner, Cvn::Object* target) : PropKeys(owner, target) {}

  float EndFrame() override { return this->LastFrame(); }
  bool FrameFromIndex(int i, float& frame) override {
    if (i < 0 || i >= int(this->size())) return false;
    frame = (*this)[i].frame;
    return true;
  }
  int NumKeys() override { return int(this->size()); }
  int RemoveKey(int i) override {
    this->erase(this->begin() + i);
    return int(this->size());
  }
  void CloneKey(int i) override {
    if (!Ready() || i < 0 || i >= int(this->size())) return;
    const auto k = (*this)[i];
    this->Add(k.value, k.frame, false);
  }
  void Copy(const PropKeys* from) override {
    PropKeys::Copy(from);
    this->clear();
    if (from->KeysType() != KeysType()) return;
    if (auto* src = dynamic_cast<const PropKeysOf*>(from)) {
      static_cast<List&>(*this) = static_cast<const List&>(*src);
    }
  }
  List& KeyList() { return *this; }

 protected:
  void SaveKeys(BinStream& s) override { s << static_cast<const List&>(*this); }
  void LoadKeys(BinStream& s) override { s >> static_cast<List&>(*this); }
  void PrintKeys() override;
};

class FloatKeys : public PropKeysOf<Keys<float, float>> {
 public:
  using PropKeysOf::PropKeysOf;
  FloatKeys* AsFloatKeys() override { return this; }
  void SetFrame(float frame, float blend) override;
  void SetToCurrentVal(int i) override;
  // The value at frame by the interpolation code; index receives the lookup index where the
  // code writes it (not for linear).
  float FloatAt(float frame, int& index);

 protected:
  int InsertDefaultKey(float frame) override { return Add(0.0f, frame, false); }
};

class ColorKeys : public PropKeysOf<Keys<Cvn::Color, Cvn::Color>> {
 public:
  using PropKeysOf::PropKeysOf;
  ColorKeys* AsColorKeys() override { return this; }
  // The property receives the packed colour: alpha is dropped.
  void SetFrame(float frame, float blend) override;
  void SetToCurrentVal(int i) override;
  // Step and linear; other codes give (0, 0, 0, 1).
  Cvn::Color ColorAt(float frame, int& index);

 protected:
  int InsertDefaultKey(float frame) override { return Add(Cvn::Color(0, 0, 0, 1), frame, false); }
};

class ObjectKeys : public PropKeysOf<ObjKeys> {
 public:
  ObjectKeys(Cvn::Object* owner, Cvn::Object* target) : PropKeysOf(owner, target) { SetOwner(owner); }
  ObjectKeys* AsObjectKeys() override { return this; }
  void SetFrame(float frame, float blend) override;
  void SetToCurrentVal(int i) override;
  // The earlier key's object until the fraction reaches 1, whatever the code.
  Cvn::Object* ObjectAt(float frame, int& index);

 protected:
  int InsertDefaultKey(float frame) override { return Add(nullptr, frame, false); }
};

class BoolKeys : public PropKeysOf<Keys<bool, bool>> {
 public:
  using PropKeysOf::PropKeysOf;
  BoolKeys* AsBoolKeys() override { return this; }
  void SetFrame(float frame, float blend) override;
  void SetToCurrentVal(int i) override;
  bool BoolAt(float frame, int& index);

 protected:
  int InsertDefaultKey(float frame) override { return Add(true, frame, false); }
};

class QuatKeys : public PropKeysOf<Keys<Cvn::Quat, Cvn::Quat>> {
 public:
  using PropKeysOf::PropKeysOf;
  QuatKeys* AsQuatKeys() override { return this; }
  // Rotation tracks only: the rotation replaces the local matrix's, keeping its row lengths.
  void SetFrame(float frame, float blend) override;
  void SetToCurrentVal(int i) override;
  // Codes 4 and up leave out untouched.
  void QuatAt(float frame, Cvn::Quat& out, int& index);

 protected:
  // The identity: a zero quaternion has no rotation to normalise to.
  int InsertDefaultKey(float frame) override { return Add(Cvn::Quat(0, 0, 0, 1), frame, false); }
};

class Vector3Keys : public PropKeysOf<Keys<Vector3, Vector3>> {
 public:
  using PropKeysOf::PropKeysOf;
  Vector3Keys* AsVector3Keys() override { return this; }
  // Scale and position tracks only.
  void SetFrame(float frame, float blend) override;
  void SetToCurrentVal(int i) override;
  // Codes other than 0, 1, 2 and 4 leave out untouched.
  void Vector3At(float frame, Vector3& out, int& index);

 protected:
  int InsertDefaultKey(float frame) override { return Add(Vector3(0, 0, 0), frame, false); }
};

class SymbolKeys : public PropKeysOf<Keys<Symbol, Symbol>> {
 public:
  using PropKeysOf::PropKeysOf;
  SymbolKeys* AsSymbolKeys() override { return this; }
  void SetFrame(float frame, float blend) override;
  void SetToCurrentVal(int i) override;
  Symbol SymbolAt(float frame, int& index);

 protected:
  int InsertDefaultKey(float frame) override { return Add(Symbol(), frame, false); }
};

// The new track of a keys type; null for an unknown one.
PropKeys* NewPropKeys(int type, Cvn::Object* owner, Cvn::Object* target);

// A key's value as "foreach_keyframe" and "forall_keyframes" hand it to scripts: floats, packed
// colours, objects, bools as integers, rotations and vectors as new arrays, symbols.
DataNode KeyValueNode(PropKeys* keys, int i);
