// The engine brought up as far as unit tests, benchmarks and fuzz targets need it.
#pragma once

// Safe to call more than once; later calls do nothing.
void TestEnvInit();

// The folder of the tests' committed fixtures (tests/data).
const char* TestDataDir();

// The data root the build made (ZORA_DATA_ROOT when CTest names one, else the build's own), so
// that a test program run by itself from the build folder finds it.
const char* TestBuiltDataRoot();
