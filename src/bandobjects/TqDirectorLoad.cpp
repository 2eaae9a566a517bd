// TqDirector: loading a song's show (the song, the band, the worlds of the venue and scene slots,
// the crowd and the lyric font), dressing the members, and switching between loaded worlds.
#include <algorithm>
#include <cstring>

#include "audio/Synth.h"
#include "bandobjects/OutfitCoordinator.h"
#include "bandobjects/TqCharacter.h"
#include "bandobjects/TqCrowdAudio.h"
#include "bandobjects/TqDirector.h"
#include "bandobjects/TqSongPref.h"
#include "bandobjects/TqWaypointConfiguration.h"
#include "character/CharHair.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/HostWatch.h"
#include "platform/Paths.h"
#include "render/EventTrigger.h"
#include "render/Font.h"
#include "render/PropAnim.h"
#include "render/Wind.h"
#include "script/Msg.h"
#include "util/FilePath.h"
#include "util/String.h"
#include "world/SpotlightDrawer.h"
#include "world/WorldDir.h"

namespace {
// The answer of a handler that names something, or the empty symbol.
Symbol DirectorLoadSym(const DataNode& r) {
  // An unhandled message is swapped for the empty symbol before evaluation. Answers that are
  // neither symbol nor string, such as a number, come out empty too, so callers need to test for
  // Null only.
  DataNode v = r.Type() == kDataUnhandled ? DataNode(Symbol()) : r.Evaluate();
  if (v.Type() == kDataSymbol || v.Type() == kDataString) return v.ForceSym();
  return Symbol();
}
}  // namespace

// Null covers a missing loader and a position out of range alike. Otherwise the result points at
// the loader's own category, so LoadVenues changes the real slot through it.
OutfitLoader::Category* TqDirector::Slot(int pos) const {
  if (!mOutfitLoader || pos < 0 || pos >= int(mOutfitLoader->Categories().size())) return nullptr;
  return &mOutfitLoader->Categories()[pos];
}

// A slot's world is the first object of its category. An empty slot and one whose object is not a
// world both give null.
WorldDir* TqDirector::SlotWorld(int pos) const {
  OutfitLoader::Category* c = Slot(pos);
  return c && !c->mObjects.empty() ? dynamic_cast<WorldDir*>(c->mObjects.front()) : nullptr;
}

// Asks the director's type for an answer. The cache compares the addresses of the names and keeps
// the pointer, so a handler must be a string literal or live as long as the program. The same text
// at another address merely gets a second message.
DataNode TqDirector::TypeAnswer(const char* handler) {
  // One message per handler, made once.
  static auto& sMsgs = *new std::vector<std::pair<const char*, Message*>>;
  Message* msg = nullptr;
  for (auto& [name, m] : sMsgs) {
    if (name == handler) msg = m;
  }
  if (!msg) {
    msg = new Message(Symbol(handler));
    sMsgs.emplace_back(handler, msg);
  }
  return HandleType(*msg);
}

// These names are pasted into the file paths that OnVenuePath builds, so a separator or ".." would
// lead to some other directory. A refused name is reported, with the kind of thing it was meant to
// be.
bool TqDirector::PlainWorldName(Symbol name, const char* what) const {
  const char* s = name.Str();
  // One segment of the world tree: no separators, drives or climbing out.
  bool plain = s[0] != '\0' && std::strcmp(FileGetName(s), s) == 0 && std::strchr(s, '\\') == nullptr &&
               std::strchr(s, ':') == nullptr && std::strcmp(s, ".") != 0 && std::strcmp(s, "..") != 0;
  if (!plain) {
    TheDebug.Notify(kNoticeWorld, "%s: the %s \"%s\" is not a plain name; it is not loaded", Cvn::PathName(this),
                    what, s);
  }
  return plain;
}

// Appends the usable names in their given order; one bad name is reported and dropped without
// losing the rest.
void TqDirector::AddWorldNames(std::list<Symbol>& to, const std::list<Symbol>& names, const char* what) {
  for (Symbol n : names) {
    if (PlainWorldName(n, what)) to.push_back(n);
  }
}

// ---- Messages

DataNode TqDirector::OnLoadSong(DataArray*) {
  if (!mOutfitLoader) return DataNode(0);
  // StartLoad is what acts on the mark, so the songs category has to be flagged as changed first.
  if (OutfitLoader::Category* c = mOutfitLoader->FindCategory(Symbol("songs"), true)) c->mChanged = true;
  mOutfitLoader->StartLoad(false);
  if (RndPollable* world = dynamic_cast<RndPollable*>(mOutfitLoader->Dir())) world->Enter();
  return DataNode(0);
}

// Loads the next song in the background: unlike OnLoadSong it passes true and does not enter the
// loader's directory. The shown world's extras, where it has any, are started as well.
DataNode TqDirector::OnLoadNextSong(DataArray*) {
  if (!mOutfitLoader) return DataNode(0);
  if (OutfitLoader::Category* c = mOutfitLoader->FindCategory(Symbol("songs"), true)) c->mChanged = true;
  mOutfitLoader->StartLoad(true);
  if (mCurWorld) {
    if (OutfitLoader* extras = mCurWorld->Find<OutfitLoader>("extras.outfit", false)) extras->StartLoad(true);
  }
  return DataNode(0);
}

DataNode TqDirector::OnOutfitLoadStarted(DataArray* msg) {
  const char* path = msg->Size() > 2 ? msg->Str(2) : "";
  // Only paths containing the studio name matter. The studio file is then held in mPreloadDir
  // until OnOutfitLoaded receives a venue world and lets it go.
  if (!std::strstr(path, "marrowgate")) return DataNode(0);
  FilePath studio(FileRoot(), "world/dreamscape/marrowgate01/marrowgate01.vesk");
  mPreloadDir.LoadFile(studio, true, true, kLoadFront);
  // With background loading the directory may not be there yet, so only the lack of both a
  // directory and a running loader counts as a failure.
  if (!mPreloadDir && !mPreloadDir.GetLoader()) {
    TheDebug.Notify(kNoticeWorld, "Couldn't load %s", studio.c_str());
  }
  return DataNode(0);
}

// Sorts an arrived directory by its category. The song starts SetUpSong, which in turn requests
// the worlds that later come back through here. The lyric font gives up its font and is hidden;
// anything else must be a world, filed as a venue when the category begins with 'v' and as a scene
// otherwise.
DataNode TqDirector::OnOutfitLoaded(DataArray* msg) {
  if (msg->Size() < 4) return DataNode(0);
  Symbol cat = msg->ForceSym(2);
  ObjectDir* dir = dynamic_cast<ObjectDir*>(msg->GetObj(3));
  if (!dir) return DataNode(0);
  if (cat == Symbol("songs")) {
    SetUpSong(dir);
  } else if (cat == Symbol("lyric_font")) {
    if (const char* font = VenueLyricFont()) mLyricFont = dir->Find<RndFont>(font, false);
    if (RndDrawable* d = dynamic_cast<RndDrawable*>(dir)) d->SetShowing(false);
  } else if (WorldDir* world = dynamic_cast<WorldDir*>(dir)) {
    if (cat.Str()[0] == 'v') {
      mPreloadDir = nullptr;
      mVenues.push_back(world);
      if (world->Name() == Symbol("greenscreendir")) {
        std::vector<ObjDirPtr<ObjectDir>>& subs = world->SubDirs();
        // The world wanted here is the first subdirectory of the green screen's directory, not
        // that directory itself. It is null if there is none or it is not a world.
        mGreenscreenWorld = subs.empty() ? nullptr : dynamic_cast<WorldDir*>(subs.front().Ptr());
      }
    } else {
      mScenes.push_back(world);
    }
    CacheInterestObjectsForWorld(world);
  } else {
    TheDebug.Notify(kNoticeWorld, "%s: %s of %s is not a world; it is not shown", Cvn::PathName(this),
                    Cvn::PathName(dir), cat.Str());
  }
  return DataNode(0);
}

// Each call uses up one name from the venue or scene list, so asking twice gives two different
// paths and an exhausted list gives "none". LoadVenues prepares the lists and marks the slots that
// will ask. In a dreamscape, the venue name "marrowgate01" gives
// "../world/dreamscape/marrowgate01/marrowgate01.vesk".
DataNode TqDirector::OnVenuePath(DataArray* msg) {
  Symbol cat = msg->Size() > 2 ? msg->ForceSym(2) : Symbol();
  bool venue = cat.Str()[0] == 'v';
  std::list<Symbol>& names = venue ? mVenueNames : mSceneNames;
  if (names.empty()) return DataNode(Symbol("none"));
  Symbol n = names.front();
  names.pop_front();
  if (!venue) return DataNode(MakeString("../world/dreamscape/greenscreen/scene/%s.vesk", n.Str()));
  if (IsDreamscape()) return DataNode(MakeString("../world/dreamscape/%s/%s.vesk", n.Str(), n.Str()));
  return DataNode(MakeString("../world/%s/%s.vesk", n.Str(), n.Str()));
}

DataNode TqDirector::OnSaveSong(DataArray*) {
  if (!mOutfitLoader) return DataNode(0);
  // Merging back into the song's files is not built: say so rather than answer success.
  TheDebug.Notify(kNoticeWorld, "%s: \"save_song\" is not supported; the song's files are unchanged",
                  Cvn::PathName(this));
  return DataNode(Symbol("not_supported"));
}

// ---- The song's directory has arrived

void TqDirector::SetUpSong(ObjectDir* dir) {
  // These lookups may come back null. Without the song preferences no band or venue is requested,
  // while a missing animation is only reported.
  mSongPref = dir->Find<TqSongPref>("TqSongPref", false);
  mSongAnim = dir->Find<RndPropAnim>("song.anim", false);
  mLyricConfigAnim = dir->Find<RndPropAnim>("lyric_config.anim", false);
  if (!mSongPref) {
    TheDebug.Notify(kNoticeWorld, "%s: the song %s has no \"TqSongPref\"; no venue is loaded", Cvn::PathName(this),
                    Cvn::PathName(dir));
  }
  if (!mSongAnim) {
    TheDebug.Notify(kNoticeWorld, "%s: the song %s has no \"song.anim\"", Cvn::PathName(this), Cvn::PathName(dir));
  }
  // The venue is settled before anything is requested: no answer or a name that is not plain
  // becomes "none", which skips the whole loading block below.
  mVenue = DirectorLoadSym(TypeAnswer("pick_venue"));
  if (mVenue.Null()) mVenue = Symbol("none");
  if (mVenue != Symbol("none") && !PlainWorldName(mVenue, "venue")) mVenue = Symbol("none");
  if (mSongPref) LoadFont(mSongPref->GetDreamscapeFont());
  mVenueNames.clear();
  mSceneNames.clear();
  // Makes PollBand wait for the members again and enter them anew; until then DrawBand draws
  // nothing.
  mBandEntered = false;
  for (Symbol& k : mInstrumentKeys) k = Symbol();
  if (mVenue != Symbol("none") && mSongPref) {
    {
      FilePathTracker tracker(FileMakePath(FileRoot(), "world"));
      mCharsDir.LoadFile("shared/chars.vesk", false, true, kLoadFront);
    }
    // A new band for a venue still shown: its arrangements take the new members.
    if (mWaypointConfig) mWaypointConfig->SetBand(mCharsDir);
    if (!mCharsDir) {
      TheDebug.Notify(kNoticeWorld, "%s: the band \"world/shared/chars.vesk\" did not load", Cvn::PathName(this));
    }
    ObjectDir* dorvil = mCharsDir ? mCharsDir->Find<ObjectDir>("dorvil", false) : nullptr;
    // The band's wind object is found through dorvil's directory. SetNewWorld later copies each
    // world's wind into it.
    mWind = dorvil ? dorvil->Find<RndWind>("world.wind", false) : nullptr;
    Symbol venueOutfit;
    if (IsDreamscape()) {
      mVenueNames.push_back(Symbol("greenscreendir"));
      // A forced mini-venue comes first, then a forced scene, and only with neither are the song's
      // own lists used. If the forced mini-venue's name is refused, none of the branches adds
      // anything and just the green screen is loaded.
      if (!mForceMiniVenue.Null() && PlainWorldName(mForceMiniVenue, "mini-venue")) {
        mVenueNames.push_back(mForceMiniVenue);
      } else if (mForceMiniVenue.Null() && !mForceScene.Null()) {
        if (PlainWorldName(mForceScene, "scene")) mSceneNames.push_back(mForceScene);
      } else if (mForceMiniVenue.Null()) {
        AddWorldNames(mVenueNames, mSongPref->GetMiniVenues(), "mini-venue");
        AddWorldNames(mSceneNames, mSongPref->GetScenes(), "scene");
      }
    } else {
      mVenueNames.push_back(mVenue);
      venueOutfit = DirectorLoadSym(TypeAnswer("venue_outfit"));
    }
    Symbol tempo = mSongPref->GetTempo();
    Symbol era = DirectorLoadSym(TypeAnswer("venue_era"));
    mAsyncLoad = mOutfitLoader->AsyncLoad();
    // A "blank" venue still loads its world but leaves the members undressed, in keeping with
    // PollBand, which skips them there.
    if (mVenue != Symbol("blank")) SetUpMembers(tempo, era, venueOutfit);
    LoadExtras("female_extras");
    LoadExtras("male_extras");
    ObjectDir* home = mOutfitLoader->Dir();
    mMaleCrowd = home ? home->Find<ObjectDir>("male_base", false) : nullptr;
    mFemaleCrowd = home ? home->Find<ObjectDir>("female_base", false) : nullptr;
    LoadCrowd(mMaleCrowd);
    LoadCrowd(mFemaleCrowd);
    // Venues and scenes have separate slots and separate lists. Both calls must come before the
    // final StartLoad, since they only mark the slots that need loading.
    LoadVenues(kNumVenueSlots, kFirstVenueSlot, mVenueNames);
    LoadVenues(kNumSceneSlots, kFirstSceneSlot, mSceneNames);
    // Started after the members and the extras have been handed to the coordinator, so that their
    // loads are among those it knows.
    if (TheOutfitCoordinator) TheOutfitCoordinator->StartLoad(mAsyncLoad);
  }
  // The changed slots join the song's load, which is still running.
  mOutfitLoader->StartLoad(mOutfitLoader->AsyncLoad());
}

// Needs mSongPref, which SetUpSong checks before calling. For each member the tempo, era, venue
// and song are set ahead of the outfits, and the loading is handed to the coordinator last.
void TqDirector::SetUpMembers(Symbol tempo, Symbol era, Symbol venueOutfit) {
  for (int i = 0; i < kNumMembers; i++) {
    TqCharacter* c = GetCharacter(i);
    if (!c) continue;
    const DataArray* forced = nullptr;
    if (mForceOutfits.Type() == kDataArray) {
      DataArray* all = mForceOutfits.LiteralArray();
      for (int j = 0; j < all->Size(); j++) {
        if (all->Type(j) != kDataArray) continue;
        DataArray* e = all->Array(j);
        // An entry too short to hold a name and an outfit is given a type that fails the next
        // test, so its nodes are never read as a name. The first entry matching the member wins.
        DataType t = e->Size() >= 2 ? e->Type(0) : kDataInt;
        if ((t == kDataSymbol || t == kDataString) && e->ForceSym(0) == c->Name()) {
          forced = e;
          break;
        }
      }
    }
    const std::list<Symbol>& prefs = mSongPref->GetInstruments(i);
    std::vector<Symbol> instruments(prefs.begin(), prefs.end());
    // Outside a dreamscape the venue supplies oskel's instrument, replacing whatever the song
    // lists for him.
    if (std::strcmp(TqCharacter::sCharNames[i], "oskel") == 0 && !IsDreamscape()) {
      instruments.assign(1, DirectorLoadSym(TypeAnswer("venue_drums")));
    }
    c->SetTempo(tempo);
    c->SetEra(era);
    c->SetVenue(mVenue);
    c->SetSong(mSongPref->GetSongClips());
    if (forced) {
      instruments.clear();
      // A forced entry reads as name, outfit, then any number of instruments. An entry (dunmo coat
      // red blue) puts "coat" in both outfit places and gives the instruments red and blue; with
      // no instruments the list stays empty and the song's choice is not used.
      for (int j = 2; j < forced->Size(); j++) instruments.push_back(forced->ForceSym(j));
      Symbol outfit = forced->ForceSym(1);
      c->SetOutfits(outfit, outfit, instruments);
    } else if (IsDreamscape()) {
      c->SetOutfits(mSongPref->GetStudioOutfit(), mSongPref->GetDreamscapeOutfit(), instruments);
    } else {
      c->SetOutfits(venueOutfit, Symbol("none"), instruments);
    }
    c->CoordinateOutfit(TheOutfitCoordinator);
  }
}

// Chooses the extras' outfits by venue, with "blank" treated as "none". The loader is then added
// to the coordinator, which SetUpSong starts afterwards.
void TqDirector::LoadExtras(const char* name) {
  ObjectDir* extras = mCharsDir ? mCharsDir->Find<ObjectDir>(name, false) : nullptr;
  if (!extras) {
    TheDebug.Notify(kNoticeWorld, "could not find extras");
    return;
  }
  OutfitLoader* l = extras->Find<OutfitLoader>("OutfitLoader.outfit", false);
  if (!l) {
    TheDebug.Notify(kNoticeWorld, "%s: %s has no \"OutfitLoader.outfit\"", Cvn::PathName(this), name);
    return;
  }
  l->Select(Symbol("venues"), mVenue == Symbol("blank") ? Symbol("none") : mVenue, 1);
  if (TheOutfitCoordinator) TheOutfitCoordinator->AddOutfitLoader(l);
}

void TqDirector::LoadCrowd(ObjectDir* dir) {
  if (!dir) return;
  static Message& sMsg = *new Message(Symbol("load_tempo"), Symbol(), 0, 0);
  Symbol tempo = mSongPref ? mSongPref->GetTempo() : Symbol();
  // One message is reused for both crowds, so every argument is written anew on each call. A song
  // without a tempo counts as "medium".
  sMsg.Arg(0) = tempo.Null() ? Symbol("medium") : tempo;
  sMsg.Arg(1) = DataNode(int(mOutfitLoader && mOutfitLoader->AsyncLoad()));
  sMsg.Arg(2) = DataNode(static_cast<Cvn::Object*>(TheOutfitCoordinator));
  dir->HandleType(sMsg);
  // The message outlives this call, so the coordinator is taken out of it again.
  sMsg.Arg(2) = DataNode(0);
}

// Only a dreamscape takes its lyric font from the song. The selection is picked up by the
// StartLoad at the end of SetUpSong.
void TqDirector::LoadFont(Symbol font) {
  if (!IsDreamscape() || !mOutfitLoader) return;
  mOutfitLoader->Select(Symbol("lyric_font"), font, 1);
}

// ---- Which slot loads which world

void TqDirector::LoadVenues(int count, int first, std::list<Symbol>& names) {
  std::vector<VenueSort> slots;
  int wanted = 0;
  for (int i = 0; i < count; i++) {
    WorldDir* dir = SlotWorld(first + i);
    // The state orders the slots: 0 holds a world no longer wanted, 1 is empty, 2 holds a world to
    // keep. An empty slot starts as 1.
    VenueSort v{dir, 1};
    if (dir) {
      auto found = std::find(names.begin(), names.end(), dir->Name());
      if (found != names.end()) {
        // A name met in a slot leaves the list, so it is not loaded a second time.
        names.erase(found);
        v.state = 2;
        wanted++;
      } else {
        v.state = 0;
      }
    }
    slots.push_back(v);
  }
  // Outgoing worlds move to the front, where new names replace them, and kept worlds move to the
  // back, out of reach of the loading. The stable sort keeps the order within each state.
  std::stable_sort(slots.begin(), slots.end(), [](const VenueSort& a, const VenueSort& b) { return a.state < b.state; });
  const int left = int(names.size());
  for (int i = 0; i < count; i++) {
    OutfitLoader::Category* c = Slot(first + i);
    if (!c) continue;
    // The objects stay: the world only moves between slots.
    c->mObjects.clear();
    if (slots[i].dir) c->mObjects.push_back(slots[i].dir);
    // Take four slots holding A, nothing, B, nothing, and the names A and C. A is kept, so wanted
    // is 1 and left is 1; the sorted slots are B, empty, empty, A. Only slot 0 is marked, where C
    // replaces B. A leftover world with no new name is marked too, and is then answered "none".
    if ((slots[i].dir && i < count - wanted) || i < left) c->mChanged = true;
  }
  names.sort([](Symbol a, Symbol b) { return std::strcmp(a.Str(), b.Str()) < 0; });
}

// ---- Switching worlds

void TqDirector::SetCharsDir(RndDir* band) {
  // The arrangements of the current world hold on to the band, so they must be told whenever it is
  // replaced.
  mCharsDir = band;
  if (mWaypointConfig) mWaypointConfig->SetBand(mCharsDir);
}

void TqDirector::SetNewWorld(WorldDir* world) {
  // Asking again for the world already shown must not restart its trigger or settle the hair once
  // more.
  if (world == mCurWorld) return;
  mCurWorld = world;
  mWaypointConfig = world ? world->Find<TqWaypointConfiguration>("TqWaypointConfiguration", false) : nullptr;
  // The band lives apart from the venue: its stage arrangements must reach the members.
  if (mWaypointConfig) mWaypointConfig->SetBand(mCharsDir);
  // The shot, configuration and outfits all depend on the world, so they are flagged here to be
  // worked out again. This happens for a null world too, before the early return.
  mPickNewShot = true;
  mConfigurationDirty = true;
  mOutfitsDirty = true;
  if (SpotlightDrawer::sCurrent) SpotlightDrawer::sCurrent->DeSelect();
  if (!world) return;
  bool studio = IsDreamscape() && std::strstr(world->Name(), "marrowgate");
  for (int i = 0; i < kNumMembers; i++) {
    TqCharacter* c = GetCharacter(i);
    if (!c) continue;
    // Each member is lit by the environment bearing their name, such as "dunmo.env". If the world
    // has none, the member gets null and does not keep the old world's environment.
    c->SetEnv(world->Find<RndEnviron>(MakeString("%s.env", TqCharacter::sCharNames[i]), false));
    // The band is made in its own units (inches): a world gives the space it stands in.
    c->SetTransParent(world->Find<RndTransformable>("band_space.trans", false), false);
    // Its hair settles again in that space, against shapes sized in it.
    for (ObjDirItr<CharHair> h(c, true); h; ++h) {
      h->Hookup();
      h->SetReset(1);
    }
    SetUpWorldInterests(c, world);
    if (IsDreamscape()) c->SwitchDreamscapeMaterials(!studio);
  }
  if (mWind) {
    if (RndWind* w = world->Find<RndWind>("Wind.wind", false)) {
      mWind->Copy(w, kCopyFull);
    } else {
      // Without this a world that has no wind would go on with the wind of the one before it.
      mWind->Zero();
    }
  }
  if (mStartTrig) {
    // The old world's trigger is reset before the new one is chosen, and the pointer is cleared so
    // that the fallback below can tell whether a custom trigger was found.
    mStartTrig->BasicReset();
    mStartTrig = nullptr;
  }
  if (world->Type() == Symbol("venue")) {
    if (const DataNode* t = world->Property(Symbol("custom_start_trigger"), false)) {
      if (t->Type() == kDataObject) mStartTrig = dynamic_cast<EventTrigger*>(t->GetObj());
    }
  }
  // The fallback for worlds that are not of type "venue" and for venues whose property is absent
  // or is not a trigger.
  if (!mStartTrig) mStartTrig = world->Find<EventTrigger>("ns_start.trig", false);
  if (mStartTrig) mStartTrig->Trigger();
}

void TqDirector::SetNewScene(WorldDir* world) {
  if (world == mCurWorld) return;
  // The outgoing world must be detached before SetNewWorld replaces mCurWorld, the only handle on
  // it here.
  if (mCurWorld) mCurWorld->SetTransParent(nullptr, false);
  SetNewWorld(world);
  // Hanging the scene from its own camera makes it move with that camera.
  if (world) world->SetTransParent(world->Cam(), false);
}

void TqDirector::SetNewVenue(Symbol name) {
  // Forced names replace the requested one, mini-venue before scene. Venue slots are searched
  // before scene slots, and if neither holds the name the current world stays as it is.
  if (!mForceMiniVenue.Null()) {
    name = mForceMiniVenue;
  } else if (!mForceScene.Null()) {
    name = mForceScene;
  }
  for (int i = 0; i < kNumVenueSlots; i++) {
    WorldDir* w = SlotWorld(kFirstVenueSlot + i);
    if (w && w->Name() == name) {
      SetNewWorld(w);
      SetCrowdAudioBank(w->Name());
      return;
    }
  }
  for (int i = 0; i < kNumSceneSlots; i++) {
    WorldDir* w = SlotWorld(kFirstSceneSlot + i);
    if (w && w->Name() == name) {
      SetNewScene(w);
      // Scenes have no crowd bank of their own; they all share that of the green screen.
      SetCrowdAudioBank(Symbol("greenscreen"));
      return;
    }
  }
}

void TqDirector::SetCrowdAudioBank(Symbol name) {
  if (!TheTqCrowdAudio) return;
  // Every studio world shares the first studio's crowd.
  const char* bank = std::strncmp(name.Str(), "marrowgate01", 12) == 0 ? "marrowgate01" : name.Str();
  // A venue of no bank: its crowd is silent, and the show goes on.
  if (!TheSynth || !TheSynth->FindBank(bank, false)) {
    // Remembers the last bank that was missing, so switching to the same venue repeatedly gives
    // one notice. Finding a bank clears the memory, and a later failure is reported again.
    if (mNoCrowdBank != Symbol(bank)) {
      mNoCrowdBank = Symbol(bank);
      TheDebug.Notify(kNoticeWorld, "%s: no sound bank holds \"%s\" in its path; the venue's crowd is silent",
                      Cvn::PathName(this), bank);
    }
  } else {
    mNoCrowdBank = Symbol();
  }
  TheTqCrowdAudio->SetBank(bank);
}

void TqDirector::SetCharOutfits() {
  bool studio = false;
  bool dream = false;
  if (IsDreamscape() && mCurWorld) {
    studio = std::strstr(mCurWorld->Name(), "marrowgate") != nullptr;
    // With no outfit keyed, the members wear the dream outfit everywhere but in the studio. A
    // keyed outfit decides alone: "dream" turns it on and any other name turns it off.
    dream = mDreamOutfit.Null() ? !studio : mDreamOutfit == Symbol("dream");
  }
  for (int i = 0; i < kNumMembers; i++) {
    if (TqCharacter* c = GetCharacter(i)) c->SetDreamscapeOutfit(dream);
  }
  if (mCharsDir) {
    for (const char* prop : {"dorvil_amp", "dunmo_amp", "fenwy_amp", "mixer"}) {
      // The amplifiers and the mixer belong to the studio, so they are hidden in dream worlds and
      // outside dreamscapes, where studio stays false.
      if (RndDir* d = mCharsDir->Find<RndDir>(prop, false)) d->SetShowing(studio);
    }
  }
  mOutfitsDirty = false;
}

// Only records the choice; SetCharOutfits applies it and clears the flag. Outside a dreamscape the
// key is ignored.
void TqDirector::SetDreamOutfit(Symbol outfit) {
  if (!IsDreamscape()) return;
  mDreamOutfit = outfit;
  mOutfitsDirty = true;
}

// ---- The band

TqCharacter* TqDirector::GetCharacter(int index) const {
  // Callers must expect null: from an index out of range, from a band that is not loaded, or from
  // a band lacking that member.
  if (index < 0 || index >= kNumMembers || !mCharsDir) return nullptr;
  return mCharsDir->Find<TqCharacter>(TqCharacter::sCharNames[index], false);
}

void TqDirector::PollBand() {
  if (!mCharsDir || mVenue == Symbol("blank")) return;
  if (!mBandEntered) {
    // All the members enter in the same frame, once the slowest has finished loading.
    if (!AllCharsLoaded()) return;
    for (int i = 0; i < kNumMembers; i++) {
      TqCharacter* c = GetCharacter(i);
      if (!c) continue;
      c->Enter();
      if (!mInstrumentKeys[i].Null()) {
        static Message& sMsg = *new Message(Symbol());
        // The message is shared by all members, so its type is set just before each use. Members
        // without an instrument key are sent nothing.
        sMsg.SetType(mInstrumentKeys[i]);
        c->Handle(sMsg, true);
      }
    }
    mBandEntered = true;
  }
  // Where no frame is ever seen the members' animation is left out: the mix and the judging
  // follow none of it, and the look's draws come from a generator of their own.
  if (SystemHostUnseen()) return;
  for (int i = 0; i < kNumMembers; i++) {
    if (TqCharacter* c = GetCharacter(i)) c->Poll();
  }
}

void TqDirector::DrawBand() {
  if (!mBandEntered) return;
  // The drummer at the back first, so the front members draw over his kit's edges.
  for (int i : {3, 0, 1, 2}) {
    if (TqCharacter* c = GetCharacter(i)) c->Draw();
  }
}

// A member who is absent does not hold the others back. With no band at all this would be true,
// which is why PollBand tests mCharsDir first.
bool TqDirector::AllCharsLoaded() const {
  for (int i = 0; i < kNumMembers; i++) {
    TqCharacter* c = GetCharacter(i);
    if (c && c->IsLoading()) return false;
  }
  return true;
}

// Reached from the "hist_clip_" keys, which turn a value that is not text into an empty group. If
// the member is not there, the key does nothing.
void TqDirector::SetSyncMove(const char* group, int index) {
  if (TqCharacter* c = GetCharacter(index)) c->SetSongGroup(group);
}
