// OnlineEntries: the dashed friend code.
#include "frontend/shell/OnlineEntries.h"

#include <cctype>
#include <cstring>

namespace shell {

// Formats friend codes for display, so that 123456789012 becomes 1234-5678-9012 and null an empty
// string, and orders leaderboard rows.
String FriendCodeDashed(const char* code) {
  if (!code) return String();
  bool digits = std::strlen(code) == 12;
  for (int i = 0; digits && i < 12; i++) digits = std::isdigit(static_cast<unsigned char>(code[i])) != 0;
  if (!digits) return String(code);
  String out;
  for (int i = 0; i < 12; i++) {
    if (i == 4 || i == 8) out += "-";
    out += code[i];
  }
  return out;
}

}  // namespace shell

namespace shell {

// Equal score and name give false both ways, as a sort's comparison must. At equal scores "B"
// precedes "a", since capitals have lower byte values.
bool RowHasHigherScore(const LeaderboardResultRow* a, const LeaderboardResultRow* b) {
  if (a->GetScore() != b->GetScore()) return a->GetScore() > b->GetScore();
  return strcmp(a->GetName(), b->GetName()) < 0;
}

}  // namespace shell
