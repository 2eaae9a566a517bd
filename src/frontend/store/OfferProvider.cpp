// OfferProvider: sorting, the rows with their headings and opened albums, shortcuts, ownership,
// prices and the removal of offers the shop no longer lists.
#include "frontend/store/OfferProvider.h"

#include <algorithm>
#include <map>

#include "frontend/shell/TqLabel.h"
#include "frontend/store/StoreSort.h"
#include "platform/Debug.h"
#include "platform/WiiCommerceMgr.h"
#include "render/Dir.h"
#include "render/Mat.h"
#include "script/PropSync.h"
#include "ui/UIListSlots.h"
#include "util/MakeString.h"

namespace {

// Turns the store's offers into the rows of its browser. InitData filters the offers, asks the
// filter for its sorts and calls ApplySort, which orders the filtered offers and builds the rows,
// where a row without an offer is a heading. Text, Mat and the shortcut lookups then read those
// rows by index. The filtered list and the rows hold plain pointers to offers kept in mOffers, so
// a removal there must be followed by Refilter and ApplySort before any row is read. The group
// list copies its shortcuts from the provider and needs its own InitData after the rows change.
const Symbol& SongType() {
  static const Symbol s("song");
  return s;
}
const Symbol& AlbumType() {
  static const Symbol s("album");
  return s;
}
const Symbol& PackType() {
  static const Symbol s("pack");
  return s;
}

bool IsCollection(const StoreOffer* offer) {
  Symbol t = offer->OfferType();
  return t == AlbumType() || t == PackType();
}

// A missing material is only reported; the null is kept and the rows go without that background.
RndMat* BrowserMat(RndDir* dir, const char* name) {
  RndMat* mat = dir ? dir->Find<RndMat>(name, false) : nullptr;
  if (!mat) TheDebug.Notify(kNoticeUI, "the store's browser: the list's look has no %s", name);
  return mat;
}

// Keeps the order of first appearance, which a sorted set would lose.
void AddShortcutOnce(std::vector<Symbol>& out, Symbol s) {
  if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
}

}  // namespace

// ---- OfferProvider -----------------------------------------------------------------------------

OfferProvider::OfferProvider(DataArray* sorts) {
  // Entry 0 is skipped, as are entries that are not arrays. Each remaining one becomes a sort that
  // this object owns.
  for (int i = 1; sorts && i < sorts->Size(); i++) {
    if (sorts->Type(i) != kDataArray) continue;
    mAllSorts.push_back(new StoreSort(sorts->Node(i).LiteralArray()));
  }
}

OfferProvider::~OfferProvider() {
  // mAllSorts alone owns the sorts. The pointers in mCurrentSorts are not deleted here.
  for (StoreSort* s : mAllSorts) delete s;
}

// Null when the current filter gives no sorts, so callers must check for it.
StoreSort* OfferProvider::CurrentStoreSort() const {
  return mCurrentSort < mCurrentSorts.size() ? mCurrentSorts[mCurrentSort] : nullptr;
}

Symbol OfferProvider::CurrentSort() const {
  StoreSort* s = CurrentStoreSort();
  return s ? s->SortName() : Symbol();
}

// An unknown name leaves the current sort as it is, but the rows are rebuilt all the same.
void OfferProvider::SetSort(Symbol name) {
  for (size_t i = 0; i < mCurrentSorts.size(); i++) {
    if (mCurrentSorts[i]->SortName() == name) {
      mCurrentSort = unsigned(i);
      break;
    }
  }
  ApplySort();
}

void OfferProvider::OnNextSort() {
  // Wraps around: with three sorts, index 2 goes to 0. The check for empty avoids a remainder by
  // zero.
  if (!mCurrentSorts.empty()) mCurrentSort = unsigned((mCurrentSort + 1) % mCurrentSorts.size());
  ApplySort();
}

// Fills groups with the shortcuts to list and active with those that can be jumped to.
void OfferProvider::GetShortcuts(std::vector<Symbol>& groups, std::vector<Symbol>& active) const {
  groups.clear();
  active.clear();
  std::vector<Symbol> represented;
  GetRepresentedShortcuts(represented);
  StoreSort* sort = CurrentStoreSort();
  // A sort may fix its list under shortcut_groups, so that groups show even with no offers in
  // them. This is a different key from shortcut_group, the script that gives one offer's group.
  DataArray* fixed = sort && sort->TypeDef() ? sort->TypeDef()->FindArray("shortcut_groups", false) : nullptr;
  if (fixed) {
    for (int i = 1; i < fixed->Size(); i++) {
      if (fixed->Type(i) == kDataSymbol) groups.push_back(fixed->LiteralSym(i));
    }
  } else {
    groups = represented;
  }
  // Active shortcuts come from those the offers really represent, not from the fixed list.
  for (Symbol s : represented) {
    if (AllowActiveShortcut(s)) active.push_back(s);
  }
}

BEGIN_HANDLERS(OfferProvider)
  HANDLE_EXPR(current_sort, CurrentSort())
  HANDLE_ACTION(set_sort, SetSort(_msg->ForceSym(2)))
  HANDLE_ACTION(next_sort, OnNextSort())
END_HANDLERS

BEGIN_PROPSYNCS(OfferProvider)
END_PROPSYNCS

// ---- StoreOfferProvider --------------------------------------------------------------------------

StoreOfferProvider::StoreOfferProvider(StoreOfferList& offers, FilterProvider& filters, const SelectedFilter& selected,
                                       DataArray* sorts)
    : OfferProvider(sorts), mOffers(offers), mFilterProvider(filters), mSelected(selected) {}

StoreOfferProvider::~StoreOfferProvider() {}

void StoreOfferProvider::GetSorts(const std::vector<StoreSort*>& all, std::vector<StoreSort*>& out) const {
  out.clear();
  // Without a current filter the result stays empty; the rows then have no sort and no headings.
  if (StoreFilter* f = mFilterProvider.CurFilter()) f->GetSorts(all, out);
}

// Renews only the filtered list. The rows stay as they were until ApplySort runs.
void StoreOfferProvider::Refilter() {
  mFiltered.clear();
  if (StoreFilter* f = mFilterProvider.CurFilter()) f->Filter(mOffers, mSelected, mFiltered);
}

void StoreOfferProvider::InitData(RndDir* dir) {
  mGroupMat = BrowserMat(dir, "group.mat");
  mSongMat = BrowserMat(dir, "song.mat");
  // Filtering comes before sorting, since ApplySort works on mFiltered. The index goes back to 0
  // because an old one has no meaning in the new list of sorts.
  Refilter();
  GetSorts(mAllSorts, mCurrentSorts);
  mCurrentSort = 0;
  ApplySort();
}

// Runs the script the current sort keeps under the key on the offer and turns the result into a
// symbol. The integer 1998 becomes "1998"; a missing script or a result of another type gives the
// empty symbol.
Symbol StoreOfferProvider::SortScriptSym(Symbol key, const StoreOffer* offer) const {
  StoreSort* sort = CurrentStoreSort();
  DataArray* script = sort && sort->TypeDef() ? sort->TypeDef()->FindArray(key, false) : nullptr;
  if (!script || !offer) return Symbol();
  DataNode v = offer->ExecuteScript(script);
  if (v.Type() == kDataSymbol || v.Type() == kDataString) return Symbol(v.LiteralStr(nullptr));
  if (v.Type() == kDataInt) return Symbol(MakeString("%d", v.LiteralInt()));
  return Symbol();
}

// Tells which of two schemes the shortcut methods follow: a script run per offer, or the headings
// themselves.
bool StoreOfferProvider::HasShortcutGroup() const {
  StoreSort* sort = CurrentStoreSort();
  return sort && sort->TypeDef() && sort->TypeDef()->FindArray("shortcut_group", false);
}

// Sorts mFiltered in place, then builds the rows from nothing in two passes: first headings and
// offers, then the songs under albums and packs.
void StoreOfferProvider::ApplySort() {
  static const Symbol kBrowserGroup("browser_group");
  // The list of sorts may have become shorter since the index was set.
  if (mCurrentSort >= mCurrentSorts.size()) mCurrentSort = 0;
  StoreSort* sort = CurrentStoreSort();
  if (sort) {
    sort->Init();
    // A merge sort: a comparison script that is not a strict order reorders, never overruns.
    std::stable_sort(mFiltered.begin(), mFiltered.end(),
                     [sort](const StoreOffer* a, const StoreOffer* b) { return (*sort)(*a, *b); });
  }
  mRows.clear();
  for (StoreOffer* offer : mFiltered) {
    if (sort) {
      Symbol group = SortScriptSym(kBrowserGroup, offer);
      // Looks back for the nearest heading and adds a new one when the group differs, or when
      // there is none yet. Groups A, A, B give the rows A, offer, offer, B, offer. Only
      // neighbouring offers share a heading, so a sort that scatters a group repeats it.
      bool lastDiffers = true;
      for (auto it = mRows.rbegin(); it != mRows.rend(); ++it) {
        if (!it->mOffer) {
          lastDiffers = it->mHeading != group;
          break;
        }
      }
      if (lastDiffers) mRows.push_back({nullptr, group});
    }
    mRows.push_back({offer, Symbol()});
  }
  // Under each album or pack, its available songs that are sold alone.
  for (size_t i = 0; i < mRows.size(); i++) {
    // The pointer is copied out of the row because the inserts below may move the rows; the offers
    // themselves stay in place.
    StoreOffer* collection = mRows[i].mOffer;
    if (!collection || !IsCollection(collection)) continue;
    size_t at = i + 1;
    for (int k = 0; k < collection->NumSongs(); k++) {
      const DataNode& track = collection->Song(k);
      // A track given as text names no offer and so gets no row.
      if (track.Type() != kDataSymbol) continue;
      StoreOffer* song = FindOffer(track.LiteralSym());
      if (!song || !song->IsAvailable()) continue;
      mRows.insert(mRows.begin() + long(at), Element{song, Symbol()});
      at++;
    }
    // Continues after the inserted songs, so they are not expanded themselves. An album at row 3
    // with two available songs puts them at 4 and 5 and leaves at as 6, so i becomes 5 and the
    // loop goes on with row 6.
    i = at - 1;
  }
}

// Null stands for a heading as well as a row out of range, which is why Text and Mat check the
// range again before calling a row a heading.
const StoreOffer* StoreOfferProvider::RowOffer(int data) const {
  return data >= 0 && data < NumData() ? mRows[size_t(data)].mOffer : nullptr;
}

// Headings are not active.
bool StoreOfferProvider::IsActive(int data) const { return RowOffer(data) != nullptr; }

Symbol StoreOfferProvider::DataSymbol(int data) const {
  const StoreOffer* offer = RowOffer(data);
  return offer ? offer->ShortName() : Symbol();
}

// Each path after the null check sets the label, with an empty token where the slot does not suit
// the row, so no earlier text is left behind.
void StoreOfferProvider::Text(int, int data, UIListLabel* slot, UILabel* label) const {
  static const Symbol kNew("store_new"), kDownloaded("store_downloaded"), kPurchased("store_purchased");
  if (!label) return;
  auto* tq = dynamic_cast<TqLabel*>(label);
  const StoreOffer* offer = RowOffer(data);
  auto matches = [slot](const char* name) { return slot && slot->Matches(name); };
  bool heading = data >= 0 && data < NumData() && !offer;
  if (matches("group")) {
    if (heading && tq) {
      tq->SetStoreBrowserHeading(mRows[size_t(data)].mHeading, CurrentStoreSort());
    } else if (heading) {
      label->SetTextToken(mRows[size_t(data)].mHeading);
    } else {
      label->SetTextToken(Symbol());
    }
    return;
  }
  if (!offer) {
    label->SetTextToken(Symbol());
    return;
  }
  bool purchased = ShowBrowserPurchased(offer);
  // Being in the library also hides the price and the new mark, but does not by itself bring up
  // the purchased text.
  bool owned = purchased || offer->InLibrary();
  if (matches("album") || matches("song")) {
    // Each offer fills just one of the two name slots, by its type; the other is emptied.
    bool wanted = matches("song") ? offer->OfferType() == SongType() : IsCollection(offer);
    if (wanted && tq) {
      tq->SetStoreOfferName(offer);
    } else if (wanted) {
      label->SetDisplayText(offer->OfferName(), true);
    } else {
      label->SetTextToken(Symbol());
    }
  } else if (matches("cost") && !owned) {
    if (tq) {
      tq->SetStoreOfferCost(offer);
    } else {
      label->SetDisplayText(offer->CostStr().c_str(), true);
    }
  } else if (matches("new")) {
    StoreFilter* f = mFilterProvider.CurFilter();
    // The new mark needs the filter's consent as well as a new offer that the player does not
    // have.
    bool show = f && f->ShowNewRelease() && offer->IsNewRelease() && !owned;
    label->SetTextToken(show ? kNew : Symbol());
  } else if (matches("purchased")) {
    label->SetTextToken(purchased ? (offer->IsInstalled() ? kDownloaded : kPurchased) : Symbol());
  } else {
    label->SetTextToken(Symbol());
  }
}

// A background slot that does not fit the row gets no material; slots with other names go to the
// base class.
RndMat* StoreOfferProvider::Mat(int showing, int data, UIListMesh* slot) const {
  const StoreOffer* offer = RowOffer(data);
  bool heading = data >= 0 && data < NumData() && !offer;
  if (slot && slot->Matches("group_bg")) return heading ? mGroupMat : nullptr;
  if (slot && slot->Matches("album_bg")) return offer && IsCollection(offer) ? mGroupMat : nullptr;
  if (slot && slot->Matches("song_bg")) return offer && offer->OfferType() == SongType() ? mSongMat : nullptr;
  return UIListProvider::Mat(showing, data, slot);
}

// Searches the whole catalogue, not just the filtered offers, so a track is found even when the
// filter hides it.
StoreOffer* StoreOfferProvider::FindOffer(Symbol shortName) const {
  for (const auto& offer : mOffers) {
    if (*offer == shortName) return offer.get();
  }
  return nullptr;
}

// Gives the first match in catalogue order when a song is in several packs.
StoreOffer* StoreOfferProvider::FindPack(const StoreOffer* song) const {
  for (const auto& offer : mOffers) {
    if (offer->OfferType() == PackType() && offer->HasSong(song)) return offer.get();
  }
  return nullptr;
}

StoreOffer* StoreOfferProvider::FindAlbum(const StoreOffer* song) const {
  for (const auto& offer : mOffers) {
    if (offer->OfferType() == AlbumType() && offer->HasSong(song)) return offer.get();
  }
  return nullptr;
}

// Counts an offer as bought if it is owned itself, if it is a song whose album or pack is owned,
// or if it is a collection whose songs are all owned one by one.
bool StoreOfferProvider::ShowBrowserPurchased(const StoreOffer* offer) const {
  if (!offer) return false;
  if (offer->IsOwned()) return true;
  Symbol type = offer->OfferType();
  if (type == SongType()) {
    const StoreOffer* album = FindAlbum(offer);
    const StoreOffer* pack = FindPack(offer);
    return (album && album->IsOwned()) || (pack && pack->IsOwned());
  }
  // Without the check for zero songs, an empty collection would pass the loop below and count as
  // bought.
  if (!IsCollection(offer) || offer->NumSongs() == 0) return false;
  for (int i = 0; i < offer->NumSongs(); i++) {
    const DataNode& track = offer->Song(i);
    // A track that is a text, or names no offer of the catalogue, is never owned here.
    if (track.Type() != kDataSymbol) return false;
    const StoreOffer* song = FindOffer(track.LiteralSym());
    // Asks for the song's own ownership instead of calling this method again, which would go back
    // from the song to its album and never end.
    if (!song || song->OfferType() != SongType() || !song->IsOwned()) return false;
  }
  return true;
}

void StoreOfferProvider::UpdateOfferPrices() {
  std::map<int, int> prices = TheWiiCommerceMgr.Prices();
  for (const auto& [index, points] : prices) {
    for (const auto& offer : mOffers) {
      if (offer->StoreIndexNumber() == index) {
        offer->SetPrice(points);
        // Only the first offer with the index gets the price, so store indices are expected to be
        // unique.
        break;
      }
    }
  }
  // Cleared once applied, so a later call handles only prices that arrived since.
  TheWiiCommerceMgr.ClearPrices();
}

// Drops offers that the shop does not list, unless their content is fully owned. From the first
// erase until the rows are rebuilt, mFiltered and mRows may point to offers that are gone, so
// nothing may read them in between.
void StoreOfferProvider::RemoveInvalidOffers() {
  std::vector<int> listed = TheWiiCommerceMgr.Offers();
  std::map<int, bool>& owned = TheWiiCommerceMgr.ContentOwnership();
  bool removed = false;
  for (auto it = mOffers.begin(); it != mOffers.end();) {
    int n = (*it)->StoreIndexNumber();
    // Store index n stands for the two contents 2n - 1 and 2n, so index 3 needs both 5 and 6 to be
    // owned. As owned is a reference, looking up an absent number adds it to the manager's map as
    // false.
    bool keep = std::find(listed.begin(), listed.end(), n) != listed.end() || (owned[2 * n - 1] && owned[2 * n]);
    if (keep) {
      ++it;
    } else {
      it = mOffers.erase(it);
      removed = true;
    }
  }
  if (!removed) return;
  // The removed offers are gone: the rows are made again from those that stay.
  Refilter();
  // Unlike InitData this keeps the current sort, so the browser stays in the order the player
  // chose.
  ApplySort();
}

void StoreOfferProvider::GetRepresentedShortcuts(std::vector<Symbol>& out) const {
  static const Symbol kShortcutGroup("shortcut_group");
  out.clear();
  if (HasShortcutGroup()) {
    // Goes through the filtered offers, not the rows, so songs listed only under an album or pack
    // add no shortcut.
    for (const StoreOffer* offer : mFiltered) AddShortcutOnce(out, SortScriptSym(kShortcutGroup, offer));
    return;
  }
  for (const Element& row : mRows) {
    if (!row.mOffer && !row.mHeading.Null()) AddShortcutOnce(out, row.mHeading);
  }
}

// With the script, a heading takes the shortcut of the first offer after it. Otherwise the search
// goes back to the nearest heading: in the rows A, offer, offer, B, offer, row 2 gives A and row 3
// gives B.
Symbol StoreOfferProvider::PosToShortcut(int row) const {
  static const Symbol kShortcutGroup("shortcut_group");
  if (row < 0 || row >= NumData()) return Symbol();
  if (HasShortcutGroup()) {
    for (int i = row; i < NumData(); i++) {
      if (mRows[size_t(i)].mOffer) return SortScriptSym(kShortcutGroup, mRows[size_t(i)].mOffer);
    }
    return Symbol();
  }
  for (int i = row; i >= 0; i--) {
    if (!mRows[size_t(i)].mOffer) return mRows[size_t(i)].mHeading;
  }
  return Symbol();
}

// The inverse of PosToShortcut, giving the first row to highlight. An unknown shortcut leads to
// row 0.
int StoreOfferProvider::ShortcutToPos(Symbol shortcut) const {
  static const Symbol kShortcutGroup("shortcut_group");
  bool byScript = HasShortcutGroup();
  for (int i = 0; i < NumData(); i++) {
    const Element& row = mRows[size_t(i)];
    if (byScript && row.mOffer && SortScriptSym(kShortcutGroup, row.mOffer) == shortcut) return i;
    // Steps past the heading, which is not active. The next row exists, since ApplySort adds a
    // heading only right before an offer: for the rows A, offer, offer, B, offer, shortcut B gives
    // 4.
    if (!byScript && !row.mOffer && row.mHeading == shortcut) return i + 1;
  }
  return 0;
}

// OfferProvider's handlers pass on to no base class, so Object is chained here separately. Both
// pos_to_group and pos_to_shortcut give the same answer.
BEGIN_HANDLERS(StoreOfferProvider)
  HANDLE_EXPR(is_active, IsActive(_msg->Int(2)) ? 1 : 0)
  HANDLE_EXPR(pos_to_group, PosToShortcut(_msg->Int(2)))
  HANDLE_EXPR(pos_to_shortcut, PosToShortcut(_msg->Int(2)))
  HANDLE_EXPR(shortcut_to_pos, ShortcutToPos(_msg->ForceSym(2)))
  HANDLE_EXPR(num_data, NumData())
  HANDLE_EXPR(show_browser_purchased, ShowBrowserPurchased(_msg->Obj<StoreOffer>(2)) ? 1 : 0)
  HANDLE_ACTION(update_offer_prices, UpdateOfferPrices())
  HANDLE_ACTION(remove_invalid_offers, RemoveInvalidOffers())
  HANDLE_SUPERCLASS(OfferProvider)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(StoreOfferProvider)
  SYNC_SUPERCLASS(OfferProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- StoreGroupProvider ----------------------------------------------------------------------------

void StoreGroupProvider::InitData(RndDir*) {
  // Takes a copy, so this must run after the offer provider has built its rows, and again whenever
  // its sort or filter changes.
  if (mOfferProvider) mOfferProvider->GetShortcuts(mGroups, mActive);
}

Symbol StoreGroupProvider::DataSymbol(int data) const {
  return data >= 0 && data < NumData() ? mGroups[size_t(data)] : Symbol();
}

// A group from a sort's fixed list that no offer represents is listed but not active. The empty
// symbol, also given for a row out of range, is never active.
bool StoreGroupProvider::IsActive(int data) const {
  Symbol g = DataSymbol(data);
  return !g.Null() && std::find(mActive.begin(), mActive.end(), g) != mActive.end();
}

void StoreGroupProvider::Text(int, int data, UIListLabel*, UILabel* label) const {
  if (!label) return;
  const StoreSort* sort = mOfferProvider ? mOfferProvider->CurrentStoreSort() : nullptr;
  if (auto* tq = dynamic_cast<TqLabel*>(label)) {
    // Passes the sort along with the group, as the browser does for its heading rows, so the label
    // words both in the same way.
    tq->SetStoreBrowserHeading(DataSymbol(data), sort);
  } else {
    label->SetTextToken(DataSymbol(data));
  }
}

// Only is_active: the group list answers nothing else, not even the object's own messages.
DataNode StoreGroupProvider::Handle(DataArray* _msg, bool _warn) {
  static const Symbol kIsActive("is_active");
  // Any other message returns the unhandled type, which a caller can tell apart from a plain 0.
  if (Cvn::MsgSelector(_msg) == kIsActive) return DataNode(IsActive(_msg->Int(2)) ? 1 : 0);
  if (_warn) Cvn::ReportUnhandled(this, _msg);
  return DataNode(kDataUnhandled, 0);
}

BEGIN_PROPSYNCS(StoreGroupProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
