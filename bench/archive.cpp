// Archive speed: reading a compressed scene container through the archive against zlib inflating
// the same chunks from memory, archive lookups over 20,000 entries, and wildcard matching.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/ArchiveWriter.h"
#include "platform/Paths.h"
#include "sdk/dvd/DVD.h"
#include "support/TempDir.h"
#include "util/ChunkStream.h"
#include "util/MakeString.h"
#include "util/MemStream.h"

namespace {
constexpr int kObject = 4096;
constexpr int kObjects = 1024;  // 4 MB of object data

// Object data shaped like a scene's: small integers, floats that repeat in part, names.
std::vector<char> SceneObject(int i) {
  std::vector<char> o(kObject);
  uint32_t x = 2166136261u ^ uint32_t(i);
  for (int k = 0; k < kObject; k += 4) {
    x = x * 1664525u + 1013904223u;
    uint32_t v = (k % 64 < 16) ? (x >> 24) : (k % 64 < 48) ? 0x3F800000u + ((x >> 20) & 0xFF) : 0x6D656873u;
    std::memcpy(&o[size_t(k)], &v, 4);
  }
  return o;
}

// The container, written once to a disc of its own and packed into that disc's archive.
struct SceneDisc {
  SceneDisc() {
    std::filesystem::create_directories(mDir.File("gen"));
    DVDSetRoot(mDir.Path().c_str());
    {
      ChunkStream out("scene.vesk_wii", ChunkStream::kWrite, 0x20000, true, kPlatformWii, true);
      for (int i = 0; i < kObjects; i++) {
        std::vector<char> o = SceneObject(i);
        out.Write(o.data(), kObject);
        MarkChunk(out);
      }
    }
    mFile = mDir.Read("scene.vesk_wii");
    ArchiveWriter w;
    w.AddFile("world/gen/scene.vesk_wii", mFile.data(), int(mFile.size()));
    w.Write("gen/main_wii", 1u << 30, 1);
    ArchiveInit();
  }
  ~SceneDisc() { ArchiveTerminate(); }

  TempDir mDir;
  std::string mFile;
};

SceneDisc& TheSceneDisc() {
  static SceneDisc sDisc;
  return sDisc;
}

// zlib alone over the same chunks: one raw inflate per chunk, from memory into a buffer.
double RawInflateSeconds(const std::string& file, std::vector<char>& out) {
  const ChunkStream::ChunkInfo* h = reinterpret_cast<const ChunkStream::ChunkInfo*>(file.data());
  out.resize(size_t(h->mMaxChunkSize));
  auto start = std::chrono::steady_clock::now();
  const char* p = file.data() + h->mDataOffset;
  for (int c = 0; c < h->mNumChunks; c++) {
    z_stream z = {};
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
    z.avail_in = uInt(h->mChunks[c]);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    inflate(&z, Z_FINISH);
    inflateEnd(&z);
    p += h->mChunks[c];
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_RawInflate(benchmark::State& state) {
  SceneDisc& disc = TheSceneDisc();
  std::vector<char> out;
  for (auto _ : state) {
    state.SetIterationTime(RawInflateSeconds(disc.mFile, out));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kObject * kObjects);
}
BENCHMARK(BM_RawInflate)->UseManualTime()->Unit(benchmark::kMillisecond);

// The game's road: the container opened through the archive, its chunks read by the block
// manager and inflated as the reader pumps Eof(), one object at a time. The counter vs_raw is
// this read's speed over zlib's alone, both measured in this run.
void BM_ChunkStreamReadThroughArchive(benchmark::State& state) {
  SceneDisc& disc = TheSceneDisc();
  std::vector<char> object(kObject), raw;
  double chunkSeconds = 0, rawSeconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    ChunkStream in("world/gen/scene.vesk_wii", ChunkStream::kRead, 0x20000, true, kPlatformNone, false);
    for (int i = 0; i < kObjects && !in.Fail(); i++) {
      while (in.Eof() && !in.Fail()) {}
      in.Read(object.data(), kObject);
    }
    if (in.Fail()) {
      state.SkipWithError("the container failed");
      break;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    chunkSeconds += s;
    rawSeconds += RawInflateSeconds(disc.mFile, raw);
    benchmark::DoNotOptimize(object.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kObject * kObjects);
  state.counters["vs_raw"] = chunkSeconds > 0 ? rawSeconds / chunkSeconds : 0;
  state.counters["ratio"] = double(disc.mFile.size()) / (double(kObject) * kObjects);
}
BENCHMARK(BM_ChunkStreamReadThroughArchive)->UseManualTime()->Unit(benchmark::kMillisecond);

// 20,000 files in 400 folders, looked up by name as NewFile does.
void BM_ArchiveGetFileInfo(benchmark::State& state) {
  static Archive* sArchive = [] {
    ArchiveWriter w;
    for (int d = 0; d < 400; d++) {
      for (int f = 0; f < 50; f++) w.AddFile(MakeString("songs/set%03d/gen/track_%02d.mid", d, f), "x", 1);
    }
    MemStream index(true);
    w.WriteIndex(index, 1u << 30, 1, "gen/main_wii");
    Archive* a = new Archive;
    a->Read(index.Buffer(), index.BufferSize(), 0);
    return a;
  }();
  std::vector<std::string> names;
  for (int i = 0; i < 1024; i++)
    names.push_back(MakeString("songs/set%03d/gen/track_%02d.mid", (i * 37) % 400, (i * 11) % 50));
  size_t i = 0;
  int found = 0;
  for (auto _ : state) {
    int ark, size, uc;
    uint64_t offset;
    found += sArchive->GetFileInfo(names[i++ & 1023].c_str(), ark, offset, size, uc);
  }
  benchmark::DoNotOptimize(found);
  if (found != int(state.iterations())) state.SkipWithError("a name was not found");
  state.counters["entries"] = sArchive->NumEntries();
}
BENCHMARK(BM_ArchiveGetFileInfo);

// Wildcard matching as enumeration does it, and patterns of many wildcards, whose time must
// grow with the pattern's length alone.
void BM_FileMatch(benchmark::State& state) {
  std::string pattern, name;
  switch (state.range(0)) {
    case 0: pattern = "songs/*/gen/*.mid", name = "songs/set017/gen/track_03.mid"; break;
    case 1: pattern = std::string(47, '*') + "x", name = "abcdefghijklm"; break;
    default: pattern = std::string(400, '&') + "x", name = std::string(200, 'a'); break;
  }
  bool matched = false;
  for (auto _ : state) matched ^= FileMatch(name.c_str(), pattern.c_str());
  benchmark::DoNotOptimize(matched);
  int wildcards = int(std::count_if(pattern.begin(), pattern.end(), [](char c) { return c == '*' || c == '&'; }));
  state.SetLabel(MakeString("%d wildcards, %d characters", wildcards, int(name.size())));
}
BENCHMARK(BM_FileMatch)->Arg(0)->Arg(1)->Arg(2);
}  // namespace
