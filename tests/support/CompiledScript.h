// CompiledScript: script text compiled into the binary form the game reads (directives kept as
// nodes, the whole scrambled), and written where the disc keeps it.
#pragma once

#include <filesystem>
#include <string>

#include "script/DataArray.h"
#include "script/DataFile.h"
#include "script/DataRead.h"
#include "support/TempDir.h"
#include "util/MemStream.h"

// The .dtb bytes of the text; empty when it does not compile.
inline std::string CompiledScript(const std::string& text, const char* name = "<unnamed>", int seed = 11) {
  DataArray* a = DataReadBuffer(text.data(), int(text.size()), name, kDataReadCompile);
  if (!a) return std::string();
  MemStream bytes;
  WriteCacheStream(bytes, a, seed);
  a->Release();
  return std::string(bytes.Buffer(), size_t(bytes.BufferSize()));
}

// Writes the compiled text of the script file `path` (a .dta) as <dir>/gen/<name>.dtb; a path
// that already names a .dtb is written as it is.
inline void WriteCompiledScript(const TempDir& disc, const std::string& path, const std::string& text) {
  std::filesystem::path p(path);
  std::string binary = path;
  if (p.extension() != ".dtb") binary = ((p.parent_path() / "gen" / p.stem()).string() + ".dtb");
  disc.Write(binary, CompiledScript(text, path.c_str()));
}
