// FileChecksumTable: the digests of the program's own data files, built into the program.
#pragma once

#include "util/FileChecksum.h"

extern const FileChecksum gFileChecksums[];
extern const int gNumFileChecksums;
