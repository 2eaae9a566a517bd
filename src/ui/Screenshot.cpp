// Screenshot: the path, its saved form and its property.
#include "ui/Screenshot.h"

#include "platform/File.h"
#include "platform/Paths.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Saves, loads and copies a drawable's image path, handling the object part, the drawable part and
// the path in that one order.
const int32_t kScreenshotRev = 1;
}

void Screenshot::Save(BinStream& s) {
  s << kScreenshotRev;
  Cvn::Object::Save(s);
  RndDrawable::Save(s);
  s << FileRelativePath(FileRoot(), mTexPath.c_str());
}

// Any revision reads the same fields.
void Screenshot::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  Cvn::Object::Load(s);
  RndDrawable::Load(s);
  char path[256];
  s.ReadString(path, sizeof(path));
  mTexPath.Set(FileRoot(), path);
  Sync();
}

void Screenshot::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndDrawable::Copy(from, type);
  // A content-only copy leaves the present path alone, as does a source that is not a Screenshot;
  // Sync runs in either case.
  if (const Screenshot* s = dynamic_cast<const Screenshot*>(from); s && type != kCopyContentOnly) mTexPath = s->mTexPath;
  Sync();
}

BEGIN_HANDLERS(Screenshot)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(Screenshot)
  SYNC_PROP_MODIFY(tex_path, mTexPath, Sync())
  SYNC_SUPERCLASS(RndDrawable)
END_PROPSYNCS
