// OutfitLoader: categories and outfits from the type definition, selection and the restrictions
// shown outfits impose, the saved form, and the loading and merging of the outfits' files.
#include "character/OutfitLoader.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "character/CharClipGroup.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Tex.h"
#include "render/Trans.h"
#include "render/Utl.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/LoadMgr.h"

// Shared by every OutfitLoader. While it is set, loads still run and still clear the category's
// old objects, but nothing is merged, mCurrent stays as it was, and the started and loaded
// messages are not sent.
bool OutfitLoader::sDisableAll = false;
// Called first in the destructor, while the categories and the queue are still whole.
OutfitLoader::GoneHook* OutfitLoader::sGoneHook = nullptr;

namespace {
// PreLoad branches on this number: below 2 each outfit carries one more byte, and revision 2 alone
// has a string in each category.
constexpr int kOutfitLoaderRev = 3;
// The empty outfit's name (made on first use: symbols need the symbol table).
Symbol OutfitNoneName() {
  static const Symbol sNone("none");
  return sNone;
}

// The load of an empty outfit: it reads nothing, and reports on its first poll.
class OutfitNoneLoader : public Loader {
 public:
  OutfitNoneLoader(const FilePath& file, LoaderPos pos, OutfitLoader* owner) : Loader(file, pos), mOwner(owner) {}
  // Stays false for the loader's whole life, since its first poll reports to the owner and then
  // deletes it.
  bool IsLoaded() const override { return false; }
  // The owner forgets this loader before anything else it does, so it is deleted here only.
  void PollLoading() override {
    mOwner->NoneFinishedLoading(this);
    delete this;
  }

 private:
  OutfitLoader* mOwner;
};

// A child array of def keyed by key; null without def or when absent.
DataArray* OutfitFind(DataArray* def, Symbol key) {
  if (!def) return nullptr;
  return def->FindArray(key, false);
}

// The keys of the type definition, made once.
struct OutfitKeys {
  Symbol category{"category"}, exclusions{"exclusions"}, path{"path"}, proxy{"proxy"}, mergeSubdirs{"merge_subdirs"},
      outfits{"outfits"}, hidden{"hidden"}, hide{"hide"}, unhide{"unhide"}, desire{"desire"};
};
const OutfitKeys& OKeys() {
  static const OutfitKeys sKeys;
  return sKeys;
}

// Element 0 of a definition as a symbol; the empty symbol when it is no text.
Symbol OutfitHeadName(const DataArray* def) {
  if (!def || def->Size() < 1) return Symbol();
  const DataNode& n = def->Node(0);
  if (n.Type() == kDataSymbol) return n.LiteralSym();
  return n.Type() == kDataString ? Symbol(n.LiteralStr()) : Symbol();
}

// Node i of a, when it is an array.
DataArray* OutfitArrayAt(DataArray* a, int i) {
  if (!a || i >= a->Size() || a->Type(i) != kDataArray) return nullptr;
  return a->Node(i).LiteralArray();
}

bool OutfitIsText(const DataNode& n) { return n.Type() == kDataSymbol || n.Type() == kDataString; }

// Keeps each category once, in the order first touched, so ReshowChanged tries it a single time
// however many entries name it.
void OutfitTouch(std::vector<OutfitLoader::Category*>& changed, OutfitLoader::Category* c) {
  if (std::find(changed.begin(), changed.end(), c) == changed.end()) changed.push_back(c);
}

// Counters and indices are kept in a signed byte.
int8_t OutfitByte(int v) { return int8_t(std::clamp(v, -128, 127)); }
}  // namespace

// ---- Outfits and categories -----------------------------------------------------------------

void OutfitLoader::Outfit::SetDef(DataArray* def) {
  mDef = def;
  mName = OutfitHeadName(def);
}

// An index of -1 means no outfit. The owner given to mObjects is also what Owner() casts back to
// the loader.
OutfitLoader::Category::Category(Cvn::Object* owner)
    : mSelected(-1),
      mDef(nullptr),
      mDesired(-1),
      mShown(-1),
      mCurrent(-1),
      mTrying(false),
      mChanged(false),
      mProxy(false),
      mMergeSubdirs(true),
      mObjects(owner) {}

void OutfitLoader::Category::SetDef(DataArray* def) {
  mDef = def;
  mName = OutfitHeadName(def);
}

// An integer is returned without a range check, so callers pass the result through HasOutfit
// before indexing. For a repeated name the first outfit wins, and a name not found gives -1, which
// is shown as none.
int OutfitLoader::Category::GetOutfitIndex(const DataNode& node, bool) const {
  const DataNode& n = node.Evaluate();
  if (n.Type() == kDataInt) return n.LiteralInt();
  if (!OutfitIsText(n)) return -1;
  Symbol name = n.Type() == kDataSymbol ? n.LiteralSym() : Symbol(n.LiteralStr());
  for (size_t i = 0; i < mOutfits.size(); i++) {
    if (mOutfits[i].Name() == name) return int(i);
  }
  return -1;
}

Symbol OutfitLoader::Category::OutfitName(int index) const {
  return HasOutfit(index) ? mOutfits[size_t(index)].Name() : OutfitNoneName();
}

DataNode OutfitLoader::Category::OutfitList() const {
  DataArray* a = new DataArray(int(mOutfits.size()));
  for (size_t i = 0; i < mOutfits.size(); i++) a->Node(int(i)) = mOutfits[i].Name();
  DataNode n(a, kDataArray);
  // The node holds the array by now, so the reference held since its creation can go.
  a->Release();
  return n;
}

void OutfitLoader::Category::Clear(bool mark) {
  // Each deleted object leaves the list itself (and any other entry of it with it).
  while (!mObjects.empty()) {
    Cvn::Object* o = mObjects.back();
    mObjects.pop_back();
    delete o;
  }
  // Marking makes the next ChangeOutfit queue the category again. The finishing loads pass false,
  // because the new outfit's objects follow at once.
  if (mark) mChanged = true;
}

OutfitLoader* OutfitLoader::Category::Owner() const { return dynamic_cast<OutfitLoader*>(mObjects.Owner()); }

// ---- The loader -----------------------------------------------------------------------------

OutfitLoader::OutfitLoader()
    : mCategories(this),
      mExclusions(nullptr),
      mShowFilter(nullptr),
      mMergeBackObj(this),
      mAsync(false),
      mNoSync(false),
      mCurLoader(nullptr),
      mCallback(this),
      mHeldDef(nullptr),
      mMergeDest(nullptr),
      mMergeFrom(nullptr),
      mCancels(0),
      mErased(0) {}

OutfitLoader::~OutfitLoader() {
  // The hook runs before anything is torn down. The held definition is released last, because the
  // categories' definitions point into it.
  if (sGoneHook) sGoneHook(this);
  Clear();
  mCategories.clear();
  if (mHeldDef) mHeldDef->Release();
}

// Rebuilds the categories from def and keeps def alive for them. Element 0 of each list is its
// key, so entry i is read from element i + 1. A repeated call with the same number of categories
// reuses their slots, which keeps the queue's pointers good.
void OutfitLoader::BuildCategories(DataArray* def) {
  mExclusions = OutfitFind(def, OKeys().exclusions);
  DataArray* cats = OutfitFind(def, OKeys().category);
  int count = cats ? cats->Size() - 1 : 0;
  if (!cats) {
    TheDebug.Notify(kNoticeChar, "%s: type %s has no \"category\" list; it has no categories",
                    Cvn::PathName(this), def->ForceSym(0).Str());
  }
  if (count > kMaxCategories) {
    TheDebug.Notify(kNoticeChar, "%s: %d categories; only the first %d are kept", Cvn::PathName(this), count,
                    kMaxCategories);
    count = kMaxCategories;
  }
  // The queue points into the categories.
  if (size_t(count) != mCategories.size()) DropLoads();
  mCategories.resize(size_t(count));
  for (int i = 0; i < count; i++) {
    Category& c = mCategories[size_t(i)];
    c.SetDef(OutfitArrayAt(cats, i + 1));
    // The slot stays, without a path or outfits, so that the categories after it keep their
    // indices.
    if (!c.mDef) TheDebug.Notify(kNoticeChar, "%s: category %d is not a list", Cvn::PathName(this), i);
    DataArray* path = OutfitFind(c.mDef, OKeys().path);
    c.mPath = path && path->Size() > 1 && OutfitIsText(path->Node(1)) ? path->Node(1).LiteralStr() : "";
    // Set anew, so a category that is rebuilt does not inherit these options from the definition
    // before.
    c.mProxy = false;
    c.mMergeSubdirs = true;
    if (c.mDef) {
      c.mDef->FindData(OKeys().proxy, c.mProxy, false);
      c.mDef->FindData(OKeys().mergeSubdirs, c.mMergeSubdirs, false);
    }
    DataArray* outfits = OutfitFind(c.mDef, OKeys().outfits);
    int n = outfits ? outfits->Size() - 1 : 0;
    if (n > kMaxOutfits) {
      TheDebug.Notify(kNoticeChar, "%s: category %s has %d outfits; only the first %d are kept",
                      Cvn::PathName(this), c.Name().Str(), n, kMaxOutfits);
      n = kMaxOutfits;
    }
    c.mOutfits.assign(size_t(n), Outfit());
    for (int j = 0; j < n; j++) c.mOutfits[size_t(j)].SetDef(OutfitArrayAt(outfits, j + 1));
  }
  // Added before the old one is released, so building again from the same definition cannot free
  // it in between. The release comes after the categories point into the new one.
  def->AddRef();
  if (mHeldDef) mHeldDef->Release();
  mHeldDef = def;
}

void OutfitLoader::SetTypeDef(DataArray* def) {
  // Without a definition the categories stay, still pointing into the one they were built from.
  if (def) {
    // The script variable "me" names this loader while the definition is read and the first
    // outfits are chosen, then gets its former value back.
    DataNode* me = DataVariable(Symbol("me"));
    DataNode oldMe = *me;
    *me = DataNode(static_cast<Cvn::Object*>(this));
    BuildCategories(def);
    Reset();
    *me = oldMe;
  }
  Cvn::Object::SetTypeDef(def);
}

// ---- Selection and restrictions -------------------------------------------------------------

void OutfitLoader::Reset() {
  // Every category is emptied before the first is selected below. In a single pass, a later
  // category would wipe the counters that an earlier selection had just set on it.
  for (Category& c : mCategories) {
    c.mSelected = c.mDesired = c.mShown = c.mCurrent = -1;
    c.mTrying = false;
    c.mChanged = true;
    for (Outfit& o : c.mOutfits) {
      // A hidden outfit starts at 1, so one shown outfit that unhides it brings the counter to 0
      // and makes it showable.
      o.mHidden = OutfitFind(o.mDef, OKeys().hidden) ? 1 : 0;
      o.mExcluded = 0;
    }
  }
  for (Category& c : mCategories) Select(&c, 0, 1);
}

// Shows the outfit, or the next showable one in the given direction. Exclusions are ignored for a
// direct choice; the categories it excludes are the ones that give way, in ReshowChanged. An index
// the category does not hold means none.
void OutfitLoader::Select(Category* c, int outfit, int direction) {
  if (!c) return;
  if (!c->HasOutfit(outfit)) outfit = -1;
  c->mSelected = outfit;
  c->mDesired = -1;
  bool ok = TryShow(c, outfit, direction, true);
  // The selection follows what is really shown. If that is none, the request is kept, so
  // ReshowChanged can try it again once the restrictions change.
  if (ok && c->mShown != -1) c->mSelected = c->mShown;
}

void OutfitLoader::Select(Symbol category, Symbol outfit, int direction) {
  Category* c = FindCategory(category, false);
  if (c) Select(c, c->GetOutfitIndex(DataNode(outfit), false), direction);
}

// Element 0 is skipped; the rest are pairs of category and outfit. They are applied in order, so a
// later pair's restrictions can still change what an earlier one shows. Malformed pairs and
// unknown categories are passed over.
void OutfitLoader::SetPrefab(const DataArray* prefab) {
  if (!prefab) return;
  for (int i = 1; i < prefab->Size(); i++) {
    DataArray* pair = OutfitArrayAt(const_cast<DataArray*>(prefab), i);
    if (!pair || pair->Size() < 2) continue;
    Category* c = pair->Type(0) == kDataSymbol ? FindCategory(pair->LiteralSym(0), false) : nullptr;
    if (c) Select(c, c->GetOutfitIndex(pair->Node(1), false), 1);
  }
}

OutfitLoader::Category* OutfitLoader::FindCategory(Symbol name, bool) {
  for (Category& c : mCategories) {
    if (c.Name() == name) return &c;
  }
  return nullptr;
}

int OutfitLoader::FindCategoryIndex(Symbol name, bool) {
  for (size_t i = 0; i < mCategories.size(); i++) {
    if (mCategories[i].Name() == name) return int(i);
  }
  return -1;
}

int OutfitLoader::FindOutfitIndex(Symbol category, Symbol outfit) {
  Category* c = FindCategory(category, false);
  return c ? c->GetOutfitIndex(DataNode(outfit), false) : -1;
}

namespace {
// The category an entry names (element 0), or null.
OutfitLoader::Category* OutfitEntryCategory(OutfitLoader* l, DataArray* entry) {
  Symbol name = OutfitHeadName(entry);
  return name.Null() ? nullptr : l->FindCategory(name, false);
}

// Calls f on every outfit an entry names: all of its category's without names.
template <class F>
void OutfitForEntry(OutfitLoader::Category* c, DataArray* entry, F f) {
  if (entry->Size() == 1) {
    for (OutfitLoader::Outfit& o : c->mOutfits) f(o);
    return;
  }
  // Unknown names are passed over. A name given twice counts twice, which stays balanced because
  // lifting walks the same entry with the opposite delta.
  for (int m = 1; m < entry->Size(); m++) {
    int i = c->GetOutfitIndex(entry->Node(m), false);
    if (c->HasOutfit(i)) f(c->mOutfits[size_t(i)]);
  }
}
}  // namespace

// True when the outfit c shows now is named by the entries. An entry with a category alone matches
// whatever outfit is shown, but showing none matches nothing.
bool OutfitLoader::IsMatch(DataArray* entries, Category* c) {
  if (!entries || !c || !c->HasOutfit(c->mShown)) return false;
  for (int k = 0; k < entries->Size(); k++) {
    DataArray* entry = OutfitArrayAt(entries, k);
    // A malformed entry gives a null category and is skipped here, before it is used below.
    if (OutfitEntryCategory(this, entry) != c) continue;
    if (entry->Size() == 1) return true;
    for (int m = 1; m < entry->Size(); m++) {
      if (c->GetOutfitIndex(entry->Node(m), false) == c->mShown) return true;
    }
  }
  return false;
}

// None can be shown at all times. Hidden outfits are barred even when exclusions are ignored, and
// a counter at or below 0 does not bar. The filter is asked last, so it can refuse more but cannot
// allow what the counters refuse.
bool OutfitLoader::CanShow(Category* c, int i, bool ignoreExclusions) {
  if (i < 0) return true;
  if (!c->HasOutfit(i)) return false;
  const Outfit& o = c->mOutfits[size_t(i)];
  if (o.mHidden > 0) return false;
  if (!ignoreExclusions && o.mExcluded > 0) return false;
  return mShowFilter ? mShowFilter(this, c, i, ignoreExclusions) : true;
}

// Walks from outfit i to the first showable one, swaps the restrictions of the old outfit for
// those of the new, and reshows the categories they touched. The result is false when an outfit
// was put on and then barred by the effects of wearing it.
bool OutfitLoader::TryShow(Category* c, int i, int direction, bool ignoreExclusions) {
  if (!c) return false;
  // Restrictions can lead back here through ReshowChanged. A category already being tried answers
  // true and changes nothing, which ends the circle.
  if (c->mTrying) return true;
  if (!c->HasOutfit(i)) i = -1;
  const int step = direction > 0 ? 1 : -1;
  const int count = int(c->mOutfits.size());
  const int start = i;
  c->mTrying = true;
  bool result = true;
  for (;;) {
    // Only a real outfit can be unshowable, so count is not 0 here.
    while (!CanShow(c, i, ignoreExclusions)) {
      // Adding count before the second remainder keeps the index positive: of 4 outfits, stepping
      // back from 0 gives ((-1) % 4 + 4) % 4 = 3. Coming round to the start means nothing can be
      // shown.
      i = ((i + step) % count + count) % count;
      if (i == start) {
        i = -1;
        break;
      }
    }
    if (i == c->mShown) break;
    std::vector<Category*> changed;
    // Lifted while mShown still names the old outfit, since ChangeRestrictions reads it. Lifting
    // and imposing share one list, so the other categories are reshown once, after both are done.
    ChangeRestrictions(c, -1, changed);
    c->mShown = i;
    c->mChanged = true;
    ChangeRestrictions(c, 1, changed);
    ReshowChanged(changed);
    // The new outfit's own restrictions, or those of a category reshown because of it, may bar it
    // now. The loop then moves on from i. None is showable, so the search ends there at the
    // latest.
    if (CanShow(c, i, ignoreExclusions)) break;
    result = false;
  }
  // The search ended on none, but it was the shown outfit's own restrictions (an exclusion naming
  // itself) that barred it, and showing none lifted them: the first outfit allowed now is worn
  // after all, rather than none.
  if (c->mShown == -1 && start >= 0 && count > 0) {
    int j = start < 0 ? 0 : start;
    // Looks at each outfit at most once. The check is repeated after the loop because it can also
    // end by running out of outfits.
    for (int k = 0; k < count && !CanShow(c, j, ignoreExclusions); k++) j = ((j + step) % count + count) % count;
    if (CanShow(c, j, ignoreExclusions)) {
      std::vector<Category*> changed;
      c->mShown = j;
      c->mChanged = true;
      // There is nothing to lift first, as none was shown.
      ChangeRestrictions(c, 1, changed);
      ReshowChanged(changed);
    }
  }
  c->mTrying = false;
  return result;
}

// A desired outfit comes before the category's own selection, and exclusions count here. Because
// mSelected is not changed, a category returns to its chosen outfit once nothing bars it.
void OutfitLoader::ReshowChanged(std::vector<Category*>& changed) {
  for (size_t k = 0; k < changed.size(); k++) {
    Category* c = changed[k];
    TryShow(c, c->mDesired != -1 ? c->mDesired : c->mSelected, 1, false);
  }
}

// A delta of 1 imposes the shown outfit's restrictions and -1 lifts them, so both calls must see
// the same mShown. Unhiding runs the other way: an outfit whose hidden counter is 1 goes to 0 when
// imposed and back to 1 when lifted.
void OutfitLoader::ChangeRestrictions(Category* c, int delta, std::vector<Category*>& changed) {
  if (!c->HasOutfit(c->mShown)) return;
  DataArray* d = c->mOutfits[size_t(c->mShown)].mDef;
  UpdateHide(OutfitFind(d, OKeys().hide), delta, changed);
  UpdateHide(OutfitFind(d, OKeys().unhide), -delta, changed);
  UpdateExclude(c, delta, changed);
  UpdateDesire(OutfitFind(d, OKeys().desire), delta, changed);
}

void OutfitLoader::UpdateHide(DataArray* list, int delta, std::vector<Category*>& changed) {
  if (!list) return;
  for (int k = 1; k < list->Size(); k++) {
    DataArray* entry = OutfitArrayAt(list, k);
    Category* c = OutfitEntryCategory(this, entry);
    if (!c) continue;
    OutfitForEntry(c, entry, [delta](Outfit& o) { o.mHidden += delta; });
    OutfitTouch(changed, c);
  }
}

// Each exclusion has two sides. When the shown outfit matches one, the outfits on the other are
// excluded. If it matches both, only the second side is excluded, the same way for imposing and
// lifting.
void OutfitLoader::UpdateExclude(Category* c, int delta, std::vector<Category*>& changed) {
  if (!mExclusions) return;
  for (int k = 1; k < mExclusions->Size(); k++) {
    DataArray* pair = OutfitArrayAt(mExclusions, k);
    DataArray* a = OutfitArrayAt(pair, 0);
    DataArray* b = OutfitArrayAt(pair, 1);
    if (!a || !b) continue;
    if (IsMatch(a, c)) {
      Exclude(b, delta, changed);
    } else if (IsMatch(b, c)) {
      Exclude(a, delta, changed);
    }
  }
}

void OutfitLoader::Exclude(DataArray* entries, int delta, std::vector<Category*>& changed) {
  // Starts at 0, unlike the hide and desire lists, because a side of an exclusion has no key in
  // front.
  for (int k = 0; k < entries->Size(); k++) {
    DataArray* entry = OutfitArrayAt(entries, k);
    Category* c = OutfitEntryCategory(this, entry);
    if (!c) continue;
    OutfitForEntry(c, entry, [delta](Outfit& o) { o.mExcluded += delta; });
    OutfitTouch(changed, c);
  }
}

// A desire is one value and not a counter: the latest one imposed replaces any before it, and
// lifting sets it back to -1. The category is touched in both cases, so it is shown again.
void OutfitLoader::UpdateDesire(DataArray* list, int delta, std::vector<Category*>& changed) {
  if (!list) return;
  for (int k = 1; k < list->Size(); k++) {
    DataArray* pair = OutfitArrayAt(list, k);
    Category* c = OutfitEntryCategory(this, pair);
    if (!c) continue;
    int want = delta < 0 || pair->Size() < 2 ? -1 : c->GetOutfitIndex(pair->Node(1), false);
    c->mDesired = c->HasOutfit(want) ? want : -1;
    OutfitTouch(changed, c);
  }
}

// ---- Saved form -----------------------------------------------------------------------------

void OutfitLoader::Save(BinStream& s) {
  s << int32_t(kOutfitLoaderRev);
  Cvn::Object::Save(s);
  WriteFilePath(s, mDirectory);
  s << int16_t(mCategories.size());
  for (const Category& c : mCategories) {
    // Categories and outfits are stored by position, without names, so PreLoad can match them only
    // by count and index. Values are clamped to a signed byte: a counter of 200 is written as 127.
    s << OutfitByte(c.mSelected) << OutfitByte(c.mShown) << int16_t(c.mOutfits.size());
    for (const Outfit& o : c.mOutfits) s << OutfitByte(o.mHidden) << OutfitByte(o.mExcluded);
  }
}

void OutfitLoader::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void OutfitLoader::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  // Refused before any of the record is applied, so the loader keeps its present state.
  if (rev < 0 || rev > kOutfitLoaderRev) {
    SceneDamage(s, MakeString("%s: outfit loader revision %d is not one this program reads", Cvn::PathName(this), rev));
    return;
  }
  Cvn::Object::Load(s);
  ReadFilePath(s, mDirectory);
  int16_t count = 0;
  s >> count;
  // Read whole before anything is applied: a damaged record changes nothing.
  struct Stored {
    int selected, shown;
    std::vector<std::pair<int8_t, int8_t>> counters;
  };
  std::vector<Stored> stored;
  for (int i = 0; i < count && !s.Fail(); i++) {
    int8_t selected = 0, shown = 0;
    s >> selected >> shown;
    if (rev == 2) {
      char skipped[256];
      s.ReadString(skipped, sizeof(skipped));
    }
    int16_t n = 0;
    s >> n;
    // A negative count cannot be skipped over, so reading stops with the categories untouched.
    if (n < 0) {
      SceneDamage(s, MakeString("%s: a category stores %d outfits", Cvn::PathName(this), int(n)));
      return;
    }
    Stored st{selected, shown, {}};
    for (int j = 0; j < n && !s.Fail(); j++) {
      if (rev < 2) {
        int8_t retired = 0;
        s >> retired;
      }
      int8_t hidden = 0, excluded = 0;
      s >> hidden >> excluded;
      st.counters.emplace_back(hidden, excluded);
    }
    stored.push_back(std::move(st));
  }
  if (s.Fail()) return;
  // Without names, a different number of categories leaves nothing to match by, so the defaults
  // are chosen instead. A negative count ends here too, as no category list has that size.
  if (count != int(mCategories.size())) {
    Reset();
  } else {
    bool untrusted = false;
    for (size_t i = 0; i < mCategories.size(); i++) {
      Category& c = mCategories[i];
      // The entry exists, because the counts are equal and the stream did not fail.
      const Stored& st = stored[i];
      const int n = int(c.mOutfits.size());
      c.mChanged = true;
      c.mSelected = st.selected;
      c.mShown = st.shown;
      c.mTrying = false;
      // More outfits than the category has, or an index it cannot hold: not trusted.
      if (int(st.counters.size()) > n || st.selected < -1 || st.selected >= n || st.shown < -1 || st.shown >= n) {
        untrusted = true;
      }
      for (int j = 0; j < n; j++) {
        // Outfits past the end of a shorter stored list start with no restrictions; that alone
        // does not make the record untrusted.
        bool has = j < int(st.counters.size());
        c.mOutfits[size_t(j)].mHidden = has ? st.counters[size_t(j)].first : 0;
        c.mOutfits[size_t(j)].mExcluded = has ? st.counters[size_t(j)].second : 0;
      }
    }
    if (untrusted) {
      // Taken from the record, since Reset overwrites the selections. Each is capped at the last
      // outfit: a stored 5 in a category of 3 becomes 2. Selecting them again rebuilds the
      // counters from the definition.
      std::vector<int> selections;
      for (size_t i = 0; i < mCategories.size(); i++) {
        selections.push_back(std::min(stored[i].selected, int(mCategories[i].mOutfits.size()) - 1));
      }
      Reset();
      for (size_t i = 0; i < mCategories.size(); i++) Select(&mCategories[i], selections[i], 1);
    }
  }
  // Queues the files of the changed categories without waiting for them. For a batch started here,
  // CheckDone leaves out SyncObjects.
  StartLoadInternal(true, true);
}

void OutfitLoader::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const OutfitLoader* l = dynamic_cast<const OutfitLoader*>(from);
  if (!l || l == this) return;
  // The queue points into the categories that are about to be replaced.
  DropLoads();
  mExclusions = l->mExclusions;
  mDirectory = l->mDirectory;
  mCategories = l->mCategories;
  // The copied categories point into the other loader's definition, so this loader holds it too.
  // Adding before releasing also covers the case where both already hold the same one.
  if (l->mHeldDef) l->mHeldDef->AddRef();
  if (mHeldDef) mHeldDef->Release();
  mHeldDef = l->mHeldDef;
}

// ---- Loading --------------------------------------------------------------------------------

namespace {
// Polls the load manager until done() holds. With nothing left to poll it cannot get there: the
// wait ends with a notice rather than never.
template <class F>
void OutfitPollUntil(F done, const char* who) {
  float period = TheLoadMgr.Period();
  // A period of zero or less is raised to 10 for the length of the wait and put back at the end.
  if (period <= 0) TheLoadMgr.SetPeriod(10);
  while (!done()) {
    if (TheLoadMgr.Loading().empty()) {
      TheDebug.Notify(kNoticeChar, "%s: its loads stopped before they were done", who);
      break;
    }
    TheLoadMgr.Poll();
  }
  if (period <= 0) TheLoadMgr.SetPeriod(period);
}
}  // namespace

// Queues the changed categories and starts the first load. If one is already running, the new
// entries wait for CheckDone to reach them, under the running batch's mAsync and mNoSync, and the
// call returns without waiting even when async is false.
void OutfitLoader::StartLoadInternal(bool async, bool noSync) {
  ChangeOutfit(async, noSync);
  if (mQueue.empty() || mCurLoader) return;
  mAsync = async;
  mNoSync = noSync;
  LaunchNextLoader();
  if (!async) OutfitPollUntil([this] { return mQueue.empty(); }, Cvn::PathName(this));
}

void OutfitLoader::ChangeOutfit(bool async, bool noSync) {
  static Message& sMsg = *new Message(Symbol("change_outfit"), 0, 0);
  sMsg.Arg(0) = DataNode(int(async));
  sMsg.Arg(1) = DataNode(int(noSync));
  // The type's handler runs before the changed categories are gathered, so outfits it selects join
  // this batch.
  HandleType(sMsg);
  for (Category& c : mCategories) {
    if (c.mChanged) MergeVeskFile(c);
  }
}

// Queues the changed categories and orders the waiting files by path, but starts no load itself.
void OutfitLoader::SortLoad() {
  for (Category& c : mCategories) {
    if (c.mChanged) MergeVeskFile(c);
  }
  SortQueue([](const LoaderDesc& a, const LoaderDesc& b) { return std::strcmp(a.mPath.c_str(), b.mPath.c_str()) < 0; });
}

void OutfitLoader::SortQueue(bool (*less)(const LoaderDesc& a, const LoaderDesc& b)) {
  // The entry being loaded stays first; equal entries keep their order.
  auto from = mQueue.begin();
  if (mCurLoader && from != mQueue.end()) ++from;
  // A list sorts only as a whole, so the part that may move is cut out, sorted and joined on
  // again. Splicing moves the nodes themselves, and pointers to the entries stay valid.
  std::list<LoaderDesc> rest;
  rest.splice(rest.begin(), mQueue, from, mQueue.end());
  rest.sort(less);
  mQueue.splice(mQueue.end(), rest);
}

// Deletes the objects the outfits brought and marks every category changed, so the next start
// loads them again.
void OutfitLoader::Clear() {
  for (Category& c : mCategories) c.Clear(true);
  DropLoads();
}

void OutfitLoader::DropLoads() {
  // Both counts change, so a handler that ends up here from inside FinishLoading or
  // NoneFinishedLoading is noticed when it returns.
  mCancels++;
  mErased++;
  ::Loader* l = mCurLoader;
  // Forgotten before it is deleted: a report from the dying loader would then fail the check
  // against mCurLoader.
  mCurLoader = nullptr;
  mQueue.clear();
  if (l) DeleteLoader(l);
}

void OutfitLoader::DeleteLoader(::Loader* l) { delete l; }

// Finds the file of an outfit. True with an empty path means that there is nothing to load, and
// false means that the name was refused. For the outfit "coat" of a category "torso" without its
// own path, the default is torso/coat.vesk under mDirectory; a category with its own path holds
// the file directly.
bool OutfitLoader::CreatePath(FilePath& out, const Category& c, Symbol outfit) {
  out = FilePath();
  String file;
  if (outfit == OutfitNoneName()) {
    file = "none";
  } else {
    static Message& sMsg = *new Message(Symbol("create_path"), Symbol(), Symbol());
    sMsg.Arg(0) = outfit;
    sMsg.Arg(1) = c.Name();
    DataNode r = HandleType(sMsg);
    // Without a handler in the type, the file is named after the outfit.
    if (r.Type() == kDataUnhandled) {
      file = MakeString("%s.vesk", outfit.Str());
    } else if (OutfitIsText(r.Evaluate())) {
      file = r.Evaluate().LiteralStr();
    } else {
      TheDebug.Notify(kNoticeChar, "%s: \"create_path\" for %s answers no file name; nothing is loaded",
                      Cvn::PathName(this), outfit.Str());
      return false;
    }
  }
  if (file == "none") return true;
  String base(FileMakePath(FileRoot(), c.mPath.empty() ? mDirectory.c_str() : c.mPath.c_str()));
  String name(c.mPath.empty() ? MakeString("%s/%s", c.Name().Str(), file.c_str()) : file.c_str());
  // The root is shared by every FilePath, so it is changed only while the path is joined and put
  // back before any return.
  FilePath oldRoot = FilePath::sRoot;
  FilePath::sRoot.String::operator=(base);
  String joined(FileMakePath(base.c_str(), name.c_str()));
  FilePath::sRoot = oldRoot;
  // The file's name may come from the type's handler or from a scene: it stays in the data root.
  if (joined.empty() || LeavesDataRoot(joined.c_str())) {
    TheDebug.Notify(kNoticeChar, "%s: the file of %s %s, %s, lies outside the data root; it is not loaded",
                    Cvn::PathName(this), c.Name().Str(), outfit.Str(), joined.empty() ? name.c_str() : joined.c_str());
    return false;
  }
  // Assigned through String, so that FilePath's own assignment plays no part.
  out.String::operator=(joined);
  return true;
}

// Replaces the category's queued load with one for the outfit shown now. If the old one is already
// running, it is cancelled first.
void OutfitLoader::MergeVeskFile(Category& c) {
  // Cleared before CreatePath, whose handler may select again: a change made there stays marked
  // for the next round.
  c.mChanged = false;
  for (auto it = mQueue.begin(); it != mQueue.end(); ++it) {
    if (it->mCategory != &c) continue;
    // Only the first entry is ever being loaded.
    if (it == mQueue.begin() && mCurLoader && mCurLoader->LoaderFile() == it->mPath) {
      ::Loader* l = mCurLoader;
      // Counted as a cancel, which tells FinishLoading, if it is the caller further up, that the
      // file in its hands is no longer wanted.
      mCurLoader = nullptr;
      mCancels++;
      DeleteLoader(l);
    }
    mQueue.erase(it);
    mErased++;
    // Entries are added only below, after the old one is removed, so a category has at most one.
    // The iterator is also invalid once its entry is erased.
    break;
  }
  LoaderDesc e{FilePath(), &c, c.mShown};
  if (!CreatePath(e.mPath, c, c.OutfitName(c.mShown))) return;  // refused: the category keeps what it has
  // Even an empty outfit goes through the queue, because its turn there is what clears the
  // category's old objects.
  if (e.mPath.empty()) {
    e.mPath.String::operator=(FileMakePath(FileMakePath(FileRoot(), FileSystemRoot()), "char/none.vesk"));
  }
  mQueue.push_back(e);
}

void OutfitLoader::LaunchNextLoader() {
  LoaderDesc* e = Front();
  if (!e || mCurLoader) return;  // one load at a time
  LoaderPos pos = kLoadFront;
  ObjectDir* home = Dir();
  DirLoader* homeLoader = home ? home->GetLoader() : nullptr;
  if (homeLoader && !homeLoader->IsLoaded() && homeLoader->GetPos() == kLoadBack) pos = kLoadStacked;
  FilePath path = e->mPath;
  // A path that contains this name is not opened; the empty loader reports in its place.
  if (std::strstr(path.c_str(), "none.vesk")) {
    mCurLoader = new OutfitNoneLoader(path, pos, this);
  } else {
    mCurLoader = new DirLoader(path, pos, mCallback, nullptr, nullptr);
  }
  // Sent with mCurLoader already set, so a handler that starts a load only adds to the queue.
  if (!sDisableAll) {
    static Message& sMsg = *new Message(Symbol("on_outfit_load_started"), "");
    sMsg.Arg(0) = DataNode(path.c_str());
    HandleType(sMsg);
  }
}

namespace {
void OutfitSendLoaded(OutfitLoader* l, OutfitLoader::Category* c, ObjectDir* loaded) {
  static Message& sMsg = *new Message(Symbol("on_outfit_loaded"), Symbol(), 0);
  sMsg.Arg(0) = c->Name();
  sMsg.Arg(1) = DataNode(static_cast<Cvn::Object*>(loaded));
  l->HandleType(sMsg);
  // The message is kept between calls, and the directory may be deleted soon after this one, so it
  // must not stay in the argument.
  sMsg.Arg(1) = DataNode(0);
}

}  // namespace

void OutfitLoader::FinishLoading(DirLoader* dl) {
  // Only the load this loader runs is its to finish.
  LoaderDesc* e = Front();
  if (!dl || dl != mCurLoader || !e) return;
  // Copied out, because the handler called below may remove this entry from the queue.
  Category* c = e->mCategory;
  const int outfit = e->mOutfit;
  // The directory is ours now, and it owns its loader: letting it go lets go of both.
  ObjectDir* loaded = dl->GetDir();
  // The old outfit's objects go before the new ones come in, so the merge does not meet them under
  // the same names.
  c->Clear(false);
  ObjectDir* home = Dir();
  if (!sDisableAll && loaded) {
    const unsigned cancels = mCancels;
    OutfitSendLoaded(this, c, loaded);
    // Counted, not compared by address: a new load may sit where the cancelled one was.
    if (mCancels != cancels) {
      // The handler requeued the category: this file is not wanted any more.
      delete loaded;
      CheckDone();
      return;
    }
    if (!home) {
      TheDebug.Notify(kNoticeChar, "%s: the loader is in no directory; %s is not merged", Cvn::PathName(this),
                      dl->LoaderFile().c_str());
      delete loaded;
    } else if (ObjectDir* target = c->mProxy ? home->Find<ObjectDir>(loaded->Name(), false) : nullptr;
               target && target != loaded) {
      // A proxy category whose directory already exists in the home directory merges into that
      // one. It is synced by itself here, as CheckDone syncs only the home directory.
      ReserveToFit(loaded, target, 5);
      MyMergeDirs(loaded, target, c->mMergeSubdirs);
      target->SyncObjects();
      delete loaded;
    } else if (c->mProxy) {
      ReserveToFit(nullptr, home, 7);
      // With no directory of that name yet, the loaded one moves in whole. Listing it in mObjects
      // lets the next Clear delete it.
      loaded->SetName(loaded->Name(), home);
      c->mObjects.push_back(loaded);
    } else {
      ReserveToFit(loaded, home, 5);
      // The contents go straight into the home directory, and Filter lists the objects that are
      // new there. What is left of the loaded directory is then deleted.
      MyMergeDirs(loaded, home, c->mMergeSubdirs);
      delete loaded;
    }
    c->mCurrent = outfit;
  } else {
    delete loaded;
  }
  // Removed only after the merge, during which Filter finds the category through the front entry.
  mQueue.pop_front();
  mCurLoader = nullptr;
  CheckDone();
}

void OutfitLoader::NoneFinishedLoading(::Loader* loader) {
  LoaderDesc* e = Front();
  if (!loader || loader != mCurLoader || !e) return;
  // Forgotten first: the empty load deletes itself once this returns.
  mCurLoader = nullptr;
  Category* c = e->mCategory;
  const int outfit = e->mOutfit;
  c->Clear(false);
  // The current loader is already forgotten, so a requeue would not count as a cancel; only the
  // count of erased entries shows it.
  const unsigned erased = mErased;
  if (!sDisableAll) OutfitSendLoaded(this, c, nullptr);
  // A handler that requeued the category has removed this entry already.
  if (mErased == erased) {
    if (!sDisableAll) c->mCurrent = outfit;
    mQueue.pop_front();
  }
  CheckDone();
}

// The category keeps the objects and the mCurrent it had, and the queue moves on to the next file.
void OutfitLoader::FailedLoading(DirLoader* dl) {
  LoaderDesc* e = Front();
  if (!dl || dl != mCurLoader || !e) return;
  mCurLoader = nullptr;
  mQueue.pop_front();
  // A failed load has no directory to own it.
  DeleteLoader(dl);
  CheckDone();
}

// Runs after each load that ends. An asynchronous batch syncs the directory before every further
// load, so outfits appear one by one; a synchronous batch syncs once, when the queue is empty.
// With mNoSync set, neither happens.
void OutfitLoader::CheckDone() {
  if (mQueue.empty()) {
    if (!mNoSync) SyncObjects();
    return;
  }
  if (mCurLoader) return;
  if (!mNoSync && mAsync) SyncObjects();
  LaunchNextLoader();
}

void OutfitLoader::SyncObjects() {
  if (ObjectDir* d = Dir()) d->SyncObjects();
}

// Decides what happens to an object that meets one of the same name. The order counts: bones are
// settled by name before the checks on type. An object without a counterpart comes in as it is.
MergeFilter::Action OutfitLoader::MergeAction(Cvn::Object* from, Cvn::Object* to) {
  if (!to) return kMergeReplace;
  // The loaded directory itself stays out; only its message sinks are passed on to the target.
  if (from == mMergeFrom) {
    MsgSource* dest = dynamic_cast<MsgSource*>(to);
    MsgSource* src = dynamic_cast<MsgSource*>(from);
    if (dest && src) dest->MergeSinks(src);
    return kMergeKeep;
  }
  if (strncasecmp(from->Name(), "bone_", 5) == 0) {
    RndTransformable* t = dynamic_cast<RndTransformable*>(from);
    RndTransformable* parent = t ? t->TransParent() : nullptr;
    // A bone under another bone passes its content on, while the topmost one leaves the target's
    // as it is.
    return parent && strncasecmp(parent->Name(), "bone_", 5) == 0 ? kMergeContent : kMergeKeep;
  }
  if (dynamic_cast<RndGroup*>(to) || dynamic_cast<CharClipGroup*>(to)) return kMergeContent;
  if (dynamic_cast<RndMat*>(to)) return kMergeKeep;
  // A texture without a file of its own falls through to the checks below.
  if (RndTex* tex = dynamic_cast<RndTex*>(to); tex && !tex->File().empty()) return kMergeKeep;
  // The object found lives in another directory than the one merged into, so it is left alone.
  if (to->Dir() != mMergeDest) return kMergeKeep;
  return kMergeReplace;
}

MergeFilter::Action OutfitLoader::Filter(Cvn::Object* from, Cvn::Object* to) {
  Action a = MergeAction(from, to);
  // Only objects with no counterpart are listed for the category. One that replaced an existing
  // object is not, so the next Clear leaves it in place.
  if (a == kMergeReplace && !to) {
    if (LoaderDesc* e = Front()) e->mCategory->mObjects.push_back(from);
  }
  return a;
}

// MergeAction reads both directories while the merge runs. They are cleared afterwards because the
// caller deletes the source or moves on to other loads.
void OutfitLoader::MyMergeDirs(ObjectDir* from, ObjectDir* to, bool subdirs) {
  mMergeDest = to;
  mMergeFrom = from;
  MergeDirs(from, to, *this, subdirs);
  mMergeDest = nullptr;
  mMergeFrom = nullptr;
}

// ---- Messages and properties ----------------------------------------------------------------

OutfitLoader::Category* OutfitLoader::ArgCategory(DataArray* msg, int i) {
  if (i >= msg->Size()) return nullptr;
  const DataNode& n = msg->Evaluate(i);
  return OutfitIsText(n) ? FindCategory(Symbol(n.LiteralStr()), false) : nullptr;
}

DataNode OutfitLoader::OnListCategories(DataArray*) {
  // One element more than there are categories: the first holds the empty symbol, so category i is
  // at i + 1.
  DataArray* a = new DataArray(int(mCategories.size()) + 1);
  a->Node(0) = Symbol();
  for (size_t i = 0; i < mCategories.size(); i++) a->Node(int(i) + 1) = mCategories[i].Name();
  DataNode n(a, kDataArray);
  a->Release();
  return n;
}

DataNode OutfitLoader::OnStartLoad(DataArray* msg) {
  // Waits for the loads only when the message has exactly three elements and the last is 0.
  bool async = !(msg->Size() == 3 && msg->Int(2) == 0);
  StartLoad(async);
  return DataNode(0);
}

DataNode OutfitLoader::OnSelectAll(DataArray* msg) {
  int n = msg->Size() > 2 ? msg->Int(2) : 0;
  // The index is capped for each category: 5 picks the last of 3 outfits, and a category without
  // any gets -1. A negative index shows none everywhere.
  for (Category& c : mCategories) Select(&c, n < 0 ? -1 : std::min(n, int(c.mOutfits.size()) - 1), 1);
  return DataNode(0);
}

DataNode OutfitLoader::OnSelect(DataArray* msg) {
  if (msg->Size() < 4) return DataNode(0);
  // Both names must be text; otherwise the message is ignored and nothing changes.
  if (!OutfitIsText(msg->Evaluate(2)) || !OutfitIsText(msg->Evaluate(3))) return DataNode(0);
  Select(msg->ForceSym(2), msg->ForceSym(3), 1);
  return DataNode(0);
}

namespace {
Symbol OutfitArgSym(DataArray* msg, int i) {
  if (i >= msg->Size() || !OutfitIsText(msg->Evaluate(i))) return Symbol();
  return msg->ForceSym(i);
}
}  // namespace

// The shown answers follow a selection at once, while current_name waits for the load to finish.
// Without a known category they give -1 or none.
BEGIN_HANDLERS(OutfitLoader)
  HANDLE_EXPR(shown_index, ArgCategory(_msg, 2) ? ArgCategory(_msg, 2)->mShown : -1)
  HANDLE_EXPR(shown_name, ArgCategory(_msg, 2) ? ArgCategory(_msg, 2)->OutfitName(ArgCategory(_msg, 2)->mShown) : OutfitNoneName())
  HANDLE_EXPR(current_name, ArgCategory(_msg, 2) ? ArgCategory(_msg, 2)->OutfitName(ArgCategory(_msg, 2)->mCurrent) : OutfitNoneName())
  HANDLE(select, OnSelect)
  HANDLE_ACTION(set_prefab, SetPrefab(_msg->Size() > 2 ? _msg->Array(2) : nullptr))
  HANDLE(start_load, OnStartLoad)
  HANDLE_ACTION(clear, Clear())
  HANDLE_EXPR(find_category_index, FindCategoryIndex(OutfitArgSym(_msg, 2), _msg->Size() > 3 && _msg->Int(3) != 0))
  HANDLE_EXPR(find_outfit_index, FindOutfitIndex(OutfitArgSym(_msg, 2), OutfitArgSym(_msg, 3)))
  HANDLE_ACTION(reset, Reset())
  HANDLE(list_categories, OnListCategories)
  HANDLE_ACTION(merge_back, MergeBack())
  HANDLE(select_all, OnSelectAll)
  HANDLE_EXPR(is_loading, 0)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

bool PropSync(OutfitLoader::Category& c, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  const Symbol key = Cvn::PathKey(path, i);
  static const Symbol kName("name"), kSelected("selected_outfit"), kShown("shown_outfit"), kDesired("desired_outfit"),
      kPath("path"), kList("list_outfits");
  // The properties are plain values, so a longer path or an operation on lists is refused.
  if (i + 1 != path->Size() || !ScalarOp(op)) return false;
  const bool get = op == kPropGet;
  if (key == kName) {
    if (get) val = c.Name();
  } else if (key == kSelected) {
    if (get) {
      val = c.OutfitName(c.mSelected);
    } else if (OutfitLoader* l = c.Owner()) {
      const DataNode& v = val.Evaluate();
      // Setting the selection also starts its load. A value that is not text selects none. The
      // other properties accept a set and ignore it.
      l->Select(&c, OutfitIsText(v) ? c.GetOutfitIndex(DataNode(Symbol(v.LiteralStr())), false) : -1, 1);
      l->StartLoad(true);
    }
  } else if (key == kShown) {
    if (get) val = c.OutfitName(c.mShown);
  } else if (key == kDesired) {
    if (get) val = c.OutfitName(c.mDesired);
  } else if (key == kPath) {
    if (get) val = DataNode(c.mPath);
  } else if (key == kList) {
    val = c.OutfitList();
  } else {
    return false;
  }
  return true;
}

BEGIN_PROPSYNCS(OutfitLoader)
  SYNC_PROP(directory, mDirectory)
  {
    OBJ_NAME_MATCHES(categories) {
      // The queue points into the categories: a list that moves drops the loads queued.
      const Category* data = mCategories.data();
      const size_t size = mCategories.size();
      bool r = PropSync(mCategories, _val, _prop, _i + 1, _op);
      // Both are compared, because a list can change its size without moving in memory.
      if (mCategories.data() != data || mCategories.size() != size) DropLoads();
      return r;
    }
  }
  // Reached through one loader, but the switch holds for all of them.
  SYNC_PROP_SET(disable_all, sDisableAll ? 1 : 0, sDisableAll = _val.Int() != 0)
  SYNC_PROP(merge_back_obj, mMergeBackObj)
END_PROPSYNCS
