// TqLabel: the label every menu of the game uses, a BandLabel with setters that turn the game's
// own objects (leaderboard rows, credits lines, friends, users, songs, store offers, song-select
// nodes, subtitle lines) into its text. List providers call the setters as they fill a slot;
// scripts call them through the label's messages. It is registered, and answers, as "BandLabel",
// so every label a scene declares as a BandLabel is one and reads the BandLabel types
// (its type lookup goes by that name).
#pragma once

#include "bandobjects/BandLabel.h"
#include "frontend/shell/UserNameProvider.h"
#include "frontend/store/StoreMainPanel.h"

class BandTrack;
class BandUser;
class Instarank;
class MetaPerformer;
class Node;
class SaveScreen;
class SongSortNode;
class StoreOffer;
class StoreSort;
class UIListSlot;
class User;
namespace shell {
class LeaderboardResultRow;
struct Friend;
}  // namespace shell

class TqLabel : public BandLabel {
  OBJ_CLASS_NAMED("BandLabel")
  static Cvn::Object* NewObject() { return new TqLabel; }

  TqLabel() {}
  ~TqLabel() override {}

  // Its factory in the band label's place (after the band's start-up registered that one).
  static void Init();

  // ---- Setters: a null object shows nothing ---------------------------------------------------
  void SetLeaderboardNameFromRow(const shell::LeaderboardResultRow* row);
  // rank, name, shortcut, difficulty, players or score; any other column shows nothing.
  void SetLeaderboardTextFromRow(const shell::LeaderboardResultRow* row, Symbol column);
  // The part of a credits line that the list slot shows; nothing in the element's other slots.
  void SetCreditsText(DataArray* line, UIListSlot* slot);
  // The name and the dashed twelve-digit friend code; the name alone for "Add Friend".
  void SetFriendName(const shell::Friend* f);
  void SetFriendGame(const shell::Friend* f);
  void SetUserName(const User* user);
  void SetUserName(const UserNameProvider::UserName& name);
  // The display name of the player on the pad.
  void SetUserName(int pad);
  // The track's owner's name; empty without an owner.
  void SetUserName(BandTrack* track);
  void SetIntroName(BandUser* user);
  void SetSongName(Symbol song);
  // The band the song is by, from the song library; empty for none.
  void SetSongArtist(Symbol song);
  void SetAlbumName(const SongSortNode* node);
  void SetStarRating(int stars);
  void SetStoreOfferName(const StoreOffer* offer);
  void SetStoreOfferNameStr(const DataNode& name);
  void SetStoreOfferCost(const StoreOffer* offer);
  void SetStoreOfferDate(const StoreOffer* offer);
  void SetStoreOfferDescription(const StoreOffer* offer);
  void SetStoreOfferData(const StoreOffer* offer, const DataArray* path);
  // A token when the sort localises its headings, else the symbol's text.
  void SetStoreBrowserHeading(Symbol heading, const StoreSort* sort);
  // The object's answer to "motd".
  void SetMotd(Cvn::Object* obj);
  void SetDialogTitle(SaveScreen* screen);
  // A performer that wins by its win metric 2 shows value in hundredths ("%.2f"); otherwise
  // value with thousands separators.
  void SetScoreOrStars(const MetaPerformer* performer, int value);
  void SetInstarank(const Instarank* rank);
  // The entry's first text, or its second.
  void SetNewRelease(const StoreMainPanel::NewReleaseEntry* entry, bool first);
  void SetMessageTitle(const char* title);
  // The text of the line's third element.
  void SetSubtitle(const DataArray* line);
  // The node's date in "year_format", else its token localised or as written.
  void SetFromSongSelectNode(const Node* node);

 private:
  void ShowText(const char* text) { SetDisplayText(text ? text : "", true); }
  DataNode OnSetUserName(DataArray* msg);
};
