// The null executor: runs nothing, so headless play goes at full speed, and keeps what it was
// given when asked, so tests read what a frame asked of the graphics processor.
#include <atomic>
#include <mutex>

#include "sdk/gx/GXInternal.h"

namespace gx {
namespace {

struct Kept {
  std::mutex m;
  // Read without the lock for every record: a run that keeps nothing takes no lock.
  std::atomic<bool> keep{false};
  std::vector<uint8_t> frame;    // the last frame, up to its display copy
  std::vector<uint8_t> current;  // the frame under way
};

Kept& K() {
  static Kept* sKept = new Kept;
  return *sKept;
}

void AppendWholeState(std::vector<uint8_t>& out, const State& s) {
  static_assert(sizeof(State) <= 0xFFFF, "a state record holds the whole state");
  uint32_t payload = uint32_t(4 + sizeof(State));
  uint32_t header = RecordHeader(kOpState, payload);
  size_t at = out.size();
  out.resize(at + RecordBytes(payload), 0);
  uint16_t offset = 0, size = uint16_t(sizeof(State));
  std::memcpy(&out[at], &header, 4);
  std::memcpy(&out[at + 4], &offset, 2);
  std::memcpy(&out[at + 6], &size, 2);
  std::memcpy(&out[at + 8], &s, sizeof(State));
}

class NullExecutor : public Executor {
 public:
  const char* Name() const override { return "null"; }

  void Run(const State& s, const Record& r) override {
    if (r.op == kOpDraw) mStats.draws++;
    if (r.op == kOpCopyDisp || r.op == kOpCopyTex) mStats.copies++;
    Kept& k = K();
    if (!k.keep.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lk(k.m);
    if (!k.keep) return;
    // Each kept frame opens with the whole state, so a reader knows the state at every draw.
    if (k.current.empty()) AppendWholeState(k.current, s);
    const uint8_t* start = r.payload - 4;
    k.current.insert(k.current.end(), start, start + RecordBytes(r.size));
    if (r.op == kOpCopyDisp) {
      k.frame.swap(k.current);
      k.current.clear();
    }
  }

  GXHostStats Stats() const override { return mStats; }

  void Reset() override {
    mStats = GXHostStats();
    Kept& k = K();
    std::lock_guard<std::mutex> lk(k.m);
    k.frame.clear();
    k.current.clear();
  }

 private:
  GXHostStats mStats;
};

}  // namespace

Executor* NewNullExecutor() { return new NullExecutor; }

bool NullKeeps() { return K().keep.load(); }

}  // namespace gx

void GXHostKeepCommands(bool keep) {
  gx::Kept& k = gx::K();
  std::lock_guard<std::mutex> lk(k.m);
  k.keep = keep;
  if (!keep) {
    k.frame.clear();
    k.current.clear();
  }
  gx::UpdateDiscard();
}

std::vector<uint8_t> GXHostKeptFrame() {
  gx::Kept& k = gx::K();
  std::lock_guard<std::mutex> lk(k.m);
  return k.frame;
}

std::vector<uint8_t> GXHostKeptCurrent() {
  gx::Kept& k = gx::K();
  std::lock_guard<std::mutex> lk(k.m);
  return k.current;
}
