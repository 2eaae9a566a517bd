// ObjectUtl: copying, replacing and merging objects and directories, free names, class lists.
#include "script/ObjectUtl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>
#include <vector>

#include "platform/Debug.h"
#include "platform/Paths.h"
#include "script/Dir.h"
#include "script/ObjClass.h"
#include "util/MakeString.h"
#include "util/String.h"

namespace {
// Every holder of from, as listed now, hears once of the replacement by to.
void ReplaceRefs(Cvn::Object* from, Cvn::Object* to) {
  from->VisitRefs([&](ObjRef* r) { r->Replace(from, to); });
}

// Takes the list by value, so the caller's own list keeps its order.
std::list<Symbol> Sorted(std::list<Symbol> l) {
  l.sort();
  return l;
}

// std::set_intersection needs both ranges sorted by the same order, hence the sorted copies. The
// result comes out in Symbol order, not in the order of either type definition.
std::list<Symbol> Common(const std::list<Symbol>& a, const std::list<Symbol>& b) {
  std::list<Symbol> sa = Sorted(a), sb = Sorted(b), out;
  std::set_intersection(sa.begin(), sa.end(), sb.begin(), sb.end(), std::back_inserter(out));
  return out;
}

// Rebuilds to's array from from's elements. The path "one" is (name) and asks for the size; the
// path "at" is (name index) and addresses a single element.
void CopyArrayProperty(Cvn::Object* from, Cvn::Object* to, Symbol name) {
  DataArrayPtr one(nullptr);
  one->Resize(1);
  one->Node(0) = name;
  DataArrayPtr at(DataNode(name), DataNode(0));
  // Emptied from the front; a property that does not shrink is left as it is.
  for (int size = to->PropertySize(one.Ptr()); size > 0;) {
    // The index in "at" stays 0 here, so a property of three elements shrinks 3, 2, 1, 0.
    to->RemoveProperty(at.Ptr());
    int now = to->PropertySize(one.Ptr());
    // Without this test, a property that refuses removal would keep the loop running forever.
    if (now >= size) break;
    size = now;
  }
  int n = from->PropertySize(one.Ptr());
  for (int i = 0; i < n; i++) {
    at->Node(1) = i;
    const DataNode* v = from->Property(at.Ptr(), true);
    if (!v) continue;
    // A copy, so the insertion does not depend on the storage v points into.
    DataNode value(*v);
    to->InsertProperty(at.Ptr(), value);
  }
}

// The number at the end of text and where its digits begin.
int TrailingNumber(const String& text, int& digitsAt) {
  // Scans back from the end: "box12" gives 12 with digitsAt 3. Text without trailing digits gives
  // 0 with digitsAt at its length, so cutting there removes nothing.
  digitsAt = text.length();
  while (digitsAt > 0 && text[digitsAt - 1] >= '0' && text[digitsAt - 1] <= '9') digitsAt--;
  return std::atoi(text.c_str() + digitsAt);
}
}  // namespace

Cvn::Object* CopyObject(Cvn::Object* from, Cvn::Object* to, Cvn::Object::CopyType type,
                        bool deep) {
  if (!from || !to) {
    TheDebug.Notify(kNoticeObjects, "copy from %s to %s", Cvn::PathName(from),
                               Cvn::PathName(to));
    return to;
  }
  to->Copy(from, type);
  if (deep) {
    // The proxy file is carried over only when both objects are directories; for other objects
    // deep adds nothing to Copy.
    ObjectDir* fromDir = dynamic_cast<ObjectDir*>(from);
    ObjectDir* toDir = dynamic_cast<ObjectDir*>(to);
    if (fromDir && toDir) toDir->SetProxyFile(fromDir->ProxyFile(), false);
  } else {
    CopyTypeProperties(from, to);
  }
  return to;
}

// The clone has no name or directory until the caller gives it one. A null obj gives null without
// a notice.
Cvn::Object* CloneObject(Cvn::Object* obj, bool shared) {
  if (!obj) return nullptr;
  Cvn::Object* clone = Cvn::Object::NewObject(obj->ClassName());
  if (!clone) return nullptr;
  CopyObject(obj, clone, shared ? Cvn::Object::kCopyShared : Cvn::Object::kCopyFull, true);
  return clone;
}

void ReplaceObject(Cvn::Object* from, Cvn::Object* to, bool deleteFrom, bool deep) {
  if (!from || !to || from == to) {
    TheDebug.Notify(kNoticeObjects, "replacing %s by %s", Cvn::PathName(from),
                               Cvn::PathName(to));
    return;
  }
  const char* name = from->Name();  // text in the directory's table, which outlives the entry
  ObjectDir* dir = from->Dir();
  // The name is released before to takes it, so the two objects never hold it in the same
  // directory at once. The directory was read beforehand because from is taken out of it here.
  from->SetName(nullptr, nullptr);
  to->SetName(name, dir);
  CopyObject(from, to, Cvn::Object::kCopyFull, deep);
  // Comes after the copy, so holders hear of to once it has its name and content, and before the
  // delete, so they have let go of from by then.
  ReplaceRefs(from, to);
  if (deleteFrom) delete from;
}

void CopyTypeProperties(Cvn::Object* from, Cvn::Object* to) {
  // Objects of the same class are left alone here, as is a source without a type definition.
  if (!from || !to || from->ClassName() == to->ClassName()) return;
  DataArray* def = from->TypeDef();
  if (!def) return;
  std::list<Symbol> fromPlain, fromArrays, toPlain, toArrays;
  EditorBlockProps(def, fromPlain, &fromArrays);
  ListProperties(toPlain, to->ClassName(), to->Type(), &toArrays);
  for (Symbol name : Common(fromPlain, toPlain)) {
    // Being listed by both sides is not enough: the source's type definition must also have an
    // array under this name.
    if (!def->FindArray(name, false)) continue;
    const DataNode* fp = from->Property(name, true);
    if (!fp) continue;
    // Copied before to is asked for its own value, so fv no longer depends on the pointer Property
    // returned.
    DataNode fv(*fp);
    const DataNode* tp = to->Property(name, true);
    if (!tp) continue;
    DataType toType = tp->Type();
    // The destination's present value decides the type. Equal types are copied as they are; apart
    // from a symbol going into an object property, a mismatch such as an integer against a float
    // is skipped without a notice.
    if (fv.Type() == toType) {
      to->SetProperty(name, fv);
    } else if (fv.Type() == kDataSymbol && toType == kDataObject) {
      Symbol objName = fv.LiteralSym();
      // An empty symbol names no object, so the destination keeps what it has. Other names are
      // looked up in the source's directory, not the destination's.
      if (objName.Null()) continue;
      ObjectDir* dir = from->Dir();
      Cvn::Object* obj = dir ? dir->FindObject(objName.Str(), false) : nullptr;
      if (obj) {
        to->SetProperty(name, DataNode(obj));
      } else {
        TheDebug.Notify(kNoticeObjects, "%s: no object '%s' for property '%s' of %s",
                                   Cvn::PathName(from), objName, name, Cvn::PathName(to));
      }
    }
  }
  for (Symbol name : Common(fromArrays, toArrays)) {
    if (def->FindArray(name, false)) CopyArrayProperty(from, to, name);
  }
}

void MergeObjects(Cvn::Object* from, ObjectDir* fromDir, Cvn::Object* to, ObjectDir* toDir,
                  MergeFilter& filter, bool subdirs) {
  if (!from || from == to) return;
  // Happens before the filter is asked, so even kMergeKeep leaves the holders of from pointing at
  // to; the filter governs content and moves only.
  if (to) ReplaceRefs(from, to);
  if (!subdirs && from->Dir() != fromDir) return;
  MergeFilter::Action action = filter.Filter(from, to);
  switch (action) {
    case MergeFilter::kMergeContent:
    case MergeFilter::kMergeReplace:
      if (to) {
        to->Copy(from, action == MergeFilter::kMergeContent ? Cvn::Object::kCopyContentOnly
                                                            : Cvn::Object::kCopyFull);
      } else {
        // With no counterpart there is nothing to copy into, so the source object itself moves and
        // is no longer in its old directory afterwards.
        from->SetName(from->Name(), toDir);
      }
      break;
    case MergeFilter::kMergeKeep:
      break;
    // Reached when a filter answers with a number outside the enum, for example 3 from a script.
    default:
      TheDebug.Notify(kNoticeObjects, "%s: merge action %d is none; the object is kept",
                                 Cvn::PathName(from), int(action));
      break;
  }
}

void MergeDirs(ObjectDir* from, ObjectDir* to, MergeFilter& filter, bool subdirs) {
  if (!from || !to || from == to) return;
  // The two directory objects are paired directly, whatever their names are, before any of their
  // contents.
  MergeObjects(from, from, to, to, filter, false);
  CopyTypeProperties(from, to);
  if (subdirs) {
    // What the objects of a subdirectory hold of it (their own directory) follows them to the
    // destination.
    for (int i = 1;; i++) {
      // A fresh copy each round, so the walk's own counter advances by exactly one whatever
      // NextSubDir does with its argument. Starting at 1 passes over from itself, which is
      // position 0.
      int n = i;
      ObjectDir* sub = from->NextSubDir(n);
      if (!sub) break;
      sub->VisitRefs([&](ObjRef* r) {
        Cvn::Object* owner = r->RefOwner();
        // Only references owned by objects living in the subdirectory are switched; holders
        // elsewhere go on pointing at sub.
        if (owner && owner->Dir() == sub) r->Replace(sub, to);
      });
    }
  }
  // By slot: an object moved or copied meanwhile leaves the walk's position intact.
  for (ObjDirItr<Cvn::Object> it(from, subdirs); it; ++it) {
    Cvn::Object* obj = it;
    // The directory was already merged above; going on would look its name up inside to and treat
    // it as an ordinary object.
    if (obj == from) continue;
    MergeObjects(obj, from, to->FindObject(obj->Name(), false), to, filter, subdirs);
  }
}

namespace {
// The sum of f over dir and every subdirectory in its walk.
template <class F>
int SumOverWalk(ObjectDir* dir, F f) {
  int total = 0;
  // Position 0 is dir itself, so its own figure is part of the sum. A null dir never enters the
  // loop and gives 0.
  for (int i = 0; dir; i++) {
    int n = i;
    ObjectDir* d = dir->NextSubDir(n);
    if (!d) break;
    total += f(d);
  }
  return total;
}
}  // namespace

int SubDirStringUsed(ObjectDir* dir) {
  return SumOverWalk(dir, [](ObjectDir* d) { return d->Strings().UsedSize(); });
}

int SubDirHashUsed(ObjectDir* dir) {
  return SumOverWalk(dir, [](ObjectDir* d) { return d->HashTable().NumEntries(); });
}

void ReserveToFit(ObjectDir* from, ObjectDir* to, int extra) {
  if (!to) return;
  // Table room is twice the expected entries, and each extra name is allowed 10 bytes of text.
  // With 10 entries and 100 bytes in to, 5 entries and 60 bytes in from, and extra 5, this
  // reserves 40 entries and 210 bytes.
  to->Reserve(2 * (extra + to->HashTable().NumEntries() + SubDirHashUsed(from)),
              to->Strings().UsedSize() + SubDirStringUsed(from) + 10 * extra);
}

const char* NextName(const char* name, ObjectDir* dir) {
  if (!name) name = "";
  // Without a directory nothing can clash, so the name comes back unchanged, and a null name comes
  // back as "".
  if (!dir || !dir->FindObject(name, false)) return MakeString("%s", name);
  String base(FileGetBase(name));
  String ext(FileGetExt(name));
  int digitsAt = 0;
  int number = TrailingNumber(base, digitsAt);
  base.resize(unsigned(digitsAt));
  // Counts up from the name's own number and takes the first free one, so gaps below it are not
  // used. For "box1.mesh" with "box02.mesh" taken, the result is "box03.mesh"; two digits are a
  // minimum, so "box99" goes on to "box100".
  for (;;) {
    number++;
    const char* candidate = ext.empty() ? MakeString("%s%02d", base, number)
                                        : MakeString("%s%02d.%s", base, number, ext);
    if (!dir->FindObject(candidate, false)) return candidate;
  }
}

DataNode ObjectList(ObjectDir* dir, Symbol cls, bool withEmpty) {
  std::vector<const char*> found;
  if (dir) {
    for (ObjDirItr<Cvn::Object> it(dir, true); it; ++it) {
      if (IsASubclass(it->ClassName(), cls)) found.push_back(it->Name());
    }
  }
  // Added before sorting, so the empty name takes its place in the order like any other. For a
  // null dir the list holds just this entry, or nothing without withEmpty.
  if (withEmpty) found.push_back("");
  DataArrayPtr names(nullptr);
  names->Resize(int(found.size()));
  for (size_t i = 0; i < found.size(); i++) names->Node(int(i)) = DataNode(found[i]);
  names->SortNodes();
  return DataNode(names);
}

// Compares dir's own objects with each loaded subdirectory. A name shared by two subdirectories
// but absent from dir gives no notice.
void TestDuplicateObjNames(ObjectDir* dir) {
  if (!dir) return;
  for (ObjDirItr<Cvn::Object> it(dir, false); it; ++it) {
    for (ObjDirPtr<ObjectDir>& sub : dir->SubDirs()) {
      if (sub && sub->FindObject(it->Name(), false)) {
        TheDebug.Notify(kNoticeObjects, "%s: %s is also named in the subdirectory %s", Cvn::PathName(dir), it->Name(),
                                   sub.GetFile().c_str());
      }
    }
  }
  // The loop above passes over subdirectories that are not loaded, so they are reported here, once
  // each and even when dir has no objects.
  for (ObjDirPtr<ObjectDir>& sub : dir->SubDirs()) {
    if (!sub) {
      TheDebug.Notify(kNoticeObjects, "%s: the subdirectory %s is not loaded", Cvn::PathName(dir), sub.GetFile().c_str());
    }
  }
}
