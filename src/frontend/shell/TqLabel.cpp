// TqLabel: the setters, the BandLabel types and the script messages.
#include "frontend/shell/TqLabel.h"

#include <strings.h>

#include "bandobjects/BandTrack.h"
#include "frontend/SaveScreen.h"
#include "frontend/shell/OnlineEntries.h"
#include "frontend/songselect/Instarank.h"
#include "frontend/songselect/SongRecord.h"
#include "frontend/songselect/SongSortNode.h"
#include "frontend/store/StoreOffer.h"
#include "frontend/store/StoreSort.h"
#include "gameplay/BandUser.h"
#include "gameplay/GameplayTypes.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/Scoring.h"
#include "gameplay/SongMgr.h"
#include "platform/DateTime.h"
#include "platform/PlatformMgr.h"
#include "platform/User.h"
#include "script/PropSync.h"
#include "ui/UIListWidget.h"
#include "util/MakeString.h"

// Turns game, store and online objects into the text of a label. The setters pick between two ways
// out: SetTextToken for symbols to be localised, and ShowText for text shown as it is, such as
// names. A missing source clears the label through a null token or an empty string, so text from
// an earlier call does not stay. Script messages reach many of the setters through the handler
// table, which passes what it does not know to BandLabel. Init registers the factory and must run
// before a label is made by its class name.
void TqLabel::Init() { Cvn::Object::RegisterFactory(StaticClassName(), NewObject); }

// ---- Leaderboards ---------------------------------------------------------------------------------

void TqLabel::SetLeaderboardNameFromRow(const shell::LeaderboardResultRow* row) {
  if (!row) {
    SetTextToken(Symbol());
    return;
  }
  ShowText(row->GetName());
}

void TqLabel::SetLeaderboardTextFromRow(const shell::LeaderboardResultRow* row, Symbol column) {
  static const Symbol kRank("rank"), kName("name"), kShortcut("shortcut"), kDifficulty("difficulty"),
      kPlayers("players"), kScore("score");
  if (!row) {
    SetTextToken(Symbol());
    return;
  }
  // Only a PlayerResultRow has a tie ranking, a difficulty and a number of players. For another
  // kind of row this is null: the rank falls back to the plain ranking, and the difficulty and
  // players columns end in the last branch, which clears the label.
  const auto* player = dynamic_cast<const shell::PlayerResultRow*>(row);
  if (column == kRank) {
    SetInt(player ? player->GetTieRanking() : row->GetRanking(), false);
  } else if (column == kName || column == kShortcut) {
    ShowText(row->GetName());
  } else if (column == kDifficulty && player) {
    SetTextToken(DifficultyToSym(Difficulty(player->GetDifficulty())));
  } else if (column == kPlayers && player) {
    SetInt(player->GetNumPlayers(), true);
  } else if (column == kScore) {
    // The service's 64-bit score; a score past what the label's integers hold shows as written.
    int64_t score = row->GetScore();
    // Both ends of the range are included: 2147483647 still goes through SetInt, while 2147483648
    // is printed as text.
    if (score >= INT32_MIN && score <= INT32_MAX) {
      SetInt(int(score), true);
    } else {
      // The cast makes the argument match %lld on platforms where int64_t is a long.
      ShowText(MakeString("%lld", static_cast<long long>(score)));
    }
  } else {
    SetTextToken(Symbol());
  }
}

// ---- Credits, friends and users -----------------------------------------------------------------

void TqLabel::SetCreditsText(DataArray* line, UIListSlot* slot) {
  static const Symbol kBlank("blank"), kHeading("heading"), kHeading2("heading2"), kTitleName("title_name"),
      kCentered("centered");
  // A null or empty line counts as blank, a kind no branch below matches, so the label is cleared.
  Symbol kind = line && line->Size() > 0 ? line->ForceSym(0) : kBlank;
  // A line too short for its kind gives an empty string here instead of a read past its end.
  auto element = [line](int i) { return line && line->Size() > i ? line->Str(i) : ""; };
  // Stays null when the slot has no part in this kind of line, which is different from an element
  // that is present but empty.
  const char* text = nullptr;
  if (slot) {
    if (kind == kHeading && slot->Matches("heading")) {
      text = element(1);
    } else if (kind == kHeading2 && slot->Matches("slot_heading")) {
      text = element(1);
    } else if (kind == kTitleName && slot->Matches("slot_left")) {
      text = element(1);
    } else if (kind == kTitleName && slot->Matches("slot_right")) {
      text = element(2);
    } else if (kind == kCentered && slot->Matches("slot_centered")) {
      text = element(1);
    }
  }
  if (text) {
    ShowText(text);
  } else {
    SetTextToken(Symbol());
  }
}

void TqLabel::SetFriendName(const shell::Friend* f) {
  if (!f) {
    SetTextToken(Symbol());
    return;
  }
  // The entry with this name, in upper or lower case, is shown without a friend code.
  if (strcasecmp(f->mName.c_str(), "Add Friend") == 0) {
    ShowText(MakeString("%s", f->mName.c_str()));
    return;
  }
  // Leading zeros bring the code to twelve digits before it is dashed: 1234567 becomes
  // "000001234567". The cast makes the argument match %llu.
  String code(MakeString("%012llu", static_cast<unsigned long long>(f->mFriendCode)));
  String dashed = shell::FriendCodeDashed(code.c_str());
  ShowText(MakeString("%s (%s)", f->mName.c_str(), dashed.c_str()));
}

void TqLabel::SetFriendGame(const shell::Friend* f) { ShowText(f ? f->mGame.c_str() : ""); }

void TqLabel::SetUserName(const User* user) { ShowText(user ? user->UserName().c_str() : ""); }

void TqLabel::SetUserName(const UserNameProvider::UserName& name) { ShowText(name.mName.c_str()); }

// Asks the platform manager directly, so a pad can be named without a User object.
void TqLabel::SetUserName(int pad) { ShowText(ThePlatformMgr.GetName(pad).c_str()); }

void TqLabel::SetUserName(BandTrack* track) { ShowText(track ? track->UserName().c_str() : ""); }

void TqLabel::SetIntroName(BandUser* user) { ShowText(user ? user->IntroName().c_str() : ""); }

// ---- Songs ----------------------------------------------------------------------------------------

void TqLabel::SetSongName(Symbol song) { ShowText(TheSongMgr ? TheSongMgr->SongName(song) : ""); }

void TqLabel::SetSongArtist(Symbol song) { ShowText(TheSongMgr ? TheSongMgr->SongArtist(song) : ""); }

void TqLabel::SetAlbumName(const SongSortNode* node) {
  // A node may have no record, so both are tested before the album name is read.
  ShowText(node && node->Record() ? node->Record()->AlbumName() : "");
}

// The rating's symbol is shown by its own text and is not looked up as a token.
void TqLabel::SetStarRating(int stars) { ShowText(TheScoring ? TheScoring->GetStarRating(stars).Str() : ""); }

void TqLabel::SetScoreOrStars(const MetaPerformer* performer, int value) {
  // Under this metric the value counts hundredths: 475 shows as "4.75". It is made a float before
  // the division, which would otherwise drop the fraction. Without a performer the value is shown
  // as a whole number.
  if (performer && performer->GetWinMetric() == 2) {
    SetFloat("%.2f", float(value) / 100.0f);
  } else {
    SetInt(value, true);
  }
}

void TqLabel::SetInstarank(const Instarank* rank) { ShowText(rank ? rank->Str() : ""); }

// A date wins over the token: a node that has one is shown in the year format, and its token is
// not asked for. Otherwise the node itself says whether its token is to be localised or shown as
// written.
void TqLabel::SetFromSongSelectNode(const Node* node) {
  static const Symbol kYearFormat("year_format");
  if (!node) {
    SetTextToken(Symbol());
  } else if (const DateTime* date = node->GetDateTime()) {
    SetDateTime(*date, kYearFormat);
  } else if (node->LocalizeToken()) {
    SetTextToken(node->GetToken());
  } else {
    ShowText(node->GetToken().Str());
  }
}

// ---- The store ------------------------------------------------------------------------------------

void TqLabel::SetStoreOfferName(const StoreOffer* offer) { ShowText(offer ? offer->OfferName() : ""); }

void TqLabel::SetStoreOfferNameStr(const DataNode& name) {
  // The type is tested before the text is read, so a number, an array or an object gives an empty
  // label.
  ShowText(name.Type() == kDataString || name.Type() == kDataSymbol ? name.LiteralStr(nullptr) : "");
}

void TqLabel::SetStoreOfferCost(const StoreOffer* offer) { ShowText(offer ? offer->CostStr().c_str() : ""); }

void TqLabel::SetStoreOfferDate(const StoreOffer* offer) {
  static const Symbol kDateFormat("store_offer_date_format");
  if (!offer) {
    ShowText("");
    return;
  }
  SetDateTime(offer->DateReleased(), kDateFormat);
}

void TqLabel::SetStoreOfferDescription(const StoreOffer* offer) { ShowText(offer ? offer->Description() : ""); }

void TqLabel::SetStoreOfferData(const StoreOffer* offer, const DataArray* path) {
  if (!offer) {
    ShowText("");
    return;
  }
  // The node is kept in a local because the text read from it may belong to it and must last until
  // ShowText has run. As with the offer name, only strings and symbols are shown.
  DataNode value = offer->GetData(path);
  ShowText(value.Type() == kDataString || value.Type() == kDataSymbol ? value.LiteralStr(nullptr) : "");
}

// The sort decides whether its headings are tokens; without a sort the heading is shown as
// written.
void TqLabel::SetStoreBrowserHeading(Symbol heading, const StoreSort* sort) {
  if (sort && sort->LocalizeHeading()) {
    SetTextToken(heading);
  } else {
    ShowText(heading.Str());
  }
}

void TqLabel::SetNewRelease(const StoreMainPanel::NewReleaseEntry* entry, bool first) {
  if (!entry) {
    ShowText("");
    return;
  }
  // One entry feeds two labels, and the flag picks which of its two texts this label shows.
  ShowText(first ? entry->mFirstText.c_str() : entry->mSecondText.c_str());
}

// ---- Screens and messages -------------------------------------------------------------------------

void TqLabel::SetMotd(Cvn::Object* obj) {
  if (!obj) {
    ShowText("");
    return;
  }
  // Made at the first call and used again afterwards, which works because it carries no arguments.
  // Holding it by reference to a heap object means no destructor runs for it at exit.
  static Message& sMotd = *new Message(Symbol("motd"));
  // The object answers with its own text; an answer that is neither a string nor a symbol clears
  // the label.
  DataNode answer = obj->Handle(sMotd, true);
  ShowText(answer.Type() == kDataString || answer.Type() == kDataSymbol ? answer.LiteralStr(nullptr) : "");
}

void TqLabel::SetDialogTitle(SaveScreen* screen) { ShowText(screen ? screen->GetDialogTitle() : ""); }

// A null title is replaced before formatting, since %s needs a valid string.
void TqLabel::SetMessageTitle(const char* title) { ShowText(MakeString("%s", title ? title : "")); }

void TqLabel::SetSubtitle(const DataArray* line) {
  // The order of the tests matters: the size is checked before element 2 is touched, and its type
  // before it is read as text. A line of two elements therefore clears the label.
  bool text = line && line->Size() > 2 && (line->Type(2) == kDataString || line->Type(2) == kDataSymbol);
  ShowText(text ? line->LiteralStr(2) : "");
}

// Accepts an object or a pad number as element 2. An object is tried as a BandTrack, then as a
// User, and one that is neither clears the label; a value that is not an object is read as an
// integer, so 0 shows the platform's name for pad 0.
DataNode TqLabel::OnSetUserName(DataArray* msg) {
  const DataNode& value = msg->Evaluate(2);
  if (value.Type() == kDataObject) {
    Cvn::Object* obj = value.GetObj(msg);
    if (auto* track = dynamic_cast<BandTrack*>(obj)) {
      SetUserName(track);
    } else if (auto* user = dynamic_cast<User*>(obj)) {
      SetUserName(static_cast<const User*>(user));
    } else {
      ShowText("");
    }
  } else {
    SetUserName(value.Int(msg));
  }
  return DataNode(1);
}

// The arguments start at element 2 of the message. For set_score_or_stars the cast gives null when
// the object is no MetaPerformer, and the value is then shown as a whole number. Setters without
// an entry here, such as those for leaderboards, credits and friends, can be reached from C++ but
// not by a message of this table.
BEGIN_HANDLERS(TqLabel)
  HANDLE(set_user_name, OnSetUserName)
  HANDLE_ACTION(set_instarank, SetInstarank(_msg->Obj<Instarank>(2)))
  HANDLE_ACTION(set_intro_name, SetIntroName(_msg->Obj<BandUser>(2)))
  HANDLE_ACTION(set_star_rating, SetStarRating(_msg->Int(2)))
  HANDLE_ACTION(set_store_offer_name, SetStoreOfferName(_msg->Obj<StoreOffer>(2)))
  HANDLE_ACTION(set_store_offer_cost, SetStoreOfferCost(_msg->Obj<StoreOffer>(2)))
  HANDLE_ACTION(set_store_offer_date, SetStoreOfferDate(_msg->Obj<StoreOffer>(2)))
  HANDLE_ACTION(set_store_offer_data, SetStoreOfferData(_msg->Obj<StoreOffer>(2), _msg->Array(3)))
  HANDLE_ACTION(set_store_offer_description, SetStoreOfferDescription(_msg->Obj<StoreOffer>(2)))
  HANDLE_ACTION(set_motd, SetMotd(_msg->GetObj(2)))
  HANDLE_ACTION(set_dialog_title, SetDialogTitle(_msg->Obj<SaveScreen>(2)))
  HANDLE_ACTION(set_song_name, SetSongName(_msg->ForceSym(2)))
  HANDLE_ACTION(set_song_artist, SetSongArtist(_msg->ForceSym(2)))
  HANDLE_ACTION(set_album_name, SetAlbumName(_msg->Obj<SongSortNode>(2)))
  HANDLE_ACTION(set_score_or_stars, SetScoreOrStars(dynamic_cast<const MetaPerformer*>(_msg->GetObj(2)), _msg->Int(3)))
  HANDLE_ACTION(set_from_song_select_node, SetFromSongSelectNode(_msg->Obj<Node>(2)))
  HANDLE_SUPERCLASS(BandLabel)
END_HANDLERS

BEGIN_PROPSYNCS(TqLabel)
  SYNC_SUPERCLASS(BandLabel)
END_PROPSYNCS
