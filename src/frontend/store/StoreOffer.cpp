// StoreOffer: the catalogue entry's keys, read by kind, and the offer's script messages.
#include "frontend/store/StoreOffer.h"

#include <cstring>

#include "frontend/shell/FrontEndUtl.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/PropSync.h"
#include "util/MakeString.h"

namespace {

// Reads a catalogue entry, an array of sub-arrays that each start with a key, and answers
// questions about the offer it describes. Offer holds a reference to the array and looks values up
// by kind, so that a missing or mistyped one gives an empty text or a fallback. StoreOffer copies
// some fields when it is built and searches the array for songs and titles when asked.
// CheckStoreOffer works on the bare array, needs no offer, and returns the first problem it finds
// as text.
bool IsOfferText(DataType t) { return t == kDataString || t == kDataSymbol; }

// The key's sub-array with at least one value, or null.
DataArray* OfferEntry(const DataArray* data, Symbol key) {
  DataArray* a = data->FindArray(key, false);
  return a && a->Size() > 1 ? a : nullptr;
}

// Made on first use and never deleted, so the reference that Song returns stays good even while
// the program's statics are destroyed.
const DataNode& EmptyTrack() {
  static const DataNode* sEmpty = new DataNode("");
  return *sEmpty;
}

}  // namespace

// ---- Offer ---------------------------------------------------------------------------------

Offer::Offer(DataArray* data) : mData(data ? data : new DataArray(0)) {
  // A new array already counts the offer's reference; only the caller's needs one more. The
  // destructor then releases one in either case.
  if (data) mData->AddRef();
}

Offer::~Offer() { mData->Release(); }

Symbol Offer::OfferType() const {
  static const Symbol kSong("song");
  return kSong;
}

// Follows the path into nested arrays: for (a b) it finds a, then b inside a, and returns the
// element after b. A step that is missing, has no value or is no text ends the walk with a notice
// and an empty text. A null or empty path gives an empty text without a notice.
DataNode Offer::GetData(const DataArray* path) const {
  DataArray* at = mData;
  for (int i = 0; path && i < path->Size(); i++) {
    Symbol key = path->Type(i) == kDataSymbol || path->Type(i) == kDataString ? path->ForceSym(i) : Symbol();
    DataArray* next = key.Null() ? nullptr : at->FindArray(key, false);
    if (!next || next->Size() < 2) {
      TheDebug.Notify(kNoticeContent, "offer %s has no %s", Text("name"), key.Str());
      return DataNode("");
    }
    at = next;
  }
  return at == mData ? DataNode("") : at->Node(1);
}

DataNode Offer::GetData(Symbol key) const {
  DataArray* a = OfferEntry(mData, key);
  if (!a) {
    TheDebug.Notify(kNoticeContent, "offer %s has no %s", Text("name"), key.Str());
    return DataNode("");
  }
  return a->Node(1);
}

// True also for a key that stands alone without a value, where GetData gives a notice and an empty
// text.
bool Offer::HasData(Symbol key) const { return mData->FindArray(key, false) != nullptr; }

Symbol Offer::FirstChar(Symbol key, bool skip) const { return FirstSortChar(Text(key), skip); }

DataNode Offer::ExecuteScript(DataArray* script) const {
  if (!script) return DataNode(0);
  DataArrayPtr args;
  // The script gets the offer itself as an argument, not a copy; the cast is there because this
  // method is const.
  args->Insert(0, DataNode(const_cast<Offer*>(this)));
  return script->ExecuteScript(1, nullptr, args.Ptr(), 0);
}

const char* Offer::Text(Symbol key) const {
  DataArray* a = OfferEntry(mData, key);
  return a && IsOfferText(a->Type(1)) ? a->LiteralStr(1) : "";
}

int Offer::Int(Symbol key, int fallback) const {
  DataArray* a = OfferEntry(mData, key);
  // Nothing is converted: a float or a text under the key gives the fallback, just as a missing
  // key does.
  return a && a->Type(1) == kDataInt ? a->LiteralInt(1) : fallback;
}

BEGIN_HANDLERS(Offer)
  HANDLE_EXPR(get_data, GetData(_msg->Array(2)))
  HANDLE_EXPR(has_data, HasData(_msg->ForceSym(2)) ? 1 : 0)
  HANDLE_EXPR(first_char, FirstChar(_msg->ForceSym(2), _msg->Int(3) != 0))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(Offer)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- StoreOffer ----------------------------------------------------------------------------

StoreOffer::StoreOffer(DataArray* data) : Offer(data) {
  mStoreIndex = Text("index");
  mTitleCode = Text("game_code");
  int id = Int("id", 0);
  // An id that does not fit 16 bits becomes 0 and does not wrap: 70000 would otherwise turn into
  // 4464.
  mContentIndex = uint16_t(id < 0 || id > 0xFFFF ? 0 : id);
  mReleaseDate.ParseDate(Text("date_released"));
  if (DataArray* ids = Data()->FindArray("song_ids", false)) {
    for (int i = 1; i < ids->Size(); i++) {
      if (ids->Type(i) == kDataInt) mSongIds.push_back(ids->LiteralInt(i));
    }
  }
}

Symbol StoreOffer::ShortName() const {
  // The name is the entry's element 0, ahead of the keyed sub-arrays.
  return Data()->Size() > 0 && IsOfferText(Data()->Type(0)) ? Symbol(Data()->LiteralStr(0)) : Symbol();
}

Symbol StoreOffer::OfferType() const {
  DataArray* a = OfferEntry(Data(), "type");
  return a && IsOfferText(a->Type(1)) ? Symbol(a->LiteralStr(1)) : Symbol();
}

String StoreOffer::CostStr() const {
  // An unknown price gives a single space, not an empty text.
  return mPrice != kUnknownPrice ? String(MakeString("%i", int(mPrice))) : String(" ");
}

int StoreOffer::NumSongs() const {
  DataArray* songs = Data()->FindArray("songs", false);
  // Element 0 is the key itself and is not counted.
  return songs ? songs->Size() - 1 : 0;
}

const DataNode& StoreOffer::Song(int i) const {
  DataArray* songs = Data()->FindArray("songs", false);
  // Songs count from 0, after the key: three songs make an array of four, so 2 is the last song
  // and 3 gives the empty track.
  if (!songs || i < 0 || i + 1 >= songs->Size()) return EmptyTrack();
  return songs->Node(i + 1);
}

bool StoreOffer::HasSong(const StoreOffer* song) const {
  DataArray* songs = Data()->FindArray("songs", false);
  if (!songs || !song) return false;
  Symbol name = song->ShortName();
  for (int i = 1; i < songs->Size(); i++) {
    if (songs->Type(i) == kDataSymbol && songs->LiteralSym(i) == name) return true;
  }
  return false;
}

bool StoreOffer::ValidTitle() const {
  DataArray* titles = Data()->FindArray("titles", false);
  // No titles key means no restriction. With one, a single title shared with the system's list is
  // enough; without a system list nothing matches.
  if (!titles) return true;
  DataArray* system = SystemTitles();
  for (int i = 1; system && i < titles->Size(); i++) {
    if (!IsOfferText(titles->Type(i))) continue;
    Symbol title(titles->LiteralStr(i));
    for (int k = 1; k < system->Size(); k++) {
      if (IsOfferText(system->Type(k)) && Symbol(system->LiteralStr(k)) == title) return true;
    }
  }
  return false;
}

int StoreOffer::StoreIndexNumber() const {
  int n = 0;
  const char* p = mStoreIndex.c_str();
  if (!*p) return 0;
  for (; *p; p++) {
    // The size is tested before the next digit is added, so n cannot overflow: six digits still
    // pass, while the seventh of 1234567 finds n at 123456 and gives 0. Leading zeros do no harm,
    // as 005 gives 5, but one character that is no digit makes the whole number 0.
    if (*p < '0' || *p > '9' || n > 99999) return 0;
    n = n * 10 + (*p - '0');
  }
  return n;
}

BEGIN_HANDLERS(StoreOffer)
  HANDLE_EXPR(short_name, ShortName())
  HANDLE_EXPR(offer_type, OfferType())
  HANDLE_EXPR(offer_name, OfferName())
  HANDLE_EXPR(description, Description())
  HANDLE_EXPR(is_new_release, IsNewRelease() ? 1 : 0)
  HANDLE_EXPR(year_released, mReleaseDate.Year())
  HANDLE_EXPR(cost_str, CostStr().c_str())
  HANDLE_EXPR(in_library, mInLibrary ? 1 : 0)
  HANDLE_EXPR(content_index, mStoreIndex.c_str())
  HANDLE_EXPR(title_id, mTitleCode.c_str())
  HANDLE_EXPR(price, int(mPrice))
  HANDLE_EXPR(content_id, int(mContentIndex))
  HANDLE_SUPERCLASS(Offer)
END_HANDLERS

BEGIN_PROPSYNCS(StoreOffer)
  SYNC_SUPERCLASS(Offer)
END_PROPSYNCS

// ---- Checking a catalogue entry --------------------------------------------------------------

namespace {

constexpr int kMaxSongs = 256;
constexpr int kMaxTextBytes = 1024;

bool Digits(const char* s, size_t max) {
  size_t n = std::strlen(s);
  // An empty text is refused here, since the loop below would let it pass.
  if (n == 0 || n > max) return false;
  for (size_t i = 0; i < n; i++) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// A title code stands in file names ("CODE/005"): letters and digits only.
bool Code(const char* s) {
  size_t n = std::strlen(s);
  if (n == 0 || n > 8) return false;
  for (size_t i = 0; i < n; i++) {
    char c = s[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// The text under key, or null when missing, not a text or too long.
const char* TextOf(const DataArray* data, const char* key) {
  DataArray* a = OfferEntry(data, key);
  if (!a || !IsOfferText(a->Type(1))) return nullptr;
  const char* s = a->LiteralStr(1);
  // The limit counts bytes without the terminator: 1024 pass, 1025 give null, which the caller
  // reports like a missing text.
  return std::strlen(s) <= size_t(kMaxTextBytes) ? s : nullptr;
}

bool IntOf(const DataArray* data, const char* key, int lo, int hi) {
  DataArray* a = OfferEntry(data, key);
  // Both bounds are included, and the kind is tested before the value is read as an integer.
  return a && a->Type(1) == kDataInt && a->LiteralInt(1) >= lo && a->LiteralInt(1) <= hi;
}

// Every element after the key is of one of the kinds, and there are at most max of them.
bool ListOf(const DataArray* a, int max, bool ints, bool texts) {
  // The key is not counted, so with a limit of 256 the array may have 257 elements.
  if (a->Size() - 1 > max) return false;
  for (int i = 1; i < a->Size(); i++) {
    DataType t = a->Type(i);
    if (!((ints && t == kDataInt) || (texts && IsOfferText(t)))) return false;
  }
  return true;
}

}  // namespace

// Null means that the entry passed; otherwise the text names the first check that failed, so later
// problems stay unseen until that one is mended.
const char* CheckStoreOffer(const DataArray* data) {
  if (!data || data->Size() < 1 || data->Type(0) != kDataSymbol) return "an offer starts with its short name";
  const char* type = TextOf(data, "type");
  if (!type) return "type is missing";
  bool song = std::strcmp(type, "song") == 0;
  if (!song && std::strcmp(type, "album") != 0 && std::strcmp(type, "pack") != 0) return "type is not song, album or pack";
  const char* index = TextOf(data, "index");
  if (!index || !Digits(index, 5)) return "index is not a store index of up to five digits";
  // The same range as StoreOffer's 16-bit content index, so an entry that passes keeps its id and
  // does not fall back to 0.
  if (!IntOf(data, "id", 0, 0xFFFF)) return "id is not a content index";
  const char* code = TextOf(data, "game_code");
  if (!code || !Code(code)) return "game_code is not a title code";
  if (!TextOf(data, "date_released")) return "date_released is missing";
  if (!TextOf(data, "name")) return "name is missing";
  if (!TextOf(data, "description")) return "description is missing";
  // The bounds span the whole 32-bit range, so only the presence and the kind of the value are
  // tested.
  if (!IntOf(data, "new_release", INT32_MIN, INT32_MAX)) return "new_release is not an integer";
  // Unlike new_release this key may be missing, but once present it has to hold an integer.
  if (data->FindArray("test", false) && !IntOf(data, "test", INT32_MIN, INT32_MAX)) return "test is not an integer";
  if (DataArray* ids = data->FindArray("song_ids", false)) {
    if (!ListOf(ids, kMaxSongs, true, false)) return "song_ids are not song ids";
  }
  DataArray* songs = data->FindArray("songs", false);
  // A song may do without the list; when it has one, the check of its elements below applies to it
  // as well.
  if (!song && !songs) return "an album or pack lists no songs";
  if (songs && !ListOf(songs, kMaxSongs, false, true)) return "songs are not names";
  if (DataArray* titles = data->FindArray("titles", false)) {
    if (!ListOf(titles, kMaxSongs, false, true)) return "titles are not names";
  }
  return nullptr;
}
