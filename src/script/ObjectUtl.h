// ObjectUtl: whole-object operations: copying (also across classes), cloning, replacing an
// object with every reference moved over, merging directories, free names and class lists.
#pragma once

#include "script/Object.h"

class ObjectDir;

// Decides, for each object of a directory being merged, what happens to it.
class MergeFilter {
 public:
  enum Action {
    kMergeContent = 0,  // the destination object copies the content; without one, the source moves
    kMergeReplace = 1,  // the destination object copies everything; without one, the source moves
    kMergeKeep = 2,     // nothing
  };
  virtual ~MergeFilter() {}
  // from is the source object, to the destination object of the same name (null when none).
  virtual Action Filter(Cvn::Object* from, Cvn::Object* to) = 0;
};

// to copies from; without deep the typed values also cross between classes. Returns to.
Cvn::Object* CopyObject(Cvn::Object* from, Cvn::Object* to, Cvn::Object::CopyType type,
                        bool deep);
// A new, unnamed object of obj's class copied from it; null when the class has no factory.
Cvn::Object* CloneObject(Cvn::Object* obj, bool shared);
// to takes from's name and content, and every holder of from is told of the replacement; from
// is left unnamed (and deleted with deleteFrom).
void ReplaceObject(Cvn::Object* from, Cvn::Object* to, bool deleteFrom, bool deep);
// The typed values that from's type lists in its editor block and that to's class or type
// lists too, carried between objects of different classes.
void CopyTypeProperties(Cvn::Object* from, Cvn::Object* to);

void MergeObjects(Cvn::Object* from, ObjectDir* fromDir, Cvn::Object* to, ObjectDir* toDir,
                  MergeFilter& filter, bool subdirs);
// The directory objects themselves, then every object of from (and of its subdirectories with
// subdirs) against to's object of the same name.
void MergeDirs(ObjectDir* from, ObjectDir* to, MergeFilter& filter, bool subdirs);

// Reserves room in to for from's names and extra more.
void ReserveToFit(ObjectDir* from, ObjectDir* to, int extra);
// Name-text bytes and name entries used by dir and its subdirectories; 0 for null.
int SubDirStringUsed(ObjectDir* dir);
int SubDirHashUsed(ObjectDir* dir);

// name when dir has no object of that name, else the name with its trailing number raised
// ("box.mesh" → "box01.mesh", "box7" → "box08"); in the per-thread format buffers.
const char* NextName(const char* name, ObjectDir* dir);
// The sorted names of every object in dir and its subdirectories of class cls or a subclass,
// plus an empty name with withEmpty.
DataNode ObjectList(ObjectDir* dir, Symbol cls, bool withEmpty);
