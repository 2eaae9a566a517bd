// ObjClass: the class entries of the configuration's "objects": each class's named types, its
// superclasses, its editor property lists and the script run on its new objects.
#pragma once

#include <list>
#include <vector>

#include "util/Symbol.h"

class DataArray;
namespace Cvn {
class Object;
}

// The class's entry under "objects"; null when there is none.
DataArray* ClassEntry(Symbol cls);

// The type definition named type among the class's types. The class's type list is looked up
// once and kept. A class without an entry is a configuration error and a type missing from the
// list a script error: both give a notice and null. The empty type gives null silently.
DataArray* FindTypeDef(Symbol cls, Symbol type);

// True when base is "Object", equals cls, or is among cls's superclasses at any depth; false
// for a class without an entry.
bool IsASubclass(Symbol cls, Symbol base);
bool RecurseSuperClassesSearch(Symbol cls, Symbol base);
// Every superclass of cls, depth first, each once (a class without an entry gives a notice).
void RecurseSuperClasses(Symbol cls, std::vector<Symbol>& out);
// RecurseSuperClasses, then "Object".
void ListSuperClasses(Symbol cls, std::vector<Symbol>& out);

// The editable property names (plain, and array when arrays is given) of the type's, the class's
// and every superclass's editor blocks, in that order.
void ListProperties(std::list<Symbol>& plain, Symbol cls, Symbol type, std::list<Symbol>* arrays);
// The names of the "editor" block found in def, when there is one.
void EditorBlockProps(DataArray* def, std::list<Symbol>& plain, std::list<Symbol>* arrays);
// The names of one editor block (its entries from element 1 on).
void WalkProps(DataArray* block, std::list<Symbol>& plain, std::list<Symbol>* arrays);

// Runs the class's "init" script with $this bound to obj; nothing for a class without one.
void InitObject(Cvn::Object* obj);
