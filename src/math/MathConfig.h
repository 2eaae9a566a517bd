// MathConfig: the math's settings as plain values. MathReadConfig reads them from the
// configuration's "math" array at start-up, so the math itself never reads script data.
#pragma once

class DataArray;

struct MathConfig {
  // Intervals of the quarter-turn sine table (1 to 2^20).
  int mSinTableSize = 32;
  // The BSP building tunables (SetBSPParams).
  float mBSPPosTol = 0.01f;
  float mBSPDirTol = 0.985f;
  int mBSPMaxDepth = 20;
  int mBSPMaxCandidates = 40;
  float mBSPCheckScale = 1.1f;
};

// The settings under "math": "sin_table_size" (silently 32 when absent) and "bsp_check_scale",
// "bsp_max_candidates", "bsp_max_depth", "bsp_dir_tol", "bsp_pos_tol" (each with a notice when
// absent, keeping its default). A null array gives the defaults without a word.
MathConfig MathReadConfig(const DataArray* math);
