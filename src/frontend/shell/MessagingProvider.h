// MessagingProvider ("messaging_provider"): the console's message-board messages (friends'
// invitations), fetched through the online layer's invitations service and listed newest first
// (the highest id at the top), with the texts their rows and dialogs show. The messages are the
// service's; the provider only points at them. Its script messages drive it; once a fetch is in it
// sends its own type "sorting_op_complete".
#pragma once

#include <vector>

#include "script/Msg.h"
#include "ui/UIListProvider.h"
#include "util/String.h"

namespace netkit {
struct TextMessage;
}  // namespace netkit

class MessagingProvider : public UIListProvider, public MsgSource {
  OBJ_CLASS(MessagingProvider)

 public:
  MessagingProvider();
  ~MessagingProvider() override;

  // Makes the one provider, sMessagingProvider.
  static void Init();
  static void Terminate();
  static MessagingProvider* sMessagingProvider;

  void CleanUp() { mMessages.clear(); }
  void EnumerateMessages();
  // The fetch is in: newest first, then its type hears "sorting_op_complete".
  void OnEnumerated();
  void DeleteMessage(int index);
  // Texts of the message at index ("" for an index outside the list).
  const char* GetSenderID(int index) const;
  const char* GetSenderName(int index) const;
  const char* GetSubject(int index) const;
  // The invitation as the player reads it; its game id is kept for GetGID.
  Symbol GetTextBody(int index);
  const char* GetGID(int) const { return mGameId.c_str(); }

  int NumData() const override { return int(mMessages.size()); }
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  RndMat* Mat(int, int, UIListMesh*) const override { return nullptr; }

  std::vector<netkit::TextMessage*>& Messages() { return mMessages; }

 private:
  const netkit::TextMessage* At(int index) const {
    return index >= 0 && size_t(index) < mMessages.size() ? mMessages[size_t(index)] : nullptr;
  }

  std::vector<netkit::TextMessage*> mMessages;
  String mGameId;
};

namespace shell {
// An invitation as the player reads it, and the game id its body carries ("" for none).
Symbol InvitationText(const netkit::TextMessage& m, String& gameId);
// An invitation that came while the menus show and this console is in no session: the
// "game_invite" dialog offers it, with its sender, its text and its game id.
void OfferInvitation(const netkit::TextMessage& m);
}  // namespace shell
