// BackEnd: a console's link to the online back end, over ENet on UDP. One link carries the
// login and every service after it as remote calls: a request names its protocol, its method
// and a call id; the response echoes them with bit 0x8000 on the method and a result, then the
// results (only on success). The back end also pushes messages to a logged-in console (a request
// with call id 0, answered by nothing). Everything after the header is little-endian, in the
// kit's string and list forms (KitReader/KitWriter).
//
// A call's context is polled by the caller; its reply reader runs on the thread that dispatches,
// under the scheduler lock, and writes the results into the caller's destinations before the
// context reports success. Deleting a context forgets its call, so a late reply writes nothing.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sdk/netkit/NetKit.h"

struct _ENetHost;
struct _ENetPeer;

namespace netkit {

// The back end's own services; the game's protocols are 100 and up.
enum ServiceProtocol : uint16_t {
  kProtocolLogin = 10,             // 1 login, 2 logout, 3 rename
  kProtocolSecureConnection = 11,  // 1 the station URLs of a player
  kProtocolFriends = 14,           // 1 add, 2 clear the relationship, 3 the detailed list
  kProtocolMatchMaking = 21,
  kProtocolMessaging = 23,         // 1 deliver, 2 headers, 3 retrieve, 4 delete; 100 pushed
};
inline constexpr uint16_t kResponseBit = 0x8000;
inline constexpr uint16_t kMethodInstantMessage = 100;

// The back end's results: those the console's login is specified with, and ours.
inline constexpr uint32_t kResultInvalidUsername = 0x80030064;
inline constexpr uint32_t kResultInvalidPassword = 0x80030065;  // also: the name is another console's
inline constexpr uint32_t kResultNameRefused = 0x80034E20;      // code 20000
inline constexpr uint32_t kResultInvalidArgument = 0x80010003;  // a request that does not read
inline constexpr uint32_t kResultAccessDenied = 0x80030066;     // a key, or a player not the caller's
inline constexpr uint32_t kResultTooManyRequests = 0x80030067;  // a flood of logins
inline constexpr uint32_t kResultNotFound = 0x80030068;         // no such relationship, message, gathering
inline constexpr uint32_t kResultNotLoggedIn = 0x80030069;

// The largest a service's string or list may be, read or written.
inline constexpr size_t kMaxServiceString = 32 * 1024;
inline constexpr uint32_t kMaxServiceList = 1024;
// A request's or response's header.
inline constexpr size_t kRequestHeaderBytes = 8, kResponseHeaderBytes = 12;

struct RmcHeader {
  uint16_t protocol = 0;
  uint16_t method = 0;  // without the response bit
  uint32_t callId = 0;
  uint32_t result = 0;  // responses only
  bool response = false;
};
void WriteRequestHeader(KitWriter& w, uint16_t protocol, uint16_t method, uint32_t callId);
void WriteResponseHeader(KitWriter& w, uint16_t protocol, uint16_t method, uint32_t callId, uint32_t result);
bool ReadRmcHeader(KitReader& r, RmcHeader& h);

// A console's friend key: its principal id times 128 plus a 7-bit check of the id, so that it
// fits 12 decimal digits and a mistyped code is found out.
uint64_t PrincipalIDToFriendKey(uint32_t pid);
uint32_t FriendKeyToPrincipalID(uint64_t key);
bool FriendKeyIsValid(uint64_t key);

// What a login gives: the account's principal id and name.
struct Credentials {
  uint32_t principalId = 0;
  std::string name;
};

class BackEnd : public ContextOwner, public Pump {
 public:
  BackEnd();
  ~BackEnd() override;
  BackEnd(const BackEnd&) = delete;
  BackEnd& operator=(const BackEnd&) = delete;

  // The program's one link, for the program's own code; tests make more.
  static BackEnd* GetDefault();
  static void SetDefault(BackEnd* backEnd);

  void SetSandboxAccessKey(const std::string& key);
  // A link not up and logged in within this long fails the login.
  void SetLoginTimeout(uint32_t ms);
  // Where this console's station listens, told to the back end at login (other consoles ask
  // for it to join this one).
  void SetStationURL(const std::string& url);

  // Opens a link to address:port (an IPv4 address, or "localhost") and logs in. False, with the
  // context untouched, while a link is open or being opened, or for an address that is none.
  bool Login(CallContext* ctx, const std::string& name, const std::string& address, uint16_t port,
             const std::string& accessKey, const std::string& password, uint64_t consoleId, Credentials* out);
  // Logs out and closes the link; the context (may be null) succeeds once the back end has
  // answered or the link is gone.
  bool Logout(CallContext* ctx);
  // Renames the account of the link.
  bool UpdateAccountName(CallContext* ctx, const std::string& password, const std::string& oldName,
                         const std::string& newName);
  // Logged in, and the link still up.
  bool IsConnected() const;
  uint32_t GetPrincipalID() const;
  // Closes the link at once; the context (may be null) succeeds.
  void Terminate(CallContext* ctx);

  // Reads the results of a successful response, positioned after its header; gives the call's
  // result: kResultSuccess, or kResultUnknownMethod for a method it does not know, or any
  // failure for results that do not read.
  typedef std::function<uint32_t(uint16_t method, KitReader& results)> ReplyReader;
  // A call of a method; false (nothing sent, the context untouched) while not logged in, for a
  // context in progress, or when the arguments are too long.
  bool Call(CallContext* ctx, uint16_t protocol, uint16_t method, const std::vector<uint8_t>& args,
            ReplyReader reader);
  // What the back end pushes on a protocol; runs on the dispatching thread.
  typedef std::function<void(uint16_t method, KitReader& args)> NotificationHandler;
  void SetNotificationHandler(uint16_t protocol, NotificationHandler handler);

  // What the link refused or could not do since the last call, for the program to report.
  std::vector<std::string> TakeNotices();
  size_t PendingCalls() const;
  // Tests: responses that did not read.
  uint64_t DamagedPackets() const { return mDamaged; }

  void Forget(CallContext* ctx) override;
  void PumpPass(uint64_t deadlineUs) override;
  bool PumpDue() const override;
  int PumpSocket() const override;

 private:
  struct Pending {
    CallContext* ctx;
    uint16_t protocol;
    uint16_t method;
    ReplyReader reader;
  };
  enum Phase { kClosed, kConnecting, kLoggingIn, kLoggedIn, kLoggingOut };

  bool Send(uint16_t protocol, uint16_t method, uint32_t callId, const std::vector<uint8_t>& args);
  uint32_t Issue(CallContext* ctx, uint16_t protocol, uint16_t method, const std::vector<uint8_t>& args,
                 ReplyReader reader);
  void OnPacket(const uint8_t* data, size_t length);
  void FailAll(uint32_t outcome);
  void Close();
  void Notice(const std::string& text);

  _ENetHost* mHost = nullptr;
  _ENetPeer* mPeer = nullptr;
  Phase mPhase = kClosed;
  std::string mAccessKey;
  std::string mStationURL;
  uint32_t mLoginTimeoutMs = 10000;
  uint64_t mLoginDeadlineUs = 0;
  // The login waiting for the link to come up.
  CallContext* mLoginCtx = nullptr;
  Credentials* mLoginOut = nullptr;
  std::vector<uint8_t> mLoginArgs;
  CallContext* mLogoutCtx = nullptr;
  uint32_t mPrincipalId = 0;
  uint32_t mNextCallId = 1;
  std::map<uint32_t, Pending> mPending;
  std::map<uint16_t, NotificationHandler> mHandlers;
  std::vector<std::string> mNotices;
  uint64_t mDamaged = 0;
};

// The console's id on this install, kept in the folder (made when missing): a random 64-bit
// value that binds the console's accounts. 0 when it can neither be read nor stored.
uint64_t LoadConsoleID(const std::string& folder);

}  // namespace netkit
