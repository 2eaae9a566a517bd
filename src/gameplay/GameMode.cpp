// GameMode: changing modes, inheritance through the parents, the cached flags.
#include "gameplay/GameMode.h"

#include "platform/Debug.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataContext.h"
#include "script/Dir.h"

// Holds the current game mode and builds its properties from the "modes" configuration. SetMode
// finds the mode's entry, its chain of parents and the defaults, merges them into one type
// definition, and runs the exit and enter scripts around the change. It then tells the sinks and
// copies often-needed properties into member flags. InMode walks the same parents in the
// configuration, so a mode also counts as each of its ancestors.
GameMode* TheGameMode = nullptr;

namespace {
// A parent chain longer than this is taken for a cycle.
constexpr int kMaxAncestors = 32;

// An empty symbol stands for no parent and ends the walks in SetMode and InMode; a null entry
// gives it too.
Symbol ParentOf(DataArray* entry) {
  static const Symbol kParentMode("parent_mode");
  DataArray* p = entry ? entry->FindArray(kParentMode, false) : nullptr;
  return p && p->Size() > 1 ? p->ForceSym(1) : Symbol();
}
}  // namespace

// TheGameMode is assigned only after this constructor returns, so the enter script of "init" runs
// while the global is still null.
GameMode::GameMode() {
  SetName("gamemode", ObjectDir::sMainDir);
  SetMode("init");
}

GameMode::~GameMode() {
  if (TheGameMode == this) TheGameMode = nullptr;
}

// A null modes array is treated like a missing entry. SetMode asks for parents without the notice
// because it reports them itself, naming the child mode as well.
DataArray* GameMode::Entry(DataArray* modes, Symbol mode, bool notify) {
  DataArray* e = modes ? modes->FindArray(mode, false) : nullptr;
  if (!e && notify) {
    TheDebug.Notify(kNoticeGame, "the mode %s is missing from the modes%s", mode, modes ? DataWhere(modes) : "");
  }
  return e;
}

void GameMode::SetMode(Symbol mode) {
  static const Symbol kDefaults("defaults"), kExit("exit"), kEnter("enter"), kModeChanged("mode_changed"),
      kOnlinePlayRequired("online_play_required");
  // Setting the current mode again runs no scripts and sends no message.
  if (mode == mMode) return;
  DataArray* modes = SystemConfig("modes");
  if (!modes) {
    TheDebug.Notify(kNoticeGame, "the required key (modes) is missing from the configuration; the mode %s is not set",
                    mode);
    return;
  }
  // Everything the merge needs is found before anything changes, so a broken mode leaves the
  // current one in force.
  DataArray* entry = Entry(modes, mode, true);
  DataArray* defaults = Entry(modes, kDefaults, true);
  if (!entry || !defaults) return;
  DataArray* chain[kMaxAncestors];
  int ancestors = 0;
  // The chain is filled nearest parent first, and each step reads the parent of the entry just
  // stored.
  for (Symbol p = ParentOf(entry); !p.Null(); p = ParentOf(chain[ancestors - 1])) {
    // The test comes before the store, so index 32 is never written even when the parents form a
    // loop.
    if (ancestors == kMaxAncestors) {
      TheDebug.Notify(kNoticeGame, "the parents of the mode %s go round in a circle%s", mode, DataWhere(entry));
      return;
    }
    DataArray* e = Entry(modes, p, false);
    if (!e) {
      TheDebug.Notify(kNoticeGame, "the parent %s of the mode %s is missing from the modes%s", p, mode,
                      DataWhere(entry));
      return;
    }
    chain[ancestors++] = e;
  }

  // The exit script must run while the old definition is still in place. On the first call there
  // is none, so nothing is sent.
  if (TypeDef()) HandleType(Message(kExit));
  mMode = mode;
  // The merge works on a clone so that the shared configuration entry stays unchanged. Parents
  // follow from nearest to farthest and the defaults come last, so the order sets which source
  // takes precedence.
  DataArray* merged = entry->Clone(true, false);
  for (int i = 0; i < ancestors; i++) DataMergeTags(merged, chain[i]);
  DataMergeTags(merged, defaults);
  SetTypeDef(merged);
  // The local reference is given up only after SetTypeDef; the scripts and property reads below go
  // through the type definition.
  merged->Release();
  HandleType(Message(kEnter));
  // The sinks see the new properties but the flags of the old mode.
  MsgSource::Handle(Message(kModeChanged), false);
  ThePlatformMgr.SetOnlinePlayRequired(CachedProperty("online_play_required") != 0);
  CacheFlags();
}

// Example: if A has parent B and B has parent C, then in mode A the answer is true for A, B and C,
// while in mode C it is false for A. The defaults are merged into each mode but are not an
// ancestor unless named as a parent.
bool GameMode::InMode(Symbol mode) const {
  if (mode == mMode) return true;
  DataArray* modes = SystemConfig("modes");
  DataArray* e = Entry(modes, mMode, false);
  // The limit ends the walk if the configured parents form a loop.
  for (int i = 0; e && i < kMaxAncestors; i++) {
    Symbol parent = ParentOf(e);
    if (parent.Null()) return false;
    if (parent == mode) return true;
    e = Entry(modes, parent, false);
  }
  return false;
}

// Silent counterpart of CachedProperty: a missing or non-numeric property gives 0 without a
// notice. Floats are cut toward zero, so 2.9 gives 2.
int GameMode::IntProperty(Symbol name) {
  const DataNode* v = Property(name, false);
  if (!v) return 0;
  if (v->Type() == kDataInt) return v->LiteralInt();
  if (v->Type() == kDataFloat) return int(v->LiteralFloat());
  return 0;
}

Symbol GameMode::SymProperty(Symbol name) {
  const DataNode* v = Property(name, false);
  return v && v->Type() == kDataSymbol ? v->LiteralSym() : Symbol();
}

// Every cached property must be there after the merge, normally from "defaults".
int GameMode::CachedProperty(const char* name) {
  // A missing or non-numeric value is reported and read as 0, so a faulty mode still runs with
  // that flag off.
  const DataNode* v = Property(Symbol(name), false);
  if (!v) {
    TheDebug.Notify(kNoticeGame, "the mode %s has no property %s, nor do its parents or the defaults%s", mMode,
                    name, DataWhere(TypeDef()));
    return 0;
  }
  if (v->Type() != kDataInt && v->Type() != kDataFloat) {
    TheDebug.Notify(kNoticeGame, "the property %s of the mode %s is not a number%s", name, mMode,
                    DataWhere(TypeDef()));
    return 0;
  }
  return v->Type() == kDataInt ? v->LiteralInt() : int(v->LiteralFloat());
}

// Relies on SetMode having already set both mMode and the merged definition: some flags are read
// as properties, the others come from InMode and so also hold for modes derived from the named
// one.
void GameMode::CacheFlags() {
  mEnableStarPower = CachedProperty("enable_star_power");
  mSeparateParts = CachedProperty("separate_parts");
  mBandArrangement = CachedProperty("is_band_arrangement");
  mH2H = InMode("h2h");
  mPractice = InMode("practice");
  mCanLose = CachedProperty("can_lose");
  mMaxDelta = CachedProperty("max_delta");
  mCrowdReacts = CachedProperty("crowd_reacts");
  mSolo = CachedProperty("is_solo");
  mGuitarFxDisabled = CachedProperty("disable_guitar_fx");
  mDrumTrainer = InMode("drum_trainer");
  mHasTrack = CachedProperty("has_track");
  mEnableStreak = CachedProperty("enable_streak");
  mNoGemsInFills = CachedProperty("dont_show_gems_in_fills");
  mTutorial = InMode("tutorial");
  mLoadChars = CachedProperty("load_chars");
  mShowStars = CachedProperty("show_stars");
  mHasSongSections = CachedProperty("has_song_sections");
  mEnableWhammy = CachedProperty("enable_whammy");
  mEndWithSong = CachedProperty("end_with_song");
  mStory = InMode("story");
}

BEGIN_HANDLERS(GameMode)
  HANDLE_EXPR(in_mode, int(InMode(_msg->ForceSym(2))))
  HANDLE_EXPR(get_mode, mMode)
  HANDLE_ACTION(set_mode, SetMode(_msg->ForceSym(2)))
  HANDLE_SUPERCLASS(Cvn::Object)
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(GameMode)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

void GameModeInit() {
  // A second call keeps the existing object and does not register the exit callback again.
  if (TheGameMode) return;
  REGISTER_OBJ_FACTORY(GameMode);
  TheGameMode = new GameMode;
  TheDebug.AddExitCallback(GameModeTerminate);
}

void GameModeTerminate() {
  // The callback is withdrawn first, so an explicit call is not followed by another at exit.
  TheDebug.RemoveExitCallback(GameModeTerminate);
  delete TheGameMode;
  TheGameMode = nullptr;
}
