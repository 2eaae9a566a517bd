// CDReader: the block manager's disc reads of the ark files, polled under the disc-error rule.
#pragma once

#include <cstdint>

struct DVDFileInfo;

// 0 when the read started, -1 when the ark file could not be opened (retried by the next read).
int CDRead(int ark, int sector, int sectors, void* buffer);
// One poll of the read in flight under the disc-error rule; a read the disc could not do ends
// with `failed` set.
bool CDReadDone(bool& failed);
// Always false on this console: no read is re-issued from here.
bool CDGetError();
// No direct disc handles are handed out.
bool CDReadExternal(DVDFileInfo*& handle, int ark, uint64_t offset);
// Closes the ark files (the archive changed or the program ends).
void CDReaderTerminate();

extern int gRetryAttempts;
