// The engine brought up as far as unit tests, benchmarks and fuzz targets need it.
#pragma once

// Safe to call more than once; later calls do nothing.
void TestEnvInit();

// The folder of the tests' committed fixtures (tests/data).
const char* TestDataDir();
