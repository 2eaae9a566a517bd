// SoftwareGL: the graphics stand-in on OpenGL for tests of pixels, on Mesa's software rasteriser
// with its thread count and vector width pinned so that pictures come out the same everywhere.
#pragma once

#include <cstdlib>

#include "sdk/gx/GXHost.h"

// Before the graphics thread starts (in this process or in a program a test runs): the software
// rasteriser, two threads, 256-bit vectors.
inline void PinSoftwareRasteriser() {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("GALLIUM_DRIVER", "llvmpipe", 1);
  setenv("LP_NUM_THREADS", "2", 1);
  setenv("LP_NATIVE_VECTOR_WIDTH", "256", 1);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
}

// The same, and the OpenGL executor asked for in this process. When OpenGL cannot be had at all
// the null executor runs and GXHostExecutorError says why.
inline void UseSoftwareGL() {
  PinSoftwareRasteriser();
  GXHostSetExecutor(kGXHostGL);
}
