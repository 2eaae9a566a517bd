// TqSongPref: the saved form and its older revisions, copying, the tidying of the mini-venue and
// scene lists, "get_scenes", and the properties.
#include "bandobjects/TqSongPref.h"

#include <cstring>
#include <functional>

#include "platform/Paths.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Save writes just this revision, while Load also takes the older layouts. A field added to the
// form needs a higher number here and a matching test in Load at the place where Save writes it.
constexpr int kSongPrefRev = 20;

// Filled by the enumeration callbacks while "get_scenes" runs.
std::list<Symbol> sSongPrefScenes;

void SongPrefSaveList(BinStream& s, const std::list<Symbol>& list) {
  s << int32_t(list.size());
  for (const Symbol& sym : list) s << sym;
}

// A count, then that many symbols; nothing is reserved by the count itself.
void SongPrefLoadList(BinStream& s, std::list<Symbol>& list) {
  // The list is emptied before the count is read, so a failed read or a negative count leaves it
  // empty. When the stream ends early, the symbols read up to then stay.
  list.clear();
  int32_t count = 0;
  s >> count;
  for (int32_t k = 0; k < count && !s.Fail(); k++) {
    Symbol sym;
    s >> sym;
    if (!s.Fail()) list.push_back(sym);
  }
}

// Reads past a symbol that older revisions store and this class no longer keeps, so that the next
// read starts at the right place.
Symbol SongPrefDropSymbol(BinStream& s) {
  Symbol sym;
  s >> sym;
  return sym;
}

bool SongPrefMiniVenueSort(const Symbol& a, const Symbol& b) {
  // A strict ordering, as std::list::sort requires: equal symbols answer false both ways. The
  // default entry goes before everything else whatever its text, which also keeps it from being
  // cut when SongPrefTidy shortens the list.
  static const Symbol kDefault("marrowgate01default");
  if (a == b) return false;
  if (a == kDefault) return true;
  return b != kDefault && std::strcmp(a.Str(), b.Str()) < 0;
}

template <class Less>
void SongPrefTidy(std::list<Symbol>& list, Less less, size_t most) {
  // Sorting comes first because unique drops only neighbouring duplicates, and because the cut
  // takes from the back. With a limit of four, the mini-venues d, b, marrowgate01default, a, b, c
  // become marrowgate01default, a, b, c, d and then lose d.
  list.sort(less);
  list.unique();
  while (list.size() > most) list.pop_back();
}

void SongPrefFileCallback(const char*, const char* file) { sSongPrefScenes.push_back(Symbol(FileGetBase(file))); }

// Mini-venues live in a folder named after them; the green screen stages and the studio itself
// are no mini-venues.
void SongPrefMiniVenueCallback(const char* dir, const char* file) {
  char base[256];
  // strncpy writes no terminator when the name fills the space, hence the zero set by hand below.
  // Names are cut at 255 characters.
  std::strncpy(base, FileGetBase(file), sizeof(base) - 1);
  base[sizeof(base) - 1] = 0;
  // The green screen is matched anywhere in the name but the studio only as a whole name, so
  // "marrowgate01default" still passes.
  if (std::strstr(base, "greenscreen") || std::strcmp(base, "marrowgate01") == 0) return;
  // This is a substring test on the whole folder path, so a file "stage" is also accepted from a
  // folder "stage02".
  if (!dir || !std::strstr(dir, base)) return;
  sSongPrefScenes.push_back(Symbol(base));
}
}  // namespace

// These defaults also serve older saved forms: Load leaves a field alone when the revision lacks
// it. A revision 19 form read into a new object, for example, keeps "PART HARM1" as its lyric
// part.
TqSongPref::TqSongPref()
    : mSongClips("none"), mDreamscapeFont("none"), mLyricPart("PART HARM1"), mDreamscapeCamera(0) {}

TqSongPref::~TqSongPref() {}

void TqSongPref::SyncMiniVenues() { SongPrefTidy(mMiniVenues, SongPrefMiniVenueSort, kMaxMiniVenues); }

void TqSongPref::SyncScenes() { SongPrefTidy(mScenes, std::less<Symbol>(), kMaxScenes); }

void TqSongPref::Save(BinStream& s) {
  s << int32_t(kSongPrefRev);
  Cvn::Object::Save(s);
  s << mVenue;
  SongPrefSaveList(s, mMiniVenues);
  SongPrefSaveList(s, mScenes);
  s << int32_t(mSceneGroups.size());
  for (const SceneGroup& g : mSceneGroups) {
    s << g.mName;
    SongPrefSaveList(s, g.mSceneTriggers);
  }
  s << mDreamscapeOutfit << mStudioOutfit;
  // The four instrument lists, like the three amplifiers below, go out without a count of their
  // own. Changing kNumMembers or kNumAmps therefore changes the saved layout and needs a new
  // revision.
  for (const std::list<Symbol>& l : mInstruments) SongPrefSaveList(s, l);
  s << mTempo << mSongClips << mDreamscapeFont;
  for (const Symbol& amp : mAmps) s << amp;
  s << mMixer << int32_t(mDreamscapeCamera) << mLyricPart;
}

void TqSongPref::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  Cvn::Object::Load(s);
  if (s.Fail()) return;
  // A later revision is read as the current one.
  const int r = rev > kSongPrefRev ? kSongPrefRev : int(rev);
  // Revisions 0 and 1 store a venue here too. It has to be read to keep the stream in step, but
  // the value worked out below replaces it.
  if (r < 2) s >> mVenue;
  if (r >= 15) s >> mVenue;
  SongPrefLoadList(s, mMiniVenues);
  SongPrefLoadList(s, mScenes);
  mSceneGroups.clear();
  int32_t groups = 0;
  s >> groups;
  for (int32_t k = 0; k < groups && !s.Fail(); k++) {
    SceneGroup g;
    s >> g.mName;
    SongPrefLoadList(s, g.mSceneTriggers);
    if (!s.Fail()) mSceneGroups.push_back(g);
  }
  // Up to revision 14 the venue follows from the lists, so this must come after both are read: one
  // mini-venue or one scene is enough for "dreamscape", and two empty lists give "dusket".
  if (r <= 14) mVenue = Symbol(!mMiniVenues.empty() || !mScenes.empty() ? "dreamscape" : "dusket");
  if (r >= 3) s >> mDreamscapeOutfit;
  if (r >= 4) s >> mStudioOutfit;
  // These revisions store a single instrument per member, which becomes a list of one.
  if (r >= 5 && r <= 15) {
    for (std::list<Symbol>& l : mInstruments) {
      Symbol sym;
      s >> sym;
      l.clear();
      l.push_back(sym);
    }
  }
  if (r >= 16) {
    for (std::list<Symbol>& l : mInstruments) SongPrefLoadList(s, l);
  }
  if (r >= 6) s >> mTempo;
  if (r >= 7 && r <= 16) {
    int32_t dropped = 0;
    s >> dropped;
  }
  if (r >= 9) s >> mSongClips;
  if (r >= 10 && r <= 15) SongPrefDropSymbol(s);
  if (r >= 11) s >> mDreamscapeFont;
  if (r >= 12) {
    for (Symbol& amp : mAmps) s >> amp;
    // Revisions 12 to 17 store a fourth amplifier symbol, which has no slot in mAmps.
    if (r < 18) SongPrefDropSymbol(s);
  }
  if (r >= 19) s >> mMixer;
  if (r >= 13) {
    int32_t camera = 0;
    s >> camera;
    if (!s.Fail()) mDreamscapeCamera = camera;
  }
  if (r >= 20) s >> mLyricPart;
}

void TqSongPref::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const TqSongPref* p = dynamic_cast<const TqSongPref*>(from);
  // An object of another class, or this one itself, gets no further than the base class copy.
  if (!p || p == this) return;
  mVenue = p->mVenue;
  mMiniVenues = p->mMiniVenues;
  mScenes = p->mScenes;
  mSceneGroups = p->mSceneGroups;
  mDreamscapeOutfit = p->mDreamscapeOutfit;
  mStudioOutfit = p->mStudioOutfit;
  for (int k = 0; k < kNumMembers; k++) mInstruments[k] = p->mInstruments[k];
  for (int k = 0; k < kNumAmps; k++) mAmps[k] = p->mAmps[k];
  mMixer = p->mMixer;
  mTempo = p->mTempo;
  mSongClips = p->mSongClips;
  mDreamscapeFont = p->mDreamscapeFont;
  mLyricPart = p->mLyricPart;
  mDreamscapeCamera = p->mDreamscapeCamera;
}

DataNode TqSongPref::OnGetScenes(DataArray* msg) {
  // The pattern is node 2 and the flag node 3, so a usable message has at least four nodes.
  if (msg->Size() < 4) {
    TheDebug.Notify(kNoticeObjects, "%s: get_scenes wants a pattern and an all-files flag", Cvn::PathName(this));
    return DataNode(kDataUnhandled, 0);
  }
  const char* pattern = msg->Str(2);
  const bool all = msg->Int(3) != 0;
  // The callbacks can reach their result only through this file-wide list, so names left from an
  // earlier run must go first. It also means that one enumeration has to finish before another
  // starts.
  sSongPrefScenes.clear();
  FileRecursePattern(pattern, all ? SongPrefFileCallback : SongPrefMiniVenueCallback, true);
  // The array is sized after the enumeration, when the number of names is known. Names stay in the
  // order they were found, repeats included.
  DataArray* a = new DataArray(int(sSongPrefScenes.size()));
  int i = 0;
  for (const Symbol& sym : sSongPrefScenes) a->Node(i++) = sym;
  sSongPrefScenes.clear();
  // The node takes hold of the array before Release gives up this function's own reference.
  DataNode n(a, kDataArray);
  a->Release();
  return n;
}

BEGIN_HANDLERS(TqSongPref)
  HANDLE(get_scenes, OnGetScenes)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

bool PropSync(TqSongPref::SceneGroup& g, DataNode& val, DataArray* path, int i, PropOp op) {
  // A path that ends at the group itself is accepted without reading or changing anything.
  if (i == path->Size()) return true;
  const Symbol key = Cvn::PathKey(path, i);
  static const Symbol kName("name"), kTriggers("scenetriggers");
  if (key == kName) return PropSync(g.mName, val, path, i + 1, op);
  if (key == kTriggers) return PropSync(g.mSceneTriggers, val, path, i + 1, op);
  return false;
}

// Only minivenues and scenes carry a tidying step, so either list may come back reordered or
// shorter than it was set. Load and Copy do not tidy.
BEGIN_PROPSYNCS(TqSongPref)
  SYNC_PROP(venue, mVenue)
  SYNC_PROP_MODIFY(minivenues, mMiniVenues, SyncMiniVenues())
  SYNC_PROP_MODIFY(scenes, mScenes, SyncScenes())
  SYNC_PROP(scene_groups, mSceneGroups)
  SYNC_PROP(dreamscape_outfit, mDreamscapeOutfit)
  SYNC_PROP(studio_outfit, mStudioOutfit)
  SYNC_PROP(dorvil_instrument, mInstruments[0])
  SYNC_PROP(dunmo_instrument, mInstruments[1])
  SYNC_PROP(fenwy_instrument, mInstruments[2])
  SYNC_PROP(oskel_instrument, mInstruments[3])
  SYNC_PROP(dorvil_amp, mAmps[0])
  SYNC_PROP(dunmo_amp, mAmps[1])
  SYNC_PROP(fenwy_amp, mAmps[2])
  SYNC_PROP(mixer, mMixer)
  SYNC_PROP(tempo, mTempo)
  SYNC_PROP(song_clips, mSongClips)
  SYNC_PROP(dreamscape_font, mDreamscapeFont)
  SYNC_PROP(lyric_part, mLyricPart)
  SYNC_PROP(dreamscape_camera, mDreamscapeCamera)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
