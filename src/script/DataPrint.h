// DataPrint: the text writer: script values and arrays printed as the script text the reader
// reads back, and whole arrays written to text files.
#pragma once

class DataArray;

// Writes the nodes of a from first on, each printed in full and followed by a line feed, to a
// new text file at path; with a null path, to the debug output. False when the file cannot be
// written.
bool DataWriteFile(const char* path, const DataArray* a, int first);
