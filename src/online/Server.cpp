// WiiServer: the login, its naming results, the service clients and the rename.
#include "online/Server.h"

#include <cstdlib>

#include "online/CorvaneGathering.h"
#include "online/CustomMatchMaking.h"
#include "online/NetMessenger.h"
#include "platform/Debug.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "sdk/nand/NAND.h"
#include "sdk/netkit/NetKit.h"
#include "sdk/netkit/Services.h"

// Runs a console's login, logout and rename as asynchronous calls stepped by Poll. Init makes the
// back end and login client that the rest needs; Login starts a call and returns, and Poll sees
// its context finish, binds the service clients and exports the result. LogoutImpl unbinds the
// clients again and starts the logout, which the next Login waits for. The mLoggingIn and
// mConnected flags and the call contexts together tell which stage is under way.
WiiServer TheWiiServer;
Server* TheServer = &TheWiiServer;

namespace {
const char* const kServerStatusChanged = "server_status_changed";
const char* const kUserLogin = "user_login";
const char* const kNamingResult = "naming_result_msg";
const char* const kSigninChanged = "signin_changed";

// These numbers go out unchanged in naming_result_msg, so renumbering them changes the message.
enum NamingResult { kNameAccepted = 0, kNameTaken = 1, kNameRefused = 2, kNameProfaneOnLogin = 3, kNameInvalid = 4 };

// A setting of "net" "server": the configured text, or when that is empty the environment's
// (keys are the install's, never checked into the data).
String Setting(DataArray* server, const char* key, const char* env) {
  // An entry counts only if its value is a non-empty string; one of another type falls through to
  // the environment, and a variable that is unset gives an empty string.
  DataArray* entry = server ? server->FindArray(key, false) : nullptr;
  if (entry && entry->Size() >= 2 && entry->Type(1) == kDataString && entry->Str(1)[0]) return entry->Str(1);
  const char* v = std::getenv(env);
  return v ? v : "";
}

int SettingInt(DataArray* server, const char* key, int fallback) {
  DataArray* entry = server ? server->FindArray(key, false) : nullptr;
  // A value that isn't an integer gives the fallback: a port written as a string reads as 0.
  return entry && entry->Size() >= 2 && entry->Type(1) == kDataInt ? entry->LiteralInt(1) : fallback;
}

bool Finished(const netkit::CallContext* ctx) {
  // A null context counts as not finished, so Poll can ask about calls that were never started.
  return ctx && ctx->GetState() != netkit::CallContext::kCallInProgress;
}
}  // namespace

void Server::Init() {
  SetName("server", ObjectDir::sMainDir);
  DataArray* server = SystemConfig("net", "server");
  mAccessKey = Setting(server, "access_key", "ZORA_NET_ACCESS_KEY");
  mGuestPassword = Setting(server, "guest_password", "ZORA_NET_GUEST_PASSWORD");
  DataArray* address = server ? server->FindArray("address", false) : nullptr;
  mAddress = address && address->Size() >= 2 && address->Type(1) == kDataString ? address->Str(1) : "127.0.0.1";
  mPort = SettingInt(server, "port", 0);
  // A copy of the game beside a back end of its own (a test's) is told its port.
  if (const char* port = std::getenv("ZORA_NET_PORT")) mPort = std::atoi(port);
  mLoginTimeout = SettingInt(server, "login_timeout", 10000);
  for (unsigned& id : mPlayerIDs) id = 0;
}

WiiServer::WiiServer() {}
WiiServer::~WiiServer() {}

uint64_t WiiServer::ConsoleID() {
  static uint64_t sId = 0;
  // The id is loaded once and kept; 0 stands for not loaded yet, so a load that gives 0 is tried
  // again at the next call.
  if (!sId) sId = netkit::LoadConsoleID(std::string(NANDRoot()) + "/shared2/online");
  return sId;
}

void WiiServer::Init() {
  // This comes first because it reads the access key and login timeout used below.
  Server::Init();
  if (!mBackEnd) mBackEnd = std::make_unique<netkit::BackEnd>();
  netkit::BackEnd::SetDefault(mBackEnd.get());
  mBackEnd->SetSandboxAccessKey(mAccessKey.c_str());
  mLoginClient = std::make_unique<netkit::LoginClient>(mBackEnd.get());
  // The timeout is raised to at least 1 before the cast: a configured -5 becomes 1, where the cast
  // alone would make it a huge unsigned number.
  mLoginClient->SetLoginTimeout(uint32_t(std::max(mLoginTimeout, 1)));
  ThePlatformMgr.AddSink(this, kSigninChanged);
}

void WiiServer::Terminate() {
  // The logout is started without exporting a status.
  if (mConnected) LogoutImpl(false);
  ThePlatformMgr.RemoveSink(this);
  if (mBackEnd) {
    netkit::CallContext ctx;
    mBackEnd->Terminate(&ctx);
    ctx.Wait(kWaitMs);
  }
  mLoginCtx.reset();
  mLogoutCtx.reset();
  mRenameCtx.reset();
  // The login client was built on the back end's pointer, so it goes before the back end does.
  mLoginClient.reset();
  // The default is cleared only while it is still this back end, and before the object it points
  // to is destroyed.
  if (netkit::BackEnd::GetDefault() == mBackEnd.get()) netkit::BackEnd::SetDefault(nullptr);
  mBackEnd.reset();
  mHostResolved = false;
}

void WiiServer::ExportStatus(int up) { Export(Message(kServerStatusChanged, up), true); }
void WiiServer::ExportNamingResult(int result) { Export(Message(kNamingResult, result), true); }

String WiiServer::CurrentName() const {
  // A new user name wins over the platform's nickname until it is cleared.
  return mNewUsername.empty() ? ThePlatformMgr.GetUsername() : mNewUsername;
}

void WiiServer::Login() {
  // Already up: the status is exported again, so whoever asked still gets an answer.
  if (mConnected) {
    ExportStatus(1);
    return;
  }
  if (!mLoginClient) return;
  if (mLogoutCtx) {
    // The link closes within the kit's own bound; this wait is bounded besides.
    if (mLogoutCtx->GetState() == netkit::CallContext::kCallInProgress && !mLogoutCtx->Wait(kWaitMs)) {
      TheDebug.Notify(kNoticeNet, "the last logout did not end in time; the link is closed");
      // With the link ended here, the old logout's context can be dropped and a new login started.
      mBackEnd->Terminate(nullptr);
    }
    mLogoutCtx.reset();
  }
  if (!mLoggingIn) {
    // A logout asked while the address is looked up still counts once the login goes on.
    mLogoutPending = false;
  }
  // This is set before the address lookup too, since Poll resumes the login only while it is true.
  mLoggingIn = true;
  mNamingError = false;
  mLoginError = 0;
  if (!mHostResolved) {
    // When the lookup has started, Login ends here; Poll calls it again once the address is known,
    // and mHostResolved then skips this block.
    if (ThePlatformMgr.StartDNSLookup(mAddress.c_str())) return;
    // No lookup to wait for: the address stays as configured.
    mHostResolved = true;
  }
  // The context and credentials are members because the call goes on after Login returns; Poll
  // reads both when it ends.
  mLoginCtx = std::make_unique<netkit::CallContext>();
  mCredentials = std::make_unique<netkit::Credentials>();
  mLoginPad = 0;
  // Remembered until the call ends, so that Poll reports an accepted name only for a login that
  // used a new one.
  mCreatingUsername = !mNewUsername.empty();
  String name = CurrentName();
  if (netkit::Kit* kit = TheNetMessenger.GetKit()) mBackEnd->SetStationURL(kit->GetLocalURL());
  if (!mLoginClient->Login(mLoginCtx.get(), name.c_str(), mAddress.c_str(), uint16_t(mPort), mAccessKey.c_str(),
                           mGuestPassword.c_str(), ConsoleID(), mCredentials.get())) {
    // The call never started, so Poll would find no context to finish; the failure is reported
    // here instead.
    mLoggingIn = false;
    mLoginCtx.reset();
    ExportStatus(0);
  }
}

// Makes and binds the clients one by one and stops at the first that fails. Poll answers false
// with a logout, whose DeleteClients also clears up a half-made set.
bool WiiServer::BindClients() {
  netkit::BackEnd* b = mBackEnd.get();
  const netkit::Credentials& c = *mCredentials;
  // The game's own gathering is the one type read back.
  static const CorvaneGathering sGameGathering;
  mMatchMaking = std::make_unique<netkit::MatchMakingClient>(b);
  if (!mMatchMaking->Bind(c)) return false;
  // The clients are handed the prototype's address, which is why it is a static that outlives
  // them.
  mMatchMaking->RegisterGatheringPrototype(&sGameGathering);
  mCustomMatchMaking = std::make_unique<CustomMatchMakingClient>(b);
  // The extra protocol is registered on the match making client, so that one has to be made and
  // bound before this point.
  if (!mCustomMatchMaking->Bind(c) || !mMatchMaking->RegisterExtraProtocol(CustomMatchMakingClient::kProtocolID)) {
    return false;
  }
  mCustomMatchMaking->SetPrototypes({&sGameGathering});
  mFriends = std::make_unique<netkit::FriendsClient>(b);
  if (!mFriends->Bind(c)) return false;
  mMessaging = std::make_unique<netkit::MessagingClient>(b);
  if (!mMessaging->Bind(c)) return false;
  mPersistentStore = std::make_unique<netkit::ServiceClient>(b);
  if (!mPersistentStore->Bind(c)) return false;
  mCompetition = std::make_unique<netkit::ServiceClient>(b);
  if (!mCompetition->Bind(c)) return false;
  mNatTraversal = std::make_unique<netkit::ServiceClient>(b);
  if (!mNatTraversal->Bind(c)) return false;
  // Joining another console asks for its station URLs through this one.
  mSecureConnection = std::make_unique<netkit::SecureConnectionClient>(b);
  return mSecureConnection->Bind(c);
}

void WiiServer::DeleteClients() {
  for (netkit::ServiceClient* c : std::initializer_list<netkit::ServiceClient*>{
           mMatchMaking.get(), mCustomMatchMaking.get(), mFriends.get(), mMessaging.get(), mPersistentStore.get(), mCompetition.get(),
           mNatTraversal.get(), mSecureConnection.get()}) {
    // Some are null when BindClients stopped early or no login ever bound them. All are unbound
    // before the first is destroyed.
    if (c) c->Unbind();
  }
  mMatchMaking.reset();
  mCustomMatchMaking.reset();
  mFriends.reset();
  mMessaging.reset();
  mPersistentStore.reset();
  mCompetition.reset();
  mNatTraversal.reset();
  mSecureConnection.reset();
}

void WiiServer::Poll() {
  if (mBackEnd) {
    for (const std::string& n : mBackEnd->TakeNotices()) TheDebug.Notify(kNoticeNet, "%s", n.c_str());
  }
  if (Finished(mLoginCtx.get())) {
    bool success = mLoginCtx->GetState() == netkit::CallContext::kCallSuccess;
    uint32_t outcome = mLoginCtx->GetOutcome();
    // The state and outcome are copied out first, because this destroys the context they come
    // from.
    mLoginCtx.reset();
    bool creating = mCreatingUsername;
    mCreatingUsername = false;
    // A logout asked for during the login was only noted; now that the link exists it can be
    // carried out, and no client is bound.
    if (success && mLogoutPending) {
      mLoggingIn = false;
      mConnected = true;  // so that the logout below ends the login's link
      Logout();
      return;
    }
    if (success) {
      mConnected = true;
      mPlayerIDs[mLoginPad] = mCredentials->principalId;
      if (!BindClients()) {
        // While mLoggingIn is true Logout only notes the request, so it has to be cleared first
        // for the logout to happen now.
        mLoggingIn = false;
        Logout();
        return;
      }
      // The login itself worked, but the platform flags the name: the result is exported, the new
      // name dropped and the console logged out, with no user_login sent.
      if (ThePlatformMgr.IsProfane()) {
        ExportNamingResult(kNameProfaneOnLogin);
        mNamingError = true;
        mLoggingIn = false;
        mNewUsername = "";
        Logout();
        return;
      }
      if (creating) ExportNamingResult(kNameAccepted);
      ExportStatus(1);
      Export(Message(kUserLogin, mLoginPad), true);
    } else {
      // Only the low 16 bits are kept: an outcome of 0x00120005 is stored as 5.
      mLoginError = int(outcome & 0xFFFF);
      if (outcome == netkit::kResultInvalidUsername) {
        mNamingError = true;
        ExportNamingResult(kNameInvalid);
      } else if (outcome == netkit::kResultInvalidPassword) {
        mNamingError = true;
        ExportNamingResult(kNameTaken);
      } else if (outcome == netkit::kResultNameRefused) {
        mNamingError = true;
        ExportNamingResult(kNameRefused);
      } else if (ThePlatformMgr.IsProfane()) {
        mNamingError = true;
        ExportNamingResult(kNameProfaneOnLogin);
      }
      // The next login goes back to the platform's nickname.
      mNewUsername = "";
      ExportStatus(0);
      ThePlatformMgr.CloseNintendoConnection(false);
    }
    mLoggingIn = false;
    return;
  }
  // The link was lost without a logout being asked for; Logout drops the clients and exports
  // status 0.
  if (mConnected && mBackEnd && !mBackEnd->IsConnected()) {
    Logout();
    return;
  }
  if (mLoggingIn && !mHostResolved && !mLoginCtx) {
    String found;
    if (ThePlatformMgr.CheckDNSLookup(found)) {
      // A lookup that ends without an address leaves the configured one in use.
      if (!found.empty()) mAddress = found;
      mHostResolved = true;
      Login();
    }
  }
  if (Finished(mRenameCtx.get())) {
    bool success = mRenameCtx->GetState() == netkit::CallContext::kCallSuccess;
    uint32_t outcome = mRenameCtx->GetOutcome();
    mRenameCtx.reset();
    bool profane = ThePlatformMgr.IsProfane();
    if (success && !profane) {
      ExportNamingResult(kNameAccepted);
    } else {
      int result = -1;
      if (!success && outcome == netkit::kResultInvalidPassword) {
        result = kNameTaken;
      } else if (!success && outcome == netkit::kResultNameRefused) {
        // A rename that succeeded but is flagged as profane also ends as 2, refused, and logs the
        // console out.
        result = kNameRefused;
      } else if (profane) {
        result = kNameRefused;
      }
      // Any other failure leaves -1: nothing is exported and the login stays up.
      if (result >= 0) {
        ExportNamingResult(result);
        Logout();
        mNewUsername = "";
      }
    }
  }
}

void WiiServer::Logout() {
  if (mLoggingIn) {
    mLogoutPending = true;
    return;
  }
  LogoutImpl(true);
}

void WiiServer::LogoutImpl(bool exportStatus) {
  // Cleared first, so IsConnected is already false while the clients are being deleted.
  mConnected = false;
  {
    CritSecTracker lock(&mLock);
    DeleteClients();
    // This context outlives the function; the next Login waits on it, or Terminate drops it.
    mLogoutCtx = std::make_unique<netkit::CallContext>();
    if (mLoginClient) mLoginClient->Logout(mLogoutCtx.get());
    for (unsigned& id : mPlayerIDs) id = 0;
    mLoginCtx.reset();
  }
  mLoggingIn = false;
  if (exportStatus) ExportStatus(0);
  ThePlatformMgr.CloseNintendoConnection(false);
}

void WiiServer::RenameUser(const String& name) {
  if (!mLoginClient) return;
  // The name is stored before the answer is known; Poll clears it again if the back end refuses it
  // or finds it taken.
  mNewUsername = name;
  mRenameCtx = std::make_unique<netkit::CallContext>();
  if (!mLoginClient->UpdateAccountNameByGuest(mRenameCtx.get(), mGuestPassword.c_str(),
                                              ThePlatformMgr.GetUsername().c_str(), name.c_str())) {
    mRenameCtx.reset();
  }
}

unsigned WiiServer::GetPlayerID(int pad) const {
  // One account per console: every pad plays under it.
  return mConnected && mCredentials ? mCredentials->principalId : 0;
}

void WiiServer::GetAllPlayerIDs(std::vector<unsigned>& ids) const {
  ids.clear();
  if (mConnected && mCredentials && mCredentials->principalId) ids.push_back(mCredentials->principalId);
}

bool WiiServer::ReturnedNamingError() {
  // Reading the flag clears it, so each naming error is reported once.
  bool was = mNamingError;
  mNamingError = false;
  return was;
}

DataNode WiiServer::OnSigninChanged(DataArray* msg) {
  if (!mConnected) return DataNode(0);
  int mask = msg->Size() > 3 ? msg->Int(3) : 0;
  for (int pad = 0; pad < 4; pad++) {
    // Each bit of the mask is a pad: a mask of 5 checks pads 0 and 2, and clears the id of
    // whichever is no longer signed in.
    if ((mask >> pad & 1) && !ThePlatformMgr.IsSignedIntoLive(pad)) mPlayerIDs[pad] = 0;
  }
  return DataNode(1);
}

// Script arguments start at index 2 of the message. The login error stays readable until
// clear_dwc_error or the next login attempt resets it.
BEGIN_HANDLERS(WiiServer)
  HANDLE_ACTION(login, Login())
  HANDLE_ACTION(logout, Logout())
  HANDLE_EXPR(is_connected, IsConnected() ? 1 : 0)
  HANDLE_ACTION(rename_user, RenameUser(_msg->Str(2)))
  HANDLE_ACTION(set_new_username, SetNewUsername(_msg->Str(2)))
  HANDLE_EXPR(check_for_new_username, mNewUsername.empty() ? 0 : 1)
  HANDLE_EXPR(clear_new_username, (mNewUsername = "", ""))
  HANDLE_EXPR(get_username, mNewUsername.c_str())
  HANDLE_EXPR(get_dwc_error, mLoginError)
  HANDLE_ACTION(clear_dwc_error, mLoginError = 0)
  HANDLE(signin_changed, OnSigninChanged)
  HANDLE_SUPERCLASS(Server)
END_HANDLERS

BEGIN_PROPSYNCS(WiiServer)
  SYNC_SUPERCLASS(Server)
END_PROPSYNCS

BEGIN_HANDLERS(Server)
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(Server)
  SYNC_SUPERCLASS(MsgSource)
END_PROPSYNCS
