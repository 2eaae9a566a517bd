// Fuzz target: a leaderboard reply as the service sends it (its rows on the wire), taken into a
// result list that asked for a few rows, then laid out and paged by a friends board centred on a
// player the input names. The rows kept never pass what was asked, names stay bounded, and every
// page row read is one of the rows.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "online/Leaderboard.h"
#include "online/LeaderboardsMgr.h"
#include "online/SkyhallProtocols.h"
#include "sdk/netkit/KitPacket.h"
#include "support/FuzzEnv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size < 4) return 0;
  LeaderboardsMgr::Init();
  int asked = data[0] % 40, page = 1 + data[1] % 20;
  unsigned centre = data[2] | (unsigned(data[3]) << 8);
  TheLeaderboards->SetPageSize(page);
  auto* source = new SoloScoreLeaderboard(kScoreGuitar, Symbol("song1"));
  LeaderboardFriends board(source, EntityID{1, centre, 0});
  source->List().SetExpected(size_t(asked));
  netkit::KitReader r(data + 4, size - 4);
  if (TWLeaderboardsClient::ProtoReturn_Rows(r, &source->List().ReplyBuffer()) != 0) return 0;
  source->List().Update(static_cast<Message*>(nullptr));
  FuzzCheck(source->NumRows() <= asked);
  for (const PlayerResultRow* row : source->GetResultList().Rows()) {
    FuzzCheck(strlen(row->GetName()) <= PlayerResultList::kMaxRowName);
    FuzzCheck(row->GetDifficulty() >= -1 && row->GetDifficulty() <= 3);
  }
  source->SetEnumState(LeaderboardData::kArrived);
  board.EnumComplete();
  for (int step = 0; step < 4; step++) {
    FuzzCheck(board.NumData() >= 0 && board.NumData() <= page);
    for (int i = 0; i < board.NumData(); i++) FuzzCheck(board.GetDisplayRow(i) != nullptr);
    FuzzCheck(board.GetDisplayRow(board.NumData()) == nullptr || board.GetOffset() + board.NumData() < board.GetTotal());
    board.ShowData();
    board.OnNextLandmark(board.GetUserPos());
    board.RequestNewPage(step % 2 == 0);
  }
  return 0;
}
