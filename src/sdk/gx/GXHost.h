// GX host calls: which executor runs the recorded commands, stepping the graphics processor by
// hand in tests, what the null executor keeps, the images an executor holds, and PNG files.
#pragma once

#include <cstdint>
#include <vector>

enum GXHostExecutorKind { kGXHostNull = 0, kGXHostGL = 1 };

// Chosen before GXInit starts the graphics thread; asking later switches at the next idle point.
// OpenGL that cannot be had leaves the null executor running (GXInit gives the notice).
void GXHostSetExecutor(GXHostExecutorKind kind);
// Whether anyone chose; a window opening draws with OpenGL unless someone chose otherwise.
bool GXHostExecutorChosen();
// A test that plays a run nobody sees forgets the choice for a while, then puts it back.
void GXHostSetExecutorChosen(bool chosen);
GXHostExecutorKind GXHostRunningExecutor();
// Why OpenGL could not be had; empty when it runs or was not asked for.
const char* GXHostExecutorError();

// Tests step the graphics processor themselves: no graphics thread runs and the null executor
// takes the commands. Set before the first GXInit.
void GXHostSetManualGpu(bool manual);
bool GXHostManualGpu();
// Runs submitted commands until none is left or an armed breakpoint is reached (raising its
// interrupt once); the records run.
int GXHostStepGpu();
// Halted at an armed breakpoint it has reached.
bool GXHostGpuHalted();
// Everything submitted has run.
bool GXHostGpuIdle();
// The times the graphics thread has slept and been woken (a frame's hand-over wakes it once).
uint64_t GXHostGpuWakeups();

// The null executor keeps the records it runs: the last frame (up to and including its display
// copy) and the frame under way. The records read with gx::RecordReader (sdk/gx/GXState.h).
void GXHostKeepCommands(bool keep);
std::vector<uint8_t> GXHostKeptFrame();
std::vector<uint8_t> GXHostKeptCurrent();
// True while nobody reads the commands: the null executor runs and keeps nothing. Then nothing
// is recorded but draw syncs and copies; the state calls keep the CPU's state (what GXGet* read)
// and what changed goes over once the commands are read again (keeping, or OpenGL), so work whose
// only reader is the graphics processor (vertices written into its memory) may be skipped. Draws
// are still counted, and breakpoints, tokens and GXDrawDone behave as if the commands had run.
bool GXHostCommandsDiscarded();

struct GXHostImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows from the top
};
// Read on the graphics thread as things stand there; false when the executor has no pixels.
bool GXHostReadEfb(GXHostImage& out);
bool GXHostReadXfb(const void* xfb, GXHostImage& out);
// The display copies read back as they are made, for a window: the newest copy into the frame
// buffer, when it is newer than `version` (which is updated).
void GXHostSetScanoutCopies(bool on);
bool GXHostScanoutCopy(const void* xfb, uint64_t& version, GXHostImage& out);

// An image as a PNG file (8-bit RGBA); false, with nothing left behind, when it cannot be written.
bool GXHostWritePng(const char* path, const GXHostImage& image);

struct GXHostStats {
  int draws = 0;
  int programs = 0;        // colour-stage programs compiled
  int textureUploads = 0;  // textures decoded from memory
  int copies = 0;
  int batches = 0;  // the executor's own draws: draws that differ only in matrices and colours run as one
  int keptDraws = 0;  // draws of display lists whose vertices stayed on the GPU since their last call
  int offScreenDraws = 0;  // draws of triangles wholly outside the view, not handed to the driver
};
GXHostStats GXHostGetStats();
