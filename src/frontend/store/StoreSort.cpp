// StoreSort: comparisons by the sort's script handlers, the criteria they call back into.
#include "frontend/store/StoreSort.h"

#include "frontend/shell/FrontEndUtl.h"
#include "frontend/store/StoreOffer.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "util/Locale.h"

namespace {

// Orders two offers by asking the sort's script and supplies the criteria that script calls back
// into. The call operator picks a message from the two offer types and sends it to the type
// definition; a handler there can send cmp, whose criteria OnCmp tries in turn until one is not a
// tie. The criteria read catalogue values through helpers that turn a value of the wrong kind into
// an empty text or zero, so a bad entry still gets a place in the order.
const char* CriterionText(const DataNode& n) {
  return n.Type() == kDataString || n.Type() == kDataSymbol ? n.LiteralStr(nullptr) : "";
}

// An offer without the key yields an empty string from GetData and so 0, which in ascending order
// comes ahead of rank 1.
float CriterionFloat(const DataNode& n) {
  return n.Type() == kDataInt ? float(n.LiteralInt()) : n.Type() == kDataFloat ? n.LiteralFloat() : 0.0f;
}

// The one-key paths the criteria read, made once.
const DataArray* KeyPath(const char* key) {
  auto make = [](const char* k) {
    DataArray* a = new DataArray(1);
    a->Node(0) = DataNode(Symbol(k));
    return a;
  };
  // All three paths are made on the first call, whichever key it asks for, and are kept for good.
  static const DataArray* sArtist = make("artist");
  static const DataArray* sName = make("name");
  static const DataArray* sGenre = make("genre");
  // The first letter alone selects the path, so a new key needs its own test here or it gets the
  // genre path.
  return key[0] == 'a' ? sArtist : key[0] == 'n' ? sName : sGenre;
}

}  // namespace

StoreSort::StoreSort(DataArray* def) {
  SetTypeDef(def);
  int flag = 0;
  if (def) def->FindData("localize_heading", flag, false);
  mLocalizeHeading = flag != 0;
}

Symbol StoreSort::SortName() const {
  DataArray* def = TypeDef();
  return def && def->Size() > 0 && def->Type(0) == kDataSymbol ? def->LiteralSym(0) : Symbol();
}

void StoreSort::Init() {
  static Message sInit(Symbol("pcmp_init"));
  const_cast<StoreSort*>(this)->HandleType(sInit);
}

// Pairs are named in the order song, album, pack only. A pack against a song gives an empty
// symbol, which tells the caller to ask with the two exchanged.
Symbol StoreSort::FindOfferCmp(const Offer& a, const Offer& b) {
  static const Symbol kSong("song"), kAlbum("album"), kPack("pack");
  static const Symbol kSongSong("cmp_song_to_song"), kSongAlbum("cmp_song_to_album"), kSongPack("cmp_song_to_pack"),
      kAlbumAlbum("cmp_album_to_album"), kAlbumPack("cmp_album_to_pack"), kPackPack("cmp_pack_to_pack");
  Symbol ta = a.OfferType(), tb = b.OfferType();
  if (ta == kSong) return tb == kSong ? kSongSong : tb == kAlbum ? kSongAlbum : tb == kPack ? kSongPack : Symbol();
  if (ta == kAlbum) return tb == kAlbum ? kAlbumAlbum : tb == kPack ? kAlbumPack : Symbol();
  if (ta == kPack && tb == kPack) return kPackPack;
  return Symbol();
}

bool StoreSort::operator()(const Offer& a, const Offer& b) const {
  Symbol cmp = FindOfferCmp(a, b);
  bool swapped = false;
  if (cmp.Null()) {
    cmp = FindOfferCmp(b, a);
    swapped = true;
  }
  // Types without a message in either order compare false both ways, which a sort takes as equal.
  if (cmp.Null()) return false;
  // One message refilled per comparison: a sort makes thousands of them.
  static Message sMsg(Symbol(), 0, 0);
  sMsg.SetType(cmp);
  // Both arguments are set every time, because the static message still holds the offers of the
  // previous comparison.
  sMsg.Arg(0) = DataNode(const_cast<Offer*>(swapped ? &b : &a));
  sMsg.Arg(1) = DataNode(const_cast<Offer*>(swapped ? &a : &b));
  DataNode r = const_cast<StoreSort*>(this)->HandleType(sMsg);
  // A float is cut to an integer, so -0.5 counts as a tie, as does an answer that is no number.
  int answer = r.Type() == kDataInt ? r.LiteralInt() : r.Type() == kDataFloat ? int(r.LiteralFloat()) : 0;
  // Turns the answer back to the caller's order. For a pack a and a song b the script gets the
  // song first; its -1 becomes 1, and a does not order before b.
  if (swapped) answer = answer > 0 ? -1 : answer < 0 ? 1 : 0;
  return answer < 0;
}

int StoreSort::AlphaCmp(const Offer& a, const Offer& b, const DataArray* path, bool skip) {
  // The nodes stay in locals through the comparison, since CriterionText returns pointers taken
  // from them.
  DataNode va = a.GetData(path), vb = b.GetData(path);
  return AlphaKeyStrCmp(CriterionText(va), CriterionText(vb), skip);
}

int StoreSort::GenreCmp(const Offer& a, const Offer& b, const DataArray* path, bool skip) {
  DataNode va = a.GetData(path), vb = b.GetData(path);
  if (va.Type() == kDataSymbol) {
    // A symbol genre is ordered by its localized text, not its key. The first text is copied into
    // a String before the second lookup.
    String la(Localize(Symbol(CriterionText(va)), nullptr));
    String lb(Localize(Symbol(CriterionText(vb)), nullptr));
    return AlphaKeyStrCmp(la.c_str(), lb.c_str(), skip);
  }
  return AlphaKeyStrCmp(CriterionText(va), CriterionText(vb), skip);
}

int StoreSort::NumericCmp(const Offer& a, const Offer& b, const DataArray* path, bool ascending) {
  float fa = CriterionFloat(a.GetData(path)), fb = CriterionFloat(b.GetData(path));
  if (fa == fb) return 0;
  if (fa < fb) return ascending ? -1 : 1;
  return ascending ? 1 : -1;
}

int StoreSort::DateReleasedCmp(const Offer& a, const Offer& b, bool ascending) {
  int c = DateTimeCmp(a.DateReleased(), b.DateReleased());
  return ascending ? c : -c;
}

int StoreSort::OriginCmp(const Offer& a, const Offer& b) {
  static const Symbol kDownload("download"), kTw2("tw2_icon"), kTw1("tw1_icon");
  Symbol ia = a.GetIcon(), ib = b.GetIcon();
  // Offers that keep the base class's empty icon tie here. Among the known icons the order is
  // download, tw2_icon, tw1_icon.
  if (ia == ib) return 0;
  if (ia == kDownload) return -1;
  if (ia == kTw2) return ib == kDownload ? 1 : -1;
  if (ia == kTw1) return 1;
  return 0;
}

DataNode StoreSort::OnCmp(DataArray* msg) {
  const Offer* a = msg->Obj<Offer>(2);
  const Offer* b = msg->Obj<Offer>(3);
  if (!a || !b) return DataNode(0);
  // Criteria begin at element 4, after the two offers. With kinds 0 and 1, two songs of one artist
  // tie on the first and are ordered by name.
  for (int i = 4; i < msg->Size(); i++) {
    const DataNode& n = msg->Evaluate(i);
    if (n.Type() != kDataArray) continue;
    DataArray* criterion = n.LiteralArray();
    if (criterion->Size() < 1) continue;
    int kind = criterion->Int(0);
    const DataNode arg = criterion->Size() > 1 ? criterion->Evaluate(1) : DataNode(0);
    int c = 0;
    switch (kind) {
      case 0: c = AlphaCmp(*a, *b, KeyPath("artist"), true); break;
      case 1: c = AlphaCmp(*a, *b, KeyPath("name"), true); break;
      case 2: c = AlphaCmp(*a, *b, KeyPath("name"), false); break;
      // Only a non-zero integer argument sorts ascending; without one the order is descending.
      case 3: c = DateReleasedCmp(*a, *b, arg.Type() == kDataInt && arg.LiteralInt() != 0); break;
      case 4: {
        // A two-key path, rank and then the argument's symbol, built per call because the second
        // key varies.
        DataArrayPtr rank{DataNode(Symbol("rank")), DataNode(arg.Type() == kDataSymbol ? arg.LiteralSym() : Symbol())};
        c = NumericCmp(*a, *b, rank.Ptr(), true);
        break;
      }
      case 5: c = GenreCmp(*a, *b, KeyPath("genre"), false); break;
      case 6: c = OriginCmp(*a, *b); break;
      // Puts a first without looking at further criteria. It suits pairs of different types, where
      // the exchange in the call operator mirrors the answer; within one type each offer would
      // claim to come first.
      case 7: return DataNode(-1);
      default: break;
    }
    if (c != 0) return DataNode(c);
  }
  return DataNode(0);
}

BEGIN_HANDLERS(StoreSort)
  HANDLE(cmp, OnCmp)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(StoreSort)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
