// Label3d: the layout of the glyph meshes, the resource load and the stored form.
#include "bandobjects/Label3d.h"

#include <vector>

#include "bandobjects/MenuWidget.h"
#include "bandobjects/MeterUtl.h"
#include "math/Rand.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "render/Mesh.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/Locale.h"
#include "util/MakeString.h"

namespace {
// PreLoad accepts revisions 0 to this one; the localize byte is all that revision 1 added.
const int32_t kLabel3dRev = 1;

RndMesh* NewMesh() { return NewMenuPart<RndMesh>(Symbol("Mesh")); }
}  // namespace

// All caps starts off: a label laid out before it is loaded or set shows its text as written.
Label3d::Label3d()
    : mTextRoot(NewMenuPart<RndTransformable>(Symbol("Trans"))),
      mMaxWidth(0),
      mAllCaps(false),
      mLocalize(true),
      mJitterDepth(0),
      mJitterHeight(0),
      mMeshes(this) {
  // The characters hang from this node rather than from the label itself, so UpdateText can
  // squeeze the line without touching the label's own transform.
  mTextRoot->SetTransParent(this, false);
}

// The character meshes are children of the text root, so they are deleted while it still exists.
Label3d::~Label3d() {
  ClearMeshes();
  delete mTextRoot;
  mResourceDir = nullptr;
}

void Label3d::Init() { REGISTER_OBJ_FACTORY(Label3d); }

// The pointers go into a plain vector and the reference list is emptied before any mesh is
// deleted, so the walk does not run over a list that those deletions could change.
void Label3d::ClearMeshes() {
  std::vector<RndMesh*> old(mMeshes.begin(), mMeshes.end());
  mMeshes.clear();
  // Children first: a character mesh's children are later in the list.
  for (auto it = old.rbegin(); it != old.rend(); ++it) delete *it;
}

// A null mesh or one without vertices leaves min at 1e30 and max at -1e30. Callers test for max >=
// min before they subtract, and so count such a mesh as having no width.
void Label3d::FindBounds(float& min, float& max, RndMesh* mesh) {
  min = 1e30f;
  max = -1e30f;
  if (!mesh) return;
  for (const RndMesh::Vert& v : mesh->Verts()) {
    if (v.pos.x < min) min = v.pos.x;
    if (v.pos.x > max) max = v.pos.x;
  }
}

void Label3d::UpdateResource() {
  // The old scene is let go first, so a failed load leaves no resource instead of the previous one
  // under a new path.
  mResourceDir = nullptr;
  if (mResource.empty()) {
    UpdateText();
    return;
  }
  mResourceDir.LoadFile(mResource, false, true, kLoadBack);
  if (!mResourceDir) TheDebug.Notify(kNoticeUI, "%s: Couldn't load %s", Cvn::PathName(this), mResource.c_str());
  UpdateText();
}

// Rebuilds the line in stages: choose the text, lay copies of the glyphs from x = 0 rightwards
// while adding up the advance, centre the line, squeeze it, and set the bounding sphere from the
// total advance. It has to run again after a change to the text, the resource or any layout
// setting, since the plain setters only store.
void Label3d::UpdateText() {
  ObjectDir* dir = mResourceDir.Ptr();
  if (!dir || mText.empty()) return;
  String shown;
  if (mLocalize) {
    bool found = false;
    // The text is first tried as a locale token. If it is unknown or its translation is empty, the
    // text itself is shown, so literal strings work with localizing on.
    const char* loc = Localize(Symbol(mText.c_str()), &found);
    if (found && loc && loc[0]) shown = loc;
  }
  if (shown.empty()) shown = mText;
  // Done after the lookup, so the token is searched for as written and the translation is what
  // gets capitalised.
  if (mAllCaps) shown.ToUpper();

  ClearMeshes();
  Transform identity;
  identity.Reset();
  // Undoes the squeeze of the previous layout; the scaling below multiplies what is there, so
  // without this it would shrink further at each rebuild.
  mTextRoot->SetLocalXfm(identity);

  float advance = 0;
  std::vector<RndMesh*> chars;
  for (const char* p = shown.c_str(); *p; p++) {
    // The cast keeps bytes from 0x80 up positive, where a signed char would format as a long run
    // of f digits. 'A' looks up "41.mesh" and "41_box.mesh"; a multi-byte character is looked up
    // byte by byte.
    unsigned c = static_cast<unsigned char>(*p);
    RndMesh* glyph = dir->Find<RndMesh>(MakeString("%02x.mesh", c), false);
    RndMesh* box = dir->Find<RndMesh>(MakeString("%02x_box.mesh", c), false);
    if (!glyph || !box) {
      // A space has no glyph by design; any other character the resource lacks is told of.
      if (c != 0x20) {
        TheDebug.Notify(kNoticeUI, "%s: no glyph for the character %02x in %s; a space's width is left",
                        Cvn::PathName(this), c, mResource.c_str());
      }
      if (RndMesh* space = dir->Find<RndMesh>("20_box.mesh", false)) {
        float lo, hi;
        FindBounds(lo, hi, space);
        if (hi >= lo) advance += hi - lo;
      }
      continue;
    }
    RndMesh* m = NewMesh();
    m->Copy(glyph, kCopyShared);
    m->SetTransParent(mTextRoot, false);
    // Only direct children that are meshes are copied. Each copy hangs from the new character and
    // joins mMeshes, because that list is what gets drawn and deleted.
    for (RndTransformable* child : glyph->TransChildren()) {
      auto* cm = dynamic_cast<RndMesh*>(child);
      if (!cm) continue;
      RndMesh* copy = NewMesh();
      copy->Copy(cm, kCopyShared);
      copy->SetTransParent(m, false);
      mMeshes.push_back(copy);
    }
    float lo, hi;
    FindBounds(lo, hi, box);
    float w = hi >= lo ? hi - lo : 0;
    Vector3 pos = glyph->LocalXfm().v;
    // The character is centred in its box, on top of the glyph's own offset. With box widths 2 and
    // 4 the centres fall at 1 and 4, and the advance ends at 6.
    pos.x += advance + w / 2;
    advance += w;
    // The jitter adds between 0 and the set amount and is drawn afresh at each rebuild. The test
    // for zero means a label without jitter takes no numbers from the shared generator.
    if (mJitterDepth != 0) pos.y += LookRand().Float(0, mJitterDepth);
    if (mJitterHeight != 0) pos.z += LookRand().Float(0, mJitterHeight);
    m->SetLocalPos(pos);
    mMeshes.push_back(m);
  }
  for (RndMesh* m : mMeshes) {
    Vector3 pos = m->LocalXfm().v;
    pos.x -= advance / 2;
    m->SetLocalPos(pos);
  }
  // A maximum of 0 means no limit. An advance of 10 with a maximum of 4 gives a factor of 0.4,
  // applied to the x row of the matrix alone, so the letters get narrower but keep their height
  // and depth.
  if (mMaxWidth != 0 && advance > mMaxWidth) {
    Transform xfm = mTextRoot->LocalXfm();
    float k = mMaxWidth / advance;
    xfm.m.x.x *= k;
    xfm.m.x.y *= k;
    xfm.m.x.z *= k;
    mTextRoot->SetLocalXfm(xfm);
  }
  Sphere s;
  s.center = mTextRoot->LocalXfm().v;
  // Half the advance plus a tenth: an advance of 10 gives 5.5. The unsqueezed advance is used, so
  // a squeezed line gets a roomier sphere than it needs.
  s.radius = 0.5f * 1.1f * advance;
  SetSphere(s);
}

// ---- Drawing ---------------------------------------------------------------------------------------

void Label3d::DrawShowing() {
  for (RndMesh* m : mMeshes) m->DrawShowing();
}

void Label3d::Highlight() {
  for (RndMesh* m : mMeshes) m->Highlight();
}

bool Label3d::MakeWorldSphere(Sphere& sphere, bool) {
  const Sphere& s = GetSphere();
  // A zero radius, as an advance of zero leaves, is reported as having no bounds.
  if (s.radius == 0) return false;
  Multiply(s.center, WorldXfm(), sphere.center);
  sphere.radius = s.radius;
  return true;
}

// ---- Copies and the stored form -----------------------------------------------------------------

void Label3d::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndTransformable::Copy(from, type);
  RndDrawable::Copy(from, type);
  if (const auto* l = dynamic_cast<const Label3d*>(from)) {
    // Settings only: the loaded scene and the character meshes are not taken over, and nothing is
    // rebuilt here. UpdateResource does both for the new values.
    mText = l->mText;
    mResource = l->mResource;
    mMaxWidth = l->mMaxWidth;
    mAllCaps = l->mAllCaps;
    mJitterDepth = l->mJitterDepth;
    mJitterHeight = l->mJitterHeight;
    mLocalize = l->mLocalize;
  }
}

void Label3d::Save(BinStream& s) {
  // The path is written relative to the data root, which PreLoad puts back in front; an empty
  // string stands for no resource.
  s << kLabel3dRev << mText << (mResource.empty() ? "" : FileRelativePath(FileRoot(), mResource.c_str()))
    << mMaxWidth << uint8_t(mAllCaps ? 1 : 0) << mJitterDepth << mJitterHeight << uint8_t(mLocalize ? 1 : 0);
  Cvn::Object::Save(s);
  RndTransformable::Save(s);
  RndDrawable::Save(s);
}

void Label3d::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void Label3d::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (!MeterRevOk(s, this, "Label3d", rev, 0, kLabel3dRev)) {
    // Each way out of PreLoad pushes one revision, and PostLoad pops one. The -1 tells PostLoad to
    // read nothing more from this stream.
    PushRev(-1);
    return;
  }
  s >> mText;
  char path[256];
  s.ReadString(path, sizeof(path));
  mResource = path[0] && !s.Fail() ? FilePath(FileRoot(), path) : FilePath();
  // Localize starts at 1 because revision 0 does not store it and such labels are to be localized.
  uint8_t caps = 0, localize = 1;
  s >> mMaxWidth >> caps >> mJitterDepth >> mJitterHeight;
  if (rev >= 1) s >> localize;
  mAllCaps = caps != 0;
  mLocalize = localize != 0;
  if (s.Fail()) {
    PushRev(-1);
    return;
  }
  mResourceDir = nullptr;
  // The load is only started here; PostLoad settles it before laying out the text, which needs the
  // glyphs.
  if (!mResource.empty()) mResourceDir.LoadFile(mResource, true, true, kLoadBack);
  PushRev(rev);
}

void Label3d::PostLoad(BinStream& s) {
  if (PopRev() < 0) return;
  Cvn::Object::Load(s);
  RndTransformable::Load(s);
  RndDrawable::Load(s);
  mResourceDir.Settle();
  UpdateText();
}

// ---- Messages and properties ---------------------------------------------------------------------

BEGIN_HANDLERS(Label3d)
  {
    // The bases are asked in turn and the first that handles the message answers; an unhandled
    // result passes it on to the next.
    DataNode r = Cvn::Object::Handle(_msg, false);
    if (r.Type() != kDataUnhandled) return r;
  }
  {
    DataNode r = RndTransformable::Handle(_msg, false);
    if (r.Type() != kDataUnhandled) return r;
  }
  HANDLE_SUPERCLASS(RndDrawable)
END_HANDLERS

BEGIN_PROPSYNCS(Label3d)
  SYNC_PROP_MODIFY(text, mText, UpdateText())
  SYNC_PROP_MODIFY(localize, mLocalize, UpdateText())
  SYNC_PROP_MODIFY(resource, mResource, UpdateResource())
  SYNC_PROP_MODIFY(all_caps, mAllCaps, UpdateText())
  SYNC_PROP_MODIFY(max_width, mMaxWidth, UpdateText())
  SYNC_PROP_MODIFY(jitter_depth, mJitterDepth, UpdateText())
  SYNC_PROP_MODIFY(jitter_height, mJitterHeight, UpdateText())
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_SUPERCLASS(RndDrawable)
END_PROPSYNCS
