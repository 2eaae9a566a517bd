// SongMgr: the song lists' short names, told on the debug output as each list arrives.
#include "gameplay/SongMgr.h"

#include "platform/Debug.h"
#include "script/DataArray.h"
#include "script/DataLoader.h"
#include "songdata/SongData.h"
#include "util/MakeString.h"
#include "util/ServiceLog.h"

namespace {
SongMgr gSongMgr;
}

SongMgr* TheSongMgr = &gSongMgr;

void SongMgr::Init() {
  ServiceLog("SongMgr::Init");
  TheContentMgr->RegisterCallback(this);
  TheContentMgr->StartRefresh();
  TheDebug.AddExitCallback(Terminate);
}

void SongMgr::Terminate() { TheSongMgr->Clear(); }

void SongMgr::ContentLoaded(Loader* loader, ContentLocT, Symbol content) {
  DataLoader* list = dynamic_cast<DataLoader*>(loader);
  DataArray* songs = list ? list->Data() : nullptr;
  if (!songs) return;
  // A content may offer the same list under both of its song folders: it is read once.
  for (const String& f : mFiles) {
    if (f == loader->LoaderFile().c_str()) return;
  }
  mFiles.push_back(String(loader->LoaderFile().c_str()));
  int found = 0;
  for (int i = 0; i < songs->Size(); i++) {
    if (songs->Type(i) != kDataArray) continue;
    DataArray* entry = songs->Array(i);
    if (entry->Size() < 1 || entry->Type(0) != kDataSymbol) continue;
    mSongs.push_back(entry->LiteralSym(0));
    entry->AddRef();
    mEntries.push_back(entry);
    found++;
  }
  TheDebug.Print(MakeString("song library: %s brings %d song%s\n", content.Str(), found, found == 1 ? "" : "s"));
}

void SongMgr::Clear() {
  for (DataArray* e : mEntries) e->Release();
  mEntries.clear();
  mSongs.clear();
  mFiles.clear();
}

DataArray* SongMgr::SongEntry(Symbol song) const {
  // A later list's song of the same name wins: downloaded content may update the game's own.
  for (size_t i = mSongs.size(); i-- > 0;) {
    if (mSongs[i] == song) return mEntries[i];
  }
  return nullptr;
}

DataArray* SongMgr::SongAudioData(Symbol song) const {
  static const Symbol kSong("song");
  DataArray* entry = SongEntry(song);
  return entry ? entry->FindArray(kSong, false) : nullptr;
}

const char* SongMgr::MidiFile(Symbol song) const {
  DataArray* audio = SongAudioData(song);
  return audio ? SongData::MidiFile(audio) : "";
}

int SongMgr::TrackNumOfInstrument(Symbol song, Symbol instrument) const {
  static const Symbol kTracks("tracks");
  DataArray* audio = SongAudioData(song);
  DataArray* tracks = audio ? audio->FindArray(kTracks, false) : nullptr;
  if (!tracks || tracks->Size() < 2 || tracks->Type(1) != kDataArray) return -1;
  tracks = tracks->Node(1).LiteralArray();
  for (int i = 0; i < tracks->Size(); i++) {
    if (tracks->Type(i) != kDataArray) continue;
    DataArray* t = tracks->Node(i).LiteralArray();
    if (t->Size() > 0 && t->Type(0) == kDataSymbol && t->LiteralSym(0) == instrument) return i;
  }
  return -1;
}

bool SongMgr::PartPlaysInSong(Symbol song, Symbol part) const {
  static const Symbol kNone("none"), kRank("rank");
  if (part == kNone) return false;
  DataArray* entry = SongEntry(song);
  DataArray* ranks = entry ? entry->FindArray(kRank, false) : nullptr;
  if (!ranks) return true;
  DataArray* rank = ranks->FindArray(part, false);
  if (!rank || rank->Size() < 2) return false;
  const DataNode& v = rank->Evaluate(1);
  if (v.Type() == kDataInt) return v.LiteralInt() != 0;
  return v.Type() == kDataFloat && v.LiteralFloat() != 0.0f;
}
