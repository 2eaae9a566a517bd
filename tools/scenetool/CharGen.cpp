#include "scenetool/CharGen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "character/CharClipBuilder.h"
#include "character/CharClipGroup.h"
#include "character/CharClipSet.h"
#include "character/CharCollide.h"
#include "character/CharHair.h"
#include "character/CharDriver.h"
#include "character/CharDriverMidi.h"
#include "character/CharEyes.h"
#include "character/CharFaceServo.h"
#include "character/CharIKHand.h"
#include "character/CharIKHead.h"
#include "character/CharInterest.h"
#include "character/CharLipSync.h"
#include "character/CharLipSyncDriver.h"
#include "character/CharLookAt.h"
#include "character/CharMeshHide.h"
#include "character/CharServoBone.h"
#include "character/CharSleeve.h"
#include "character/Character.h"
#include "character/OutfitLoader.h"
#include "character/CharCuff.h"
#include "character/CharForeTwist.h"
#include "character/CharNeckTwist.h"
#include "character/CharUpperTwist.h"
#include "character/Waypoint.h"
#include "character/CharClipSamples.h"
#include "math/Rot.h"
#include "platform/Debug.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "scenetool/MeshGen.h"
#include "script/DataArray.h"
#include "script/Dir.h"

namespace {
constexpr float kCharGenPi = 3.14159265358979f;
constexpr float kCharGenDeg = kCharGenPi / 180;

// The limb frame: x down, y forward, z to the right.
const Cvn::Matrix3 kLimbFrame(Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(1, 0, 0));
// The arm frame: the limb frame turned half round its x, so y runs back and z to the left.
const Cvn::Matrix3 kArmFrame(Vector3(0, 0, -1), Vector3(0, -1, 0), Vector3(-1, 0, 0));

const CharGenBone* CharGenFind(const char* name) {
  for (const CharGenBone& b : CharGenSkeleton()) {
    if (std::strcmp(b.name, name) == 0) return &b;
  }
  return nullptr;
}

// A bone's rest rotation in the character's space.
// Whether the bone's frame is the arm frame or a hinge on one: its turns about y and z run the
// other way round from the limb frame's, which the clips and rest angles are written for.
bool CharGenBack(const CharGenBone& b) {
  if (b.back) return true;
  const CharGenBone* p = b.hinge && b.parent ? CharGenFind(b.parent) : nullptr;
  return p && CharGenBack(*p);
}

// A hinge's rest angle in its own frame, radians.
float CharGenRestZ(const CharGenBone& b) { return (CharGenBack(b) ? -b.restZ : b.restZ) * kCharGenDeg; }

Cvn::Matrix3 CharGenWorldRot(const CharGenBone& b) {
  Cvn::Matrix3 m;
  m.Identity();
  if (b.hinge) {
    const CharGenBone* p = b.parent ? CharGenFind(b.parent) : nullptr;
    Cvn::Matrix3 parent = p ? CharGenWorldRot(*p) : m;
    Cvn::Matrix3 z;
    MakeRotMatrix(Vector3(0, 0, CharGenRestZ(b)), z, false);
    Multiply(z, parent, m);
  } else if (b.limb) {
    m = b.back ? kArmFrame : kLimbFrame;
  }
  return m;
}

bool CharGenNumbers(DataArray* a, int from, int count, float* out, const char* where) {
  if (!a || a->Size() < from + count) {
    TheDebug.Notify(kNoticeScene, "%s: (%s) needs %d numbers", where, a ? a->Sym(0).Str() : "?", count);
    return false;
  }
  for (int i = 0; i < count; i++) {
    DataType t = a->Type(from + i);
    if (t != kDataInt && t != kDataFloat) {
      TheDebug.Notify(kNoticeScene, "%s: (%s) takes numbers", where, a->Sym(0).Str());
      return false;
    }
    out[i] = a->Float(from + i);
  }
  return true;
}

// An optional (KEY N) of one number.
float CharGenOption(DataArray* a, const char* key, float def, const char* where, bool& ok) {
  DataArray* o = a->FindArray(Symbol(key), false);
  float v = def;
  if (o && !CharGenNumbers(o, 1, 1, &v, where)) ok = false;
  return v;
}

// The rest place of a bone of the directory, which must be a transform.
RndTransformable* CharGenBoneIn(ObjectDir* dir, DataArray* a, int i, const char* where) {
  const char* name = i < a->Size() && a->Type(i) == kDataSymbol ? a->Str(i) : "?";
  auto* t = dir ? dir->Find<RndTransformable>(name, false) : nullptr;
  if (!t) TheDebug.Notify(kNoticeScene, "%s: the bone %s is no transform of the directory", where, name);
  return t;
}

// A vertex's weight for each bone of the mesh sits in that bone's channel (at most four).
void CharGenWeigh(RndMesh::Vert& v, const float (&w)[4]) {
  for (int i = 0; i < 4; i++) v.boneIndices[i] = int16_t(i), v.SetWeight(i, w[i]);
}

void CharGenWeigh(RndMesh::Vert& v, int a, int b, float wa) {
  float w[4] = {0, 0, 0, 0};
  w[b] = 1 - wa;
  w[a] = a == b ? 1 : wa;
  CharGenWeigh(v, w);
}

int CharGenVert(GenMesh& m, const Vector3& pos, const Vector3& norm, float u, float v) {
  RndMesh::Vert vert;
  vert.pos = pos;
  Normalize(norm, vert.norm);
  vert.uv = Vector2(u, v);
  m.verts.push_back(vert);
  return int(m.verts.size()) - 1;
}

void CharGenQuad(GenMesh& m, int a, int b, int c, int d) {
  RndMesh::Face f;
  f.Set(uint16_t(a), uint16_t(b), uint16_t(c));
  m.faces.push_back(f);
  f.Set(uint16_t(a), uint16_t(c), uint16_t(d));
  m.faces.push_back(f);
}

// The segments a (twist S ...) names, each a number of a segment of the tube.
bool CharGenSegments(DataArray* t, int segments, std::vector<bool>& out, const char* where) {
  out.assign(size_t(segments), false);
  DataArray* a = t->FindArray(Symbol("twist"), false);
  for (int i = 1; a && i < a->Size(); i++) {
    const DataType type = a->Type(i);
    const float f = type == kDataInt || type == kDataFloat ? a->Float(i) : -1;
    if (!(f >= 0 && f < float(segments)) || f != std::floor(f)) {
      TheDebug.Notify(kNoticeScene, "%s: (twist S ...) names segments 0 to %d of the tube", where, segments - 1);
      return false;
    }
    out[size_t(f)] = true;
  }
  return true;
}

// (tube (BONE ...) (R ...) [(flat F)] [(sides N)] [(rings N)] [(tip D)] [(base D)] [(from J)]
//       [(joins)] [(twist S ...)])
bool CharGenTube(DataArray* t, ObjectDir* dir, GenMesh& out, const char* where) {
  DataArray* names = t->Size() > 1 && t->Type(1) == kDataArray ? t->Array(1) : nullptr;
  DataArray* radii = t->Size() > 2 && t->Type(2) == kDataArray ? t->Array(2) : nullptr;
  if (!names || !radii || names->Size() < 2 || radii->Size() != names->Size()) {
    TheDebug.Notify(kNoticeScene, "%s: (tube (BONE ...) (R ...)) names two bones or more, a radius each", where);
    return false;
  }
  std::vector<Vector3> joints;
  std::vector<float> r(size_t(radii->Size()));
  for (int i = 0; i < names->Size(); i++) {
    RndTransformable* b = CharGenBoneIn(dir, names, i, where);
    if (!b) return false;
    out.bones.emplace_back(names->Str(i));
    joints.push_back(b->WorldXfm().v);
  }
  if (!CharGenNumbers(radii, 0, radii->Size(), r.data(), where)) return false;
  if (names->Size() > 4) {
    TheDebug.Notify(kNoticeScene, "%s: a tube runs through four bones at most", where);
    return false;
  }
  bool ok = true;
  const float flat = CharGenOption(t, "flat", 1, where, ok);
  const int sides = int(CharGenOption(t, "sides", 12, where, ok));
  const int rings = int(CharGenOption(t, "rings", 4, where, ok));
  const float tip = CharGenOption(t, "tip", 0, where, ok);
  const float base = CharGenOption(t, "base", 0, where, ok);
  const float fromJoint = CharGenOption(t, "from", 0, where, ok);
  const bool joins = t->FindArray(Symbol("joins"), false) != nullptr;
  std::vector<bool> twist;
  if (!ok || !CharGenSegments(t, names->Size() - 1, twist, where)) return false;
  if (sides < 3 || sides > 48 || rings < 1 || rings > 16 || !(flat > 0) || tip < 0 || base < 0) {
    TheDebug.Notify(kNoticeScene, "%s: a tube has 3 to 48 sides, 1 to 16 rings, a flatness above 0", where);
    return false;
  }
  if (!(fromJoint >= 0 && fromJoint < float(names->Size() - 1)) || fromJoint != std::floor(fromJoint)) {
    TheDebug.Notify(kNoticeScene, "%s: a tube starts (from J) at a joint before its last", where);
    return false;
  }
  const int from = int(fromJoint);
  for (float f : r) {
    if (!(f > 0)) {
      TheDebug.Notify(kNoticeScene, "%s: a tube's radii are above zero", where);
      return false;
    }
  }
  const int n = int(joints.size());
  // The path: the base stub, the segments, the tip, each ring with its place, radius and weights.
  struct Ring {
    Vector3 centre;
    Vector3 dir;
    float radius;
    float w[4];
  };
  std::vector<Ring> path;
  auto segDir = [&](int s) {
    Vector3 d;
    Normalize(joints[size_t(s) + 1] - joints[size_t(s)], d);
    return d;
  };
  auto on = [](int bone) {
    Ring ring{};
    ring.w[bone] = 1;
    return ring;
  };
  if (base > 0 && from == 0) {
    Ring ring = on(0);
    ring.centre = joints[0] - segDir(0) * base, ring.dir = segDir(0), ring.radius = r[0];
    path.push_back(ring);
  }
  for (int s = from; s + 1 < n; s++) {
    for (int k = s == from ? 0 : 1; k <= rings; k++) {
      const float f = float(k) / float(rings);
      Ring ring{joints[size_t(s)] + (joints[size_t(s) + 1] - joints[size_t(s)]) * f, segDir(s),
                r[size_t(s)] + (r[size_t(s) + 1] - r[size_t(s)]) * f, {0, 0, 0, 0}};
      // Half and half at a joint, all on the segment's bone from a quarter in. A twist segment's
      // next bone turns only about the length, so its share grows all along the segment; a
      // joint the tube starts at after (from J), or ends at with (joins), is shared as any.
      const bool bendIn = f < 0.25f && s > 0 && !twist[size_t(s) - 1];
      const float prev = bendIn ? 0.5f - 2 * f : 0;
      float next = 0;
      if (twist[size_t(s)]) {
        next = f;
      } else if (f > 0.75f && (s + 2 < n || tip > 0 || joins)) {
        next = 2 * f - 1.5f;
      }
      ring.w[s] = 1 - prev - next;
      if (prev > 0) ring.w[s - 1] = prev;
      if (next > 0) ring.w[s + 1] = next;
      path.push_back(ring);
    }
  }
  if (tip > 0) {
    Ring ring = on(n - 1);
    ring.centre = joints[size_t(n) - 1] + segDir(n - 2) * tip, ring.dir = segDir(n - 2), ring.radius = r[size_t(n) - 1];
    path.push_back(ring);
  }
  int prev = -1;
  for (size_t k = 0; k < path.size(); k++) {
    const Ring& ring = path[k];
    // Across the tube: to the right where it can, else forward.
    Vector3 right(1, 0, 0);
    right = right - ring.dir * Dot(right, ring.dir);
    if (LengthSquared(right) < 0.01f) right = Vector3(0, 1, 0) - ring.dir * ring.dir.y;
    Normalize(right, right);
    Vector3 fwd = Cross(ring.dir, right);
    if (fwd.y < 0) fwd = -fwd;
    const int first = int(out.verts.size());
    for (int i = 0; i <= sides; i++) {
      const float ang = 2 * kCharGenPi * float(i) / float(sides);
      const float c = std::cos(ang), s = std::sin(ang);
      Vector3 p = ring.centre + right * (c * ring.radius) + fwd * (s * ring.radius * flat);
      Vector3 nrm = right * c + fwd * (s / flat);
      int v = CharGenVert(out, p, nrm, float(i) / float(sides), float(k) / float(path.size() - 1));
      CharGenWeigh(out.verts[size_t(v)], ring.w);
    }
    if (prev >= 0) {
      // Outward faces whichever way the path runs.
      for (int i = 0; i < sides; i++) {
        if (Dot(Cross(right, fwd), ring.dir) > 0) {
          CharGenQuad(out, prev + i, prev + i + 1, first + i + 1, first + i);
        } else {
          CharGenQuad(out, prev + i, first + i, first + i + 1, prev + i + 1);
        }
      }
    }
    prev = first;
  }
  return true;
}

// (head BONE_HEAD BONE_JAW R): an egg 0.75 R wide, 0.85 R deep and R high above the head bone;
// below the mouth and in front the jaw takes over.
bool CharGenHead(DataArray* h, ObjectDir* dir, GenMesh& out, const char* where) {
  RndTransformable* head = CharGenBoneIn(dir, h, 1, where);
  RndTransformable* jaw = head ? CharGenBoneIn(dir, h, 2, where) : nullptr;
  float r = 0;
  if (!jaw || !CharGenNumbers(h, 3, 1, &r, where)) return false;
  if (!(r > 0)) {
    TheDebug.Notify(kNoticeScene, "%s: a head's radius is above zero", where);
    return false;
  }
  out.bones = {h->Str(1), h->Str(2)};
  const Vector3 centre = head->WorldXfm().v + Vector3(0, 0.08f * r, 0.8f * r);
  const Vector3 size(0.75f * r, 0.85f * r, r);
  const float mouth = centre.z - 0.42f * r;
  const int rings = 14, sides = 18;
  const int base = int(out.verts.size());
  for (int j = 0; j <= rings; j++) {
    const float phi = kCharGenPi * float(j) / float(rings);
    for (int i = 0; i <= sides; i++) {
      const float a = 2 * kCharGenPi * float(i) / float(sides);
      Vector3 n(std::sin(phi) * std::cos(a), std::sin(phi) * std::sin(a), std::cos(phi));
      // The chin narrower and forward.
      Vector3 p(n.x * size.x * (n.z < 0 ? 1 + 0.25f * n.z : 1), n.y * size.y, n.z * size.z);
      if (n.z < 0 && n.y > 0) p.y += -n.z * 0.12f * r;
      p = p + centre;
      int v = CharGenVert(out, p, Vector3(n.x / size.x, n.y / size.y, n.z / size.z), float(i) / float(sides),
                          float(j) / float(rings));
      const float below = std::clamp((mouth - p.z) / (0.12f * r), 0.f, 1.f);
      const float front = std::clamp((p.y - centre.y + 0.1f * r) / (0.3f * r), 0.f, 1.f);
      CharGenWeigh(out.verts[size_t(v)], 0, 1, 1 - below * front);
    }
  }
  for (int j = 0; j < rings; j++) {
    for (int i = 0; i < sides; i++) {
      int a = base + j * (sides + 1) + i, b = a + sides + 1;
      RndMesh::Face f;
      if (j > 0) f.Set(uint16_t(a), uint16_t(b), uint16_t(a + 1)), out.faces.push_back(f);
      if (j < rings - 1) f.Set(uint16_t(a + 1), uint16_t(b), uint16_t(b + 1)), out.faces.push_back(f);
    }
  }
  return true;
}

// (rigid BONE (SHAPE ...) [(offset X Y Z)] [(scale X Y Z)])
bool CharGenRigid(DataArray* r, ObjectDir* dir, GenMesh& out, const char* where) {
  RndTransformable* bone = CharGenBoneIn(dir, r, 1, where);
  if (!bone) return false;
  DataArray* shape = r->Size() > 2 && r->Type(2) == kDataArray ? r->Array(2) : nullptr;
  if (!shape) {
    TheDebug.Notify(kNoticeScene, "%s: (rigid BONE (SHAPE ...)) names its shape", where);
    return false;
  }
  DataArrayPtr spec(DataNode(Symbol("mesh")), DataNode(shape, kDataArray));
  if (!GenFromDescription(spec.Ptr(), dir, out, where)) return false;
  if (!out.bones.empty()) {
    TheDebug.Notify(kNoticeScene, "%s: a rigid part's shape is not skinned itself", where);
    return false;
  }
  float offset[3] = {0, 0, 0}, scale[3] = {1, 1, 1};
  if (DataArray* o = r->FindArray(Symbol("offset"), false); o && !CharGenNumbers(o, 1, 3, offset, where)) return false;
  if (DataArray* s = r->FindArray(Symbol("scale"), false); s && !CharGenNumbers(s, 1, 3, scale, where)) return false;
  const Vector3 at = bone->WorldXfm().v + Vector3(offset[0], offset[1], offset[2]);
  for (RndMesh::Vert& v : out.verts) {
    v.pos = Vector3(v.pos.x * scale[0], v.pos.y * scale[1], v.pos.z * scale[2]) + at;
    Vector3 n(v.norm.x / scale[0], v.norm.y / scale[1], v.norm.z / scale[2]);
    Normalize(n, v.norm);
    CharGenWeigh(v, 0, 0, 1);
  }
  out.bones = {r->Str(1)};
  return true;
}

// Eased from key to key: the value of a channel's keys (BEAT V ...) at a beat, width values.
void CharGenEase(const std::vector<std::vector<float>>& keys, float beat, int width, float* out) {
  size_t k = 0;
  while (k + 1 < keys.size() && keys[k + 1][0] <= beat) k++;
  const std::vector<float>& a = keys[k];
  if (k + 1 >= keys.size() || beat <= a[0]) {
    for (int i = 0; i < width; i++) out[i] = a[size_t(i) + 1];
    return;
  }
  const std::vector<float>& b = keys[k + 1];
  float f = (beat - a[0]) / (b[0] - a[0]);
  f = 0.5f - 0.5f * std::cos(f * kCharGenPi);
  for (int i = 0; i < width; i++) out[i] = a[size_t(i) + 1] + (b[size_t(i) + 1] - a[size_t(i) + 1]) * f;
}

// (clip (beats B) [(per_beat N)] [(context body|face)] (CHANNEL (BEAT V ...) ...) ...)
bool CharGenClip(DataArray* c, CharClipSamples* clip, const char* where) {
  bool ok = true;
  const float beats = CharGenOption(c, "beats", 0, where, ok);
  const int perBeat = int(CharGenOption(c, "per_beat", 4, where, ok));
  if (!ok) return false;
  if (!(beats > 0) || beats > 64 || perBeat < 1 || perBeat > 30) {
    TheDebug.Notify(kNoticeScene, "%s: a clip runs above 0 to 64 beats at 1 to 30 samples a beat", where);
    return false;
  }
  int context = 1;
  if (DataArray* ctx = c->FindArray(Symbol("context"), false)) {
    const char* s = ctx->Size() == 2 && ctx->Type(1) == kDataSymbol ? ctx->Str(1) : "";
    context = std::strcmp(s, "face") == 0 ? 2 : std::strcmp(s, "body") == 0 ? 1 : 0;
    if (!context) {
      TheDebug.Notify(kNoticeScene, "%s: (context) is body or face", where);
      return false;
    }
  }
  const bool additive = c->FindArray(Symbol("additive"), false) != nullptr;
  const int samples = int(std::lround(beats * float(perBeat))) + 1;
  CharClipBuilder b(samples);
  std::map<std::string, bool> keyed;
  static const Symbol sBeats("beats"), sPerBeat("per_beat"), sContext("context"), sAdditive("additive");
  for (int i = 1; i < c->Size(); i++) {
    DataArray* ch = c->Type(i) == kDataArray ? c->Array(i) : nullptr;
    if (!ch || ch->Size() < 1 || ch->Type(0) != kDataSymbol) {
      TheDebug.Notify(kNoticeScene, "%s: each of a clip's channels is (CHANNEL (BEAT V ...) ...)", where);
      return false;
    }
    const Symbol name = ch->Sym(0);
    if (name == sBeats || name == sPerBeat || name == sContext || name == sAdditive) continue;
    const std::string text = name.Str();
    const size_t dot = text.rfind('.');
    const std::string boneName = dot == std::string::npos ? text : text.substr(0, dot) + ".trans";
    const std::string kind = dot == std::string::npos ? "" : text.substr(dot + 1);
    const CharGenBone* bone = CharGenFind(boneName.c_str());
    const int width = kind == "rotz" ? 1 : 3;
    const bool fits = bone && ((kind == "rotz" && bone->hinge) || (kind == "quat" && !bone->hinge) ||
                               (kind == "pos" && std::strcmp(bone->name, "bone_pelvis.trans") == 0));
    if (!fits || bone->context != context) {
      TheDebug.Notify(kNoticeScene, "%s: %s is no %s channel of the skeleton", where, text.c_str(),
                      context == 1 ? "body" : "face");
      return false;
    }
    std::vector<std::vector<float>> keys;
    for (int k = 1; k < ch->Size(); k++) {
      DataArray* key = ch->Type(k) == kDataArray ? ch->Array(k) : nullptr;
      std::vector<float> v(size_t(width) + 1);
      if (!key || key->Size() != width + 1 || !CharGenNumbers(key, 0, width + 1, v.data(), where) ||
          (!keys.empty() && v[0] <= keys.back()[0]) || v[0] < 0 || v[0] > beats) {
        TheDebug.Notify(kNoticeScene, "%s: %s's keys are (BEAT %s) in rising beats within the clip", where,
                        text.c_str(), width == 1 ? "DEGREES" : "X Y Z");
        return false;
      }
      keys.push_back(v);
    }
    if (keys.empty()) {
      TheDebug.Notify(kNoticeScene, "%s: %s has no keys", where, text.c_str());
      return false;
    }
    keyed[boneName + kind] = true;
    Transform rest = CharGenRestLocal(*bone);
    if (additive) rest.Reset();
    const float restZ = additive ? 0 : bone->restZ;
    // Angles are written as for the limb frame; on the arm frame y and z turn the other way.
    const float flip = CharGenBack(*bone) ? -1 : 1;
    for (int s = 0; s < samples; s++) {
      float v[3];
      CharGenEase(keys, float(s) / float(perBeat), width, v);
      if (kind == "rotz") {
        b.Set(name, s, flip * (restZ + v[0]) * kCharGenDeg);
      } else if (kind == "pos") {
        b.Set(name, s, rest.v + Vector3(v[0], v[1], v[2]));
      } else {
        Cvn::Matrix3 turn, m;
        MakeRotMatrix(Vector3(v[0], flip * v[1], flip * v[2]) * kCharGenDeg, turn, false);
        Multiply(turn, rest.m, m);
        Cvn::Quat q;
        q.Set(m);
        b.Set(name, s, q);
      }
    }
  }
  // The rest of the context holds still (an additive clip leaves it to the others).
  for (const CharGenBone& bone : CharGenSkeleton()) {
    if (additive || bone.context != context) continue;
    const std::string stem = std::string(bone.name, std::strlen(bone.name) - std::strlen(".trans"));
    const Transform rest = CharGenRestLocal(bone);
    if (bone.hinge) {
      if (!keyed[std::string(bone.name) + "rotz"]) b.Hold(Symbol((stem + ".rotz").c_str()), CharGenRestZ(bone));
      continue;
    }
    if (!keyed[std::string(bone.name) + "quat"]) {
      Cvn::Quat q;
      q.Set(rest.m);
      b.Hold(Symbol((stem + ".quat").c_str()), q);
    }
    if (std::strcmp(bone.name, "bone_pelvis.trans") == 0 && !keyed[std::string(bone.name) + "pos"]) {
      b.Hold(Symbol((stem + ".pos").c_str()), rest.v);
    }
  }
  clip->SetStart(0);
  clip->SetEnd(beats);
  b.Build(*clip, CharBones::kCompressionRotations);
  return true;
}
}  // namespace

const std::vector<CharGenBone>& CharGenSkeleton() {
  static const std::vector<CharGenBone> kBones = {
      {"bone_pelvis.trans", nullptr, Vector3(0, 0, 38), false, false, 0, 1},
      {"bone_spine.trans", "bone_pelvis.trans", Vector3(0, 0, 46), false, false, 0, 1},
      // The neck runs along the head (the limb frame), so that the head's turn to the side is a
      // turn about the neck's x, which the neck's twist bone takes half of.
      {"bone_neck.trans", "bone_spine.trans", Vector3(0, 0, 59.5f), true, false, 0, 1},
      {"bone_neckTwist.trans", "bone_neck.trans", Vector3(0, 0.15f, 61), true, false, 0, 0},
      {"bone_head.trans", "bone_neck.trans", Vector3(0, 0.3f, 62.5f), true, false, 0, 1},
      {"bone_jaw.trans", "bone_head.trans", Vector3(0, 0.4f, 65.2f), true, true, 0, 2},
      // The upper lids turn down over the eyes about the head's side axis, at the eyes' centres.
      {"bone_lidL.trans", "bone_head.trans", Vector3(-1.3f, 4.05f, 66.8f), true, true, 0, 2},
      {"bone_lidR.trans", "bone_head.trans", Vector3(1.3f, 4.05f, 66.8f), true, true, 0, 2},
      {"bone_L-clavicle.trans", "bone_spine.trans", Vector3(-1.5f, 0.2f, 57), true, false, 0, 1, true},
      {"bone_L-upperArm.trans", "bone_L-clavicle.trans", Vector3(-7.4f, 0, 57), true, false, 0, 1, true},
      // The upper arm's twist bones, which no clip moves: the inner one at the shoulder beside the
      // upper arm, the outer one under it halfway to the elbow.
      {"bone_L-upperTwist1.trans", "bone_L-clavicle.trans", Vector3(-7.4f, 0, 57), true, false, 0, 0, true},
      {"bone_L-upperTwist2.trans", "bone_L-upperTwist1.trans", Vector3(-7.5f, 0, 51.5f), true, false, 0, 0, true},
      {"bone_L-foreArm.trans", "bone_L-upperArm.trans", Vector3(-7.6f, 0, 46), true, true, 0, 1},
      {"bone_L-hand.trans", "bone_L-foreArm.trans", Vector3(-7.8f, 0, 36), true, false, 0, 1},
      {"bone_R-clavicle.trans", "bone_spine.trans", Vector3(1.5f, 0.2f, 57), true, false, 0, 1, true},
      {"bone_R-upperArm.trans", "bone_R-clavicle.trans", Vector3(7.4f, 0, 57), true, false, 0, 1, true},
      // The upper arm's twist bones, which no clip moves: the inner one at the shoulder beside the
      // upper arm, the outer one under it halfway to the elbow.
      {"bone_R-upperTwist1.trans", "bone_R-clavicle.trans", Vector3(7.4f, 0, 57), true, false, 0, 0, true},
      {"bone_R-upperTwist2.trans", "bone_R-upperTwist1.trans", Vector3(7.5f, 0, 51.5f), true, false, 0, 0, true},
      {"bone_R-foreArm.trans", "bone_R-upperArm.trans", Vector3(7.6f, 0, 46), true, true, 0, 1},
      {"bone_R-hand.trans", "bone_R-foreArm.trans", Vector3(7.8f, 0, 36), true, false, 0, 1},
      // The fore-arms' twist bones, which no clip moves (context 0): the inner one beside the
      // fore-arm at the elbow, the outer one under it halfway to the wrist; a member's fore-arm
      // twist turns them by shares of the hand's turn about the arm.
      {"bone_L-foreTwist1.trans", "bone_L-upperArm.trans", Vector3(-7.6f, 0, 46), true, true, 0, 0},
      {"bone_L-foreTwist2.trans", "bone_L-foreTwist1.trans", Vector3(-7.7f, 0, 41), true, true, 0, 0},
      {"bone_R-foreTwist1.trans", "bone_R-upperArm.trans", Vector3(7.6f, 0, 46), true, true, 0, 0},
      {"bone_R-foreTwist2.trans", "bone_R-foreTwist1.trans", Vector3(7.7f, 0, 41), true, true, 0, 0},
      {"bone_L-thigh.trans", "bone_pelvis.trans", Vector3(-3.6f, 0, 36.5f), true, false, 0, 1},
      {"bone_L-knee.trans", "bone_L-thigh.trans", Vector3(-3.6f, 0.3f, 20), true, true, 0, 1},
      {"bone_L-ankle.trans", "bone_L-knee.trans", Vector3(-3.6f, -0.5f, 3.5f), true, false, 0, 1},
      {"bone_L-toe.trans", "bone_L-ankle.trans", Vector3(-3.6f, 4.5f, 1), true, true, 90, 1},
      {"bone_R-thigh.trans", "bone_pelvis.trans", Vector3(3.6f, 0, 36.5f), true, false, 0, 1},
      {"bone_R-knee.trans", "bone_R-thigh.trans", Vector3(3.6f, 0.3f, 20), true, true, 0, 1},
      {"bone_R-ankle.trans", "bone_R-knee.trans", Vector3(3.6f, -0.5f, 3.5f), true, false, 0, 1},
      {"bone_R-toe.trans", "bone_R-ankle.trans", Vector3(3.6f, 4.5f, 1), true, true, 90, 1},
  };
  return kBones;
}

Transform CharGenRestLocal(const CharGenBone& b) {
  const CharGenBone* p = b.parent ? CharGenFind(b.parent) : nullptr;
  Cvn::Matrix3 parentRot;
  parentRot.Identity();
  Vector3 parentPos;
  if (p) parentRot = CharGenWorldRot(*p), parentPos = p->pos;
  Cvn::Matrix3 inv;
  FastInvert(parentRot, inv);
  Transform t;
  Multiply(CharGenWorldRot(b), inv, t.m);
  Multiply(b.pos - parentPos, inv, t.v);
  return t;
}

void CharGenClasses() {
  Character::Init();
  CharClipSamples::Init();
  REGISTER_OBJ_FACTORY(CharClipSet);
  REGISTER_OBJ_FACTORY(CharClipGroup);
  REGISTER_OBJ_FACTORY(CharDriver);
  REGISTER_OBJ_FACTORY(CharDriverMidi);
  REGISTER_OBJ_FACTORY(CharServoBone);
  REGISTER_OBJ_FACTORY(CharFaceServo);
  REGISTER_OBJ_FACTORY(CharLipSync);
  REGISTER_OBJ_FACTORY(CharLipSyncDriver);
  REGISTER_OBJ_FACTORY(CharLookAt);
  REGISTER_OBJ_FACTORY(CharIKHand);
  REGISTER_OBJ_FACTORY(CharIKHead);
  REGISTER_OBJ_FACTORY(CharEyes);
  REGISTER_OBJ_FACTORY(CharInterest);
  REGISTER_OBJ_FACTORY(CharHair);
  REGISTER_OBJ_FACTORY(CharCollide);
  REGISTER_OBJ_FACTORY(CharSleeve);
  REGISTER_OBJ_FACTORY(CharForeTwist);
  REGISTER_OBJ_FACTORY(CharUpperTwist);
  REGISTER_OBJ_FACTORY(CharNeckTwist);
  REGISTER_OBJ_FACTORY(CharCuff);
  REGISTER_OBJ_FACTORY(OutfitLoader);
  CharMeshHide::Init();
  Waypoint::Init();
}

bool CharGenMakeSkeleton(DataArray* desc, ObjectDir* dir) {
  if (!desc->FindArray(Symbol("skeleton"), false)) return true;
  for (const CharGenBone& b : CharGenSkeleton()) {
    if (dir->FindObject(b.name, false)) {
      TheDebug.Notify(kNoticeScene, "%s: (skeleton) makes %s, whose name is used", dir->Name(), b.name);
      return false;
    }
    auto* t = dynamic_cast<RndTransformable*>(Cvn::Object::NewObject(Symbol("Trans")));
    if (!t) return false;
    t->SetName(b.name, dir);
    RndTransformable* parent = b.parent ? dir->Find<RndTransformable>(b.parent, false) : dynamic_cast<RndTransformable*>(dir);
    if (parent) t->SetTransParent(parent, false);
    t->SetLocalXfm(CharGenRestLocal(b));
  }
  return true;
}

bool CharGenObject(Cvn::Object* obj, DataArray* spec, ObjectDir* dir) {
  const char* where = Cvn::PathName(obj);
  DataArray* what = spec->Size() >= 2 && spec->Type(1) == kDataArray ? spec->Array(1) : nullptr;
  const char* kind = what && what->Size() > 0 && what->Type(0) == kDataSymbol ? what->Str(0) : "";
  if (std::strcmp(kind, "clip") == 0) {
    auto* clip = dynamic_cast<CharClipSamples*>(obj);
    if (!clip) {
      TheDebug.Notify(kNoticeScene, "%s: only a sampled clip takes (char (clip ...))", where);
      return false;
    }
    return CharGenClip(what, clip, where);
  }
  auto* mesh = dynamic_cast<RndMesh*>(obj);
  if (!mesh) {
    TheDebug.Notify(kNoticeScene, "%s: only a mesh takes (char (%s ...))", where, kind);
    return false;
  }
  GenMesh gen;
  bool ok;
  if (std::strcmp(kind, "tube") == 0) {
    ok = CharGenTube(what, dir, gen, where);
  } else if (std::strcmp(kind, "head") == 0) {
    ok = CharGenHead(what, dir, gen, where);
  } else if (std::strcmp(kind, "rigid") == 0) {
    ok = CharGenRigid(what, dir, gen, where);
  } else {
    TheDebug.Notify(kNoticeScene, "%s: (char) makes a tube, head, rigid part or clip, not \"%s\"", where, kind);
    return false;
  }
  if (!ok) return false;
  if (gen.verts.size() > 0xFFFF) {
    TheDebug.Notify(kNoticeScene, "%s: the shape has more vertices than a mesh holds", where);
    return false;
  }
  GenApply(gen, dir, mesh);
  return true;
}
