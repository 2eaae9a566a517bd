// mkdigests: writes the C++ source of the table of data-file digests the game is built with:
// one entry per file, its path relative to the data root ("./...") and its SHA-1.
//
//   mkdigests root output.cpp file...
//
// Each file is named relative to root, as the game names it.
#include <openssl/sha.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: mkdigests root output.cpp file...\n");
    return 2;
  }
  std::filesystem::path root(argv[1]);
  std::ostringstream src;
  src << "// FileChecksumTable: made by mkdigests from the data root; not to be edited.\n"
      << "#include \"app/FileChecksumTable.h\"\n\n"
      << "const FileChecksum gFileChecksums[] = {\n";
  int count = 0;
  for (int i = 3; i < argc; i++) {
    std::string name = argv[i];
    std::ifstream in(root / name, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "mkdigests: cannot read %s\n", (root / name).c_str());
      return 1;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    if (name.rfind("./", 0) != 0) name = "./" + name;
    src << "    {\"" << name << "\", {";
    for (int b = 0; b < SHA_DIGEST_LENGTH; b++) {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "%s0x%02x", b ? ", " : "", digest[b]);
      src << hex;
    }
    src << "}},\n";
    count++;
  }
  // An empty table still needs one element to be valid C++; it counts for nothing.
  if (count == 0) src << "    {nullptr, {}},\n";
  src << "};\nconst int gNumFileChecksums = " << count << ";\n";

  std::string text = src.str();
  // Unchanged text is not rewritten, so the program is not rebuilt for nothing.
  std::ifstream old(argv[2], std::ios::binary);
  std::string before((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  if (old && before == text) return 0;
  std::error_code ec;
  std::filesystem::path out(argv[2]);
  if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    std::fprintf(stderr, "mkdigests: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
