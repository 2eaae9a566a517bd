// What the character tests share: the configuration and factories of the bone and clip
// classes, a scene directory to name objects in, stream helpers and a sampled-clip maker.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "character/CharBone.h"
#include "character/CharBoneDir.h"
#include "character/CharBones.h"
#include "character/CharClipBuilder.h"
#include "character/CharClipGroup.h"
#include "character/CharClipSamples.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "support/ObjectParts.h"
#include "support/ScopedConfig.h"
#include "util/MemStream.h"

// The classes' entries, a clip type "skel_full" whose resource is the bone directory "skel" in
// context kCtxFull (3, the macro's name given as text so that it is not expanded), a type "versioned" of version 4, and the macros; boneDir joins the bone
// directories' entry.
inline std::string ClipTestConfig(const char* boneDir = "") {
  return std::string(
             "#define kCtxFull (3)\n"
             "#define kCtxFace (4)\n"
             "(objects (Object (types)) (ObjectDir (types)) (Trans (types)) (CharBone (types))"
             " (CharBonesObject (types)) (CharClipGroup (types))"
             " (CharClipSamples (types (skel_full (resource skel \"kCtxFull\")) (skel_face (resource skel \"kCtxFace\"))"
             "   (other (resource other \"kCtxFull\")) (versioned (version 4))))"
             " (CharBoneDir (types) ") +
         boneDir + "))";
}

class ClipTest : public testing::Test {
 protected:
  ClipTest() : mConfig(ClipTestConfig().c_str()) {
    REGISTER_OBJ_FACTORY(ObjectDir);
    REGISTER_OBJ_FACTORY(RndTransformable);
    REGISTER_OBJ_FACTORY(CharBonesObject);
    REGISTER_OBJ_FACTORY(CharBone);
    REGISTER_OBJ_FACTORY(CharBoneDir);
    REGISTER_OBJ_FACTORY(CharClipGroup);
    CharClipSamples::Init();
    mDir = new ObjectDir;
    mDir->SetName("scene", mDir);
  }
  ~ClipTest() override { delete mDir; }

  template <class T>
  T* Make(const char* name, ObjectDir* in = nullptr) {
    T* t = new T;
    t->SetName(name, in ? in : mDir);
    return t;
  }

  ScopedConfig mConfig;
  ObjectDir* mDir;
};

inline std::string Bytes(MemStream& s) { return std::string(s.Buffer(), size_t(s.BufferSize())); }

// The parts older records hold before their own fields: a plain object's, and a transform's
// (revision 9, at the origin, without parent or target).
inline void ObjectPart(BinStream& s) { Cvn::Object().Save(s); }
inline void TransPart(BinStream& s) {
  Transform t;
  t.Reset();
  s << uint32_t(9) << t << t << int32_t(0) << "" << false << "";
}

inline Symbol Sym(const char* s) { return Symbol(s); }

// A property path.
inline DataArrayPtr Path(std::initializer_list<DataNode> nodes) {
  DataArrayPtr p;
  p->Resize(int(nodes.size()));
  int i = 0;
  for (const DataNode& n : nodes) p->Node(i++) = n;
  return p;
}

// A channel's value in a buffer, as floats.
inline std::vector<float> Channel(const CharBones& b, const char* name) {
  float v[4] = {0, 0, 0, 0};
  b.ReadChannel(b.FindIndex(Symbol(name)), v);
  const CharBones::Type t = CharBones::TypeOf(Symbol(name));
  return std::vector<float>(v, v + (t <= CharBones::kScale ? 3 : t == CharBones::kQuat ? 4 : 1));
}

inline void ExpectFloats(const std::vector<float>& got, const std::vector<float>& want, float tol = 1e-5f) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}

// A buffer that owns its data, with the channels given, cleared.
class TestBones : public CharBonesAlloc {
 public:
  TestBones(std::initializer_list<const char*> names, CharBones::CompressionType level = kCompressionOff) {
    std::vector<Bone> bones;
    for (const char* n : names) bones.push_back(Bone(Symbol(n), 1));
    SetCompression(level);
    AddBones(bones);
    Zero();
  }
  void Set(const char* name, std::vector<float> v) { WriteChannel(FindIndex(Symbol(name)), v.data()); }
};
