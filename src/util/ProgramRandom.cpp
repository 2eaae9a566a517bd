// ProgramRandom: one generator a program, behind a lock (guids are made on any thread).
#include "util/ProgramRandom.h"

#include <mutex>
#include <random>

namespace {
struct Source {
  std::mutex lock;
  std::mt19937 draws{std::random_device{}()};
};
Source& TheSource() {
  static Source sSource;
  return sSource;
}
}  // namespace

uint32_t ProgramRandomWord() {
  Source& s = TheSource();
  std::lock_guard<std::mutex> hold(s.lock);
  return uint32_t(s.draws());
}

float ProgramRandomFloat(float most) {
  if (!(most > 0)) return 0;
  Source& s = TheSource();
  std::lock_guard<std::mutex> hold(s.lock);
  const float f = std::uniform_real_distribution<float>(0.0f, most)(s.draws);
  // The distribution may round up to its end.
  return f < most ? f : 0.0f;
}
