// charttool: writes a song's chart (a standard MIDI file) from a short description of its tracks,
// and prints any chart as the game's parsed song sees it.
//
//   charttool write DESCRIPTION OUT.mid
//   charttool dump FILE.mid [--config FILE.dta] [--lang LANG] [--harmony | --no-harmony]
//                  [--no-separate] [--suffix SUFFIX] [--player INSTRUMENT[:DIFFICULTY]] ...
//   charttool lipsync FILE.mid OUT [--track NAME]
//   charttool show FILE.mid OUT.scene [--venue NAME]
//
// The description's forms are in ChartDescription.h. The dump reads the configuration (by default
// the data root's source, data/config/tqgame.dta), makes the song's parts from the chart's own
// PART tracks in file order, loads it with the event parsers the configuration makes, and prints
// the listing of ChartDump.h, then every notice the load gave. Vocal harmony is on when the chart
// has harmony parts. Each --player adds a player of that instrument (difficulty 0 to 3, default 3).
// The lip sync is the mouth of the vocal track (by default "PART VOCALS", ChartLipSync.h), written
// as a lip-sync object's stored record. The show is the song's staging in the venue (ChartShow.h), a
// scene description for scenetool.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../common/DescriptionTool.h"
#include "ChartDescription.h"
#include "ChartLipSync.h"
#include "ChartShow.h"
#include "ChartDump.h"
#include "character/CharLipSync.h"
#include "midi/MidiWriter.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/System.h"
#include "platform/ThreadCall.h"
#include "platform/Timer.h"
#include "script/DataContext.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "songdata/BeatMatch.h"
#include "songdata/MidiParserMgr.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongData.h"
#include "songdata/SongParser.h"
#include "util/BufStream.h"
#include "util/LoadMgr.h"
#include "util/MemStream.h"
#include "util/Symbol.h"

namespace {
// Shared by the commands: KeepNotice appends to it, Write takes any entry as a failed read, and
// Dump empties it twice so that it prints only what the load itself gave.
std::vector<std::string> gNotices;

// EngineInit installs this as the debug modal callback. It only records the text, leaving fail and
// wait untouched. A null message still adds an empty entry, so it counts as a notice in Write.
void KeepNotice(bool& fail, char* msg, bool wait) { gNotices.push_back(msg ? msg : ""); }

// The result is main's exit code: 2 for a command line that does not parse, against 1 for a
// command that ran and failed.
int Usage() {
  std::fprintf(stderr,
               "usage: charttool write DESCRIPTION OUT.mid\n"
               "       charttool dump FILE.mid [--config FILE.dta] [--lang LANG] [--harmony | --no-harmony]\n"
               "                      [--no-separate] [--suffix SUFFIX] [--player INSTRUMENT[:DIFFICULTY]] ...\n"
               "       charttool lipsync FILE.mid OUT [--track NAME]\n"
               "       charttool show FILE.mid OUT.scene [--venue NAME]\n");
  return 2;
}

// main calls this once before any command. The notice callback goes in last, so messages raised by
// the start-up calls above it do not land in gNotices.
void EngineInit() {
  ThreadCallPreInit();
  Symbol::PreInit(640000, 80000);
  Timer::Init();
  DataInit();
  FileInit();
  TheLoadMgr.Init();
  Symbol::Init();
  ObjectDir::Init();
  BeatMatchInit();
  TheDebug.SetModalCallback(KeepNotice);
}

// The description is read into a data tree, turned into MIDI in the writer, and saved only when
// all of that succeeded. A bad description therefore never reaches the output path.
int Write(const char* input, const char* output) {
  std::string text;
  if (!ToolReadFile(input, text)) {
    std::fprintf(stderr, "charttool: cannot read %s\n", input);
    return 1;
  }
  DataArray* desc = DataReadBuffer(text.data(), int(text.size()), input, kDataReadDataOnly);
  // A tree can come back even though the reader complained, so a notice alone is enough to fail.
  // The tree may be null here, hence the test before its release.
  if (!desc || !gNotices.empty()) {
    for (const std::string& n : gNotices) std::fprintf(stderr, "charttool: %s\n", n.c_str());
    if (desc) desc->Release();
    std::fprintf(stderr, "charttool: %s does not read\n", input);
    return 1;
  }
  MidiFileWriter writer(480);
  std::string error;
  bool ok = WriteChartDescription(desc, writer, error);
  // Released before ok is looked at, so that the success and failure paths both drop the tree.
  desc->Release();
  if (!ok) {
    std::fprintf(stderr, "charttool: %s: %s\n", input, error.c_str());
    return 1;
  }
  if (!writer.Save(output)) {
    std::fprintf(stderr, "charttool: cannot write %s\n", output);
    return 1;
  }
  return 0;
}

struct DumpOptions {
  std::string config = ZORA_SOURCE_DIR "/data/config/tqgame.dta";
  std::string lang;
  int harmony = -1;  // -1: when the chart has harmony parts
  bool separate = true;
  std::string suffix;
  // Instrument name and difficulty in command-line order; Dump uses the position as the player's
  // index.
  std::vector<std::pair<std::string, int>> players;
};

// The instruments of the chart's PART tracks, each once, in file order.
DataArray* SongTracksOf(const std::vector<Symbol>& names, bool& harmony) {
  // Stays null when the configuration has no parser block or no track_mapping in it. Every track
  // is then skipped and the returned list is empty, though harmony is still detected.
  DataArray* mapping = nullptr;
  if (DataArray* parser = SystemConfig("beatmatcher", "parser")) mapping = parser->FindArray("track_mapping", false);
  std::vector<Symbol> instruments;
  harmony = false;
  for (Symbol name : names) {
    const char* text = name.Str();
    if (std::strncmp(text, "PART ", 5) != 0) continue;
    // Tested before the mapping lookup, so a harmony track counts even if the configuration maps
    // it to no instrument.
    if (std::strncmp(text, "PART HARM", 9) == 0) harmony = true;
    std::string part(text + 5);
    // Keeps the first word after the prefix: "PART GUITAR" gives "GUITAR", and "PART DRUMS 2X"
    // would give "DRUMS". With no further space, find returns npos and substr keeps the whole
    // rest.
    part = part.substr(0, part.find(' '));
    DataArray* entry = mapping ? mapping->FindArray(Symbol(part.c_str()), false) : nullptr;
    // A usable entry needs the track word and, at index 1, its instrument; shorter ones are passed
    // over.
    if (!entry || entry->Size() < 2) continue;
    Symbol instrument = entry->ForceSym(1);
    // Several tracks may map to one instrument, for instance harmony parts beside the lead vocal,
    // and the song must list it once.
    bool seen = false;
    for (Symbol s : instruments) seen = seen || s == instrument;
    if (!seen) instruments.push_back(instrument);
  }
  // Each instrument gets a one-element array of its own inside the list. The caller owns the
  // returned list and must release it, as Dump does once the song array holds it.
  DataArray* list = new DataArray(int(instruments.size()));
  for (size_t i = 0; i < instruments.size(); i++) {
    DataArray* entry = new DataArray(1);
    entry->Node(0) = instruments[i];
    list->Node(int(i)) = DataNode(entry, kDataArray);
    // Drops the reference from new; the node in the list keeps the entry alive.
    entry->Release();
  }
  return list;
}

// The lip sync is built and saved into memory before the output is opened, so a chart that fails
// leaves an existing output file as it was.
int LipSync(const char* file, const char* output, const char* track) {
  std::string bytes;
  if (!ToolReadFile(file, bytes)) {
    std::fprintf(stderr, "charttool: cannot read %s\n", file);
    return 1;
  }
  BufStream in(bytes.data(), int(bytes.size()));
  CharLipSync lipsync;
  std::string error;
  if (!ChartLipSync(in, track, lipsync, error)) {
    std::fprintf(stderr, "charttool: %s: %s\n", file, error.c_str());
    return 1;
  }
  MemStream out;
  lipsync.Save(out);
  std::ofstream f(output, std::ios::binary);
  f.write(out.Buffer(), out.BufferSize());
  // A stream that failed to open stays failed through the write, so this one test covers both.
  if (!f) {
    std::fprintf(stderr, "charttool: cannot write %s\n", output);
    return 1;
  }
  return 0;
}

// Works like LipSync, but the result is text: ChartShow must succeed before the output file is
// opened and truncated.
int Show(const char* file, const char* output, const ChartShowOptions& opt) {
  std::string bytes;
  if (!ToolReadFile(file, bytes)) {
    std::fprintf(stderr, "charttool: cannot read %s\n", file);
    return 1;
  }
  BufStream in(bytes.data(), int(bytes.size()));
  std::string text, error;
  if (!ChartShow(in, opt, text, error)) {
    std::fprintf(stderr, "charttool: %s: %s\n", file, error.c_str());
    return 1;
  }
  std::ofstream f(output, std::ios::binary);
  f << text;
  if (!f) {
    std::fprintf(stderr, "charttool: cannot write %s\n", output);
    return 1;
  }
  return 0;
}

// The configuration has to be installed first, because SongTracksOf looks up the track mapping
// through SystemConfig. The chart's bytes are then read twice: once for the track names that make
// up the song array, once for the load itself.
int Dump(const char* file, const DumpOptions& opt) {
  std::string config;
  if (!ToolReadFile(opt.config.c_str(), config)) {
    std::fprintf(stderr, "charttool: cannot read the configuration %s\n", opt.config.c_str());
    return 1;
  }
  DataArray* tree = DataReadBuffer(config.data(), int(config.size()), opt.config.c_str());
  if (!tree) {
    std::fprintf(stderr, "charttool: the configuration %s does not read\n", opt.config.c_str());
    return 1;
  }
  SetSystemConfig(tree);
  tree->Release();
  if (!opt.lang.empty()) {
    SetSystemLanguage(Symbol(opt.lang.c_str()), false);
    // The language is read back after being set; a different one means the configuration did not
    // take it.
    if (SystemLanguage() != opt.lang.c_str()) {
      std::fprintf(stderr, "charttool: the configuration does not support the language %s\n", opt.lang.c_str());
      return 1;
    }
  }
  std::string bytes;
  if (!ToolReadFile(file, bytes)) {
    std::fprintf(stderr, "charttool: cannot read %s\n", file);
    return 1;
  }
  gNotices.clear();

  std::vector<Symbol> names;
  {
    // This stream serves only the scan for names. The load further down is given the bytes again
    // from their start.
    BufStream stream(bytes.data(), int(bytes.size()));
    FillTrackList(names, stream);
  }
  bool hasHarmony = false;
  DataArray* tracks = SongTracksOf(names, hasHarmony);
  const char* base = std::strrchr(file, '/') ? std::strrchr(file, '/') + 1 : file;
  std::string name(base);
  // "songs/abc.mid" gives the base "abc.mid" and the name "abc". A file called just ".mid" keeps
  // its name, since the length must exceed 4.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mid") == 0) name.resize(name.size() - 4);
  // For two instruments this builds (song (name "abc") (tracks ((x) (y)))), the shape of a song's
  // configuration entry.
  DataArrayPtr song(DataNode(Symbol("song")), DataArrayPtr(DataNode(Symbol("name")), DataNode(name.c_str())),
                    DataArrayPtr(DataNode(Symbol("tracks")), DataNode(tracks, kDataArray)));
  tracks->Release();

  PlayerTrackConfigList players(int(opt.players.size()));
  // Negative follows the chart, 1 forces harmony on, and 0 forces it off even when the chart has
  // harmony parts.
  players.SetUseVocalHarmony(opt.harmony < 0 ? hasHarmony : opt.harmony == 1);
  for (size_t i = 0; i < opt.players.size(); i++) {
    // The guid's first word counts from 1 while the indices count from 0, so the first player's
    // guid is not all zeros.
    players.AddConfig(UserGuid(uint32_t(i + 1), 0, 0, 0), int(i), Symbol(opt.players[i].first.c_str()),
                      opt.players[i].second, int(i), false);
  }

  // Cleared again so that notices from the track scan and the player setup are not printed as the
  // load's.
  gNotices.clear();
  std::string listing;
  {
    // parsers points at parsed, so it is declared after it and destroyed before it. The listing is
    // a string of its own and outlives both.
    SongData parsed;
    parsed.SetSeparateParts(opt.separate);
    MidiParserMgr parsers(&parsed);
    std::vector<MidiReceiver*> receivers{&parsers};
    parsed.Load(song.Ptr(), bytes.data(), int(bytes.size()), base, 4, &players, receivers, true,
                Symbol(opt.suffix.c_str()));
    parsers.FinishLoad();
    listing = DumpSong(parsed);
  }
  std::fputs(listing.c_str(), stdout);
  for (const std::string& n : gNotices) {
    // Trailing newlines come off so that each notice ends with just the one printf adds.
    std::string line = n;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    std::printf("notice: %s\n", line.c_str());
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  EngineInit();
  if (std::strcmp(argv[1], "write") == 0) {
    if (argc != 4) return Usage();
    return Write(argv[2], argv[3]);
  }
  if (std::strcmp(argv[1], "lipsync") == 0) {
    if (argc == 4) return LipSync(argv[2], argv[3], "PART VOCALS");
    if (argc == 6 && std::strcmp(argv[4], "--track") == 0) return LipSync(argv[2], argv[3], argv[5]);
    return Usage();
  }
  if (std::strcmp(argv[1], "show") == 0) {
    ChartShowOptions opt;
    if (argc == 6 && std::strcmp(argv[4], "--venue") == 0) opt.venue = argv[5];
    if (argc != 4 && !(argc == 6 && std::strcmp(argv[4], "--venue") == 0)) return Usage();
    return Show(argv[2], argv[3], opt);
  }
  if (std::strcmp(argv[1], "dump") != 0) return Usage();
  DumpOptions opt;
  for (int i = 3; i < argc; i++) {
    std::string a = argv[i];
    // An option that needs a value but stands last fails its test and falls through to the usage
    // message.
    bool more = i + 1 < argc;
    if (a == "--config" && more) {
      opt.config = argv[++i];
    } else if (a == "--lang" && more) {
      opt.lang = argv[++i];
    } else if (a == "--harmony") {
      opt.harmony = 1;
    } else if (a == "--no-harmony") {
      opt.harmony = 0;
    } else if (a == "--no-separate") {
      opt.separate = false;
    } else if (a == "--suffix" && more) {
      opt.suffix = argv[++i];
    } else if (a == "--player" && more) {
      std::string p = argv[++i];
      size_t colon = p.find(':');
      // "guitar:2" gives guitar at difficulty 2, and plain "guitar" gives 3; without a colon,
      // substr up to npos takes the whole argument.
      int difficulty = colon == std::string::npos ? 3 : std::atoi(p.c_str() + colon + 1);
      opt.players.emplace_back(p.substr(0, colon), difficulty);
    } else {
      return Usage();
    }
  }
  return Dump(argv[2], opt);
}
