// Paths: the engine's path conventions: joining and normalising, relative paths, the name-
// splitting helpers, wildcard matching and language localisation.
#pragma once

// Every function that returns a path returns its own static 256-byte buffer, valid until that
// function is called again. Results that would not fit, or that would keep more than 32
// segments, are refused: the empty path, with a notice.

// In place: backslashes become slashes and letters lower case.
void FileNormalizePath(char* path);
// `path` joined to `root` unless it is absolute, normalised, with "." segments dropped and ".."
// resolved; "." or "/" when nothing remains.
const char* FileMakePath(const char* root, const char* path);
// `path` relative to the directory `base`; unchanged when they share no root (a drive or a
// leading slash on one, or different first segments of two such paths).
const char* FileRelativePath(const char* base, const char* path);
// The directory part: "." without a separator; "/" and "c:/" keep their separator.
const char* FileGetPath(const char* path);
// Points into `name` after the last dot of its last segment (at its end when there is none).
const char* FileGetExt(const char* name);
// The text before the first colon, or "".
const char* FileGetDrive(const char* path);
// The last segment without its extension.
const char* FileGetBase(const char* path);
// Points into `path` at its last segment.
const char* FileGetName(const char* path);
// The first "/eng/" in the path takes the system language's three letters; with no language the
// path itself is returned. A null buffer means the function's own (256 bytes).
const char* FileLocalize(const char* path, char* buffer);
// '*' matches within a segment, '&' across segments, '?' one character, '/' and '\' each other.
bool FileMatch(const char* name, const char* pattern);

typedef void FileEnumerateCallback(const char* dir, const char* file);
// Enumerates the archive's files (loose files are not enumerated).
void FileEnumerate(const char* dir, FileEnumerateCallback* callback, bool recurse, const char* pattern);
// Splits the pattern into its directory and file pattern, then enumerates.
void FileRecursePattern(const char* pattern, FileEnumerateCallback* callback, bool recurse);
