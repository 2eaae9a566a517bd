// FileChecksumTable: the digests of the program's own data files, built into the program; the
// build generates the table (mkdigests) from the data root it makes.
#pragma once

#include "util/FileChecksum.h"

extern const FileChecksum gFileChecksums[];
extern const int gNumFileChecksums;
