// ArchiveWriter: files in path order packed into arks, one string table of directories and names
// with room left for a patch's, and the scrambled little-endian index.
#include "platform/ArchiveWriter.h"

#include <algorithm>
#include <map>

#include "platform/Paths.h"
#include "util/FileStream.h"
#include "util/HashString.h"
#include "util/MakeString.h"

// Packs files held in memory into ark files and an index that locates them. AddFile copies the
// bytes, and a file added again under the same path replaces the earlier one. WriteIndex and Write
// each call Layout, which gives the same answer for the same files and size limit, so the indexed
// offsets match the bytes written. The index must follow the field order of Archive::Read and the
// hash probing of ArkHash, so a change on either side needs the other.
void ArchiveWriter::AddFile(const char* path, const void* data, int bytes) {
  std::string full = FileMakePath(".", path);
  Entry e;
  e.mDir = FileGetPath(full.c_str());
  e.mName = FileGetName(full.c_str());
  const char* p = static_cast<const char*>(data);
  e.mData.assign(p, p + (bytes > 0 ? bytes : 0));
  auto same = std::find_if(mFiles.begin(), mFiles.end(),
                           [&](const Entry& f) { return f.mDir == e.mDir && f.mName == e.mName; });
  if (same != mFiles.end()) *same = std::move(e);
  else mFiles.push_back(std::move(e));
}

// Sorts mFiles itself, so arkOf[i] belongs to mFiles[i] only after the call. It appends to arkOf,
// which must come in empty.
void ArchiveWriter::Layout(uint32_t maxArkBytes, std::vector<int>& arkOf, std::vector<uint32_t>& arkSizes) {
  std::sort(mFiles.begin(), mFiles.end(), [](const Entry& a, const Entry& b) {
    return a.mDir != b.mDir ? a.mDir < b.mDir : a.mName < b.mName;
  });
  arkSizes.assign(1, 0);
  for (const Entry& f : mFiles) {
    uint32_t n = uint32_t(f.mData.size());
    // With a limit of 100, files of 60, 50 and 30 bytes give arks of 60 and 80. A file above the
    // limit gets an ark of its own, with no empty ark left before it.
    if (arkSizes.back() > 0 && uint64_t(arkSizes.back()) + n > maxArkBytes) arkSizes.push_back(0);
    arkOf.push_back(int(arkSizes.size()) - 1);
    arkSizes.back() += n;
  }
}

void ArchiveWriter::WriteIndex(BinStream& out, uint32_t maxArkBytes, int seed, const char* arkPrefix) {
  std::vector<int> arkOf;
  std::vector<uint32_t> arkSizes;
  Layout(maxArkBytes, arkOf, arkSizes);

  // The texts: offset 0 is never a text, each text ends with a zero byte.
  std::vector<std::string> texts;
  std::map<std::string, int> textIndex;
  for (const Entry& f : mFiles) {
    for (const std::string* t : {&f.mDir, &f.mName}) {
      // Each text is stored once, even when it serves as both a directory and a file name.
      if (textIndex.emplace(*t, int(texts.size())).second) texts.push_back(*t);
    }
  }
  // Half empty at most, so that lookups stay short and a patch's names fit.
  int tableSize = NextHashPrime(int(texts.size()) * 2 + 64);
  std::vector<uint32_t> slots(size_t(tableSize), 0);
  std::vector<int> slotOf(texts.size());
  // The leading zero byte puts the first text at offset 1, leaving 0 to mean an empty slot. After
  // "ui" at 1 the next text starts at 4.
  std::string heap(1, '\0');
  for (size_t i = 0; i < texts.size(); i++) {
    int slot = HashString(texts[i].c_str(), tableSize);
    while (slots[size_t(slot)]) slot = (slot + 1) % tableSize;
    slots[size_t(slot)] = uint32_t(heap.size());
    slotOf[i] = slot;
    heap += texts[i];
    heap += '\0';
  }

  struct Record {
    uint64_t mOffset;
    int32_t mName, mDir, mSize;
  };
  std::vector<Record> records;
  std::vector<uint64_t> arkStart(arkSizes.size(), 0);
  for (size_t a = 1; a < arkSizes.size(); a++) arkStart[a] = arkStart[a - 1] + arkSizes[a - 1];
  // The next free offset in each ark, counted through all arks: sizes of 60 and 80 start at 0 and
  // 60.
  std::vector<uint64_t> arkFill = arkStart;
  for (size_t i = 0; i < mFiles.size(); i++) {
    const Entry& f = mFiles[i];
    uint64_t& fill = arkFill[size_t(arkOf[i])];
    records.push_back({fill, slotOf[size_t(textIndex[f.mName])], slotOf[size_t(textIndex[f.mDir])],
                       int32_t(f.mData.size())});
    fill += f.mData.size();
  }
  // The files were sorted by text, but the reader searches by slot number, and hashing does not
  // keep the text order.
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    return a.mDir != b.mDir ? a.mDir < b.mDir : a.mName < b.mName;
  });

  out.EnableWriteEncryption(seed);
  out << int32_t(5) << int32_t(arkSizes.size()) << uint32_t(arkSizes.size());
  for (uint32_t s : arkSizes) out << s;
  // The count is repeated because the reader expects one before the sizes and one before the
  // names.
  out << uint32_t(arkSizes.size());
  for (size_t a = 0; a < arkSizes.size(); a++) out << MakeString("%s_%d.ark", arkPrefix, int(a));
  out << uint32_t(heap.size());
  out.Write(heap.data(), int(heap.size()));
  out << uint32_t(tableSize);
  for (uint32_t s : slots) out << s;
  out << uint32_t(records.size());
  // The closing 0 is the inflated size, which marks the file as stored uncompressed.
  for (const Record& r : records) out << r.mOffset << r.mName << r.mDir << r.mSize << int32_t(0);
  out.DisableEncryption();
}

bool ArchiveWriter::Write(const char* base, uint32_t maxArkBytes, int seed, const char* arkPrefix) {
  // The prefix changes only the names inside the index; the arks are still written beside it under
  // the base.
  std::string prefix = arkPrefix && *arkPrefix ? arkPrefix : base;
  {
    FileStream index(MakeString("%s.hdr", base), FileStream::kWrite, true);
    if (index.Fail()) return false;
    WriteIndex(index, maxArkBytes, seed, prefix.c_str());
    // The buffered bytes go out now: at the close their failure would be seen by no one.
    index.Flush();
    if (index.Fail()) return false;
  }
  std::vector<int> arkOf;
  std::vector<uint32_t> arkSizes;
  Layout(maxArkBytes, arkOf, arkSizes);
  for (size_t a = 0; a < arkSizes.size(); a++) {
    FileStream ark(MakeString("%s_%d.ark", base, int(a)), FileStream::kWrite, true);
    // Files go out in list order, the order in which WriteIndex added up their sizes. Another
    // order would make the offsets wrong.
    for (size_t i = 0; i < mFiles.size(); i++) {
      if (arkOf[i] == int(a)) ark.Write(mFiles[i].mData.data(), int(mFiles[i].mData.size()));
    }
    ark.Flush();
    if (ark.Fail()) return false;
  }
  return true;
}
