// Archive: reading the scrambled little-endian index, lookups by directory and name, the patch
// merge, enumeration and the archive's start-up.
#include "platform/Archive.h"

#include <algorithm>
#include <cstring>

#include "platform/BlockMgr.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "util/BufStream.h"
#include "util/HashString.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"
#include "util/Option.h"

// Finds where a file's bytes lie in the ark files, using an index held in memory. Directory and
// file names are kept once each in a hash table, so an entry carries two slot numbers, and the
// entries stay sorted by those numbers for binary search. Entry offsets count through all arks
// laid end to end; GetFileInfo turns them into an ark and an offset inside it. ArchiveInit loads a
// patch index before the main one, because the main table's text block cannot grow later and must
// be sized for the patch's texts.
Archive* TheArchive = nullptr;
bool gDebugArkOrder = false;

namespace {
constexpr int kArchiveVersion = 5;
// 8 bytes of offset and four 4-byte numbers. Read divides the bytes left by this before it sizes
// the entry list, so a false count cannot cause a huge allocation.
constexpr int kEntryBytes = 24;
// The title content path of this console: empty, the disc root.
const char* TitleContentPath() { return ""; }
}  // namespace

ArkHash::~ArkHash() { Clear(); }

// The slots point into the text block, so both go together. With a size of 0 every later lookup
// ends before it touches a slot.
void ArkHash::Clear() {
  MemFree(mHeap);
  MemFree(mTable);
  mHeap = mHeapEnd = mFree = nullptr;
  mTable = nullptr;
  mTableSize = 0;
}

// Probing starts at the hash slot and wraps: in a table of 7, a text that hashes to a taken slot 6
// is looked for next in slot 0.
int ArkHash::GetHashValue(const char* text) const {
  if (!text || mTableSize <= 0) return -1;
  int slot = HashString(text, mTableSize);
  // At most one lap: a table without an empty slot must not make a search of a missing text endless.
  for (int i = 0; i < mTableSize; i++) {
    const char* t = mTable[slot];
    // Texts are not removed one by one, so an empty slot proves the text is absent: AddString
    // would have used it.
    if (!t) return -1;
    if (std::strcmp(t, text) == 0) return slot;
    if (++slot == mTableSize) slot = 0;
  }
  return -1;
}

// Probes exactly as GetHashValue does, or added texts would not be found again. The block is never
// moved, since the slots hold pointers into it.
int ArkHash::AddString(const char* text) {
  if (!text || mTableSize <= 0) return -1;
  int slot = HashString(text, mTableSize);
  for (int i = 0; i < mTableSize; i++) {
    const char* t = mTable[slot];
    if (!t) {
      size_t n = std::strlen(text) + 1;
      // Tested before anything changes, so a refused text leaves the table as it was. The zero
      // byte counts: "abc" needs 4 bytes.
      if (n > size_t(mHeapEnd - mFree)) return -1;
      std::memcpy(mFree, text, n);
      mTable[slot] = mFree;
      mFree += n;
      return slot;
    }
    if (std::strcmp(t, text) == 0) return slot;
    if (++slot == mTableSize) slot = 0;
  }
  return -1;
}

// The stored form is a byte count, the texts, a slot count and one 4-byte offset per slot. Each
// count is checked against the bytes left before memory is taken for it, and offsets become
// pointers into the new block.
bool ArkHash::Read(BinStream& stream, int bytesLeft, int extra, const char*& why) {
  Clear();
  auto refuse = [&](const char* what) {
    Clear();
    why = what;
    return false;
  };
  uint32_t n = 0;
  stream >> n;
  bytesLeft -= 4;
  if (stream.Fail() || n > uint32_t(std::max(bytesLeft, 0)))
    return refuse("the string table runs past the end");
  // Added in 64 bits, so that the sum cannot wrap before the test; below the limit it fits the int
  // used next.
  if (extra < 0 || int64_t(n) + extra > (1 << 30)) return refuse("the string table is too large");
  int heapBytes = int(n) + extra;
  mHeap = static_cast<char*>(MemAlloc(std::max(heapBytes, 1)));
  mHeapEnd = mHeap + heapBytes;
  mFree = mHeap + n;
  stream.Read(mHeap, int(n));
  std::memset(mFree, 0, size_t(extra));
  bytesLeft -= int(n);
  // With a zero as the last byte, a string starting at any accepted offset ends inside the block.
  if (n > 0 && mHeap[n - 1] != 0) return refuse("the last text has no end");
  uint32_t size = 0;
  stream >> size;
  bytesLeft -= 4;
  if (stream.Fail() || size > uint32_t(std::max(bytesLeft, 0)) / 4)
    return refuse("the string slots run past the end");
  mTableSize = int(size);
  mTable = static_cast<const char**>(MemAlloc(std::max(mTableSize, 1) * int(sizeof(char*))));
  for (int i = 0; i < mTableSize; i++) {
    uint32_t offset = 0;
    stream >> offset;
    // Offset 0 marks an empty slot and is accepted even when there are no texts. The spare room
    // after the texts is no valid target.
    if (offset >= n && offset != 0) return refuse("a string slot points past the texts");
    mTable[i] = offset ? mHeap + offset : nullptr;
  }
  if (stream.Fail()) return refuse("the string slots run past the end");
  return true;
}

Archive::Archive(const char* base, int extra) : mBasename(base) {
  File* f = NewFile(MakeString("%s.hdr", base), kFileRead | kFileNoArchive);
  if (!f) {
    TheDebug.Notify(kNoticeArchive, "the index %s.hdr is missing", base);
    return;
  }
  int size = f->Size();
  char* data = static_cast<char*>(MemAllocTemp(std::max(size, 1)));
  int got = f->Read(data, size);
  bool failed = f->Fail();
  delete f;
  // A short read counts as damage, because the rest of the buffer was never filled.
  if (failed || got != size) Damaged("the index could not be read");
  else Read(data, size, extra);
  // The buffer can go: the hash table has copied the texts into its own block.
  MemFree(data);
}

// Returns false so that Read can fail in one statement. It leaves mLoaded alone: Read clears that
// first and sets it only after the last check.
bool Archive::Damaged(const char* why) {
  TheDebug.Notify(kNoticeArchive, "damaged index %s.hdr: %s", mBasename.c_str(), why);
  mArkfileSizes.clear();
  mArkfileNames.clear();
  mFileEntries.clear();
  mHashTable.Clear();
  return false;
}

bool Archive::Read(const void* data, int bytes, int extra) {
  mLoaded = false;
  mArkfileSizes.clear();
  mArkfileNames.clear();
  mFileEntries.clear();
  mHashTable.Clear();
  BufStream s(const_cast<void*>(data), bytes, true);
  // Must come before the version is read, since the writer scrambles from the version on.
  s.EnableReadEncryption();
  int32_t version = 0;
  s >> version;
  if (s.Fail()) return Damaged("it is cut short");
  if (version != kArchiveVersion) {
    TheDebug.Notify(kNoticeArchive, " ERROR: %s  unsupported archive version %d", mBasename.c_str(), version);
    return false;
  }
  int32_t arkCount = 0;
  uint32_t n = 0;
  s >> arkCount >> n;
  // The ark count is stored twice and both must agree. Each size takes 4 bytes, so 10 bytes left
  // allow at most 2 arks.
  if (s.Fail() || arkCount < 0 || n != uint32_t(arkCount) || n > uint32_t(bytes - s.Tell()) / 4) {
    return Damaged("the ark sizes do not match the ark count");
  }
  mArkfileSizes.resize(n);
  for (uint32_t& a : mArkfileSizes) s >> a;
  s >> n;
  if (s.Fail() || n != uint32_t(arkCount) || n > uint32_t(bytes - s.Tell()) / 4) {
    return Damaged("the ark names do not match the ark count");
  }
  mArkfileNames.resize(n);
  for (String& name : mArkfileNames) s >> name;
  if (s.Fail()) return Damaged("the ark names run past the end");
  const char* why = nullptr;
  // The table has to be read before the entries, which are checked against its slots.
  if (!mHashTable.Read(s, bytes - s.Tell(), extra, why)) return Damaged(why);
  s >> n;
  if (s.Fail() || n > uint32_t(bytes - s.Tell()) / kEntryBytes)
    return Damaged("the entries run past the end");
  mFileEntries.resize(n);
  uint64_t total = 0;
  for (uint32_t a : mArkfileSizes) total += a;
  for (uint32_t i = 0; i < n; i++) {
    FileEntry& e = mFileEntries[i];
    s >> e.mOffset >> e.mName >> e.mDir >> e.mSize >> e.mUCSize;
    // The lookup gives null for a slot out of range as well as for an empty one. Enumerate later
    // compares these texts without a null test.
    if (!mHashTable[e.mName] || !mHashTable[e.mDir])
      return Damaged("an entry names an empty string slot");
    if (e.mSize < 0 || e.mUCSize < 0) return Damaged("an entry has a negative size");
    // The offset is tested alone first: near the 64-bit limit the sum could wrap to a small number
    // and pass.
    if (e.mOffset > total || e.mOffset + uint64_t(e.mSize) > total)
      return Damaged("an entry lies past the arks");
    // The binary searches rely on this order. As the comparison is strict, two entries for the
    // same directory and name are refused too.
    if (i > 0 && !(mFileEntries[i - 1] < e)) return Damaged("the entries are out of order");
  }
  if (s.Fail()) return Damaged("the entries run past the end");
  // Readable still, but not as the packer left it.
  if (s.Tell() < bytes) {
    TheDebug.Notify(kNoticeArchive, "index %s.hdr: %d bytes of junk follow the entries", mBasename.c_str(),
                               bytes - s.Tell());
  }
  mLoaded = true;
  return true;
}

// Only gives notices; the index stays in use. An ark file longer than its indexed size passes
// without one.
void Archive::CheckArkfiles() const {
  for (size_t a = 0; a < mArkfileNames.size(); a++) {
    const char* name = mArkfileNames[a].c_str();
    FileStat st;
    if (FileGetStat(name, &st) != 0) {
      TheDebug.Notify(kNoticeArchive, "the ark file %s is missing", name);
    } else if (uint32_t(st.mSize) < mArkfileSizes[a]) {
      TheDebug.Notify(kNoticeArchive, "the ark file %s is cut short: %d of %u bytes", name, st.mSize,
                                 mArkfileSizes[a]);
    }
  }
}

// The results are zeroed first, so a failed lookup leaves no old values with the caller. A name
// whose directory or file text is not in the table fails without a search of the entries.
bool Archive::GetFileInfo(const char* name, int& ark, uint64_t& offset, int& size, int& ucSize) const {
  ark = 0;
  offset = 0;
  size = ucSize = 0;
  if (!name || !*name) return false;
  int dir = mHashTable.GetHashValue(FileGetPath(name));
  if (dir < 0) return false;
  int file = mHashTable.GetHashValue(FileGetName(name));
  if (file < 0) return false;
  // Only the two slots take part in the comparison; the zeros are fillers.
  FileEntry key = {0, file, dir, 0, 0};
  auto it = std::lower_bound(mFileEntries.begin(), mFileEntries.end(), key);
  // The search gives the first entry not below the key, which may be another file.
  if (it == mFileEntries.end() || it->mDir != dir || it->mName != file) return false;
  // With arks of 100 and 50 bytes, offset 120 is past the first end, 100, and below the second,
  // 150: the result is ark 1, offset 20.
  uint64_t before = 0;
  for (size_t a = 0; a < mArkfileSizes.size(); a++) {
    uint64_t end = before + mArkfileSizes[a];
    // An empty file has no first byte: at the end of an ark it still belongs to that ark.
    if (it->mOffset < end || (it->mSize == 0 && it->mOffset == end)) {
      ark = int(a);
      offset = it->mOffset - before;
      size = it->mSize;
      ucSize = it->mUCSize;
      return true;
    }
    before = end;
  }
  return false;
}

void Archive::Enumerate(const char* dir, FileEnumerateCallback* callback, bool recurse,
                        const char* pattern) const {
  if (!dir || !callback) return;
  String dirText(dir);
  String patternText;
  bool dta = pattern && std::strstr(pattern, ".dta");
  if (dta) {
    String patternDir(FileGetPath(pattern));
    patternText = MakeString("%s/gen/%s.dtb", patternDir.c_str(), FileGetBase(pattern));
    if (!recurse) dirText = MakeString("%s/gen", dir);
  } else if (pattern) {
    patternText = pattern;
  }
  size_t dirLen = std::strlen(dirText.c_str());
  int lastDir = -1;
  bool lastMatch = false;
  for (const FileEntry& e : mFileEntries) {
    const char* entryDir = mHashTable[e.mDir];
    // Entries of one directory lie together, so its text is compared once per run of entries. The
    // starting -1 equals no valid slot.
    if (e.mDir != lastDir) {
      lastDir = e.mDir;
      lastMatch = recurse ? std::strncmp(entryDir, dirText.c_str(), dirLen) == 0
                          : std::strcmp(entryDir, dirText.c_str()) == 0;
    }
    if (!lastMatch) continue;
    const char* entryName = mHashTable[e.mName];
    if (pattern && !FileMatch(MakeString("%s/%s", entryDir, entryName), patternText.c_str())) continue;
    if (!dta) {
      callback(entryDir, entryName);
      continue;
    }
    // Script files are reported by their text names, one level above their compiled forms.
    String up(FileGetPath(entryDir));
    // The entry "main.dtb" in "ui/gen" is reported as "main.dta" in "ui".
    callback(up.c_str(), MakeString("%s.dta", FileGetBase(entryName)));
  }
}

bool Archive::IsValidBlock(int ark, int block) const {
  if (ark < 0 || ark >= int(mArkfileSizes.size()) || block < 0) return false;
  uint32_t size = mArkfileSizes[size_t(ark)];
  // An ark of exactly kArkBlockSize bytes has only block 0; one byte more makes block 1 valid. The
  // test for size 0 keeps the subtraction from wrapping.
  return size > 0 && uint32_t(block) <= (size - 1) / kArkBlockSize;
}

const char* Archive::GetArkfileName(int ark) const {
  return ark >= 0 && ark < int(mArkfileNames.size()) ? mArkfileNames[size_t(ark)].c_str() : "";
}

bool Archive::DebugArkOrder() { return gDebugArkOrder; }

// Has to run on a patch before Merge, which copies the ark name as it stands. A second call would
// add the path again.
void Archive::SetLocationHardDrive() {
  for (String& name : mArkfileNames) name = MakeString("%s/%s", TitleContentPath(), name.c_str());
}

bool Archive::Merge(const Archive& patch) {
  if (patch.mFileEntries.empty()) return true;
  if (patch.mArkfileSizes.empty()) {
    TheDebug.Notify(kNoticeArchive, "%s: the patch archive has no ark file; not merged", patch.mBasename.c_str());
    return false;
  }
  // Every text first, so that a patch that does not fit leaves the entries as they were.
  std::vector<std::pair<int, int>> slots;
  slots.reserve(patch.mFileEntries.size());
  for (const FileEntry& e : patch.mFileEntries) {
    // A text both archives share gets the main table's existing slot, which is how a patch file is
    // later recognised as the same file.
    int dir = mHashTable.AddString(patch.mHashTable[e.mDir]);
    int name = mHashTable.AddString(patch.mHashTable[e.mName]);
    if (dir < 0 || name < 0) {
      TheDebug.Notify(kNoticeArchive, "%s: the patch's names do not fit in the main string table; not merged",
                                 patch.mBasename.c_str());
      return false;
    }
    slots.emplace_back(dir, name);
  }
  // The patch's ark goes after all others, so its offsets move up by their total: with main arks
  // of 300 and 200 bytes, patch offset 40 becomes 540.
  uint64_t base = 0;
  for (uint32_t a : mArkfileSizes) base += a;
  uint32_t patchArk = patch.mArkfileSizes[0];
  std::vector<FileEntry> added;
  for (size_t i = 0; i < patch.mFileEntries.size(); i++) {
    const FileEntry& p = patch.mFileEntries[i];
    if (p.mOffset + uint64_t(p.mSize) > patchArk) continue;  // only the patch's first ark is merged
    FileEntry key = {p.mOffset + base, slots[i].second, slots[i].first, p.mSize, p.mUCSize};
    auto it = std::lower_bound(mFileEntries.begin(), mFileEntries.end(), key);
    // Replacing in place keeps the order, as the slots are equal. New entries wait in their own
    // list, because appending them now would break the sorted order the next search needs.
    if (it != mFileEntries.end() && it->mDir == key.mDir && it->mName == key.mName) *it = key;
    else added.push_back(key);
  }
  mArkfileSizes.push_back(patchArk);
  mArkfileNames.push_back(patch.mArkfileNames[0]);
  mFileEntries.insert(mFileEntries.end(), added.begin(), added.end());
  std::sort(mFileEntries.begin(), mFileEntries.end());
  return true;
}

void ArchiveInit() {
  const char* platform = PlatformSymbol(ConsolePlatform()).Str();
  String patchBase(MakeString("%s/gen/patch_%s", TitleContentPath(), platform));
  String mainBase(MakeString("gen/main_%s", platform));
  delete TheArchive;
  File* probe =
      NewFile(MakeString("%s.hdr", patchBase.c_str()), kFileRead | kFileNoArchive | kFileNoReadAhead);
  if (!probe) {
    TheArchive = new Archive(mainBase.c_str(), 0);
  } else {
    delete probe;
    Archive patch(patchBase.c_str(), 0);
    patch.SetLocationHardDrive();
    // The patch's whole text size is reserved, enough even if the two archives share no name.
    TheArchive = new Archive(mainBase.c_str(), patch.TextBytes());
    // Without a main archive there is nothing to merge into; its notice says why.
    if (TheArchive->Loaded()) TheArchive->Merge(patch);
  }
  TheArchive->CheckArkfiles();
  gDebugArkOrder = OptionBool("debug_arkorder", false);
  TheBlockMgr.Init();
}

// The block manager stops while the archive still exists, the reverse of ArchiveInit.
void ArchiveTerminate() {
  TheBlockMgr.Terminate();
  delete TheArchive;
  TheArchive = nullptr;
}
