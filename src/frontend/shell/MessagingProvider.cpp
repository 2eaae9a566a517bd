// MessagingProvider: fetching, sorting and the invitation's texts.
#include "frontend/shell/MessagingProvider.h"

#include <algorithm>
#include <string>

#include "frontend/shell/BandUI.h"
#include "frontend/shell/OnlineEntries.h"
#include "frontend/shell/ShellNet.h"
#include "frontend/shell/TqLabel.h"
#include "frontend/shell/UIEventMgr.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/ObjClass.h"
#include "ui/UIManager.h"
#include "sdk/netkit/BackEnd.h"
#include "sdk/netkit/Services.h"
#include "util/Locale.h"
#include "util/MakeString.h"

MessagingProvider* MessagingProvider::sMessagingProvider = nullptr;

namespace {
const char* Token(const char* name) { return Localize(Symbol(name), nullptr); }

// The sender's twelve-digit friend code.
const char* FriendCode(const netkit::TextMessage& m) {
  return MakeString("%012llu", static_cast<unsigned long long>(netkit::PrincipalIDToFriendKey(m.senderId)));
}
}  // namespace

MessagingProvider::MessagingProvider() { SetName("messaging_provider", ObjectDir::sMainDir); }

MessagingProvider::~MessagingProvider() {
  if (sMessagingProvider == this) sMessagingProvider = nullptr;
}

void MessagingProvider::Init() {
  if (!sMessagingProvider) sMessagingProvider = new MessagingProvider;
}

void MessagingProvider::Terminate() { delete sMessagingProvider; }

void MessagingProvider::EnumerateMessages() {
  CleanUp();
  if (TheShellNetServices.enumerateMessages) TheShellNetServices.enumerateMessages(mMessages, this);
}

void MessagingProvider::OnEnumerated() {
  std::stable_sort(mMessages.begin(), mMessages.end(),
                   [](const netkit::TextMessage* a, const netkit::TextMessage* b) { return a->id > b->id; });
  // Its type's script hears it: the messages' own sources never answer it.
  static Message sSorted("sorting_op_complete", 1);
  HandleType(sSorted);
}

void MessagingProvider::DeleteMessage(int index) {
  const netkit::TextMessage* m = At(index);
  if (m && TheShellNetServices.deleteMessage) TheShellNetServices.deleteMessage(m->id);
}

const char* MessagingProvider::GetSenderID(int index) const {
  const netkit::TextMessage* m = At(index);
  return m ? FriendCode(*m) : "";
}

const char* MessagingProvider::GetSenderName(int index) const {
  const netkit::TextMessage* m = At(index);
  return m ? MakeString("%s", m->sender.c_str()) : "";
}

const char* MessagingProvider::GetSubject(int index) const {
  const netkit::TextMessage* m = At(index);
  return m ? MakeString("%s %s", Token("invite_subject_wii"), m->subject.c_str()) : "";
}

Symbol MessagingProvider::GetTextBody(int index) {
  const netkit::TextMessage* m = At(index);
  if (!m) return Symbol("");
  return shell::InvitationText(*m, mGameId);
}

Symbol shell::InvitationText(const netkit::TextMessage& m, String& gameId) {
  // The body is a text token, then ";" and the game's id.
  std::string body = m.body, token = body;
  size_t semi = body.find(';');
  gameId = String();
  if (semi != std::string::npos) {
    token = body.substr(0, semi);
    gameId = String(body.substr(semi + 1).c_str());
  }
  String dashed = shell::FriendCodeDashed(FriendCode(m));
  return Symbol(MakeString("%s (%s)%s %s%s", m.sender.c_str(), dashed.c_str(), Token("invite_body_wii"),
                           Token(token.c_str()), Token("invite_close")));
}

void shell::OfferInvitation(const netkit::TextMessage& m) {
  static const Symbol kGameInvite("game_invite"), kInit("init");
  // In a song, the notice alone: the invitation waits on the message board. In a session, taking
  // it leaves that session first.
  auto* ui = dynamic_cast<BandUI*>(TheUI);
  if (!TheUIEventMgr || !ui || !ui->MenusShow()) return;
  // Nor in place of another event: a dialog the player has yet to answer (a disc error, a
  // purchase) or a screen change under way would give way to it. A newer invitation may replace
  // an older one.
  for (const UIEventMgr::BandEvent* e : TheUIEventMgr->Queue()) {
    if (!e->mDefinition || e->mDefinition->ForceSym(0) != kGameInvite) return;
  }
  String gameId;
  Symbol text = InvitationText(m, gameId);
  // The text goes as a string: the label shows it as it is, never as a token.
  Message args(kInit, m.sender.c_str(), text.Str(), gameId.c_str());
  TheUIEventMgr->TriggerEvent(kGameInvite, args);
}

void MessagingProvider::Text(int, int data, UIListLabel*, UILabel* label) const {
  auto* tq = dynamic_cast<TqLabel*>(label);
  if (!tq) return;
  const netkit::TextMessage* m = At(data);
  tq->SetMessageTitle(m ? MakeString("%s %s", Token("invite_subject_wii"), m->subject.c_str()) : "");
}

BEGIN_HANDLERS(MessagingProvider)
  HANDLE_ACTION(cleanup, CleanUp())
  HANDLE_ACTION(enumerate_messages, EnumerateMessages())
  HANDLE_ACTION(delete_message, DeleteMessage(_msg->Int(2)))
  HANDLE_EXPR(get_gid, GetGID(_msg->Size() > 2 ? _msg->Int(2) : 0))
  HANDLE_EXPR(get_senderid, GetSenderID(_msg->Int(2)))
  HANDLE_EXPR(get_sendername, GetSenderName(_msg->Int(2)))
  HANDLE_EXPR(get_subject, GetSubject(_msg->Int(2)))
  HANDLE_EXPR(get_textbody, GetTextBody(_msg->Int(2)))
  HANDLE_EXPR(get_messages_count, NumData())
  HANDLE_EXPR(invitations_op_complete, (OnEnumerated(), 1))
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(MessagingProvider)
  SYNC_SUPERCLASS(MsgSource)
END_PROPSYNCS
