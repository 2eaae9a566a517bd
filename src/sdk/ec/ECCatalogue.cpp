// ECCatalogue: a tokenising reader that checks every field before anything uses it.
#include "sdk/ec/ECCatalogue.h"

#include <cstdio>
#include <cstring>

#include "sdk/HostNotice.h"

namespace {

constexpr size_t kMaxLine = 1024;
constexpr size_t kMaxTokens = 32;
constexpr size_t kMaxFilesName = 200;

bool ReadNumber(const std::string& s, uint64_t max, uint64_t& out) {
  if (s.empty() || s.size() > 20) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    uint64_t d = uint64_t(c - '0');
    if (v > (max - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

bool ReadCode(const std::string& s, char code[5]) {
  if (s.size() != 4) return false;
  for (int i = 0; i < 4; i++) {
    char c = s[size_t(i)];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    code[i] = c;
  }
  code[4] = 0;
  return true;
}

// A folder name relative to the shop: printable, no backslash, no leading slash. Climbing out is
// refused again where the name is resolved.
bool ReadFiles(const std::string& s) {
  if (s.empty() || s.size() > kMaxFilesName || s[0] == '/') return false;
  for (char c : s) {
    if (c <= ' ' || c > '~' || c == '\\') return false;
  }
  return true;
}

struct Line {
  std::vector<std::string> tokens;
  // The value after key, from position `from` on, or null.
  const std::string* Value(const char* key, size_t from) const {
    for (size_t i = from; i + 1 < tokens.size(); i++) {
      if (tokens[i] == key) return &tokens[i + 1];
    }
    return nullptr;
  }
  // Every token from `from` on is a known key with a value, or one of the flags.
  bool OnlyKeys(size_t from, const std::vector<const char*>& keys, const std::vector<const char*>& flags) const {
    for (size_t i = from; i < tokens.size(); i++) {
      bool known = false;
      for (const char* f : flags) known = known || tokens[i] == f;
      if (known) continue;
      for (const char* k : keys) known = known || tokens[i] == k;
      if (!known || i + 1 >= tokens.size()) return false;
      i++;
    }
    return true;
  }
};

const char* ReadTitle(const Line& l, ECCatalogue& out) {
  ECCatalogueTitle t;
  uint64_t v;
  if (l.tokens.size() < 2 || !ReadCode(l.tokens[1], t.mCode)) return "a title needs a code of four letters or digits";
  if (!l.OnlyKeys(2, {"version", "size"}, {})) return "unknown field";
  if (const std::string* s = l.Value("version", 2)) {
    if (!ReadNumber(*s, 0xFFFF, v)) return "version out of range";
    t.mVersion = uint32_t(v);
  }
  if (const std::string* s = l.Value("size", 2)) {
    if (!ReadNumber(*s, 0xFFFFFFFFull, v)) return "size out of range";
    t.mSize = v;
  }
  out.mTitles.push_back(t);
  return nullptr;
}

const char* ReadSet(const Line& l, ECCatalogue& out) {
  ECCatalogueSet set;
  uint64_t v;
  if (l.tokens.size() < 3 || !ReadCode(l.tokens[1], set.mCode)) return "a set needs a code of four letters or digits";
  // Content 0 is the title's own; a song is a pair from 1 on.
  if (!ReadNumber(l.tokens[2], 511, v)) return "content number out of range (0 to 511)";
  set.mContent = uint32_t(v);
  if (!l.OnlyKeys(3, {"item", "points", "size", "inodes", "files"}, {"unreleased"})) return "unknown field";
  const std::string* item = l.Value("item", 3);
  if (!item || !ReadNumber(*item, 0x7FFFFFFF, v) || v == 0) return "item id missing or out of range";
  set.mItem = int32_t(v);
  for (const ECCatalogueSet& other : out.mSets) {
    if (other.mItem == set.mItem) return "item id used twice";
    if (std::strcmp(other.mCode, set.mCode) == 0 && other.mContent == set.mContent) return "content listed twice";
  }
  const std::string* points = l.Value("points", 3);
  if (!points || !ReadNumber(*points, uint64_t(kECMaxPoints), v)) return "points missing or out of range";
  set.mPoints = int32_t(v);
  if (const std::string* s = l.Value("size", 3)) {
    if (!ReadNumber(*s, 0xFFFFFFFFull, v)) return "size out of range";
    set.mMaxFileSize = v;
  }
  if (const std::string* s = l.Value("inodes", 3)) {
    if (!ReadNumber(*s, 0xFFFF, v)) return "inodes out of range";
    set.mMaxInodes = uint32_t(v);
  }
  const std::string* files = l.Value("files", 3);
  if (!files || !ReadFiles(*files)) return "files missing or not a folder name";
  set.mFiles = *files;
  for (const std::string& t : l.tokens) {
    if (t == "unreleased") set.mReleased = false;
  }
  out.mSets.push_back(set);
  return nullptr;
}

const char* ReadLine(const Line& l, ECCatalogue& out) {
  const std::string& key = l.tokens[0];
  uint64_t v;
  if (out.mTitles.size() + out.mSets.size() + out.mOwned.size() >= size_t(kECCatalogueMaxEntries)) {
    return "too many entries";
  }
  if (key == "balance") {
    if (l.tokens.size() != 2 || !ReadNumber(l.tokens[1], uint64_t(kECMaxPoints), v)) return "balance out of range";
    out.mHasBalance = true;
    out.mBalance = int32_t(v);
    return nullptr;
  }
  if (key == "owned") {
    if (l.tokens.size() != 2 || !ReadNumber(l.tokens[1], 0x7FFFFFFF, v) || v == 0) return "item id out of range";
    out.mOwned.push_back(int32_t(v));
    return nullptr;
  }
  if (key == "title") return ReadTitle(l, out);
  if (key == "set") return ReadSet(l, out);
  return "unknown entry";
}

}  // namespace

int ECReadCatalogue(const char* text, size_t size, const char* name, ECCatalogue& out) {
  int skipped = 0;
  int number = 0;
  size_t pos = 0;
  while (text && pos < size) {
    size_t end = pos;
    while (end < size && text[end] != '\n') end++;
    number++;
    const char* reason = nullptr;
    Line line;
    if (end - pos > kMaxLine) {
      reason = "line too long";
    } else {
      std::string token;
      for (size_t i = pos; i <= end && !reason; i++) {
        char c = i < end ? text[i] : ' ';
        if (c == '#') break;
        if (c == ' ' || c == '\t' || c == '\r') {
          if (!token.empty()) line.tokens.push_back(token);
          token.clear();
          if (line.tokens.size() > kMaxTokens) reason = "too many fields";
        } else if (c < ' ' || c > '~') {
          reason = "not plain text";
        } else {
          token += c;
        }
      }
      if (!reason && !token.empty()) line.tokens.push_back(token);
      if (!reason && !line.tokens.empty()) reason = ReadLine(line, out);
    }
    if (reason) {
      skipped++;
      HostNotice("shop: %s line %d left out: %s", name ? name : "catalogue", number, reason);
    }
    pos = end + 1;
  }
  return skipped;
}

std::string ECWriteAccount(int32_t balance, const std::vector<int32_t>& owned) {
  std::string text = "# The shop's account: points left and the items bought.\n";
  char line[64];
  std::snprintf(line, sizeof(line), "balance %d\n", int(balance));
  text += line;
  for (int32_t item : owned) {
    std::snprintf(line, sizeof(line), "owned %d\n", int(item));
    text += line;
  }
  return text;
}
