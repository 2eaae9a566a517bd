// StoreFilter: the filter's levels read once from its definition; its include script run per
// offer.
#include "frontend/store/StoreFilter.h"

#include <algorithm>

#include "frontend/store/StoreSort.h"
#include "platform/Debug.h"
#include "render/Dir.h"
#include "render/Mat.h"
#include "script/PropSync.h"
#include "ui/UILabel.h"
#include "ui/UIListSlots.h"

namespace {

// A filter's levels nest no deeper than this, whatever the configuration says.
constexpr int kMaxSubLevels = 16;

// A missing material, or a null dir, costs a notice and gives null; the caller stores that null as
// it is.
RndMat* FilterMat(RndDir* dir, const char* name, const char* who) {
  RndMat* mat = dir ? dir->Find<RndMat>(name, false) : nullptr;
  if (!mat) TheDebug.Notify(kNoticeUI, "%s: the list's look has no %s", who, name);
  return mat;
}

}  // namespace

// ---- SelectedFilter ----------------------------------------------------------------------------

Symbol SelectedFilter::Filter(int i) const { return i >= 0 && i < int(mStack.size()) ? mStack[size_t(i)] : Symbol(); }

BEGIN_HANDLERS(SelectedFilter)
  HANDLE_EXPR(filter, Filter(_msg->Int(2)))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(SelectedFilter)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- StoreFilter -------------------------------------------------------------------------------

StoreFilter::StoreFilter(DataArray* def) : mDef(def) {
  // Each level's definition lies inside the one before, so the walk goes down through nested sub
  // arrays: a filter whose sub holds another sub gives level 0 and level 1. It ends at the first
  // array without a sub, or after 16 levels.
  DataArray* at = def;
  while (at && int(mSubFilters.size()) < kMaxSubLevels) {
    DataArray* sub = at->FindArray("sub", false);
    if (!sub) break;
    SubStoreFilter level;
    // A level without a usable key or options is still added, with those parts empty, so that an
    // index into mSubFilters stays equal to the nesting depth.
    if (sub->Size() > 1 && sub->Type(1) == kDataSymbol) level.mKey = sub->LiteralSym(1);
    DataArray* options = sub->FindArray("options", false);
    if (options && options->Size() > 1 && options->Type(1) == kDataArray) {
      // The options are one array inside the options entry, with no key of its own, so they are
      // read from index 0, unlike the sorts, which follow their key directly.
      DataArray* list = options->Node(1).LiteralArray();
      for (int i = 0; i < list->Size(); i++) {
        if (list->Type(i) == kDataSymbol) level.mOptions.push_back(list->LiteralSym(i));
      }
    }
    mSubFilters.push_back(level);
    at = sub;
  }
}

Symbol StoreFilter::FilterName() const {
  return mDef && mDef->Size() > 0 && mDef->Type(0) == kDataSymbol ? mDef->LiteralSym(0) : Symbol();
}

// The result is a reference, so a bad level needs an empty list that outlives the call, hence the
// static one.
const std::vector<Symbol>& StoreFilter::SubOptions(int level) const {
  static const std::vector<Symbol> sNone;
  if (level < 0 || level >= NumSubFilters()) {
    TheDebug.Notify(kNoticeUI, "filter %s has no level %d", FilterName().Str(), level);
    return sNone;
  }
  return mSubFilters[size_t(level)].mOptions;
}

// A key missing from the definition reads as 0 with a notice; a filter with no definition reads as
// 0 silently.
int StoreFilter::Flag(Symbol key) const {
  int flag = 0;
  if (mDef && !mDef->FindData(key, flag, false)) {
    TheDebug.Notify(kNoticeUI, "filter %s has no %s", FilterName().Str(), key.Str());
  }
  return flag;
}

bool StoreFilter::AllowSortToggle() const {
  DataArray* sorts = mDef ? mDef->FindArray("sorts", false) : nullptr;
  // The key counts in Size(): two sorts make a size of 3 and allow the toggle, a single sort makes
  // 2 and does not.
  return sorts && sorts->Size() - 1 >= 2;
}

bool StoreFilter::AllowShortcut() const { return Flag("allow_shortcut") != 0; }

bool StoreFilter::ShowNewRelease() const { return Flag("show_new_release") != 0; }

Symbol StoreFilter::SortDifficultyPart() const {
  Symbol part;
  if (mDef && !mDef->FindData("sort_difficulty_part", part, false)) {
    TheDebug.Notify(kNoticeUI, "filter %s has no sort_difficulty_part", FilterName().Str());
  }
  return part;
}

// Availability is tested first, so the script never runs for an offer that the shop does not list.
// A filter without an include script takes no offer at all.
bool StoreFilter::IncludeOffer(const StoreOffer& offer, const SelectedFilter& selected) const {
  if (!offer.IsAvailable()) return false;
  DataArray* include = mDef ? mDef->FindArray("include", false) : nullptr;
  if (!include) return false;
  DataArrayPtr args{DataNode(const_cast<StoreOffer*>(&offer)),
                    DataNode(const_cast<SelectedFilter*>(&selected))};
  // The script starts at element 1, past the include key, with the offer and the selection as its
  // arguments.
  DataNode r = include->ExecuteScript(1, nullptr, args.Ptr(), 0);
  // Only a number can let the offer in: 1 or 0.5 includes it, while 0 or a result of another type,
  // such as a symbol, leaves it out.
  return r.Type() == kDataInt ? r.LiteralInt() != 0 : r.Type() == kDataFloat ? r.LiteralFloat() != 0.0f : false;
}

// The pointers in out are borrowed from the list, in its order; they hold only until their offer
// is removed, after which the filter must be run again.
void StoreFilter::Filter(const StoreOfferList& in, const SelectedFilter& selected,
                         std::vector<StoreOffer*>& out) const {
  out.clear();
  for (const auto& offer : in) {
    if (IncludeOffer(*offer, selected)) out.push_back(offer.get());
  }
}

// The order is that of the filter's definition, not of all, and a sort named twice appears twice.
// An element that is not a symbol is looked up under the empty name. The sorts remain the property
// of whoever owns all.
void StoreFilter::GetSorts(const std::vector<StoreSort*>& all, std::vector<StoreSort*>& out) const {
  out.clear();
  DataArray* sorts = mDef ? mDef->FindArray("sorts", false) : nullptr;
  for (int i = 1; sorts && i < sorts->Size(); i++) {
    Symbol name = sorts->Type(i) == kDataSymbol ? sorts->LiteralSym(i) : Symbol();
    auto it = std::find_if(all.begin(), all.end(), [name](const StoreSort* s) { return s->SortName() == name; });
    if (it == all.end()) {
      TheDebug.Notify(kNoticeUI, "filter %s names the sort %s, which the store has not", FilterName().Str(), name.Str());
      continue;
    }
    out.push_back(*it);
  }
}

BEGIN_HANDLERS(StoreFilter)
  HANDLE_EXPR(allow_sort_toggle, AllowSortToggle() ? 1 : 0)
  HANDLE_EXPR(allow_shortcut, AllowShortcut() ? 1 : 0)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(StoreFilter)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- FilterProvider ----------------------------------------------------------------------------

FilterProvider::FilterProvider(const StoreOfferList& offers, const StoreFilterList& filters, SelectedFilter* selected)
    : mOffers(&offers), mFilters(&filters), mSelected(selected) {}

StoreFilter* FilterProvider::FindFilter(Symbol name) const {
  for (const auto& f : *mFilters) {
    if (*f == name) return f.get();
  }
  return nullptr;
}

// The bottom of the selection stack names the filter itself. Null means that nothing is selected
// yet or that no filter has that name.
StoreFilter* FilterProvider::CurFilter() const {
  if (!mSelected || mSelected->Stack().empty()) return nullptr;
  return FindFilter(mSelected->Stack()[0]);
}

// Depth 0 lists the filters themselves, and depth n lists the options of level n - 1 of the
// current filter, so depth 1 shows level 0. The rows are cleared first, so without a current
// filter the list is empty. They are a copy, taken with the selection as it stands now: a later
// change of filter shows only after another call.
void FilterProvider::SetDepth(int depth) {
  mDepth = depth;
  mRows.clear();
  if (depth > 0) {
    if (StoreFilter* cur = CurFilter()) mRows = cur->SubOptions(depth - 1);
    return;
  }
  for (const auto& f : *mFilters) mRows.push_back(f->FilterName());
}

void FilterProvider::InitData(RndDir* dir) { mBgMat = FilterMat(dir, "bg.mat", "the store's filters"); }

// A row out of range gives the empty symbol, which Text then passes on to the label.
Symbol FilterProvider::DataSymbol(int data) const {
  return data >= 0 && data < NumData() ? mRows[size_t(data)] : Symbol();
}

void FilterProvider::Text(int, int data, UIListLabel* slot, UILabel* label) const {
  if (!label) return;
  // Labels of other slots are given the empty symbol, so that they do not show the row's name.
  label->SetTextToken(slot && slot->Matches("filter") ? DataSymbol(data) : Symbol());
}

RndMat* FilterProvider::Mat(int showing, int data, UIListMesh* slot) const {
  // The bg slot gets the material found by InitData, even when that is null; other slots fall to
  // the base class.
  if (slot && slot->Matches("bg")) return mBgMat;
  return UIListProvider::Mat(showing, data, slot);
}

// After changing the selection, a script calls set_depth to have the rows rebuilt; its argument is
// element 2 of the message.
BEGIN_HANDLERS(FilterProvider)
  HANDLE_EXPR(is_hidden, IsHidden(_msg->Int(2)) ? 1 : 0)
  HANDLE_ACTION(set_depth, SetDepth(_msg->Int(2)))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(FilterProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
