// The front end's lists of people: the local players a matchmaking slot offers, by pad, and the
// invitations on the message board, newest first, with the texts a player reads of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/matchmaking/MatchmakingSlot.h"
#include "frontend/shell/MessagingProvider.h"
#include "frontend/shell/ShellNet.h"
#include "frontend/shell/TqLabel.h"
#include "frontend/shell/UserNameProvider.h"
#include "platform/Joypad.h"
#include "gameplay/BandUser.h"
#include "platform/User.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "sdk/netkit/BackEnd.h"
#include "sdk/netkit/Services.h"
#include "support/ScopedConfig.h"
#include "ui/UIListSlots.h"
#include "util/Locale.h"
#include "util/MakeString.h"

namespace {

// Offers whatever users the test puts in mUsers, in that order, so a different order in the list
// comes from the provider and not from the slot. The users are not owned.
class PadSlot : public MatchmakingSlot {
 public:
  PadSlot() : MatchmakingSlot(nullptr, 0, nullptr) {}
  void PopulateUserNameList(std::vector<LocalBandUser*>& users) const override {
    for (LocalBandUser* u : mUsers) users.push_back(u);
  }
  std::vector<LocalBandUser*> mUsers;
};

class ListedUser : public LocalBandUser {
 public:
  explicit ListedUser(const char* name) : mName(name) {}
  String UserName() const override { return mName; }
  String mName;
};

class PeopleListsTest : public testing::Test {
 protected:
  // The two lists take their wording from this one table of texts. The pieces carry their own
  // spaces and stops: " invites you" starts with a blank, and "." comes in through invite_close.
  PeopleListsTest() : mConfig("(objects (BandLabel (types)) (UIListLabel (types)))") {
    DataArray* texts = DataReadString(
        "(invite_subject_wii \"Invitation:\") (invite_body_wii \" invites you\") (invite_close \".\")"
        " (invite_join_band \"to join the band\") (matchmaker_gamertag_pad_num_fmt \"Pad %i\")");
    TheLocale.Build(&texts, 1);
    texts->Release();
  }
  // The locale, the pad associations and the service hooks are global, so each is put back here to
  // keep one test from leaking into the next.
  ~PeopleListsTest() override {
    TheLocale.Terminate();
    ResetAllUsersPads();
    TheShellNetServices.enumerateMessages = nullptr;
    TheShellNetServices.deleteMessage = nullptr;
  }
  static std::string Shown(const UILabel& l) { return l.Text().c_str(); }

  ScopedConfig mConfig;
};

TEST_F(PeopleListsTest, TheSlotsUsersAreListedByPadTheirPadCountedFromOne) {
  ListedUser c("Cora"), a("Ash"), b("Bryn");
  // The pads are given out of order: 3, 0 and 1 for Cora, Ash and Bryn. Sorted by pad they read 0,
  // 1, 3, which is the Ash, Bryn, Cora expected below.
  AssociateUserAndPad(&c, 3);
  AssociateUserAndPad(&a, 0);
  AssociateUserAndPad(&b, 1);
  PadSlot slot;
  slot.mUsers = {&c, &a, &b};
  UserNameProvider names(&slot);
  names.InitData(nullptr);
  ASSERT_EQ(names.NumData(), 3);
  // The slot's own provider lists the same.
  slot.UserNames().InitData(nullptr);
  EXPECT_EQ(slot.UserNames().NumData(), 3);
  // A list's slots match the widgets of its look they were copied from.
  UIListLabel looks[3], nameSlot, padSlot, otherSlot;
  UIListLabel* slots[] = {&nameSlot, &padSlot, &otherSlot};
  const char* names3[] = {"name", "pad", "rank"};
  // Each look needs its name before it is copied, since the provider tells the columns apart by
  // it. "rank" is a column it has no text for.
  for (int i = 0; i < 3; i++) {
    looks[i].SetName(names3[i], ObjectDir::sMainDir);
    slots[i]->ResourceCopy(&looks[i]);
  }
  TqLabel label;
  std::vector<std::string> order;
  for (int i = 0; i < names.NumData(); i++) {
    names.Text(i, i, &nameSlot, &label);
    order.push_back(Shown(label));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Ash", "Bryn", "Cora"}));
  // Entry 0 is Ash on pad 0, and the format gets 0 + 1.
  names.Text(0, 0, &padSlot, &label);
  EXPECT_EQ(Shown(label), "Pad 1");
  // The label still holds "Pad 1" from the call before, so an empty text shows that an unknown
  // column clears the label and does not just leave it alone.
  names.Text(0, 0, &otherSlot, &label);
  EXPECT_EQ(Shown(label), "");
  names.Text(5, 5, &nameSlot, &label);
  EXPECT_EQ(Shown(label), "") << "past the entries";
}

// The message board's stand-in: three invitations, delivered as the service does, the last id
// deleted recorded.
std::vector<netkit::TextMessage> gBoard;
unsigned gDeleted = 0;
// Answers the caller before returning, with the list already filled. The pointers lead into
// gBoard, so it must not be resized while they are in use.
void EnumerateBoard(std::vector<netkit::TextMessage*>& out, Cvn::Object* caller) {
  for (netkit::TextMessage& m : gBoard) out.push_back(&m);
  Message done("invitations_op_complete", 1);
  caller->Handle(done, false);
}
void DeleteFromBoard(unsigned id) { gDeleted = id; }

TEST_F(PeopleListsTest, InvitationsAreListedNewestFirstWithTheTextsThePlayerReads) {
  gBoard.assign(3, netkit::TextMessage());
  const struct {
    uint32_t id, sender;
    const char* name;
    const char* subject;
    // The part before the semicolon is the key of a locale text, the part after it the game id
    // that get_gid returns.
    const char* body;
  } board[] = {{7, 1001, "Ash", "band night", "invite_join_band;g42"},
               {31, 1002, "Bryn", "rehearsal", "invite_join_band"},
               {12, 1003, "Cora", "encore", "invite_join_band;g7"}};
  for (int i = 0; i < 3; i++) {
    gBoard[size_t(i)].id = board[i].id;
    gBoard[size_t(i)].senderId = board[i].sender;
    gBoard[size_t(i)].sender = board[i].name;
    gBoard[size_t(i)].subject = board[i].subject;
    gBoard[size_t(i)].body = board[i].body;
  }
  TheShellNetServices.enumerateMessages = EnumerateBoard;
  TheShellNetServices.deleteMessage = DeleteFromBoard;
  MessagingProvider::Init();
  MessagingProvider* p = MessagingProvider::sMessagingProvider;
  ASSERT_EQ(ObjectDir::sMainDir->FindObject("messaging_provider", false), p);
  // The handler stores its argument in $messages_sorted, which is how the test sees that sorting
  // has finished.
  DataArray* type = DataReadString("(t (sorting_op_complete ($ok) {set $messages_sorted $ok}))");
  p->SetTypeDef(type->Array(0));
  type->Release();
  *DataVariable("messages_sorted") = DataNode(0);
  EXPECT_STREQ(p->Handle(Message("get_gid", 0), true).Str(), "") << "no body composed yet";

  // The hook reports completion inside this call, so the results can be read on the next line
  // without polling.
  p->Handle(Message("enumerate_messages"), true);
  EXPECT_EQ(DataVariable("messages_sorted")->Int(), 1);
  EXPECT_EQ(p->Handle(Message("get_messages_count"), true).Int(), 3);
  std::vector<uint32_t> ids;
  for (const netkit::TextMessage* m : p->Messages()) ids.push_back(m->id);
  // Newest means the highest id: the board's 7, 31, 12 becomes 31, 12, 7. Every index below counts
  // in this sorted order, so 1 is Cora, who was third on the board.
  EXPECT_EQ(ids, (std::vector<uint32_t>{31, 12, 7}));

  // The sender's code is the friend key padded with zeros to twelve digits. get_senderid returns
  // it plain, while the body shows it in groups of four with dashes.
  std::string code = MakeString("%012llu", static_cast<unsigned long long>(netkit::PrincipalIDToFriendKey(1003)));
  std::string dashed = code.substr(0, 4) + "-" + code.substr(4, 4) + "-" + code.substr(8);
  EXPECT_EQ(p->Handle(Message("get_senderid", 1), true).Str(), code);
  EXPECT_STREQ(p->Handle(Message("get_sendername", 1), true).Str(), "Cora");
  EXPECT_STREQ(p->Handle(Message("get_subject", 1), true).Str(), "Invitation: encore");
  // Composing the body is also what sets the game id, so this comes before get_gid.
  EXPECT_EQ(std::string(p->Handle(Message("get_textbody", 1), true).Sym().Str()),
            "Cora (" + dashed + ") invites you to join the band.");
  EXPECT_STREQ(p->Handle(Message("get_gid", 1), true).Str(), "g7");
  // Bryn's body has no semicolon, so composing it must also drop the "g7" left from Cora's.
  p->Handle(Message("get_textbody", 0), true);
  EXPECT_STREQ(p->Handle(Message("get_gid", 0), true).Str(), "") << "a body without a game id";
  EXPECT_STREQ(p->Handle(Message("get_sendername", 9), true).Str(), "") << "an index past the list";
  TqLabel row;
  p->Text(0, 0, nullptr, &row);
  EXPECT_EQ(Shown(row), "Invitation: rehearsal");

  // The index is turned into the message's own id before the service is called: sorted entry 2 is
  // id 7.
  p->Handle(Message("delete_message", 2), true);
  EXPECT_EQ(gDeleted, 7u);
  // The board still holds its three messages; only the provider's list is emptied.
  p->Handle(Message("cleanup"), true);
  EXPECT_EQ(p->NumData(), 0);
  MessagingProvider::Terminate();
  EXPECT_EQ(MessagingProvider::sMessagingProvider, nullptr);
}

}  // namespace
