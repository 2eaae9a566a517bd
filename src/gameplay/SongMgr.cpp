// SongMgr: the library's lifecycle, loading of song lists, names and ids, metadata and script
// messages.
//
// [SECTION] Entry helpers
// [SECTION] Lifecycle and content
// [SECTION] Loading
// [SECTION] Names and ids
// [SECTION] Metadata
// [SECTION] Script messages
//
// The maps point into the library's entries; between two refreshes the entries never change, so
// pointers handed out by Data stay valid until the next ContentStarted. Entries without a song id
// stay out of the id maps: id 0 names no song, so an id a peer sends can never resolve to a
// tutorial or fake song.
#include "gameplay/SongMgr.h"

#include <cstring>

#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/SongMgrServices.h"
#include "platform/DateTime.h"
#include "platform/Debug.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataLoader.h"
#include "script/DataOutside.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "songdata/SongData.h"
#include "ui/UIManager.h"
#include "util/CacheMgr.h"
#include "util/MakeString.h"
#include "util/ServiceLog.h"
#include "util/String.h"

// Hooks such as pickSong and playSong may be unset, so the code tests them before calling.
SongMgrServices TheSongMgrServices;

// ---- [SECTION] Entry helpers -------------------------------------------------------------------

namespace {

// A null entry gives null, so lookups can be nested, as in MuteWinCues, without a test at each
// level.
const DataArray* Child(const DataArray* entry, Symbol key) { return entry ? entry->FindArray(key, false) : nullptr; }

// Element 1 of the keyed child when it is a number; false (and out unchanged) otherwise, so that
// a value of the wrong kind in outside data reads as absent.
bool ChildFloat(const DataArray* entry, Symbol key, float& out) {
  const DataArray* c = Child(entry, key);
  if (!c || c->Size() < 2) return false;
  DataType t = c->Type(1);
  if (t == kDataInt) out = float(c->LiteralInt(1));
  else if (t == kDataFloat) out = c->LiteralFloat(1);
  else return false;
  return true;
}

int ChildInt(const DataArray* entry, Symbol key, int absent) {
  float f = 0;
  if (!ChildFloat(entry, key, f)) return absent;
  return TruncateToInt(f);
}

// A string or symbol at element 1; null when absent or of another kind.
const char* ChildText(const DataArray* entry, Symbol key) {
  const DataArray* c = Child(entry, key);
  if (!c || c->Size() < 2) return nullptr;
  DataType t = c->Type(1);
  return t == kDataString || t == kDataSymbol ? c->LiteralStr(1) : nullptr;
}

// Whether the keyed list holds the symbol.
bool ListHolds(const DataArray* entry, Symbol key, Symbol value) {
  const DataArray* c = Child(entry, key);
  // Element 0 is the key itself, so the search starts at 1.
  for (int i = 1; c && i < c->Size(); i++) {
    if (c->Type(i) == kDataSymbol && c->LiteralSym(i) == value) return true;
  }
  return false;
}

// A missing key, a value that is not a number and 0 all read as false.
bool Flag(const DataArray* entry, Symbol key) { return ChildInt(entry, key, 0) != 0; }

// A file path of outside data: relative, of printable characters, without ".." or a drive.
bool SafePath(const char* path) { return path && *path != '/' && *path != '\\' && CachePathSafe(path); }

// A file name that reaches out of its folder: absolute, with a drive, or with a ".." segment.
bool LeavesRoot(const char* path) {
  if (*path == '/' || *path == '\\' || std::strchr(path, ':')) return true;
  // The path is compared segment by segment, with either slash as separator. In "a/../b" the
  // second segment matches and the path is refused, while "a..b" is one segment of four characters
  // and passes.
  for (const char* seg = path;;) {
    const char* end = seg;
    while (*end && *end != '/' && *end != '\\') end++;
    if (end - seg == 2 && seg[0] == '.' && seg[1] == '.') return true;
    if (!*end) return false;
    seg = end + 1;
  }
}

// The symbol is made on the first call, so nothing here depends on the order in which the
// program's globals are built.
const Symbol& SymSong() {
  static const Symbol s("song");
  return s;
}
const Symbol& SymName() {
  static const Symbol s("name");
  return s;
}

}  // namespace

// ---- [SECTION] Lifecycle and content -----------------------------------------------------------

SongMgr::SongMgr() {}

// Terminate has let go of the library by the program's end; an object of a test's own has not.
SongMgr::~SongMgr() {
  if (mLibrary) mLibrary->Release();
}

// The callback is registered and the library made and emptied before StartRefresh, so the
// refresh's content calls find a listener with an empty library to fill.
void SongMgr::Init() {
  static const Symbol kSongMgr("song_mgr"), kAltDir("alt_dir");
  ServiceLog("SongMgr::Init");
  SetName("song_mgr", ObjectDir::sMainDir);
  TheContentMgr->RegisterCallback(this);
  if (!mLibrary) mLibrary = new DataArray(0);
  Clear();
  DataArray* config = RequiredSystemConfig(kSongMgr);
  const char* alt = ChildText(config, kAltDir);
  // An empty alt_dir is treated like a missing one.
  mAltDir = alt && *alt ? alt : nullptr;
  // Until the front end starts it, the first refresh is the library's.
  TheContentMgr->StartRefresh();
}

// Unregistering comes first so that no content call can refill the library during the teardown.
// The pointer is set to null after the release because the destructor releases a library that is
// still there.
void SongMgr::Terminate() {
  TheContentMgr->UnregisterCallback(this);
  Clear();
  if (mLibrary) mLibrary->Release();
  mLibrary = nullptr;
}

// The library and its three maps go together, since mSongs holds bare pointers to the entries.
// mClaimedIDs is left alone, so ids taken through TakeSongID outlive a refresh.
void SongMgr::Clear() {
  if (mLibrary) mLibrary->Resize(0);
  mSongs.clear();
  mSongNames.clear();
  mSongIDs.clear();
}

// From this point earlier pointers from Data must no longer be used.
void SongMgr::ContentStarted() { Clear(); }

void SongMgr::ContentLoaded(Loader* loader, ContentLocT location, Symbol content) {
  DataLoader* list = dynamic_cast<DataLoader*>(loader);
  if (!list || !list->Data()) {
    // A downloaded song list that cannot be read brings none of its songs: the player is told
    // which, in the data error's dialog, and the game goes on without them.
    if (loader && location != kContentLocRoot) {
      const String file(MakeString("%s/%s", content.Str(), FileGetName(loader->LoaderFile().c_str())));
      TheDebug.Notify(kNoticeSongs, "%s could not be read; its songs are left out", file.c_str());
      static const Symbol kReadFailed("content_file_read_failed");
      if (TheUI) TheUI->Handle(Message(kReadFailed, DataNode(file.c_str()), DataNode(1)), false);
    }
    return;
  }
  // The content's name is set around the load so that the notices raised inside AddSongData can
  // tell where an entry came from.
  SetLoadingFrom(content.Str());
  AddSongData(list->Data(), list, location);
  SetLoadingFrom("");
}

// Both steps walk the finished library, so they wait until the last list has been loaded.
void SongMgr::ContentDone() {
  BuildRankings();
  ResetSharedSongs();
}

// ---- [SECTION] Loading -------------------------------------------------------------------------

void SongMgr::AddSongData(DataArray* songs, DataLoader* loader, ContentLocT location) {
  String folder(".");
  if (loader) {
    // The path is taken twice, which gives the folder above the one that holds the list:
    // "x/songs/list" leads to "x/songs" and then to "x".
    String file(FileGetPath(loader->LoaderFile().c_str()));
    folder = FileGetPath(file.c_str());
  }
  AddSongData(songs, folder.c_str(), location);
}

// Appends the list's entries to the library and returns how many were accepted. The entries are
// edited in place, and mSongs points at these same arrays, so they must stay in the library for as
// long as the map names them.
int SongMgr::AddSongData(DataArray* songs, const char* folder, ContentLocT location) {
  static const Symbol kSongLocation("song_location"), kSongVocals("song_vocals"), kSongId("song_id");
  if (!songs) return 0;
  if (!mLibrary) mLibrary = new DataArray(0);
  // Nodes before the first array are passed over without a notice; a later node that is not an
  // array is reported and skipped.
  int first = 0;
  while (first < songs->Size() && songs->Type(first) != kDataArray) first++;
  int old = mLibrary->Size();
  int room = songs->Size() - first;
  if (old + room > DataArray::kMaxNodes) room = DataArray::kMaxNodes - old;
  // Space is taken for the largest possible number and trimmed after the loop. With 40 songs and 8
  // candidates the library grows to 48; if 3 are refused it ends at 45. Until the trim the tail
  // holds unfilled nodes, so the loop must not walk the library.
  mLibrary->Resize(old + room);
  int added = 0;
  std::vector<Symbol> names;
  for (int i = first; i < songs->Size() && added < room; i++) {
    if (songs->Type(i) != kDataArray) {
      TheDebug.Notify(kNoticeSongs, "%s: node %d of the song list is not an entry; it is left out", LoadingFrom(), i);
      continue;
    }
    DataArray* entry = songs->Array(i);
    if (entry->Size() < 1 || entry->Type(0) != kDataSymbol) {
      TheDebug.Notify(kNoticeSongs, "%s: entry %d has no short name; it is left out", LoadingFrom(), i);
      continue;
    }
    Symbol name = entry->LiteralSym(0);
    // The first entry with a short name wins, so later content cannot replace a song that is
    // already loaded. The map also catches duplicates inside one list.
    if (mSongs.count(name)) continue;
    // The check has to see the paths as the list wrote them, so it runs before AddPathInfo puts
    // the folder in front of them.
    if (location != kContentLocRoot && !CheckOutsideEntry(entry)) continue;
    // Whatever location the entry states is overwritten with the one it was really loaded from,
    // because IsOnDisc relies on this value.
    if (DataArray* loc = entry->FindArray(kSongLocation, false)) {
      if (loc->Size() < 2) loc->Insert(1, DataNode(int(location)));
      else if (loc->Type(1) != kDataInt || loc->LiteralInt(1) != int(location)) loc->Node(1) = DataNode(int(location));
    } else {
      entry->Insert(entry->Size(), DataNode(DataArrayPtr(DataNode(kSongLocation), DataNode(int(location)))));
    }
    if (IsPermanentMount()) {
      if (DataArray* song = entry->FindArray(SymSong(), false)) AddPathInfo(song, folder);
      if (DataArray* vocals = entry->FindArray(kSongVocals, false)) AddPathInfo(vocals, folder);
    }
    int id = ChildInt(entry, kSongId, 0);
    mSongs[name] = entry;
    // A song with id 0 gets no way back from id to name, but mSongIDs still records the 0 for it.
    if (id != 0) mSongNames[id] = name;
    mSongIDs[name] = id;
    mLibrary->Node(old + added) = DataNode(entry, kDataArray);
    added++;
    names.push_back(name);
  }
  mLibrary->Resize(old + added);
  if (added > 0) {
    String list;
    // The log names at most eight songs: ten new ones print as eight names and "and 2 more".
    for (size_t n = 0; n < names.size() && n < 8; n++) list += MakeString("%s%s", n ? ", " : "", names[n].Str());
    if (names.size() > 8) list += MakeString(" and %d more", int(names.size()) - 8);
    TheDebug.Print(MakeString("song library: %s brings %d song%s: %s\n", LoadingFrom(), added, added == 1 ? "" : "s",
                              list.c_str()));
  }
  return added;
}

// Returns false with a notice at the first rule an entry breaks, and changes nothing in it.
// Element 0 must already be known to be a symbol, which AddSongData tests beforehand.
bool SongMgr::CheckOutsideEntry(const DataArray* entry) {
  static const Symbol kSongId("song_id"), kSongVocals("song_vocals"), kAlternatePath("alternate_path"),
      kMidiFile("midi_file");
  // The keys whose texts are not file names; every other key's texts are (the bank, the sound
  // categories).
  static const Symbol kNotFiles[] = {"name", "date_released", "date_recorded", "alternate_path"};
  const char* shortName = entry->LiteralSym(0).Str();
  // The result is false in every case, so a check can report and leave in a single return
  // statement.
  auto refuse = [&](const char* why, const char* what) {
    TheDebug.Notify(kNoticeSongs, "%s: %s is left out: %s%s", LoadingFrom(), shortName, why, what);
    return false;
  };
  // A missing id, one that is not a number, zero and a negative one are all refused here.
  if (ChildInt(entry, kSongId, 0) <= 0) return refuse("it has no song id", "");
  // The audio block's readers evaluate what they read, so outside data may hold no code.
  if (DataHoldsCode(entry, DataArray::kMaxNestDepth)) return refuse("it holds script code", "");
  // An entry may lack either block, but a block that is there must name its files. The MIDI file
  // is optional.
  for (Symbol block : {SymSong(), kSongVocals}) {
    const DataArray* audio = Child(entry, block);
    if (!audio) continue;
    const char* path = ChildText(audio, SymName());
    if (!path) return refuse("its audio block names no files", "");
    for (const char* file : {path, ChildText(audio, kMidiFile)}) {
      if (!file) continue;
      if (!SafePath(file)) return refuse("a path leaves its content: ", file);
      // The console's library reads a downloaded song's files from its mounted content only.
      if (!IsPermanentMount() && std::strncmp(file, "dlc/", 4) != 0) return refuse("a path is outside its content: ", file);
    }
  }
  if (Child(entry, kAlternatePath)) {
    // A key with no text gives null, which SafePath rejects, so a malformed alternate path refuses
    // the song instead of passing as absent.
    const char* alt = ChildText(entry, kAlternatePath);
    if (!SafePath(alt)) return refuse("its alternate path leaves its content: ", alt ? alt : "(not a text)");
  }
  for (int i = 1; i < entry->Size(); i++) {
    if (entry->Type(i) != kDataArray) continue;
    const DataArray* c = entry->Array(i);
    if (c->Size() < 2 || c->Type(0) != kDataSymbol) continue;
    bool files = true;
    // Titles and dates are free text: a title with a colon would look like a drive to LeavesRoot.
    // The alternate path has already had its stricter test above.
    for (Symbol k : kNotFiles) files = files && c->LiteralSym(0) != k;
    for (int j = 1; files && j < c->Size(); j++) {
      if (c->Type(j) == kDataString && LeavesRoot(c->LiteralStr(j))) return refuse("a file leaves its content: ", c->LiteralStr(j));
    }
  }
  return true;
}

// Puts the folder in front of the block's name, in place: folder "x/y" and name "songs/foo/foo"
// become "x/y/songs/foo/foo". It must run once per block, since a second run would add the folder
// again.
void SongMgr::AddPathInfo(DataArray* audio, const char* folder) {
  DataArray* name = audio ? audio->FindArray(SymName(), false) : nullptr;
  if (!name || name->Size() < 2) return;
  char dir[257];
  std::strncpy(dir, folder ? folder : "", 256);
  // strncpy writes no terminator when the folder has 256 characters or more, so the last byte is
  // set by hand and a longer folder is cut.
  dir[256] = 0;
  const char* old = ChildText(audio, SymName());
  name->Node(1) = DataNode(MakeString("%s/%s", dir, old ? old : ""));
}

// ---- [SECTION] Names and ids -------------------------------------------------------------------

int SongMgr::NumSongs() const { return mLibrary ? mLibrary->Size() : 0; }

// An index out of range gives a null symbol. Reading element 0 as a symbol relies on AddSongData
// having turned away entries without a short name.
Symbol SongMgr::Song(int i) const {
  if (!mLibrary || i < 0 || i >= mLibrary->Size()) return Symbol();
  return mLibrary->Array(i)->LiteralSym(0);
}

bool SongMgr::HasSong(Symbol song) const { return Data(song) != nullptr; }

// Knows the ids of loaded songs alone; an id held just by a claim gives false.
bool SongMgr::HasSong(int id) const { return id != 0 && mSongNames.count(id) != 0; }

// The map normally answers; the walk covers an entry that is in the library but not in the map. An
// unknown song gives null, which the metadata readers below turn into their defaults.
const DataArray* SongMgr::Data(Symbol song) const {
  auto it = mSongs.find(song);
  if (it != mSongs.end()) return it->second;
  for (int i = 0; mLibrary && i < mLibrary->Size(); i++) {
    if (mLibrary->Array(i)->LiteralSym(0) == song) return mLibrary->Array(i);
  }
  return nullptr;
}

// Loaded songs come before claimed ids, and the walk through the library is the last resort.
Symbol SongMgr::GetShortNameFromSongID(int id, bool) const {
  static const Symbol kSongId("song_id");
  if (auto it = mSongNames.find(id); it != mSongNames.end()) return it->second;
  if (auto it = mClaimedIDs.find(id); it != mClaimedIDs.end()) return it->second;
  // Without this stop the walk would match the first entry that has no song id, since ChildInt
  // reads a missing id as 0 as well.
  if (id == 0) return Symbol();
  for (int i = 0; mLibrary && i < mLibrary->Size(); i++) {
    if (ChildInt(mLibrary->Array(i), kSongId, 0) == id) return mLibrary->Array(i)->LiteralSym(0);
  }
  return Symbol();
}

// A song in the map is answered from there even if its id is 0, so claims matter for names the map
// does not hold. An unknown name gives 0.
int SongMgr::GetSongIDFromShortName(Symbol song, bool) const {
  static const Symbol kSongId("song_id");
  if (auto it = mSongIDs.find(song); it != mSongIDs.end()) return it->second;
  for (const auto& [id, name] : mClaimedIDs) {
    if (name == song) return id;
  }
  return ChildInt(Data(song), kSongId, 0);
}

// A second claim on the same id replaces the first. The lookup by id prefers a loaded song to a
// claim.
void SongMgr::TakeSongID(Symbol name, int id) { mClaimedIDs[id] = name; }

// Ids without a loaded song are dropped, so the result can be shorter than the input and positions
// in the two lists need not match.
std::vector<Symbol> SongMgr::SongsFromIds(const std::vector<int>& ids) const {
  std::vector<Symbol> songs;
  for (int id : ids) {
    Symbol s = HasSong(id) ? GetShortNameFromSongID(id) : Symbol();
    if (!s.Null()) songs.push_back(s);
  }
  return songs;
}

// ---- [SECTION] Metadata ------------------------------------------------------------------------

const DataArray* SongMgr::SongAudioData(Symbol song) const {
  static const Symbol kForce("force_song_block"), kVocals("vocals"), kAllowEdit("allow_vocal_edit"),
      kSongVocals("song_vocals");
  const DataArray* entry = Data(song);
  if (!entry) return nullptr;
  if (DataVarExists(kForce)) {
    const DataNode& force = DataVariable(kForce)->Evaluate();
    // A debugging override that names a block the song lacks plays its usual block.
    if (force.Type() == kDataSymbol && !force.LiteralSym().Null()) {
      if (const DataArray* forced = Child(entry, force.LiteralSym())) return forced;
    }
  }
  // When vocals are the sole instrument and the mode allows the vocal edit, the song_vocals block
  // is preferred. A song without one falls through to its usual block.
  if (TheGameConfig && TheGameMode && TheGameConfig->IsOnlyInstrumentUsed(kVocals)) {
    const DataNode* edit = TheGameMode->Property(kAllowEdit, false);
    if (edit && edit->Type() == kDataInt && edit->LiteralInt() != 0) {
      if (const DataArray* vocals = Child(entry, kSongVocals)) return vocals;
    }
  }
  return Child(entry, SymSong());
}

const char* SongMgr::MidiFile(Symbol song) const {
  const DataArray* audio = SongAudioData(song);
  return audio ? SongData::MidiFile(audio) : "";
}

// The path comes from the block SongAudioData picks, so it can change with the instruments in use
// and the mode. A missing name gives an empty text and not null.
const char* SongMgr::SongPath(Symbol song) const {
  const char* path = ChildText(SongAudioData(song), SymName());
  return path ? path : "";
}

const char* SongMgr::SongFilePath(Symbol song, const char* suffix) const {
  static const Symbol kAlternatePath("alternate_path");
  const DataArray* entry = Data(song);
  if (!entry) return "";
  if (!suffix) suffix = "";
  // With alternate path "alt/", song path "songs/foo/foo" and suffix ".mid" the result is
  // "alt/foo/foo.mid"; without the alternate path it is "songs/foo/foo.mid". No slash is added
  // after the alternate path, so it has to bring its own.
  if (const char* alt = ChildText(entry, kAlternatePath)) {
    String base(FileGetBase(SongPath(song)));
    return MakeString("%s%s/%s%s", alt, base.c_str(), base.c_str(), suffix);
  }
  return MakeString("%s%s", SongPath(song), suffix);
}

const char* SongMgr::SongDirPath(Symbol song) const {
  String file(SongFilePath(song, ""));
  return FileGetPath(file.c_str());
}

// The picture lies beside the song's other files: path "songs/foo/foo" gives
// "songs/foo/foo_keep.png".
const char* SongMgr::GetAlbumArtPath(Symbol song) const { return HasSong(song) ? SongFilePath(song, "_keep.png") : ""; }

const char* SongMgr::SongName(Symbol song) const {
  const char* name = ChildText(Data(song), SymName());
  return name ? name : "";
}

const char* SongMgr::SongArtist(Symbol song) const {
  static const Symbol kArtist("artist");
  const char* artist = ChildText(Data(song), kArtist);
  return artist ? artist : "";
}

// Both values are checked before either is written, so the caller's start and end change together
// or not at all. The caller should set its defaults first.
void SongMgr::SongPreviewTimes(Symbol song, float& start, float& end) const {
  static const Symbol kPreview("preview");
  const DataArray* p = Child(Data(song), kPreview);
  if (!p || p->Size() < 3) return;
  for (int i = 1; i < 3; i++) {
    if (p->Type(i) != kDataInt && p->Type(i) != kDataFloat) return;
  }
  start = p->Type(1) == kDataInt ? float(p->LiteralInt(1)) : p->LiteralFloat(1);
  end = p->Type(2) == kDataInt ? float(p->LiteralInt(2)) : p->LiteralFloat(2);
}

// ChildFloat leaves v alone when the value is missing or not a number, so 0 is the default here
// and in the two readers that follow.
float SongMgr::GetSongGuidePitchVolume(Symbol song) const {
  static const Symbol kVolume("guide_pitch_volume");
  float v = 0.0f;
  ChildFloat(Data(song), kVolume, v);
  return v;
}

float SongMgr::TuningOffset(Symbol song) const {
  static const Symbol kTuning("tuning_offset_cents");
  float v = 0.0f;
  ChildFloat(Data(song), kTuning, v);
  return v;
}

float SongMgr::SongScrollSpeed(Symbol song) const {
  static const Symbol kSpeed("song_scroll_speed");
  float v = 0.0f;
  ChildFloat(Data(song), kSpeed, v);
  return v;
}

const char* SongMgr::Bank(Symbol song) const {
  static const Symbol kBank("bank");
  const char* bank = ChildText(Data(song), kBank);
  return bank ? bank : "";
}

// A venue that is missing or not a symbol falls back to brix, so even an unknown song gets a
// venue.
Symbol SongMgr::Venue(Symbol song) const {
  static const Symbol kVenue("venue"), kBrix("brix");
  const DataArray* v = Child(Data(song), kVenue);
  if (v && v->Size() > 1 && v->Type(1) == kDataSymbol) return v->LiteralSym(1);
  return kBrix;
}

// The result says that a date text was present, not that it could be parsed. Without a text the
// caller's date is left unchanged.
bool SongMgr::DateReleased(Symbol song, DateTime& date) const {
  static const Symbol kDate("date_released");
  const char* text = ChildText(Data(song), kDate);
  if (text) date.ParseDate(text);
  return text != nullptr;
}

bool SongMgr::DateRecorded(Symbol song, DateTime& date) const {
  static const Symbol kDate("date_recorded");
  const char* text = ChildText(Data(song), kDate);
  if (text) date.ParseDate(text);
  return text != nullptr;
}

// The key's presence decides, not its value: an entry that sets it to 0 still mutes the cues.
bool SongMgr::MuteWinCues(Symbol song) const {
  static const Symbol kMute("mute_win_cues");
  return Child(Child(Data(song), SymSong()), kMute) != nullptr;
}

int SongMgr::Tri_Frame(Symbol song) const {
  static const Symbol kTriFrame("tri_frame");
  const DataArray* entry = Data(song);
  if (!entry) return 0;
  // A tri_frame key settles the answer even when its value is 0; the path is a guess for songs
  // without the key.
  if (Child(entry, kTriFrame)) return ChildInt(entry, kTriFrame, 0);
  // The text is searched for anywhere in the path, because AddPathInfo may have put a folder in
  // front of it.
  return std::strstr(SongPath(song), "dlc/content") ? 1 : 0;
}

// The result is the position in the list inside the tracks block: for drum, bass, guitar, asking
// for bass gives 1. Elements that are not arrays are skipped but still counted. -1 means not
// found.
int SongMgr::TrackNumOfInstrument(Symbol song, Symbol instrument) const {
  static const Symbol kTracks("tracks");
  const DataArray* tracks = Child(SongAudioData(song), kTracks);
  if (!tracks || tracks->Size() < 2 || tracks->Type(1) != kDataArray) return -1;
  const DataArray* list = tracks->Array(1);
  for (int i = 0; i < list->Size(); i++) {
    if (list->Type(i) != kDataArray) continue;
    const DataArray* t = list->Array(i);
    if (t->Size() > 0 && t->Type(0) == kDataSymbol && t->LiteralSym(0) == instrument) return i;
  }
  return -1;
}

// No audio block means 0 parts, while a block that does not state the number counts as 1. The
// second parameter is not used.
int SongMgr::GetNumVocalParts(Symbol song, const DataArray*) const {
  static const Symbol kVocalParts("vocal_parts");
  const DataArray* audio = SongAudioData(song);
  if (!audio) return 0;
  return ChildInt(audio, kVocalParts, 1);
}

// Vocals must have a rank other than zero first. Then either more than one vocal part or the mere
// presence of vocal_harmony is enough.
bool SongMgr::HasVocalHarmony(Symbol song, const DataArray* given) const {
  static const Symbol kVocals("vocals"), kHarmony("vocal_harmony");
  const DataArray* entry = Data(song, given);
  if (!entry || SongPartRank(song, kVocals, entry) == 0.0f) return false;
  if (GetNumVocalParts(song, entry) > 1) return true;
  return Child(entry, kHarmony) != nullptr;
}

float SongMgr::SongPartRank(Symbol song, Symbol part, const DataArray* given) const {
  static const Symbol kRank("rank");
  const DataArray* entry = Data(song, given);
  const DataArray* rank = Child(entry, kRank);
  // No rank block at all, as with an unknown song, rates each part 1.0, so tests for zero let it
  // through. A caller that needs real ranks has to ask IsRanked as well.
  if (!rank) return 1.0f;
  // A part the rank leaves out does not play.
  float r = 0.0f;
  ChildFloat(rank, part, r);
  return r;
}

// "none" is excluded by name because a song without a rank block would rate it 1.0 like a real
// part.
bool SongMgr::PartPlaysInSong(Symbol song, Symbol part, const DataArray* entry) const {
  static const Symbol kNone("none");
  return part != kNone && SongPartRank(song, part, entry) != 0.0f;
}

// A song that states no version reads as 0.
int SongMgr::GetVersion(Symbol song, const DataArray* entry) const {
  static const Symbol kVersion("version");
  return ChildInt(Data(song, entry), kVersion, 0);
}

// The entry is tested first because GetVersion alone would give an unknown song version 0 and not
// tell it from an old one.
bool SongMgr::CheckVersion(Symbol song, const DataArray* given) const {
  const DataArray* entry = Data(song, given);
  return entry && GetVersion(song, entry) <= kMaxPlayableVersion;
}

bool SongMgr::IsTutorial(Symbol song, const DataArray* entry) const {
  static const Symbol kTutorial("tutorial");
  return Flag(Data(song, entry), kTutorial);
}

bool SongMgr::IsFake(Symbol song, const DataArray* entry) const {
  static const Symbol kFake("fake");
  return Flag(Data(song, entry), kFake);
}

bool SongMgr::IsBonus(Symbol song, const DataArray* entry) const {
  static const Symbol kBonus("bonus");
  return Flag(Data(song, entry), kBonus);
}

bool SongMgr::IsPrivate(Symbol song, const DataArray* entry) const { return IsTutorial(song, entry) || IsFake(song, entry); }

// An unknown song counts as a download, so IsSongShared demands it in the shared list. The answer
// comes from the downloaded flag and not from song_location.
bool SongMgr::IsDownload(Symbol song, const DataArray* given) const {
  static const Symbol kDownloaded("downloaded");
  const DataArray* entry = Data(song, given);
  return !entry || Flag(entry, kDownloaded);
}

// Compares the location AddSongData wrote into the entry; an unknown song or one without a
// location reads as -1.
bool SongMgr::IsOnDisc(Symbol song, const DataArray* entry) const {
  static const Symbol kLocation("song_location");
  return ChildInt(Data(song, entry), kLocation, -1) == kContentLocRoot;
}

// Asks for the rank block itself; a block whose parts are all zero still makes the song ranked.
bool SongMgr::IsRanked(Symbol song, const DataArray* entry) const {
  static const Symbol kRank("rank");
  return Child(Data(song, entry), kRank) != nullptr;
}

bool SongMgr::IsMedley(Symbol song, const DataArray* entry) const {
  static const Symbol kMedley("medley_contains_songs");
  return Child(Data(song, entry), kMedley) != nullptr;
}

bool SongMgr::IsInMedley(Symbol song, Symbol medley, const DataArray* given) const {
  static const Symbol kMedley("medley_contains_songs");
  if (!Data(song, given)) return false;
  const DataArray* m = Data(medley);
  // The given entry belongs to the song, so the medley's own entry is looked up by name and its
  // list searched for the song.
  return m && IsMedley(medley, m) && ListHolds(m, kMedley, song);
}

bool SongMgr::UsesNewMarrowgateConsole(Symbol song, const DataArray* entry) const {
  static const Symbol kConsole("new_mg_console");
  return Flag(Data(song, entry), kConsole);
}

// The key may list several singers, and one match among its symbols is enough; names written as
// strings do not match. IsSongType works the same way.
bool SongMgr::IsSinger(Symbol song, Symbol singer, const DataArray* entry) const {
  static const Symbol kSinger("singer");
  return ListHolds(Data(song, entry), kSinger, singer);
}

bool SongMgr::IsSongType(Symbol song, Symbol type, const DataArray* entry) const {
  static const Symbol kSongType("songtype");
  return ListHolds(Data(song, entry), kSongType, type);
}

int SongMgr::GetNumSoundCategoryEntries(Symbol song, Symbol category, const DataArray* entry) const {
  const DataArray* c = Child(Data(song, entry), category);
  // The key takes up one element of the array and is not counted.
  return c ? c->Size() - 1 : 0;
}

const char* SongMgr::GetSoundCategoryEntry(Symbol song, Symbol category, int i, const DataArray* entry) const {
  const DataArray* c = Child(Data(song, entry), category);
  // The index starts at 0 after the key: in an array of three elements, 0 and 1 are valid and 2
  // gives an empty text.
  if (!c || i < 0 || i + 1 >= c->Size()) return "";
  DataType t = c->Type(i + 1);
  if (t != kDataString && t != kDataSymbol) return "";
  // A downloaded song's data is outside data: its sounds stay inside its folder.
  if (LeavesRoot(c->LiteralStr(i + 1))) {
    TheDebug.Notify(kNoticeSongs, "%s: the %s sound %s leaves the song's folder; it is refused", song.Str(),
                    category.Str(), c->LiteralStr(i + 1));
    return "";
  }
  // The sound is named relative to the song's folder, which follows the alternate path if there is
  // one: folder "alt/foo" and sound "a.ogg" give "alt/foo/a.ogg".
  String dir(SongDirPath(song));
  return MakeString("%s/%s", dir.c_str(), c->LiteralStr(i + 1));
}

// ---- [SECTION] Script messages -----------------------------------------------------------------

BEGIN_HANDLERS(SongMgr)
  HANDLE_EXPR(song_name, SongName(_msg->ForceSym(2)))
  HANDLE_EXPR(song_artist, SongArtist(_msg->ForceSym(2)))
  HANDLE_EXPR(has_song, HasSong(_msg->ForceSym(2)))
  HANDLE_EXPR(is_song_mounted, IsSongMounted(_msg->ForceSym(2)))
  HANDLE_EXPR(song_path, SongPath(_msg->ForceSym(2)))
  HANDLE_EXPR(song_file_path, SongFilePath(_msg->ForceSym(2), _msg->Str(3)))
  HANDLE_EXPR(bank, Bank(_msg->ForceSym(2)))
  HANDLE_EXPR(venue, Venue(_msg->ForceSym(2)))
  HANDLE_EXPR(rank_tier, RankTier(_msg->Float(2), _msg->ForceSym(3)))
  HANDLE_EXPR(rank_tier_for_song, RankTier(_msg->ForceSym(2), _msg->ForceSym(3)))
  HANDLE_EXPR(num_rank_tiers, NumRankTiers(_msg->ForceSym(2)))
  HANDLE_EXPR(rank_tier_token, RankTierToken(_msg->Int(2)))
  HANDLE(get_random_song, OnGetRandomSong)
  HANDLE(get_ranked_songs, OnGetRankedSongs)
  HANDLE_EXPR(num_vocal_parts, GetNumVocalParts(_msg->ForceSym(2)))
  HANDLE_ACTION(reset_shared_songs, ResetSharedSongs())
  HANDLE_EXPR(is_song_shared, IsSongShared(_msg->ForceSym(2)))
  HANDLE_EXPR(check_version, CheckVersion(_msg->ForceSym(2)))
  HANDLE(is_song_unplayable, OnIsSongUnplayable)
  HANDLE(find_missing_parts, OnFindMissingParts)
  HANDLE_EXPR(song_part_rank, SongPartRank(_msg->ForceSym(2), _msg->ForceSym(3)))
  HANDLE_ACTION(add_recent_song, if (TheSongMgrServices.playSong) TheSongMgrServices.playSong(_msg->ForceSym(2)))
  HANDLE_EXPR(part_plays_in_song, PartPlaysInSong(_msg->ForceSym(2), _msg->ForceSym(3)))
  HANDLE_EXPR(mute_win_cues, MuteWinCues(_msg->ForceSym(2)))
  HANDLE_EXPR(tri_frame, Tri_Frame(_msg->ForceSym(2)))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(SongMgr)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
