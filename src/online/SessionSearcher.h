// SessionSearcher: the sessions this console could join. A search asks the back end's custom find
// for open gatherings that match the search settings, turns each into a NetSearchResult and, when
// it ends ("search_finished" to the sinks), hands the results out one by one, the session with
// the fewest free places first. An accepted invitation ("invite_accepted" from the platform
// manager, the gathering's id in its second argument) is looked up by id and kept as the last
// invite result; "invite_accepted" (0, 0, then 0 found or 1 not found) tells the sinks.
// RVSessionSearcher is the console's, over the online server's matchmaking clients.
#pragma once

#include <memory>
#include <vector>

#include "online/CustomMatchMaking.h"
#include "script/Msg.h"

class NetSearchResult;
class SearchSettings;
class User;

class SessionSearcher : public MsgSource {
  OBJ_CLASS(SessionSearcher)
  // Named "session_searcher" in the main directory; listens to the platform manager's
  // invitations.
  SessionSearcher();
  ~SessionSearcher() override;
  SessionSearcher(const SessionSearcher&) = delete;
  SessionSearcher& operator=(const SessionSearcher&) = delete;
  // The console's searcher.
  static SessionSearcher* New();

  // The last invite result, as a copy of the session's current settings.
  void AllocateNetSearchResults();
  virtual void Poll() {}
  // The results of the last search go; searching.
  virtual void StartSearching(User* user, const SearchSettings& settings);
  // Not searching; the results sorted and handed out from the first; "search_finished".
  virtual void StopSearching();
  // True when a lookup started.
  virtual bool OnInviteAccepted(int gathering) { return true; }

  // The next result (the searcher keeps it, until the next search), null once all were handed.
  NetSearchResult* GetNextResult();
  // The searcher owns the result from now on.
  void UpdateSearchList(NetSearchResult* result);
  bool IsSearching() const { return mSearching; }
  NetSearchResult* GetLastInviteResult() const { return mLastInviteResult.get(); }
  int NumResults() const { return int(mResults.size()); }

 protected:
  void DeleteResults();

  std::unique_ptr<NetSearchResult> mLastInviteResult;
  bool mSearching = false;
  std::vector<NetSearchResult*> mResults;
  int mNextResult = 0;
};

class RVSessionSearcher : public SessionSearcher {
 public:
  RVSessionSearcher();
  ~RVSessionSearcher() override;

  // In local-network play no search is made (searching, without results, until stopped); without
  // the online server nothing is sent and the search stays open.
  void StartSearching(User* user, const SearchSettings& settings) override;
  void StopSearching() override;
  bool OnInviteAccepted(int gathering) override;
  void Poll() override;

  const CustomMatchMakingClient::Query& LastQuery() const { return mQuery; }

 private:
  std::unique_ptr<netkit::CallContext> mSearchCall;
  std::vector<netkit::GatheringHolder> mFound;
  std::unique_ptr<netkit::CallContext> mInviteCall;
  netkit::GatheringHolder mInviteGathering;
  CustomMatchMakingClient::Query mQuery;
  // The custom find could not be sent: the next poll ends the search.
  bool mSearchRefused = false;
};
