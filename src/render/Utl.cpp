// Utl: the draw and poll orders, the list helpers of directories and groups, the scene queries,
// the debug shapes, resource paths and their loaders, the set-up with its script functions, the
// value helpers.
#include "render/Utl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <unordered_set>
#include <vector>
#include <strings.h>

#include "math/Rot.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/Timer.h"
#include "render/Anim.h"
#include "render/Bitmap.h"
#include "render/Dir.h"
#include "render/Draw.h"
#include "render/Env.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Poll.h"
#include "render/Rnd.h"
#include "render/TexRenderer.h"
#include "render/Trans.h"
#include "script/DataFunc.h"
#include "script/Object.h"
#include "util/FileLoader.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"

// The whole material list is gathered on each call just to take its front, so callers that compare
// many drawables should keep the result, as the sort keys below do.
RndMat* GetMat(RndDrawable* d) {
  std::list<RndMat*> mats;
  d->Mats(mats, false);
  return mats.empty() ? nullptr : mats.front();
}

namespace {
// What one comparison needs, taken out of the drawable beforehand. The name is a borrowed pointer,
// so a key must not outlive its object or a renaming of it.
struct DrawKey {
  float order;
  RndMat* mat;
  const char* name;
};

DrawKey KeyOf(RndDrawable* d) { return {d->GetOrder(), GetMat(d), d->Name()}; }

bool KeyBefore(const DrawKey& a, const DrawKey& b) {
  // A NaN order (a damaged file, a script) draws last, so the sort keeps a strict order.
  const bool aNan = std::isnan(a.order), bNan = std::isnan(b.order);
  // Exactly one order is NaN here, and a goes first when b is the NaN one. Two NaN orders fall
  // through and are told apart by material and name, as two equal orders are.
  if (aNan != bNan) return bNan;
  if (!aNan && a.order != b.order) return a.order < b.order;
  if (a.mat != b.mat) {
    // The materials differ, so at most one is null, and the drawable without one goes first. This
    // must come before the serials are read through the pointers.
    if (!a.mat || !b.mat) return !a.mat;
    if (a.mat->Serial() != b.mat->Serial()) return a.mat->Serial() < b.mat->Serial();
  }
  return std::strcmp(a.name, b.name) < 0;
}

struct PollKey {
  bool first;
  const char* name;
};

PollKey KeyOf(RndPollable* p) {
  static const Symbol kCharTransCopy("CharTransCopy");
  return {p->ClassName() == kCharTransCopy, p->Name()};
}

bool KeyBefore(const PollKey& a, const PollKey& b) {
  if (a.first != b.first) return a.first;
  return std::strcmp(a.name, b.name) < 0;
}

// Each entry's key is taken once, not at every comparison.
template <class T>
void SortByKey(RoleList<T>& list) {
  using Key = decltype(KeyOf(static_cast<T*>(nullptr)));
  // The sort is stable, so a list already in order stays as it is: most frames' lists are, and
  // they are left without building the sorted copy.
  bool ordered = true, first = true;
  // This empty key is only a placeholder: the first flag keeps it out of the comparison until a
  // real key has replaced it.
  Key prevKey{};
  for (const auto& e : list) {
    Key k = KeyOf(e.role);
    // Comparing neighbours is enough, since the order is transitive. Equal neighbours do not count
    // as out of order: draw orders 1, 2, 2 with the same material and name pass, while 1, 3, 2
    // stops at the last entry and goes on to the sort.
    if (!first && KeyBefore(k, prevKey)) {
      ordered = false;
      break;
    }
    first = false;
    prevKey = k;
  }
  if (ordered) return;
  std::vector<std::pair<Key, T*>> keys;
  keys.reserve(size_t(list.size()));
  for (const auto& e : list) keys.emplace_back(KeyOf(e.role), e.role);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return KeyBefore(a.first, b.first); });
  std::vector<T*> sorted;
  sorted.reserve(keys.size());
  for (const auto& k : keys) sorted.push_back(k.second);
  list.Assign(sorted);
}
}  // namespace

bool SortDraws(RndDrawable* a, RndDrawable* b) { return KeyBefore(KeyOf(a), KeyOf(b)); }

bool SortPolls(const RndPollable* a, const RndPollable* b) {
  // The casts only satisfy KeyOf's parameter type; it asks the pollables for their class and name
  // and keeps neither object.
  return KeyBefore(KeyOf(const_cast<RndPollable*>(a)), KeyOf(const_cast<RndPollable*>(b)));
}

void SortDrawList(RoleList<RndDrawable>& draws) { SortByKey(draws); }

void SortPollList(RoleList<RndPollable>& polls) { SortByKey(polls); }

// ---- Directories' and groups' draw lists --------------------------------------------------------

void MakeTotalWorldSphere(const RoleList<RndDrawable>& draws, Sphere& s) {
  // Starting from a fresh sphere drops whatever the caller had in s, so an empty list gives the
  // default sphere.
  s = Sphere();
  for (const auto& e : draws) {
    Sphere t;
    e.role->MakeWorldSphere(t, true);
    if (RndTransformable* trans = dynamic_cast<RndTransformable*>(e.role)) AddMotionSphere(trans, t);
    s.GrowToContain(t);
  }
}

bool MakeOwnWorldSphere(const RndDrawable* d, const Transform& world, Sphere& s) {
  const Sphere& own = d->GetSphere();
  // A zero radius leaves s untouched, so the caller must check the answer before using it.
  if (own.radius == 0) return false;
  Multiply(own.center, world, s.center);
  s.radius = own.radius;
  return true;
}

Sphere LocalSphere(const Sphere& s, const Transform& world) {
  Transform inv;
  // A point p goes to the world as p times the matrix plus v, so the way back is the inverse
  // matrix with minus v times that inverse as its translation. Unrotated at (10, 0, 0), a world
  // centre of (12, 0, 0) comes back as (2, 0, 0).
  FastInvert(world.m, inv.m);
  Multiply(world.v, inv.m, inv.v);
  inv.v = -inv.v;
  Sphere local;
  Multiply(s.center, inv, local.center);
  local.radius = s.radius;
  return local;
}

RndDrawable* CollideDraws(const RoleList<RndDrawable>& draws, const Segment& seg, float& dist, Plane& plane,
                          RndDrawable* firstHit) {
  // The shortening is done on a copy, since the caller's segment is const and dist has to stay
  // relative to its full length.
  Segment s = seg;
  dist = 1;
  RndDrawable* hit = nullptr;
  for (int i = 0; i < draws.size(); i++) {
    float d = 1;
    Plane p;
    RndDrawable* h = draws[i]->Collide(s, d, p);
    if (!h) continue;
    plane = p;
    // Nothing has shortened the segment yet at the first hit, so d is already the fraction of the
    // caller's segment.
    if (firstHit) {
      dist = d;
      return firstHit;
    }
    hit = h;
    // Later hits can only be nearer; dist stays a fraction of the caller's segment.
    if (d == 0) {
      s.end = s.start;
    } else if (d != 1) {
      s.end = s.start + (s.end - s.start) * d;
    }
    // Each d is measured along the segment as shortened so far, so the fractions multiply: a hit
    // at 0.5 followed by one at 0.4 of the remaining half gives 0.2 of the caller's segment.
    dist *= d;
  }
  return hit;
}

int CollidePlaneDraws(const RoleList<RndDrawable>& draws, const Plane& plane) {
  if (draws.empty()) return -1;
  int first = draws[0]->CollidePlane(plane);
  for (int i = 1; i < draws.size(); i++) {
    // One differing answer settles it, so the remaining drawables are not asked. If the first
    // answer was itself 0, both ways out return 0.
    if (draws[i]->CollidePlane(plane) != first) return 0;
  }
  return first;
}

float LastEndFrame(const RoleList<RndAnimatable>& anims) {
  float end = 0;
  for (const auto& e : anims) end = std::max(end, e.role->EndFrame());
  return end;
}

// ---- Scene queries ---------------------------------------------------------------------------

// The holders come newest last.
RndGroup* GroupOwner(Cvn::Object* o) {
  if (!o) return nullptr;
  const std::vector<ObjRef*>& refs = o->Refs();
  for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
    // Being referred to by a group is not enough: the group must also list o among its objects,
    // otherwise the search goes on to older references.
    RndGroup* g = *it ? dynamic_cast<RndGroup*>((*it)->RefOwner()) : nullptr;
    if (g && g->Objects().find(o) != g->Objects().end()) return g;
  }
  return nullptr;
}

// Groups never hold themselves at any depth, so this ends.
bool GroupedUnder(RndGroup* g, Cvn::Object* o) {
  if (!g || !o) return false;
  for (Cvn::Object* m : g->Objects()) {
    if (m == o) return true;
  }
  // Direct members were all compared first, so this pass only descends. A member that is not a
  // group casts to null, which the recursive call answers with false.
  for (Cvn::Object* m : g->Objects()) {
    if (GroupedUnder(dynamic_cast<RndGroup*>(m), o)) return true;
  }
  return false;
}

RndEnviron* FindEnviron(RndDrawable* d) {
  if (!d) return nullptr;
  // A grouped drawable does not look at its own directory. The search climbs from group to group
  // until one has an environment, and only the outermost group is tested against its directory's
  // top-level drawables.
  if (RndGroup* g = GroupOwner(d)) return g->GetEnv() ? g->GetEnv() : FindEnviron(g);
  RndDir* dir = dynamic_cast<RndDir*>(d->Dir());
  if (!dir) return nullptr;
  std::list<RndDrawable*> top;
  dir->ListDrawChildren(top);
  return std::find(top.begin(), top.end(), d) != top.end() ? dir->GetEnv() : nullptr;
}

bool LeadsTo(Cvn::Object* from, const Cvn::Object* to) {
  if (!from || !to) return false;
  // A walk with a visited set: whatever loops the data holds elsewhere, it ends.
  std::vector<Cvn::Object*> pending{from};
  std::unordered_set<Cvn::Object*> seen{from};
  // Marks an object as seen when it is queued, not when it is taken off, so one reached by several
  // routes is queued once. Null children are dropped here.
  auto visit = [&](Cvn::Object* o) {
    if (o && seen.insert(o).second) pending.push_back(o);
  };
  while (!pending.empty()) {
    Cvn::Object* o = pending.back();
    pending.pop_back();
    if (o == to) return true;
    if (RndDrawable* d = dynamic_cast<RndDrawable*>(o)) {
      std::list<RndDrawable*> draws;
      d->ListDrawChildren(draws);
      for (RndDrawable* c : draws) visit(c);
    }
    // Not an else branch: an object can be both drawable and animatable, and then both kinds of
    // children have to be followed.
    if (RndAnimatable* a = dynamic_cast<RndAnimatable*>(o)) {
      std::list<RndAnimatable*> anims;
      a->ListAnimChildren(anims);
      for (RndAnimatable* c : anims) visit(c);
    }
    // Drawn whether or not it lists its drawn object as a child.
    if (RndTexRenderer* r = dynamic_cast<RndTexRenderer*>(o)) visit(r->Drawn());
  }
  return false;
}

bool AnimContains(const RndAnimatable* a, const RndAnimatable* b) {
  if (a == b) return true;
  if (!a) return false;
  std::list<RndAnimatable*> children;
  a->ListAnimChildren(children);
  for (RndAnimatable* c : children) {
    if (AnimContains(c, b)) return true;
  }
  return false;
}

RndAnimatable* AnimController(Cvn::Object* o) {
  if (!o) return nullptr;
  const std::vector<ObjRef*>& refs = o->Refs();
  for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
    RndAnimatable* a = *it ? dynamic_cast<RndAnimatable*>((*it)->RefOwner()) : nullptr;
    // An animatable may hold a reference to o for another reason, so it counts only when o is what
    // it animates.
    if (a && a->AnimTarget() == o) return a;
  }
  return nullptr;
}

int GenerationCount(RndTransformable* ancestor, RndTransformable* t) {
  if (!ancestor || !t) return 0;
  int n = 0;
  // Counts the steps as it climbs: a parent gives 1 and a grandparent 2. When t is the ancestor
  // itself the answer is 0, the same as for not found, so callers cannot tell these apart.
  for (RndTransformable* p = t; p; p = p->TransParent(), n++) {
    if (p == ancestor) return n;
  }
  return 0;
}

void PreMultiplyAlpha(Cvn::Color& c) {
  c.r *= c.a;
  c.g *= c.a;
  c.b *= c.a;
}

void SetLocalScale(RndTransformable* t, const Vector3& scale) {
  Cvn::Matrix3& m = t->DirtyLocalXfm().m;
  // Rebuilding a pure rotation first removes the old scale, so the new one replaces it instead of
  // multiplying it: a matrix scaled by 2 and given 3 ends at 3, not 6.
  MakeRotMatrix(m.y, m.z, m);
  Scale(scale, m, m);
}

// With fov 1.571 (90 degrees) and aspect 0.75, tan(fov / 2) is 1 and the result is 2·atan(0.75),
// about 1.287 (73.7 degrees). An aspect of 1 gives fov back.
float ConvertFov(float fov, float aspect) { return 2 * std::atan(aspect * std::tan(fov / 2)); }

namespace {
// Holds the converted image path apart from the formatting ring, so later MakeString calls do not
// overwrite it. Every image lookup shares this one buffer.
char gCacheFile[256];
}  // namespace

bool LeavesDataRoot(const char* path) {
  const char* rel = FileRelativePath(FileRoot(), FileMakePath(FileRoot(), path));
  // The slash is part of the test so that a name merely beginning with two dots, such as
  // "..cache/a.bmp", still counts as inside the root.
  return std::strcmp(rel, "..") == 0 || std::strncmp(rel, "../", 3) == 0;
}

const char* MovieExtension(const char* ext, Platform p) {
  if (!ext || (strcasecmp(ext, "ipu") != 0 && strcasecmp(ext, "xbv") != 0)) return nullptr;
  if (p == kPlatformNone) return ext;
  return p == kPlatformPS2 ? "ipu" : "xbv";
}

const char* CacheResource(const char* path, CacheResourceResult& result) {
  // Set to success up front; each path that returns null below has to change it to
  // kCacheResourceNone.
  result = kCacheResourceConverted;
  const char* local = FileLocalize(path, nullptr);
  if (LeavesDataRoot(local)) {
    TheDebug.Notify(kNoticeRnd, "%s lies outside the data root; it is not read", local);
    result = kCacheResourceNone;
    return nullptr;
  }
  const char* ext = FileGetExt(local);
  if (strcasecmp(ext, "bmp") == 0 || strcasecmp(ext, "png") == 0) {
    const char* made = MakeString("%s/gen/%s.%s_%s", FileGetPath(local), FileGetBase(local), ext, "wii");
    std::snprintf(gCacheFile, sizeof(gCacheFile), "%s", made);
    return gCacheFile;
  }
  // For this platform both movie extensions give "xbv", so "intro.ipu" is looked up as "intro.xbv"
  // beside the source, not in a gen directory.
  const char* movie = MovieExtension(ext, kPlatformWii);
  if (!movie) {
    result = kCacheResourceNone;
    return nullptr;
  }
  return MakeString("%s/%s.%s", FileGetPath(local), FileGetBase(local), movie);
}

const char* CacheResource(const char* path, Cvn::Object*) {
  // Set before the path is checked, so a null or empty path raises the flag too.
  Timer::sSlowFrame = true;
  if (!path || !*path) return nullptr;
  CacheResourceResult result;
  return CacheResource(path, result);
}

Loader* ResourceFactory(const FilePath& path, LoaderPos pos) {
  // The null second argument selects the overload taking an object, because a null pointer cannot
  // bind to the result reference. The loader therefore also gets the slow-frame marking.
  const char* file = CacheResource(path.c_str(), nullptr);
  return new FileLoader(path, file ? file : "", pos, 0, false, true, nullptr);
}

namespace {
DataNode OnFindEnviron(DataArray* a) {
  if (!DataHasArgs(a, 1)) return DataNode(static_cast<Cvn::Object*>(nullptr));
  // Argument 1 is the first after the function's name. An object that is not a drawable casts to
  // null, and the script gets a null object back.
  return DataNode(static_cast<Cvn::Object*>(FindEnviron(dynamic_cast<RndDrawable*>(a->GetObj(1)))));
}

DataNode OnGroupOwner(DataArray* a) {
  if (!DataHasArgs(a, 1)) return DataNode(static_cast<Cvn::Object*>(nullptr));
  return DataNode(static_cast<Cvn::Object*>(GroupOwner(a->GetObj(1))));
}

const DataFuncEntry kUtlFuncs[] = {
    {"find_environ", OnFindEnviron},
    {"group_owner", OnGroupOwner},
};
}  // namespace

void RndUtlPreInit() {
  // CacheResource names a converted file only for bmp, png, ipu and xbv. The other extensions are
  // registered as well, so they also go through ResourceFactory, but without a converted file.
  for (const char* ext : {"bmp", "png", "ipu", "xbv", "jpg", "tif", "tiff", "psd", "gif", "tga"}) {
    TheLoadMgr.RegisterFactory(ext, ResourceFactory);
  }
  DataRegisterFuncs(kUtlFuncs);
}

void RndUtlInit() {}


void EndianSwapBitmap(RndBitmap& b) {
  uint8_t* pixels = b.Pixels();
  if (!pixels) return;
  for (int y = 0; y < b.Height(); y++) {
    for (int x = 0; x < b.Width(); x++) {
      // Rows are stepped by RowBytes, so padding at their ends is left alone: with 64 bytes a row,
      // pixel 3 of row 2 is at 2 · 64 + 12 = 140. The row product is taken in 64 bits so that it
      // cannot overflow an int.
      int64_t off = int64_t(y) * b.RowBytes() + 4 * x;
      // Stops the whole swap at the first word that would run past the pixel data, leaving the
      // words already reversed as they are.
      if (off + 4 > b.PixelBytes()) return;
      std::reverse(pixels + off, pixels + off + 4);
    }
  }
}
