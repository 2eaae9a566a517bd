// Instarank: the reply split into its fields, and its sentence through the engine's formatter.
#include "frontend/songselect/Instarank.h"

#include <cstdlib>
#include <cstring>

#include "script/PropSync.h"
#include "util/Locale.h"
#include "util/MakeString.h"

// Splits a reply at its bars into code, rank, name and score, and later picks a sentence by the
// code and formats the fields into it. The fields point into a local copy that is cut up in place,
// so they are converted or copied before the constructor ends. A reply of bars alone leaves the
// code 0, for which Str gives an empty text.
Instarank::Instarank(const char* reply, bool amongFriends) : mAmongFriends(amongFriends) {
  if (!reply || !*reply) return;
  char text[kMaxReply + 1];
  std::strncpy(text, reply, kMaxReply);
  text[kMaxReply] = 0;
  // The fields in order, empty ones skipped.
  const char* fields[4] = {};
  int n = 0;
  for (char* p = text; *p && n < 4;) {
    // Skipping moves the later fields up: "a||7" gives the code a and the rank 7.
    if (*p == '|') {
      p++;
      continue;
    }
    fields[n++] = p;
    char* end = std::strchr(p, '|');
    if (!end) break;
    *end = 0;
    p = end + 1;
  }
  if (n == 0) return;
  mResultCode = fields[0][0];
  if (fields[1]) mRank = std::atoi(fields[1]);
  if (fields[2]) {
    std::strncpy(mName, fields[2], kMaxReply);
    mName[kMaxReply] = 0;
  }
  if (fields[3]) mScore = std::atoi(fields[3]);
}

const char* Instarank::Str() const {
  const char* token = nullptr;
  switch (mResultCode) {
    case 'a': token = "ir_at_rank"; break;
    case 'b': token = "ir_not_best"; break;
    case 'c': token = "ir_number_one"; break;
    case 'd': token = "ir_unranked"; break;
    case 'e': token = "ir_still_rank"; break;
    default: return "";
  }
  // Each localised piece is copied: they share buffers the next one overwrites.
  const String wording(Localize(Symbol(mAmongFriends ? "ir_among_friends" : "ir_among_all"), nullptr));
  const String score(LocalizeSeparatedInt(mScore));
  FormatString f(Localize(Symbol(token), nullptr));
  // Each wording takes its own pieces in a fixed order: 'c' tells the ordinal of 1 whatever mRank
  // holds, and 'd' uses neither the rank nor the friends wording.
  if (mResultCode == 'c') return (f << String(LocalizeOrdinal(1, LocaleGenderMasculine, LocaleSingular)) << wording).Str();
  if (mResultCode == 'd') return (f << mName << score).Str();
  const String ordinal(LocalizeOrdinal(mRank, LocaleGenderMasculine, LocaleSingular));
  return (f << ordinal << wording << mName << score).Str();
}

DataNode Instarank::Handle(DataArray* _msg, bool _warn) { return DataNode(kDataUnhandled, 0); }

BEGIN_PROPSYNCS(Instarank)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
