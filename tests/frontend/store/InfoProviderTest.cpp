// The lists that describe one offer: its actions by its state (owned, installed, shown as
// purchased, a test offer, on an available album or pack), how the view and back rows read, and
// the tracks of an album or pack.
#include <gtest/gtest.h>

#include <string>

#include "StoreFixture.h"
#include "script/Msg.h"
#include "util/Locale.h"

namespace {

class InfoProviderTest : public StoreModelTest {
 protected:
  InfoProviderTest() {
    DataArray* texts = DataReadString(
        "(store_view_album \"Go to the album %s\") (store_view_pack \"Go to %s\")"
        " (store_back_song \"Back to %s\") (song_track_fmt \"%d.\") (exit \"Done\")");
    TheLocale.Build(&texts, 1);
    texts->Release();
  }
  ~InfoProviderTest() override { TheLocale.Terminate(); }

  std::string Actions() {
    std::string out;
    for (Symbol a : mInfo->Actions()) out += std::string(a.Str()) + " ";
    return out;
  }
};

TEST_F(InfoProviderTest, TheActionsFollowTheOffersState) {
  Build({"a_kestrel"}, true);
  Browse({"all_music"});
  StoreOffer* glass = Offer("s_glass");  // on the album a_quill and the pack p_pop
  glass->SetOwned(true);
  glass->SetInstalled(true);
  Offer("p_loud")->SetOwned(true);
  Offer("a_voltage")->SetOwned(true);
  struct Case {
    const char* offer;
    int allowPreview;  // -1: the message leaves it out
    const char* actions;
  } cases[] = {
      {"s_glass", -1, "store_preview_audio store_download_again store_delete store_view_album store_view_pack exit "},
      {"s_glass", 0, "store_download_again store_delete store_view_album store_view_pack exit "},
      {"s_neon", 1, "store_preview_audio store_view_album exit "},  // on an owned album: shown as purchased
      {"s_ember", 1, "store_preview_audio store_buy_now exit "},    // its album is not available
      {"s_hollow", 1, "store_preview_audio store_buy_now store_view_pack exit "},
      {"t_debug", 1, "store_preview_audio exit "},
      {"a_voltage", 1, "store_download_again exit "},
      {"a_quill", 1, "store_buy_now exit "},
      {"p_loud", 1, "store_download_again exit "},
  };
  for (const Case& c : cases) {
    Message msg = c.allowPreview < 0 ? Message(Symbol("set_offer"), DataNode(Offer(c.offer)))
                                     : Message(Symbol("set_offer"), DataNode(Offer(c.offer)), c.allowPreview);
    EXPECT_EQ(mInfo->Handle(msg, true).Int(), 0);
    EXPECT_EQ(Actions(), c.actions) << c.offer;
    EXPECT_EQ(mInfo->Handle(Message(Symbol("num_data")), true).Int(), int(mInfo->Actions().size()));
  }
  mInfo->SetOffer(nullptr, true);
  EXPECT_EQ(Actions(), "exit ");
}

TEST_F(InfoProviderTest, ViewAndBackRowsNameTheirOffers) {
  Build();
  Browse({"all_music"});
  mInfo->SetOffer(Offer("s_glass"), true);
  auto row = [this](Symbol action) {
    for (int i = 0; i < mInfo->NumData(); i++) {
      if (mInfo->DataSymbol(i) == action) return Slot(*mInfo, "action", i);
    }
    return std::string("<none>");
  };
  EXPECT_EQ(row(Symbol("store_view_album")), "Go to the album Lanterns and Paper");
  EXPECT_EQ(row(Symbol("store_view_pack")), "Go to Pop Pack");
  EXPECT_EQ(row(Symbol("store_buy_now")), "store_buy_now");
  EXPECT_EQ(row(Symbol("exit")), "Done");
  mInfo->Handle(Message(Symbol("set_back_offer"), DataNode(Offer("a_quill"))), true);
  EXPECT_EQ(row(Symbol("exit")), "Back to Lanterns and Paper");
  mInfo->Handle(Message(Symbol("set_back_offer"), DataNode(mFilterList.get())), true);
  EXPECT_EQ(row(Symbol("exit")), "Done") << "what is not an offer clears the back offer";
}

TEST_F(InfoProviderTest, TracksShowTheirSongsNamesOrTheirTexts) {
  Build();
  mInfoSongs->Handle(Message(Symbol("set_offer"), DataNode(Offer("p_pop"))), true);
  ASSERT_EQ(mInfoSongs->NumData(), 4);
  std::string tracks;
  for (int i = 0; i < mInfoSongs->NumData(); i++) tracks += Slot(*mInfoSongs, "track", i) + " " + Slot(*mInfoSongs, "name", i) + "\n";
  EXPECT_EQ(tracks, "1. Satellite Sweetheart\n2. Velvet Riot\n3. Glass Harbour\n4. Bonus Track\n");
  // A track naming no offer of the catalogue shows its short name.
  mInfoSongs->SetOffer(Offer("a_quill"));
  EXPECT_EQ(Slot(*mInfoSongs, "name", 2), "s_gone");
  mInfoSongs->Handle(Message(Symbol("set_offer"), 0), true);
  EXPECT_EQ(mInfoSongs->NumData(), 0);
}

}  // namespace
