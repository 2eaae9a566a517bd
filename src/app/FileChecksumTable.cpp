// FileChecksumTable: no data files are verified yet.
#include "app/FileChecksumTable.h"

const FileChecksum gFileChecksums[1] = {{nullptr, {}}};
const int gNumFileChecksums = 0;
