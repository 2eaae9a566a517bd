// Services: the back end's service clients as the online layer calls them: the console login,
// friends, messaging and station URLs, and the base of the game's own protocols. A client is
// bound to the credentials of a login and calls through the back-end link; every call returns
// false (nothing sent) while unbound or not logged in. Lists given as destinations are filled
// by the reply reader, before the context reports success.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/netkit/BackEnd.h"

namespace netkit {

class LoginClient {
 public:
  explicit LoginClient(BackEnd* backEnd) : mBackEnd(backEnd) {}
  void SetLoginTimeout(uint32_t ms) { mBackEnd->SetLoginTimeout(ms); }
  bool Login(CallContext* ctx, const std::string& name, const std::string& address, uint16_t port,
             const std::string& accessKey, const std::string& password, uint64_t consoleId, Credentials* out) {
    return mBackEnd->Login(ctx, name, address, port, accessKey, password, consoleId, out);
  }
  bool Logout(CallContext* ctx) { return mBackEnd->Logout(ctx); }
  bool UpdateAccountNameByGuest(CallContext* ctx, const std::string& password, const std::string& oldName,
                                const std::string& newName) {
    return mBackEnd->UpdateAccountName(ctx, password, oldName, newName);
  }
  BackEnd* GetBackEnd() const { return mBackEnd; }

 private:
  BackEnd* mBackEnd;
};

class ServiceClient {
 public:
  explicit ServiceClient(BackEnd* backEnd) : mBackEnd(backEnd) {}
  virtual ~ServiceClient() {}
  // False when the credentials are not those of the link's login.
  bool Bind(const Credentials& credentials);
  void Unbind() { mBound = false; }
  bool IsBound() const { return mBound; }
  // A game protocol that travels with this client: false while unbound or for an id below 100.
  bool RegisterExtraProtocol(uint16_t id);
  BackEnd* GetBackEnd() const { return mBackEnd; }

 protected:
  bool Ready() const { return mBound && mBackEnd->IsConnected(); }
  BackEnd* mBackEnd;
  bool mBound = false;
  std::vector<uint16_t> mExtra;
};

struct FriendData {
  std::string name;
  uint32_t principalId = 0;
  std::string status;  // "Online" or "Offline"
};

class FriendsClient : public ServiceClient {
 public:
  enum Relationship : uint8_t { kFriends = 1, kPending = 2 };
  using ServiceClient::ServiceClient;
  // A request to the player, or the confirmation of the player's request.
  bool AddFriend(CallContext* ctx, uint32_t pid, const std::string& message);
  // Fails when there is no relationship with the player.
  bool ClearRelationship(CallContext* ctx, uint32_t pid);
  bool GetDetailedList(CallContext* ctx, Relationship which, std::vector<FriendData>* out);
};

struct TextMessage {
  uint32_t id = 0;
  uint32_t recipient = 0;
  uint8_t recipientType = 1;
  uint32_t senderId = 0;  // filled in by the back end
  std::string sender;
  std::string subject;
  std::string body;
  uint64_t receptionTime = 0;  // kNever: not yet received
  static constexpr uint64_t kNever = 0xFFFFFFFFFFFFFFFFull;
};

struct UserMessage {
  uint32_t id = 0;
  uint32_t senderId = 0;
  std::string sender;
  std::string subject;
};

struct ResultRange {
  uint32_t offset = 0;
  uint32_t size = 0;
};

class MessagingClient : public ServiceClient {
 public:
  enum Flags : uint32_t { kStored = 0, kInstant = 1 };
  using ServiceClient::ServiceClient;
  // Stored for the recipient for lifetime seconds (0: no limit), or pushed to the recipient
  // when it is online (kInstant; not kept).
  bool DeliverMessage(CallContext* ctx, const TextMessage& msg, uint32_t flags, uint32_t lifetime);
  bool GetMessageHeaders(CallContext* ctx, ResultRange range, std::vector<UserMessage>* out);
  bool RetrieveMessages(CallContext* ctx, const std::vector<uint32_t>& ids, std::vector<TextMessage>* out);
  bool DeleteMessages(CallContext* ctx, const std::vector<uint32_t>& ids);
  // Runs on the dispatching thread for every instant message pushed; null: none.
  typedef void (*InstantHandler)(void* user, const TextMessage& msg);
  void SetInstantHandler(InstantHandler handler, void* user);
};

class SecureConnectionClient : public ServiceClient {
 public:
  using ServiceClient::ServiceClient;
  // The URLs of the stations of the player's console.
  bool RequestURLs(CallContext* ctx, uint32_t pid, std::vector<std::string>* out);
};

// The base of a game protocol's client: calls of its methods through the link.
class Protocol {
 public:
  Protocol(BackEnd* backEnd, uint16_t id) : mBackEnd(backEnd), mId(id) {}
  virtual ~Protocol() {}
  uint16_t GetID() const { return mId; }

 protected:
  // A call of the method with the arguments as written; the reader reads the results.
  bool SendCall(CallContext* ctx, uint16_t method, const KitWriter& args, BackEnd::ReplyReader reader);
  BackEnd* mBackEnd;
  uint16_t mId;
};

void WriteTextMessage(KitWriter& w, const TextMessage& m);
bool ReadTextMessage(KitReader& r, TextMessage& m);

}  // namespace netkit
