// Offer and StoreOffer: one thing the music store sells (a song, an album or a pack) over its
// entry in the store's catalogue, and what the store learns of it on this console: whether the
// shop lists it, whether it is owned or installed, its price, and whether its songs are in the
// song library. The catalogue is outside data: CheckStoreOffer says whether an entry holds every
// key the offer reads, each of the kind it reads, and the accessors read values as they are,
// never evaluating them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/DateTime.h"
#include "script/DataArray.h"
#include "script/Object.h"
#include "util/String.h"

class Offer : public Cvn::Object {
  OBJ_CLASS_NAME(Offer)

  // Holds a reference to the catalogue entry (none: an empty one).
  explicit Offer(DataArray* data);
  ~Offer() override;
  Offer(const Offer&) = delete;
  Offer& operator=(const Offer&) = delete;

  virtual Symbol ShortName() const = 0;
  virtual const DateTime& DateReleased() const = 0;
  virtual bool IsAvailable() const = 0;
  virtual Symbol GetIcon() const { return Symbol(); }
  virtual Symbol OfferType() const;

  // The value at the end of the key path: each symbol of path a key of the entry in turn (the
  // first one first), the last key's first value. A key the entry lacks gives a notice and an
  // empty string.
  DataNode GetData(const DataArray* path) const;
  DataNode GetData(Symbol key) const;
  bool HasData(Symbol key) const;
  // The shortcut bucket of the key's text (FirstSortChar).
  Symbol FirstChar(Symbol key, bool skip) const;
  // Runs the script body from its element 1 with this offer as its one argument.
  DataNode ExecuteScript(DataArray* script) const;
  // The text of a key; "" when the entry lacks it or it is no text.
  const char* Text(Symbol key) const;
  // The integer of a key; fallback when the entry lacks it or it is no integer.
  int Int(Symbol key, int fallback) const;
  DataArray* Data() const { return mData; }

  bool operator==(Symbol shortName) const { return ShortName() == shortName; }

 private:
  DataArray* mData;
};

class StoreOffer : public Offer {
  OBJ_CLASS_NAME(StoreOffer)

  static constexpr uint16_t kUnknownPrice = 9999;

  // Reads index, game_code, id, date_released and song_ids; the rest take their defaults.
  explicit StoreOffer(DataArray* data);

  Symbol ShortName() const override;
  Symbol OfferType() const override;
  const DateTime& DateReleased() const override { return mReleaseDate; }
  bool IsAvailable() const override { return mAvailable || IsTest(); }
  virtual void SetAvailable(bool available) { mAvailable = available; }

  const char* OfferName() const { return Text("name"); }
  const char* Description() const { return Text("description"); }
  bool IsNewRelease() const { return Int("new_release", 0) != 0; }
  bool IsTest() const { return Int("test", 0) != 0; }
  // The price in points, or a blank while none has arrived (9999).
  String CostStr() const;
  // Tracks of an album or pack: a symbol (a song's own offer) or a text (a song not sold alone).
  int NumSongs() const;
  const DataNode& Song(int i) const;
  // Some track of this offer is a symbol naming song's short name.
  bool HasSong(const StoreOffer* song) const;
  // No titles list, or one of its symbols names an entry of the system's titles.
  bool ValidTitle() const;

  // The store index (decimal text) and its number; 0 when it does not read.
  const String& ContentIndex() const { return mStoreIndex; }
  int StoreIndexNumber() const;
  const String& TitleCode() const { return mTitleCode; }
  void SetTitleCode(const String& code) { mTitleCode = code; }
  uint16_t ContentId() const { return mContentIndex; }
  void SetContentId(uint16_t index) { mContentIndex = index; }
  const std::vector<int>& SongsInOffer() const { return mSongIds; }
  bool InLibrary() const { return mInLibrary; }
  void SetInLibrary(bool in) { mInLibrary = in; }
  bool IsOwned() const { return mOwned; }
  void SetOwned(bool owned) { mOwned = owned; }
  bool IsInstalled() const { return mInstalled; }
  void SetInstalled(bool installed) { mInstalled = installed; }
  uint16_t Price() const { return mPrice; }
  void SetPrice(int points) { mPrice = uint16_t(points < 0 || points > 0xFFFF ? kUnknownPrice : points); }

 private:
  bool mOwned = false;
  bool mAvailable = false;
  DateTime mReleaseDate;
  std::vector<int> mSongIds;
  bool mInLibrary = false;
  String mStoreIndex;
  String mTitleCode;
  uint16_t mPrice = kUnknownPrice;
  uint16_t mContentIndex = 0;
  bool mInstalled = false;
};

// Every offer of the catalogue, each at one address for its life: rows, lists, labels and
// scripts hold pointers to them.
typedef std::vector<std::unique_ptr<StoreOffer>> StoreOfferList;

// Null when the catalogue entry holds every key a store offer reads, each of its kind and within
// its bounds; else why not, for a notice.
const char* CheckStoreOffer(const DataArray* data);
