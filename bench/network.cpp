// Download speed: a 4 MB file fetched over HTTPS from a local server into the network cache, polled
// as fast as frames could run, beside the curl command-line tool fetching the same file from the
// same server into a file. Both make a fresh TLS connection each time; curl's figure includes
// starting the program, and its own transfer time is given too.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/System.h"
#include "platform/WiiCommerceMgr.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "sdk/nand/NAND.h"
#include "support/HttpsServer.h"
#include "support/ScopedConfig.h"
#include "support/TempDisc.h"
#include "util/CacheMgr.h"
#include "util/HttpWii.h"
#include "util/NetCacheLoader.h"
#include "util/NetCacheMgr.h"

namespace {
constexpr int kFileBytes = 4 << 20;
const char kPath[] = "songs/preview.bin";

struct Site {
  Site() : mRoot("Zora Bench Root"), mServer(mRoot, 1 << 20, 3600) {
    std::string body(kFileBytes, 0);
    uint32_t x = 12345;
    for (char& c : body) {
      x = x * 1664525u + 1013904223u;
      c = char(x >> 24);
    }
    mServer.Serve(std::string("/dlc/") + kPath, body);
    mDisc.Write("net/root.pem", mRoot.RootPem());
    mCaFile = mDisc.File("net/root.pem");
    NANDSetRoot(mFlash.Path().c_str());
    std::string text = "(net (cache (file_name \"bench\") (banner_name \"b\") (banner_desc \"d\") (quota 65536))"
                       " (http (max_body 16777216)))"
                       " (store (netcache_init \"a\" \"b\" 0 32768 \"c\" 0 (servers (bench (server \"127.0.0.1\") (port " +
                       std::to_string(mServer.Port()) +
                       ") (root \"/dlc/\") (index \"i\") (verify_ssl 1) (key_path2 \"net/root.pem\")))"
                       " (default_server bench)))";
    DataArray* config = DataReadString(text.c_str());
    mConfig = std::make_unique<ScopedConfig>(config);
    config->Release();
    TheWiiCommerceMgr.InitCommerce(nullptr);
    TheHttpWii.Init();
    CacheMgrInit();
    NetCacheMgrInit();
    TheNetCacheMgr->SetInitData(SystemConfig("store", "netcache_init"));
    TheNetCacheMgr->Load();
    while (TheNetCacheMgr->GetState() == NetCacheMgr::kLoading) TheNetCacheMgr->Poll();
  }

  // Forgets the cached copy, so that the next fetch downloads it again.
  void Forget() {
    TheNetCacheMgr->GetCache()->DeleteSync(kPath);
    if (NetCacheEntry* e = TheNetCacheMgr->FindEntry(kPath)) e->mLocal = false;
  }

  // One download into the cache; false when it failed.
  bool Fetch() {
    NetCacheLoader* l = TheNetCacheMgr->AddNetCacheLoader(kPath);
    if (!l) return false;
    while (!l->IsLoaded() && !l->HasFailed()) TheNetCacheMgr->Poll();
    bool ok = l->IsLoaded() && l->GetSize() == kFileBytes;
    TheNetCacheMgr->DeleteNetCacheLoader(l);
    TheNetCacheMgr->Poll();
    return ok;
  }

  // One fetch by the curl tool: its wall time, and the transfer time it reports, in seconds.
  bool Curl(double& wall, double& own) {
    std::string cmd = "curl -s --fail --cacert '" + mCaFile + "' -o '" + mFlash.File("curl.bin") +
                      "' -w '%{time_total}' https://127.0.0.1:" + std::to_string(mServer.Port()) + "/dlc/" + kPath;
    auto start = std::chrono::steady_clock::now();
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    char out[64] = {};
    size_t n = fread(out, 1, sizeof(out) - 1, p);
    int status = pclose(p);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    own = n ? std::atof(out) : 0;
    return status == 0;
  }

  TestCertificateAuthority mRoot;
  HttpsServer mServer;
  TempDisc mDisc;
  TempDir mFlash;
  std::string mCaFile;
  std::unique_ptr<ScopedConfig> mConfig;
};

Site& TheSite() {
  static Site* sSite = new Site;
  return *sSite;
}

void BM_DownloadIntoCache(benchmark::State& state) {
  Site& site = TheSite();
  for (auto _ : state) {
    state.PauseTiming();
    site.Forget();
    state.ResumeTiming();
    if (!site.Fetch()) {
      state.SkipWithError("the download failed");
      return;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_DownloadIntoCache)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CurlTool(benchmark::State& state) {
  Site& site = TheSite();
  double ownTotal = 0;
  for (auto _ : state) {
    double wall = 0, own = 0;
    if (!site.Curl(wall, own)) {
      state.SkipWithError("curl failed (is the curl tool installed?)");
      return;
    }
    state.SetIterationTime(wall);
    ownTotal += own;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
  state.counters["own_MB/s"] = double(kFileBytes) * double(state.iterations()) / ownTotal / 1e6;
}
BENCHMARK(BM_CurlTool)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// Both in turns, for the ratio: the cache's speed over curl's (its whole run, and its own
// transfer time).
void BM_DownloadBesideCurl(benchmark::State& state) {
  Site& site = TheSite();
  double ours = 0, curlWall = 0, curlOwn = 0;
  for (auto _ : state) {
    site.Forget();
    auto start = std::chrono::steady_clock::now();
    if (!site.Fetch()) {
      state.SkipWithError("the download failed");
      return;
    }
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ours += t;
    double wall = 0, own = 0;
    if (!site.Curl(wall, own)) {
      state.SkipWithError("curl failed");
      return;
    }
    curlWall += wall;
    curlOwn += own;
    state.SetIterationTime(t);
  }
  double mb = double(kFileBytes) * double(state.iterations()) / 1e6;
  state.counters["cache_MB/s"] = mb / ours;
  state.counters["curl_MB/s"] = mb / curlWall;
  state.counters["curl_own_MB/s"] = mb / curlOwn;
  state.counters["ratio_to_curl"] = curlWall / ours;
  state.counters["ratio_to_curl_own"] = curlOwn / ours;
}
BENCHMARK(BM_DownloadBesideCurl)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(4.0);
}  // namespace
