// Trig: building the sine tables.
#include "math/Trig.h"

#include "math/MathConfig.h"
#include "platform/Debug.h"
#include "util/MemMgr.h"

namespace {

// Fills the sine tables and switches between the static quarter-turn tables and allocated ones.
// The four gSin globals describe one table together, so UseSize sets them as a unit, and
// FreeTables returns to the static pair before TrigTableInit allocates another.
constexpr int kDefaultSize = MathConfig().mSinTableSize;
constexpr int kMaxSize = 1 << 20;

float gDefaultSinTable[kDefaultSize + 1];
float gDefaultSinGradients[kDefaultSize + 1];

void FillQuarterTables(int n, float* table, float* gradients) {
  for (int i = 0; i < n; i++) table[i] = float(std::sin(i * (M_PI / 2) / n));
  table[n] = 1.0f;
  for (int i = 0; i < n - 1; i++) gradients[i] = table[i + 1] - table[i];
  // Sine can land on entry n itself, at a peak, so that entry needs a gradient as well.
  gradients[n - 1] = gradients[n] = 0.0f;
}

void UseSize(int n, float* table, float* gradients) {
  gSinTableSize = n;
  gSinTableConversion = float(n * 2 / M_PI);
  gSinTable = table;
  gSinGradients = gradients;
}

void FreeTables() {
  // The static arrays were never allocated; comparing with them also makes a repeated call free
  // nothing.
  if (gSinTable != gDefaultSinTable) {
    MemFree(gSinTable);
    MemFree(gSinGradients);
  }
  UseSize(kDefaultSize, gDefaultSinTable, gDefaultSinGradients);
}

// The default tables and the whole-turn tables, filled during static start-up.
struct TrigStaticInit {
  TrigStaticInit() {
    FillQuarterTables(kDefaultSize, gDefaultSinTable, gDefaultSinGradients);
    for (int i = 0; i < 256; i++) gBigSinTable[i] = float(std::sin(i * (2 * M_PI) / 256));
    for (int i = 0; i < 255; i++) gBigSinGradients[i] = gBigSinTable[i + 1] - gBigSinTable[i];
    gBigSinGradients[255] = 0.0f;
  }
} gTrigStaticInit;

}  // namespace

// Constant initialisers take effect before the constructor above runs, so they do not undo its
// work.
int gSinTableSize = kDefaultSize;
float gSinTableConversion = float(kDefaultSize * 2 / M_PI);
float* gSinTable = gDefaultSinTable;
float* gSinGradients = gDefaultSinGradients;
float gBigSinTable[256];
float gBigSinGradients[256];

float SineOutOfRange(float x) {
  if (std::isnan(x) || std::isinf(x)) return std::nanf("");
  // The remainder is under a whole turn, so Sine handles it directly and does not call back here.
  return Sine(std::fmod(x, kTwoPi));
}

void TrigTableInit(const MathConfig& math) {
  int n = math.mSinTableSize;
  if (n < 1 || n > kMaxSize) {
    TheDebug.Notify(kNoticeMath, "sin_table_size out of range; using 32");
    n = kDefaultSize;
  }
  FreeTables();
  if (n == kDefaultSize) return;
  float* table = static_cast<float*>(MemAlloc(int(sizeof(float)) * (n + 1)));
  float* gradients = static_cast<float*>(MemAlloc(int(sizeof(float)) * (n + 1)));
  FillQuarterTables(n, table, gradients);
  UseSize(n, table, gradients);
}

void TrigTableTerminate() { FreeTables(); }
