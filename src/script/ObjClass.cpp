// ObjClass: lookups in the configuration's class entries.
#include "script/ObjClass.h"

#include <algorithm>
#include <map>

#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/Object.h"

namespace {
// Superclass chains deeper than this are a cycle in the configuration.
const int kMaxClassDepth = 32;

struct Keys {
  Symbol objects{"objects"}, types{"types"}, superclasses{"superclasses"}, editor{"editor"},
      init{"init"}, object{"Object"}, script{"script"}, array{"array"}, indent{"indent"};
};
// The symbols are made on the first call, not during static initialization, and are shared by the
// lookups below.
const Keys& K() {
  static const Keys sKeys;
  return sKeys;
}

// A class's type list, held, and the configuration tree it was found in. A tree installed
// later is searched afresh; a list not found is looked up again next time.
struct TypeList {
  DataArray* root = nullptr;
  DataArray* types = nullptr;
};
// The map is never deleted, so lookups made while other statics are being destroyed still find it.
std::map<Symbol, TypeList>& TypeLists() {
  static auto* sLists = new std::map<Symbol, TypeList>;
  return *sLists;
}

// Returns the list without a reference for the caller; the map's own reference keeps it alive
// until a later lookup replaces it.
DataArray* TypesOf(Symbol cls) {
  DataArray* root = SystemConfig();
  TypeList& list = TypeLists()[cls];
  // Needs both a list and the same tree: a miss stores null, so it is searched, and reported,
  // again on the next call.
  if (list.types && list.root == root) return list.types;
  DataArray* entry = ClassEntry(cls);
  DataArray* types = entry ? entry->FindArray(K().types, false) : nullptr;
  if (!types) {
    TheDebug.Notify(kNoticeObjects, "class '%s' has no %s in the configuration's \"objects\"",
                               cls, entry ? "types list" : "entry");
  }
  // The new list is referenced before the old one is released, in case both are the same array.
  if (types) types->AddRef();
  if (list.types) list.types->Release();
  list.root = root;
  list.types = types;
  return types;
}

// The symbols after the key of the class's superclasses list; null when there is none.
DataArray* SuperClasses(Symbol cls) {
  DataArray* entry = ClassEntry(cls);
  return entry ? entry->FindArray(K().superclasses, false) : nullptr;
}

// Depth-first search that compares each superclass before going into it. cls itself is not
// compared with base, which is left to IsASubclass.
bool SearchSupers(Symbol cls, Symbol base, int depth) {
  // The first class has depth 0, so 32 levels below it are searched and the 33rd gives the notice.
  if (depth > kMaxClassDepth) {
    TheDebug.Notify(kNoticeObjects, "the superclasses of '%s' loop", cls);
    return false;
  }
  DataArray* supers = SuperClasses(cls);
  if (!supers) return false;
  // Element 0 is the list's key, so the names start at 1.
  for (int i = 1; i < supers->Size(); i++) {
    Symbol s = supers->Sym(i);
    if (s == base || SearchSupers(s, base, depth + 1)) return true;
  }
  return false;
}

void CollectSupers(Symbol cls, std::vector<Symbol>& out, int depth) {
  if (depth > kMaxClassDepth) {
    TheDebug.Notify(kNoticeObjects, "the superclasses of '%s' loop", cls);
    return;
  }
  DataArray* entry = ClassEntry(cls);
  // Unlike SearchSupers, a missing entry is reported here, also for a superclass met on the way.
  if (!entry) {
    TheDebug.Notify(kNoticeObjects, "class '%s' has no entry in the configuration's "
                               "\"objects\"", cls);
    return;
  }
  DataArray* supers = entry->FindArray(K().superclasses, false);
  if (!supers) return;
  for (int i = 1; i < supers->Size(); i++) {
    Symbol s = supers->Sym(i);
    // With A listing B and C, and both listing D, the result is B, D, C. A class already listed is
    // still descended into, so it is the depth bound, not this test, that ends a cycle.
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    CollectSupers(s, out, depth + 1);
  }
}

// Sorts a block's entries by their second element. A symbol other than script makes the name
// plain, so (speed float) adds speed. An array starting with array puts the name in arrays, and
// one starting with indent is walked as a nested block whose own name is not listed. Other entries
// are skipped silently.
void Walk(DataArray* block, std::list<Symbol>& plain, std::list<Symbol>* arrays, int depth) {
  // The class depth bound also limits nested indent blocks, here without a notice.
  if (!block || depth > kMaxClassDepth) return;
  for (int i = 1; i < block->Size(); i++) {
    if (block->Type(i) != kDataArray) continue;
    DataArray* e = block->Node(i).LiteralArray();
    if (e->Size() < 2 || e->Type(0) != kDataSymbol) continue;
    Symbol name = e->LiteralSym(0);
    const DataNode& kind = e->Node(1);
    if (kind.Type() == kDataSymbol) {
      if (kind.LiteralSym() != K().script) plain.push_back(name);
    } else if (kind.Type() == kDataArray) {
      DataArray* k = kind.LiteralArray();
      // An empty array, or one that does not start with a symbol, gives the empty symbol, which
      // matches neither kind.
      Symbol head = k->Size() > 0 && k->Type(0) == kDataSymbol ? k->LiteralSym(0) : Symbol();
      if (head == K().array) {
        if (arrays) arrays->push_back(name);
      } else if (head == K().indent) {
        // The indent symbol sits at element 0, where a block has its key, so the same walk from
        // element 1 fits.
        Walk(k, plain, arrays, depth + 1);
      }
    }
  }
}
}  // namespace

DataArray* ClassEntry(Symbol cls) { return SystemConfig(K().objects, cls); }

// The definition is borrowed from the class's kept type list; a caller that stores it needs its
// own reference.
DataArray* FindTypeDef(Symbol cls, Symbol type) {
  if (type.Null()) return nullptr;
  DataArray* types = TypesOf(cls);
  if (!types) return nullptr;
  DataArray* def = types->FindArray(type, false);
  if (!def) {
    TheDebug.Notify(kNoticeObjects, "class '%s' has no type '%s'", cls, type);
  }
  return def;
}

bool IsASubclass(Symbol cls, Symbol base) {
  // The first two tests need no configuration, so they succeed even for a class without an entry.
  return base == K().object || cls == base || RecurseSuperClassesSearch(cls, base);
}

bool RecurseSuperClassesSearch(Symbol cls, Symbol base) { return SearchSupers(cls, base, 0); }

void RecurseSuperClasses(Symbol cls, std::vector<Symbol>& out) { CollectSupers(cls, out, 0); }

void ListSuperClasses(Symbol cls, std::vector<Symbol>& out) {
  RecurseSuperClasses(cls, out);
  out.push_back(K().object);
}

void WalkProps(DataArray* block, std::list<Symbol>& plain, std::list<Symbol>* arrays) {
  Walk(block, plain, arrays, 0);
}

void EditorBlockProps(DataArray* def, std::list<Symbol>& plain, std::list<Symbol>* arrays) {
  // A missing editor block arrives in Walk as null and adds nothing.
  if (def) WalkProps(def->FindArray(K().editor, false), plain, arrays);
}

void ListProperties(std::list<Symbol>& plain, Symbol cls, Symbol type,
                    std::list<Symbol>* arrays) {
  if (!type.Null()) {
    // Looked up directly and not through FindTypeDef, so an unknown class or type gives no notice
    // at this step.
    DataArray* entry = ClassEntry(cls);
    DataArray* types = entry ? entry->FindArray(K().types, false) : nullptr;
    if (types) EditorBlockProps(types->FindArray(type, false), plain, arrays);
  }
  EditorBlockProps(ClassEntry(cls), plain, arrays);
  std::vector<Symbol> supers;
  ListSuperClasses(cls, supers);
  // Names are appended without a check for duplicates, so a property in both a class's and a
  // superclass's block appears twice.
  for (Symbol s : supers) EditorBlockProps(ClassEntry(s), plain, arrays);
}

void InitObject(Cvn::Object* obj) {
  if (!obj) return;
  DataArray* entry = ClassEntry(obj->ClassName());
  DataArray* init = entry ? entry->FindArray(K().init, false) : nullptr;
  // Starts at element 1, past the init key. Only the object's own class is looked at; init scripts
  // of its superclasses are not run from here.
  if (init) init->ExecuteScript(1, obj, nullptr, 0);
}
