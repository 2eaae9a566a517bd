// InfoProvider: the action list built from the offer's state, the track list's labels.
#include "frontend/store/InfoProvider.h"

#include "frontend/shell/TqLabel.h"
#include "frontend/store/OfferProvider.h"
#include "script/PropSync.h"
#include "ui/UILabel.h"
#include "ui/UIListSlots.h"

namespace {

// Feeds the two lists that describe one store offer. InfoProvider::SetOffer turns the offer's
// state into a list of action symbols, which DataSymbol and Text then read by row;
// InfoSongProvider stores only the offer and reads its tracks when asked. The action list is a
// snapshot, so SetOffer must run again for a purchase, download or deletion to change it. Albums,
// packs and track names are looked up through the offer provider, and without one those rows or
// names are left out or shown plainly.
void ShowName(UILabel* label, const char* name) {
  if (auto* tq = dynamic_cast<TqLabel*>(label)) {
    tq->SetStoreOfferNameStr(DataNode(name));
  } else {
    label->SetDisplayText(name, true);
  }
}

}  // namespace

// ---- InfoProvider ----------------------------------------------------------------------------

InfoProvider::InfoProvider(const StoreOfferProvider* offers) : mOfferProvider(offers), mOffer(this), mBackOffer(this) {}

// Rebuilds the list in display order. An owned, installed song with preview allowed, an available
// album and no pack gives preview, download again, delete, view album, exit.
void InfoProvider::SetOffer(StoreOffer* offer, bool allowPreview) {
  static const Symbol kSong("song"), kPreview("store_preview_audio"), kBuy("store_buy_now"),
      kAgain("store_download_again"), kDelete("store_delete"), kAlbum("store_view_album"), kPack("store_view_pack"),
      kExit("exit");
  mOffer = offer;
  mActions.clear();
  if (offer) {
    bool song = offer->OfferType() == kSong;
    if (allowPreview && song) mActions.push_back(kPreview);
    // A test offer gets no buy, download or delete action, but may still have preview, album and
    // pack.
    if (!offer->IsTest()) {
      if (offer->IsOwned()) {
        mActions.push_back(kAgain);
      } else if (!mOfferProvider || !mOfferProvider->ShowBrowserPurchased(offer)) {
        // Buying is also left out when the offer is covered through others, such as a song whose
        // album is owned. Without a provider only the offer's own state counts.
        mActions.push_back(kBuy);
      }
      if (offer->IsInstalled()) mActions.push_back(kDelete);
    }
    // Only songs lead on to an album or pack, and only to one that is available.
    if (song && mOfferProvider) {
      const StoreOffer* album = mOfferProvider->FindAlbum(offer);
      if (album && album->IsAvailable()) mActions.push_back(kAlbum);
      const StoreOffer* pack = mOfferProvider->FindPack(offer);
      if (pack && pack->IsAvailable()) mActions.push_back(kPack);
    }
  }
  // Added even for a null offer, so after SetOffer the list has at least one row.
  mActions.push_back(kExit);
}

// A row out of range gives the empty symbol, so Text needs no range check of its own.
Symbol InfoProvider::DataSymbol(int data) const {
  return data >= 0 && data < NumData() ? mActions[size_t(data)] : Symbol();
}

void InfoProvider::Text(int, int data, UIListLabel*, UILabel* label) const {
  static const Symbol kAlbum("store_view_album"), kPack("store_view_pack"), kExit("exit"), kBack("store_back_song");
  if (!label) return;
  Symbol action = DataSymbol(data);
  const StoreOffer* named = nullptr;
  Symbol token = action;
  if (mOfferProvider && mOffer && action == kAlbum) {
    named = mOfferProvider->FindAlbum(mOffer);
  } else if (mOfferProvider && mOffer && action == kPack) {
    named = mOfferProvider->FindPack(mOffer);
  } else if (action == kExit && mBackOffer) {
    // With a back offer set, the exit row reads as a way back to that offer. Only the text
    // changes: DataSymbol still gives exit, which is what scripts see.
    named = mBackOffer;
    token = kBack;
  }
  // Also reached when the album or pack is no longer found; the row then shows the action's plain
  // token.
  if (!named) {
    label->SetTextToken(action);
    return;
  }
  DataArrayPtr args{DataNode(token), DataNode(named->OfferName())};
  label->SetTokenFmt(args.Ptr());
}

DataNode InfoProvider::OnSetOffer(DataArray* msg) {
  // The flag is optional: a message of size 3 allows the preview, and only an explicit 0 in slot 3
  // forbids it.
  bool allowPreview = msg->Size() <= 3 || msg->Int(3) != 0;
  SetOffer(msg->Obj<StoreOffer>(2), allowPreview);
  return DataNode(0);
}

BEGIN_HANDLERS(InfoProvider)
  HANDLE_EXPR(num_data, NumData())
  HANDLE(set_offer, OnSetOffer)
  HANDLE_ACTION(set_back_offer, SetBackOffer(_msg->Obj<StoreOffer>(2)))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(InfoProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- InfoSongProvider ------------------------------------------------------------------------

InfoSongProvider::InfoSongProvider(const StoreOfferProvider* offers) : mOfferProvider(offers), mOffer(this) {}

int InfoSongProvider::NumData() const { return mOffer ? mOffer->NumSongs() : 0; }

void InfoSongProvider::Text(int, int data, UIListLabel* slot, UILabel* label) const {
  static const Symbol kTrackFmt("song_track_fmt");
  if (!label) return;
  if (slot && slot->Matches("track")) {
    // Rows count from 0 and tracks from 1, so row 0 is shown as track 1.
    DataArrayPtr args{DataNode(kTrackFmt), DataNode(data + 1)};
    label->SetTokenFmt(args.Ptr());
    return;
  }
  // Without an offer this is an empty node, which the reference keeps alive to the end of the
  // function. Its type then leads to the empty text below.
  const DataNode& track = mOffer ? mOffer->Song(data) : DataNode();
  // A symbol is the short name of an offer to look up, while a string is already the title to
  // show.
  if (track.Type() == kDataSymbol) {
    // A track naming no offer of the catalogue shows its short name.
    const StoreOffer* song = mOfferProvider ? mOfferProvider->FindOffer(track.LiteralSym()) : nullptr;
    ShowName(label, song ? song->OfferName() : track.LiteralStr());
  } else if (track.Type() == kDataString) {
    ShowName(label, track.LiteralStr());
  } else {
    label->SetTextToken(Symbol());
  }
}

BEGIN_HANDLERS(InfoSongProvider)
  HANDLE_ACTION(set_offer, SetOffer(_msg->Obj<StoreOffer>(2)))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(InfoSongProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
