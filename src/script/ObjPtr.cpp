// ObjPtr: reading stored reference names.
#include "script/ObjPtr.h"

#include "platform/Debug.h"
#include "script/Dir.h"

// Resolves a stored reference name in the owner's directory, and reports the names that the stream
// readers could not match.
Cvn::Object* ReadObjRefName(BinStream& s, Cvn::Object* owner, char (&name)[128]) {
  name[0] = 0;
  s.ReadString(name, sizeof(name));
  // A failed read leaves no partial name for the caller to report as missing.
  if (s.Fail()) name[0] = 0;
  ObjectDir* dir = owner ? owner->Dir() : nullptr;
  if (!name[0] || !dir) return nullptr;
  return dir->FindObject(name, false);
}

void ReportObjRefMiss(Cvn::Object* owner, const char* name) {
  ObjectDir* dir = owner ? owner->Dir() : nullptr;
  if (!dir) return;
  TheDebug.Notify(kNoticeObjects, "%s: no object '%s' in %s", Cvn::PathName(owner), name,
                             Cvn::PathName(dir));
}
