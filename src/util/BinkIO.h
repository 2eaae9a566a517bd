// BinkIO: the engine's side of the video kit: its memory hooks, and its file-reading hook over
// the engine's File (so Bink files are read from the archive, the disc or downloaded content
// alike), which reads ahead into the kit's ring in chunks with asynchronous reads polled from
// the callbacks and hands the kit its data in the kit's word order.
#pragma once

#include <cstdint>

#include "sdk/bink/Bink.h"

constexpr int kBinkChunkSize = 32768;

// Installs the hooks, the console's voices as the kit's sound output, and turns the mixer's
// compressor off; before every BinkOpen.
void BinkInit();

// 128-byte aligned, from the "fast" heap while it has a free block with room to spare.
void* BinkAlloc(unsigned size);
void BinkFree(void* p);

// With BINK_OPEN_FILE_HANDLE the name is an open File, read but not closed; otherwise the named
// file is opened for reading and closed with the kit's handle. False for a missing file.
bool BinkFileOpen(BINKIO* io, const char* name, unsigned flags);

// The callbacks BinkFileOpen installs.
uint32_t BinkFileReadHeader(BINKIO* io, int32_t n, void* dest, uint32_t bytes);
uint32_t BinkFileReadFrame(BINKIO* io, uint32_t n, int32_t offset, void* dest, uint32_t bytes);
uint32_t BinkFileGetBufferSize(BINKIO* io, uint32_t size);
void BinkFileSetInfo(BINKIO* io, void* buffer, uint32_t size, uint32_t x, uint32_t y);
uint32_t BinkFileIdle(BINKIO* io);
void BinkFileClose(BINKIO* io);
uint32_t BinkFileBGControl(BINKIO* io, uint32_t flags);
