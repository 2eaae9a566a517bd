/*
 * Checks ark archives from the writer's index bytes to the file contents read back. The reading
 * tests build a throwaway disc with ArkDisc, whose Pack leaves the loaded archive in the global
 * TheArchive, then open files by name and compare them with the packed strings. Others hand index
 * bytes straight to Archive::Read, so that damage can be placed exactly. A NoticeCatcher has to
 * exist before the call whose notices it is to count.
 */
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/BlockMgr.h"
#include "sdk/dvd/DVD.h"
#include "support/ArkDisc.h"
#include "support/NoticeCatcher.h"
#include "support/ReadAll.h"
#include "util/MemStream.h"

namespace {
// The i / 251 term breaks the 256-byte period of i * 7. 65536 bytes further on, i * 7 is the same
// modulo 256 but i / 251 has grown by 261 or 262, so a block read from the wrong place does not
// compare equal.
std::string Pattern(int n, int seed = 0) {
  std::string s(size_t(n), 0);
  for (int i = 0; i < n; i++) s[size_t(i)] = char(i * 7 + i / 251 + seed);
  return s;
}

std::vector<std::string> gEnumerated;
void Collect(const char* dir, const char* file) { gEnumerated.push_back(std::string(dir) + "|" + file); }

// An index's bytes, made by the writer.
std::string IndexBytes(const ArkDisc::Files& files) {
  // DamagedIndexesAreRefused rescrambles its edited copies with the same 99. The few bytes stay
  // far below the limit of 1 << 30, so there is a single ark, and the fixed field offsets used
  // there depend on that.
  ArchiveWriter w;
  for (auto& [path, bytes] : files) w.AddFile(path.c_str(), bytes.data(), int(bytes.size()));
  MemStream out(true);
  w.WriteIndex(out, 1u << 30, 99, "gen/main_wii");
  return std::string(out.Buffer(), size_t(out.BufferSize()));
}
}  // namespace

TEST(Archive, FilesAreReadThroughTheArchiveAcrossBlocksAndArks) {
  ArkDisc disc;
  std::string big = Pattern(200000);
  // The limit of 100000 bytes forces more than one ark, since the four files hold 270008 bytes.
  // b.dtb, at 70000 bytes, is longer than one 65536-byte block.
  disc.Pack({{"config/gen/a.dtb", "alpha"},
             {"config/gen/b.dtb", Pattern(70000, 1)},
             {"songs/big.bin", big},
             {"Top.TXT", "top"}},
            {}, 100000);
  ASSERT_NE(TheArchive, nullptr);
  EXPECT_GE(TheArchive->NumArkfiles(), 2);
  EXPECT_EQ(ReadAll("config/gen/a.dtb"), "alpha");
  EXPECT_EQ(ReadAll("config/gen/b.dtb"), Pattern(70000, 1));
  EXPECT_EQ(ReadAll("songs/big.bin"), big);
  // The lookup drops a leading "./" and ignores case: the file was packed as "Top.TXT".
  EXPECT_EQ(ReadAll("./top.txt"), "top");
  EXPECT_EQ(NewFile("config/gen/missing.dtb", kFileRead), nullptr);
  // A name the archive lacks is not found, even where a loose file exists.
  disc.Dir().Write("loose.bin", "x");
  EXPECT_EQ(NewFile("loose.bin", kFileRead), nullptr);
  EXPECT_EQ(ReadAll("loose.bin", kFileRead | kFileNoArchive), "x");

  int ark = -1, size = 0, uc = -1;
  uint64_t offset = 0;
  ASSERT_TRUE(TheArchive->GetFileInfo("songs/big.bin", ark, offset, size, uc));
  EXPECT_EQ(size, 200000);
  EXPECT_EQ(uc, 0);
  EXPECT_LT(offset + uint64_t(size), 300000u);
  EXPECT_FALSE(TheArchive->GetFileInfo("", ark, offset, size, uc));
  EXPECT_FALSE(TheArchive->GetFileInfo("songs/none.bin", ark, offset, size, uc));
  EXPECT_FALSE(TheArchive->IsValidBlock(TheArchive->NumArkfiles(), 0));
  EXPECT_FALSE(TheArchive->IsValidBlock(0, -1));
}

TEST(Archive, ArkFileReadsAtTheEdges) {
  ArkDisc disc;
  std::string data = Pattern(3 * kArkBlockSize + 10);
  // pad.bin sorts ahead of x.bin and is 100 bytes short of a block, so x.bin starts 100 bytes
  // before a block boundary. The first read of 100 ends exactly on it and the next covers two
  // whole blocks.
  disc.Pack({{"pad.bin", Pattern(kArkBlockSize - 100)}, {"x.bin", data}});
  File* f = NewFile("x.bin", kFileRead);
  ASSERT_NE(f, nullptr);
  // Up to exactly a block boundary of the ark: the last piece takes the whole block.
  std::string head(100, 0);
  EXPECT_EQ(f->Read(head.data(), 100), 100);
  EXPECT_EQ(head, data.substr(0, 100));
  std::string span(size_t(2 * kArkBlockSize), 0);
  EXPECT_EQ(f->Read(span.data(), int(span.size())), int(span.size()));
  EXPECT_EQ(span, data.substr(100, span.size()));
  char c;
  EXPECT_TRUE(f->ReadAsync(&c, 0));  // nothing to read succeeds at once
  EXPECT_EQ(f->Seek(0, 2), int(data.size()));
  EXPECT_FALSE(f->ReadAsync(&c, 1));  // at the end
  EXPECT_TRUE(f->Eof());
  // The position is not clamped, but nothing is read from outside the file.
  EXPECT_EQ(f->Seek(-5, 0), -5);
  EXPECT_EQ(f->Read(&c, 1), 0);
  EXPECT_EQ(f->Seek(-4, 2), int(data.size()) - 4);
  char tail[8];
  EXPECT_EQ(f->Read(tail, 8), 4);  // cut to the end of the file
  EXPECT_EQ(std::string(tail, 4), data.substr(data.size() - 4));
  EXPECT_EQ(f->Write("x", 1), 0);
  delete f;
  // Files in the archive are read-only: Write takes nothing, and opening for writing fails even
  // though the name exists.
  EXPECT_EQ(NewFile("x.bin", kFileWrite), nullptr);
}

TEST(Archive, APatchReplacesAndAddsFiles) {
  ArkDisc disc;
  disc.Pack({{"config/gen/a.dtb", "main a"}, {"config/gen/b.dtb", "main b"}, {"z/last.bin", "last"}},
            {{"config/gen/a.dtb", "patched a"}, {"new/only.bin", "patch only"}});
  // The main ark is number 0 and the patch's ark is appended as number 1. A patch entry wins over
  // a main entry of the same name, and names found on one side only stay reachable.
  EXPECT_EQ(TheArchive->NumArkfiles(), 2);
  EXPECT_STREQ(TheArchive->GetArkfileName(1), "/gen/patch_wii_0.ark");
  EXPECT_EQ(ReadAll("config/gen/a.dtb"), "patched a");
  EXPECT_EQ(ReadAll("config/gen/b.dtb"), "main b");
  EXPECT_EQ(ReadAll("new/only.bin"), "patch only");
  EXPECT_EQ(ReadAll("z/last.bin"), "last");
  int ark = -1, size = 0, uc = 0;
  uint64_t offset = 0;
  ASSERT_TRUE(TheArchive->GetFileInfo("config/gen/a.dtb", ark, offset, size, uc));
  EXPECT_EQ(ark, 1);
  EXPECT_EQ(offset, 0u);
}

// Files sort by directory, then name: "a/" first, "z/" last in its archive.
TEST(Archive, EmptyFilesOpenWhereverTheyLie) {
  struct Case {
    const char* name;
    ArkDisc::Files main, patch;
  };
  // An empty file has no byte of its own, so its offset can fall on the next file's start or on
  // the very end of the ark. In "alone" the ark itself has zero bytes.
  const Case cases[] = {
      {"first", {{"a/empty.bin", ""}, {"m/full.bin", "full"}}, {}},
      {"between", {{"a/full.bin", "full"}, {"m/empty.bin", ""}, {"z/full.bin", "full"}}, {}},
      {"at the end", {{"a/full.bin", "full"}, {"z/empty.bin", ""}}, {}},
      {"alone", {{"z/empty.bin", ""}}, {}},
      {"at the end of the patch", {{"a/full.bin", "full"}}, {{"b/full.bin", "patch"}, {"z/empty.bin", ""}}},
  };
  for (const Case& c : cases) {
    ArkDisc disc;
    disc.Pack(c.main, c.patch);
    for (const ArkDisc::Files* files : {&c.main, &c.patch}) {
      for (auto& [path, bytes] : *files) EXPECT_EQ(ReadAll(path.c_str()), bytes) << c.name << ": " << path;
    }
  }
}

TEST(Archive, EnumeratesByDirectoryAndPattern) {
  ArkDisc disc;
  disc.Pack({{"config/gen/a.dtb", "1"},
             {"config/gen/b.dtb", "2"},
             {"config/gen/c.bin", "3"},
             {"config/sub/d.dtb", "4"},
             {"other/e.dtb", "5"}});
  gEnumerated.clear();
  // Files in a gen folder are reported under the folder above it with the source extension:
  // config/gen/a.dtb comes out as config and a.dta. config/sub is left out because recursion is
  // off.
  TheArchive->Enumerate("config", Collect, false, "config/*.dta");
  std::sort(gEnumerated.begin(), gEnumerated.end());
  EXPECT_EQ(gEnumerated, (std::vector<std::string>{"config|a.dta", "config|b.dta"}));
  gEnumerated.clear();
  // Here & spans folder separators, so the pattern reaches gen and sub alike, and the files keep
  // their real folder and extension.
  TheArchive->Enumerate("config", Collect, true, "config/&.dtb");
  std::sort(gEnumerated.begin(), gEnumerated.end());
  EXPECT_EQ(gEnumerated,
            (std::vector<std::string>{"config/gen|a.dtb", "config/gen|b.dtb", "config/sub|d.dtb"}));
  gEnumerated.clear();
  TheArchive->Enumerate("config/gen", Collect, false, nullptr);
  EXPECT_EQ(gEnumerated.size(), 3u);
}

TEST(Archive, TheWriterSaysSoWhenItsIndexCannotBeWrittenWhole) {
  ArkDisc disc;
  ArkDisc::Files files = {{"config/gen/a.dtb", "alpha"}};
  EXPECT_TRUE(ArkDisc::Write("gen/main_wii", files, 1u << 30, ""));
  // The index fits its buffer: its one write to the disc is the one at its end.
  DVDInjectWriteErrors(1);
  EXPECT_FALSE(ArkDisc::Write("gen/main_wii", files, 1u << 30, ""));
  // The fault is set in the disc layer, not in the disc object, so it is cleared here to keep it
  // out of later tests.
  DVDClearFaults();
}

TEST(Archive, AnUnsupportedOrMissingIndexGivesAnEmptyArchive) {
  ArkDisc disc;
  NoticeCatcher notices;
  ArchiveInit();  // no index at all
  // Even a failed start leaves a non-null TheArchive, so lookups simply find nothing.
  ASSERT_NE(TheArchive, nullptr);
  EXPECT_FALSE(TheArchive->Loaded());
  EXPECT_TRUE(notices.Saw("archive: the index gen/main_wii.hdr is missing")) << notices.Last();
  EXPECT_EQ(TheArchive->NumEntries(), 0);
  EXPECT_EQ(NewFile("anything.bin", kFileRead), nullptr);
  MemStream out(true);
  // Read descrambles what it is given, so the version has to be scrambled too or it would not come
  // out as 4.
  out.EnableWriteEncryption(7);
  out << int32_t(4);
  out.DisableEncryption();
  Archive old;
  EXPECT_FALSE(old.Read(out.Buffer(), out.BufferSize(), 0));
  EXPECT_NE(notices.Last().find("unsupported archive version 4"), std::string::npos);
}

TEST(Archive, ArkFilesTheDiscLacksOrThatAreCutShortAreNamed) {
  ArkDisc disc;
  disc.Pack({{"a.bin", Pattern(5000)}}, {{"b.bin", Pattern(3000)}});
  std::filesystem::resize_file(disc.Dir().File("gen/patch_wii_0.ark"), 2000);
  std::filesystem::remove(disc.Dir().File("gen/main_wii_0.ark"));
  NoticeCatcher notices;
  // The index files are intact, so loading again still knows the expected sizes: 3000 comes from
  // the patch's index, 2000 from the disc. A missing ark does not stop the check of the next one.
  ArchiveInit();
  EXPECT_TRUE(notices.Saw("the ark file gen/main_wii_0.ark is missing")) << notices.Last();
  EXPECT_TRUE(notices.Saw("the ark file /gen/patch_wii_0.ark is cut short: 2000 of 3000 bytes")) << notices.Last();
  EXPECT_EQ(notices.Count(), 2);
}

TEST(Archive, DamagedIndexesAreRefused) {
  ArkDisc::Files files = {{"a/x.bin", "xx"}, {"a/y.bin", "yyy"}, {"b/z.bin", "z"}};
  std::string good = IndexBytes(files);
  {
    Archive a;
    EXPECT_TRUE(a.Read(good.data(), int(good.size()), 0));
    EXPECT_EQ(a.NumEntries(), 3);
  }
  {
    // Bytes after the entries: still read, but named.
    NoticeCatcher notices;
    Archive a;
    std::string junk = good + "junk";
    EXPECT_TRUE(a.Read(junk.data(), int(junk.size()), 0));
    EXPECT_EQ(a.NumEntries(), 3);
    EXPECT_TRUE(notices.Saw("4 bytes of junk follow the entries")) << notices.Last();
  }
  // Every cut of the index is refused without reading past it.
  for (size_t n : {size_t(0), size_t(3), size_t(10), size_t(30), good.size() / 2, good.size() - 1}) {
    NoticeCatcher notices;
    Archive a;
    EXPECT_FALSE(a.Read(good.data(), int(n), 0)) << n;
    EXPECT_EQ(a.NumEntries(), 0);
    EXPECT_EQ(notices.Count(), 1);
  }
  // Damage to single fields, which lie at fixed places after the 4-byte seed; the bytes are
  // scrambled, so a field is changed through the writer's form: descramble, change, rescramble.
  struct Case {
    const char* what;
    // After the seed come the version at 0, the ark count at 4, the sizes count at 8, one 4-byte
    // size at 12 and the names count at 16. A second ark would move the names count to 20.
    int offset;  // into the descrambled content
    uint32_t value;
  } cases[] = {
      {"ark count", 4, 1000},
      {"ark sizes count", 8, 0x7FFFFFFF},
      {"ark names count", 16, 70000000},
  };
  for (const Case& c : cases) {
    // Descramble with the same generator the index uses.
    MemStream in(true);
    in.Write(good.data(), int(good.size()));
    in.Seek(0, BinStream::kSeekBegin);
    in.EnableReadEncryption();
    std::string plain(good.size() - 4, 0);
    in.Read(plain.data(), int(plain.size()));
    std::memcpy(&plain[size_t(c.offset)], &c.value, 4);
    MemStream out(true);
    // This puts a seed in front again, and using the writer's own leaves the edited field as the
    // only change from the good index.
    out.EnableWriteEncryption(99);
    out.Write(plain.data(), int(plain.size()));
    NoticeCatcher notices;
    Archive a;
    EXPECT_FALSE(a.Read(out.Buffer(), out.BufferSize(), 0)) << c.what;
    EXPECT_EQ(notices.Count(), 1) << c.what;
  }
}

TEST(Archive, AFullStringTableRefusesAMergeAndEndsItsSearches) {
  // A main index whose table has no empty slot: a lookup of a missing name must end, and a patch
  // with new names cannot be merged.
  MemStream out(true);
  out.EnableWriteEncryption(5);
  out << int32_t(5) << int32_t(1) << uint32_t(1) << uint32_t(4) << uint32_t(1) << "gen/main_wii_0.ark";
  const char texts[] = "\0a\0x.bin";
  // The array is 9 bytes long with its final terminator: an empty string at 0, "a" at 1 and
  // "x.bin" at 3. The two slots written below hold the offsets 1 and 3.
  out << uint32_t(sizeof(texts));
  out.Write(texts, int(sizeof(texts)));
  out << uint32_t(2) << uint32_t(1) << uint32_t(3);  // both slots taken ("a" and "x.bin")
  out << uint32_t(1) << uint64_t(0) << int32_t(1) << int32_t(0) << int32_t(4) << int32_t(0);
  out.DisableEncryption();
  Archive main;
  ASSERT_TRUE(main.Read(out.Buffer(), out.BufferSize(), 64));
  int ark, size, uc;
  uint64_t offset;
  EXPECT_FALSE(main.GetFileInfo("b/none.bin", ark, offset, size, uc));
  std::string patchIndex = IndexBytes({{"c/new.bin", "n"}});
  Archive patch;
  // The patch is valid by itself, so only the merge can fail. A refused merge must leave main as
  // it was, with one entry and one ark.
  ASSERT_TRUE(patch.Read(patchIndex.data(), int(patchIndex.size()), 0));
  NoticeCatcher notices;
  EXPECT_FALSE(main.Merge(patch));
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_EQ(main.NumEntries(), 1);
  EXPECT_EQ(main.NumArkfiles(), 1);
}
