// Utl: the asset checks artists run over a scene, the texture lists editor properties choose from,
// and the default shader options of a material by what draws it.
#include <cstddef>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "platform/File.h"
#include "platform/Paths.h"
#include "render/DefaultShaderOpts.h"
#include "render/Draw.h"
#include "render/Flare.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/MultiMesh.h"
#include "render/ParticleSys.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "script/Dir.h"
#include "util/MakeString.h"
#include "util/String.h"

namespace {
// The checks' notices are formatted and dropped: nothing of them shows.
template <class... Args>
void Report(std::vector<String>* reports, const char* fmt, const Args&... args) {
  const char* text = MakeString(fmt, args...);
  // A null list is allowed: the message is then formatted and not kept.
  if (reports) reports->push_back(String(text));
}

// Tests for a shared bit, so a type that has further bits set besides kRendered's passes too;
// GetTexturesOfType compares the whole type instead.
bool IsRenderTarget(const RndTex* t) { return (t->GetType() & RndTex::kRendered) != 0; }
}  // namespace

DataNode ObjectArray(const std::vector<Cvn::Object*>& objs) {
  DataArray* a = new DataArray(int(objs.size()));
  for (size_t i = 0; i < objs.size(); i++) a->Node(int(i)) = DataNode(objs[i]);
  DataNode n(a, kDataArray);
  // Gives up the reference held since creation. This has to follow the making of n, whose own
  // reference then keeps the array alive in the returned node.
  a->Release();
  return n;
}

// Appends without clearing, so groups must come in empty when the caller wants this drawable's
// groups alone.
void ListDrawGroups(RndDrawable* d, ObjectDir* dir, std::list<RndGroup*>& groups) {
  for (ObjDirItr<RndGroup> g(dir, true); g; ++g) {
    if (g->Draws().Find(d) >= 0) groups.push_back(g);
  }
}

DataNode OnTestDrawGroups(DataArray* msg, std::vector<String>* reports) {
  ObjectDir* dir = msg->Obj<ObjectDir>(2);
  // The optional fourth element is an array of group names that do not count as duplicates;
  // without it names stays null and the filter loop below never runs.
  DataArray* names = msg->Size() > 3 ? msg->Array(3) : nullptr;
  for (ObjDirItr<RndDrawable> d(dir, true); d; ++d) {
    std::list<RndGroup*> groups;
    ListDrawGroups(d, dir, groups);
    for (int i = 0; names && i < names->Size(); i++) {
      const char* name = names->Str(i);
      groups.remove_if([name](RndGroup* g) { return std::strcmp(g->Name(), name) == 0; });
    }
    // Being in one group is normal, so two must remain after the filter. A drawable in groups a, b
    // and c with b named in the message still has two and is reported; with b and c named it has
    // one and is skipped.
    if (groups.size() < 2) continue;
    String text(MakeString("%s is in %d groups:", Cvn::PathName(d), int(groups.size())));
    for (RndGroup* g : groups) {
      text += " ";
      text += Cvn::PathName(g);
    }
    Report(reports, "%s", text);
  }
  return DataNode(0);
}

void TestTextureSize(ObjectDir* dir, int type, int width, int height, int depth, int bpp,
                     std::vector<String>* reports) {
  // The limit is a total in bits, and the first factor is widened so that the product is not
  // computed in 32 bits.
  const int64_t allowed = int64_t(width) * height * depth;
  for (ObjDirItr<RndTex> t(dir, true); t; ++t) {
    if (t->GetType() != type) continue;
    int64_t size = int64_t(t->Width()) * t->Height() * t->Bpp();
    // Only the totals are compared, not the shape: a limit of 256 x 256 x 8 is 524,288 bits, which
    // a 512 x 128 texture at 8 bits just meets, while 256 x 256 at 16 bits takes 1,048,576 and is
    // reported.
    if (allowed < size) {
      Report(reports, "%s: %d x %d at %d bits is more than %d x %d x %d", Cvn::PathName(t), t->Width(), t->Height(),
             t->Bpp(), width, height, depth);
    }
    // Independent of the total, so a small texture can fail here alone and a large one can be
    // reported twice. A texture with a zero dimension is left out.
    if (size != 0 && t->Bpp() > bpp) {
      Report(reports, "%s: %d bits a pixel is more than %d", Cvn::PathName(t), t->Bpp(), bpp);
    }
  }
}

void TestTexturePaths(ObjectDir* dir, std::vector<String>* reports) {
  char root[256];
  std::snprintf(root, sizeof(root), "%s", FileRoot());
  // The path is normalized in place, hence the local copy; root has to be in this form before the
  // loop measures files against it.
  FileNormalizePath(root);
  for (ObjDirItr<RndTex> t(dir, true); t; ++t) {
    if (t->File().empty()) continue;
    char rel[256];
    std::snprintf(rel, sizeof(rel), "%s", FileRelativePath(root, t->File().c_str()));
    FileNormalizePath(rel);
    // A relative path that starts by climbing leaves the project, except into the one shared
    // folder named here; the 16 is the length of that prefix.
    if (std::strncmp(rel, "..", 2) == 0 && std::strncmp(rel, "../../system/run", 16) != 0) {
      Report(reports, "%s: %s is outside project path", Cvn::PathName(t), rel);
    }
    // A drive letter means that no relative path from the root was found. The length is checked
    // first so that rel[1] is a real character, and as rel cannot start with both ".." and a
    // drive, a texture gets one report at most.
    if (std::strlen(rel) > 2 && rel[1] == ':') Report(reports, "%s: %s is outside project path", Cvn::PathName(t), rel);
  }
}

void TestMaterialTextures(ObjectDir* dir, std::vector<String>* reports) {
  for (ObjDirItr<RndMat> m(dir, true); m; ++m) {
    RndTex* normal = m->NormalMap();
    // Render targets are exempt, since their contents are drawn and no file name can vouch for
    // them.
    if (!normal || IsRenderTarget(normal) || std::strstr(normal->File().c_str(), "_norm")) continue;
    Report(reports, "%s: its normal map %s is no normal map", Cvn::PathName(m), Cvn::PathName(normal));
  }
}

DataNode GetNormalMapTextures(ObjectDir* dir) {
  constexpr size_t kMaxTextures = 255;
  // The leading null gives the choice of no texture, and it counts towards the size tested below:
  // the loop stops at 256 entries, which are the null and 255 textures.
  std::vector<Cvn::Object*> list{nullptr};
  for (ObjDirItr<RndTex> t(dir, true); t && list.size() <= kMaxTextures; ++t) {
    const char* file = t->File().c_str();
    // A file qualifies by its base name, so a folder containing "_norm" does not help; a texture
    // without a file qualifies only as a render target.
    if (std::strstr(FileGetBase(file), "_norm") || (!*file && IsRenderTarget(t))) list.push_back(t);
  }
  return ObjectArray(list);
}

DataNode GetTexturesOfType(ObjectDir* dir, int type) {
  std::vector<Cvn::Object*> list;
  for (ObjDirItr<RndTex> t(dir, true); t; ++t) {
    if (t->GetType() == type) list.push_back(t);
  }
  return ObjectArray(list);
}

DataNode GetRenderTextures(ObjectDir* dir) { return GetTexturesOfType(dir, RndTex::kRendered); }

DataNode GetRenderTexturesNoZ(ObjectDir* dir) { return GetTexturesOfType(dir, RndTex::kRenderedNoZ); }

// The classes that draw with materials add their rows here as they are built.
MatShaderOptions GetDefaultMatShaderOpts(const RndMesh* mesh, RndMat* mat) {
  MatShaderOptions opts;
  // The options stay at their defaults unless the material is the one this mesh draws with.
  if (mesh && mesh->Mat() == mat) {
    opts.SetShaderType(kStandardShader);
    opts.SetSkinned(mesh->NumBones() > 0);
  }
  return opts;
}

MatShaderOptions GetDefaultMatShaderOpts(const RndMultiMesh* mm, RndMat* mat) {
  MatShaderOptions opts;
  const RndMesh* mesh = mm ? mm->Mesh() : nullptr;
  // The material belongs to the instanced mesh, not to the multimesh itself. A null material never
  // matches, even if the mesh has none.
  if (mesh && mat && mesh->Mat() == mat) {
    bool billboard = mesh->TransConstraint() == RndTransformable::kFastBillboardXYZ;
    opts.SetShaderType(billboard ? kMultimeshBBShader : kMultimeshShader);
    opts.SetSkinned(false);
  }
  return opts;
}

MatShaderOptions GetDefaultMatShaderOpts(const RndParticleSys* ps, RndMat* mat) {
  MatShaderOptions opts;
  if (ps && ps->GetMat() == mat) opts.SetShaderType(kParticlesShader);
  return opts;
}

MatShaderOptions GetDefaultMatShaderOpts(const RndFlare* flare, RndMat* mat) {
  MatShaderOptions opts;
  if (flare && flare->GetMat() == mat) opts.SetShaderType(kDrawRectShader);
  return opts;
}

namespace {
enum class Drawer : uint8_t { kNone, kMesh, kMultiMesh, kParticles, kFlare };

// What an object draws with and where that class's part lies from the object's whole: both
// depend only on the object's own class and on which of its parts `o` is.
struct DrawerOf {
  // Null marks an unused slot, which can never match because a lookup passes the address of a real
  // type_info.
  const std::type_info* mType = nullptr;
  ptrdiff_t mFromTop = 0;  // `o` from the object's whole
  Drawer mDrawer = Drawer::kNone;
  ptrdiff_t mPart = 0;  // the drawing class's part from the object's whole
};

DrawerOf FindDrawer(const Cvn::Object* o, const std::type_info* type, const char* top) {
  DrawerOf d;
  d.mType = type;
  d.mFromTop = reinterpret_cast<const char*>(o) - top;
  const void* part = nullptr;
  // The first cast that succeeds decides, so the order matters for a class deriving from more than
  // one of these. The pointer stored is that of the class's own part, which may differ from o.
  if ((part = dynamic_cast<const RndMesh*>(o))) d.mDrawer = Drawer::kMesh;
  else if ((part = dynamic_cast<const RndMultiMesh*>(o))) d.mDrawer = Drawer::kMultiMesh;
  else if ((part = dynamic_cast<const RndParticleSys*>(o))) d.mDrawer = Drawer::kParticles;
  else if ((part = dynamic_cast<const RndFlare*>(o))) d.mDrawer = Drawer::kFlare;
  // Kept as an offset, so it serves other objects of the class: a part at 0x1010 in a whole at
  // 0x1000 gives 16, and a whole at 0x2000 then has its part at 0x2010.
  if (part) d.mPart = static_cast<const char*>(part) - top;
  return d;
}
}  // namespace

MatShaderOptions GetDefaultMatShaderOpts(const Cvn::Object* o, RndMat* mat) {
  // Must come first: typeid on a dereferenced null pointer throws.
  if (!o) return MatShaderOptions();
  // The casts go through virtual bases and cost hundreds of nanoseconds; the classes last asked
  // about keep what they found, and finding the whole and the class costs two loads.
  constexpr int kKept = 4;
  // One cache per thread, so lookups and replacements need no lock.
  thread_local DrawerOf sKept[kKept];
  thread_local int sNext = 0;
  const std::type_info* type = &typeid(*o);
  const char* top = static_cast<const char*>(dynamic_cast<const void*>(o));
  ptrdiff_t fromTop = reinterpret_cast<const char*>(o) - top;
  const DrawerOf* d = nullptr;
  for (const DrawerOf& k : sKept) {
    if (k.mType == type && k.mFromTop == fromTop) d = &k;
  }
  if (!d) {
    DrawerOf& slot = sKept[sNext];
    // Slots are refilled in turn, 0, 1, 2, 3 and then 0 again, so a fifth class replaces the one
    // stored first, however recently that was used.
    sNext = (sNext + 1) % kKept;
    // A class that draws with none of the four is stored as kNone too, which spares it the failed
    // casts next time.
    slot = FindDrawer(o, type, top);
    d = &slot;
  }
  // This is the address the cast gave in FindDrawer, so each case below must name the same class
  // that FindDrawer paired with its Drawer value.
  const char* part = top + d->mPart;
  switch (d->mDrawer) {
    case Drawer::kMesh: return GetDefaultMatShaderOpts(reinterpret_cast<const RndMesh*>(part), mat);
    case Drawer::kMultiMesh: return GetDefaultMatShaderOpts(reinterpret_cast<const RndMultiMesh*>(part), mat);
    case Drawer::kParticles: return GetDefaultMatShaderOpts(reinterpret_cast<const RndParticleSys*>(part), mat);
    case Drawer::kFlare: return GetDefaultMatShaderOpts(reinterpret_cast<const RndFlare*>(part), mat);
    case Drawer::kNone: break;
  }
  return MatShaderOptions();
}
