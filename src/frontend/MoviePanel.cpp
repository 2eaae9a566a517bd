// MoviePanel: choosing, playing and replaying the movie, its subtitles, the pause hint and the disc
// errors that reach the player while it plays.
#include "frontend/MoviePanel.h"

#include <algorithm>
#include <cstring>

#include "frontend/ProfileMgr.h"
#include "frontend/shell/TqLabel.h"
#include "math/Rand.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "platform/ThreadCall.h"
#include "render/Anim.h"
#include "script/DataArray.h"
#include "script/DataLoader.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "sdk/bink/Bink.h"
#include "ui/PanelDir.h"
#include "ui/UIManager.h"
#include "util/MakeString.h"

// Runs one movie behind a panel's scene, from loading to its end. Load reads the movie set, may
// start a subtitle loader and already begins a randomly drawn movie, so IsLoaded can wait for it
// and Enter only has to register for disc errors. Poll then works in a fixed order: a pending disc
// error, the movie's step, its subtitles or its ending, the held-back platform error, and the
// hint's timeout. The flag mMovieBegun ties these together: while it is set, a MovieEnd is still
// owed. The arrays kept are counted references, while the label and hint animation are merely
// looked up in the scene.
bool gNetworkDiscError = false;

namespace {
// The movie's file is element 0 of its entry. A null or empty entry, or one starting with another
// type, yields an empty string, so callers can compare or print the result without a null check.
const char* EntryFile(const DataArray* entry) {
  return entry && entry->Size() > 0 && (entry->Type(0) == kDataString || entry->Type(0) == kDataSymbol)
             ? entry->LiteralStr(0)
             : "";
}
// Compares file names as well as pointers, so a movie listed twice in a set counts as one when
// recent movies are avoided.
bool SameEntry(const DataArray* a, const DataArray* b) { return a == b || std::strcmp(EntryFile(a), EntryFile(b)) == 0; }

// A flag of the panel's type, noticed when the type lacks it.
bool TypeFlag(DataArray* def, const char* key, const Cvn::Object* panel) {
  DataArray* a = def ? def->FindArray(Symbol(key), false) : nullptr;
  // The value is element 1, after the key. A panel with no type definition at all gets false
  // without a notice.
  if (!a || a->Size() < 2) {
    if (def) TheDebug.Notify(kNoticeUI, "%s: the movie panel's type has no %s", Cvn::PathName(panel), key);
    return false;
  }
  return a->Int(1) != 0;
}
}  // namespace

// A virtual call made in a destructor reaches this class's own MovieEnd, not an override in a
// derived class.
MoviePanel::~MoviePanel() {
  if (mRegistered) TheDiscErrorMgr.UnregisterCallback(this);
  if (mMovieBegun) MovieEnd();
  ClearFiles();
  for (DataArray* r : mRecent) r->Release();
  ReleaseSubtitles();
}

void MoviePanel::SetType(Symbol type) { SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type)); }

// Clearing the type leaves all four flags false, including mAudio, whose field starts out true.
void MoviePanel::SetTypeDef(DataArray* def) {
  UIPanel::SetTypeDef(def);
  mPreload = TypeFlag(def, "preload", this);
  mAudio = TypeFlag(def, "audio", this);
  mLoop = TypeFlag(def, "loop", this);
  mUpdatePresence = TypeFlag(def, "update_presence", this);
}

// ---- The movie layer ------------------------------------------------------------------------------

bool MoviePanel::MovieBegin(DataArray* entry, bool noAudio, bool loop, bool preload, bool fillWidth) {
  return mMovie.Begin(entry, 0.0f, noAudio, loop, preload, fillWidth);
}
bool MoviePanel::MovieReady() { return mMovie.Ready(); }
bool MoviePanel::MoviePoll() { return mMovie.Poll(); }
int MoviePanel::MovieFrame() { return mMovie.GetFrame(); }
void MoviePanel::MovieEnd() { mMovie.End(); }
void MoviePanel::MovieDraw() { mMovie.Draw(); }
void MoviePanel::MovieSetPaused(bool paused) { mMovie.SetPaused(paused); }
void MoviePanel::MovieMute() {
  if (BINK* bink = mMovie.GetBinkHandle()) BinkSetSoundOnOff(bink, 0);
  Movie::mDiscError = true;
}

// ---- Loading ------------------------------------------------------------------------------------

const char* MoviePanel::SubtitlePath(const char* movieFile) {
  return MakeString("ui/subtitles/eng/%s.dta", FileGetBase(movieFile));
}

// The list is in order when each first frame lies strictly after the previous last frame. Entries
// (0, 30) and (31, 60) pass; (0, 30) and (30, 60) fail with badEntry 1. Starting lastEnd at -1
// lets the first entry begin at frame 0. A null list passes, and badEntry is -1 on success.
bool MoviePanel::SubtitlesInOrder(const DataArray* subs, int& badEntry) {
  int lastEnd = -1;
  for (int i = 0; subs && i < subs->Size(); i++) {
    badEntry = i;
    if (subs->Type(i) != kDataArray) return false;
    DataArray* e = subs->Array(i);
    if (e->Size() < 3 || e->Type(0) != kDataInt || e->Type(1) != kDataInt) return false;
    const int first = e->LiteralInt(0), last = e->LiteralInt(1);
    if (first > last || first <= lastEnd) return false;
    lastEnd = last;
  }
  badEntry = -1;
  return true;
}

void MoviePanel::ClearFiles() {
  for (DataArray* f : mFiles) f->Release();
  mFiles.clear();
  if (mChosen) mChosen->Release();
  mChosen = nullptr;
}

void MoviePanel::ReleaseSubtitles() {
  delete mSubtitleLoader;
  mSubtitleLoader = nullptr;
  if (mSubtitles) mSubtitles->Release();
  mSubtitles = nullptr;
  mSubtitleLabel = nullptr;
}

void MoviePanel::Load() {
  UIPanel::Load();
  ClearFiles();
  ReleaseSubtitles();
  const DataNode* videos = Property(Symbol("videos"), false);
  const Symbol set = videos ? videos->ForceSym() : Symbol();
  DataArray* config = set.Null() ? nullptr : SystemConfig(Symbol("videos"), set);
  DataArray* files = config ? config->FindArray(Symbol("files"), false) : nullptr;
  // Element 0 is the key "files" itself, so the entries start at 1.
  for (int i = 1; files && i < files->Size(); i++) {
    if (files->Type(i) != kDataArray) continue;
    DataArray* entry = files->Array(i);
    entry->AddRef();
    mFiles.push_back(entry);
  }
  DataArray* fill = config ? config->FindArray(Symbol("fill_width"), false) : nullptr;
  mFillWidth = fill && fill->Size() > 1 && fill->Int(1) != 0;
  if (mFiles.empty()) {
    TheDebug.Notify(kNoticeUI, "%s: the movie set \"%s\" is not in the configuration's videos, or lists no files",
                    Cvn::PathName(this), set.Str());
  }
  // The loader starts before ChooseMovie draws, so the movie must already be certain, which holds
  // only for a set of one. The compiled file is probed first, for example
  // "ui/subtitles/eng/gen/intro.dtb", so a movie without subtitles starts no loader.
  if (TheFrontEndProfileMgr.GetSubtitles() && mFiles.size() == 1) {
    const char* path = SubtitlePath(EntryFile(mFiles[0]));
    String compiled(MakeString("%s/gen/%s.dtb", FileGetPath(path), FileGetBase(path)));
    if (File* f = NewFile(compiled.c_str(), kFileRead)) {
      delete f;
      mSubtitleLoader = new DataLoader(FilePath(path), kLoadFront, true);
    }
  }
  ChooseMovie();
}

bool MoviePanel::IsLoaded() {
  // With no movie chosen there is nothing to wait for, so an empty set does not hold up the panel.
  if (mChosen && !MovieReady()) return false;
  if (mSubtitleLoader && !mSubtitleLoader->IsLoaded()) return false;
  return UIPanel::IsLoaded();
}

void MoviePanel::FinishLoad() {
  UIPanel::FinishLoad();
  PanelDir* dir = LoadedDir();
  if (mSubtitleLoader) {
    mSubtitles = mSubtitleLoader->Data();
    // The panel takes its own reference before the loader that supplied the data is deleted.
    if (mSubtitles) mSubtitles->AddRef();
    delete mSubtitleLoader;
    mSubtitleLoader = nullptr;
    int bad = -1;
    // UpdateSubtitles reads the frame numbers without checking types or order, so it relies on a
    // bad list being dropped here.
    if (mSubtitles && !SubtitlesInOrder(mSubtitles, bad)) {
      TheDebug.Notify(kNoticeUI, "%s: the subtitles of %s are out of order or malformed at entry %d; the movie plays without them",
                      Cvn::PathName(this), EntryFile(mChosen), bad);
      mSubtitles->Release();
      mSubtitles = nullptr;
    }
    if (mSubtitles && mSubtitles->Size() == 0) {
      mSubtitles->Release();
      mSubtitles = nullptr;
    }
    mSubtitleLabel = dir ? dir->Find<TqLabel>("subtitles.lbl", false) : nullptr;
  }
  mPauseHint = dir ? dir->Find<RndAnimatable>("fade_pausehint.anim", false) : nullptr;
}

void MoviePanel::Unload() {
  UIPanel::Unload();
  // A movie never entered (or preloaded) ends here.
  if (mMovieBegun) {
    MovieEnd();
    mMovieBegun = false;
  }
  ReleaseSubtitles();
  mPauseHint = nullptr;
}

// ---- Choosing and playing -----------------------------------------------------------------------

void MoviePanel::ChooseMovie() {
  if (mFiles.empty()) return;
  // Every file recently shown (a recent list kept from a longer set, or duplicate entries): start
  // afresh rather than draw for ever.
  auto recent = [this](const DataArray* f) {
    return std::any_of(mRecent.begin(), mRecent.end(), [f](const DataArray* r) { return SameEntry(r, f); });
  };
  // This check guarantees that at least one file is not recent, without which the draw below could
  // not finish.
  if (std::all_of(mFiles.begin(), mFiles.end(), recent)) {
    for (DataArray* r : mRecent) r->Release();
    mRecent.clear();
  }
  const int count = int(mFiles.size());
  DataArray* drawn = nullptr;
  do {
    drawn = mFiles[size_t(RandomInt(0, count))];
  } while (recent(drawn));
  // Releasing first is fine even when the same entry is drawn again, because mFiles still holds a
  // reference. The new entry then gains two: one for mChosen and one for mRecent.
  if (mChosen) mChosen->Release();
  mChosen = drawn;
  mChosen->AddRef();
  drawn->AddRef();
  mRecent.push_back(drawn);
  // Once the recent list is as long as the set, its oldest half or more is dropped. With 5 files
  // it grows to 5, then shrinks to the newest 2, leaving 3 to draw from. With 1 file it empties,
  // so that file can be drawn again.
  if (int(mRecent.size()) >= count) {
    while (int(mRecent.size()) > count / 2) {
      mRecent.front()->Release();
      mRecent.erase(mRecent.begin());
    }
  }
  PlayMovie();
}

void MoviePanel::PlayMovie() {
  mSubtitleIndex = 0;
  mSubtitleBlank = true;
  if (!mChosen) return;
  // Set before the result of MovieBegin is known, so a movie that fails to start still gets its
  // MovieEnd.
  mMovieBegun = true;
  mReachedFrame = false;
  if (!MovieBegin(mChosen, !mAudio, mLoop, mPreload, mFillWidth)) {
    TheDebug.Notify(kNoticeUI, "%s: the movie %s could not be begun", Cvn::PathName(this), EntryFile(mChosen));
  }
}

// ---- Entering, leaving, drawing -----------------------------------------------------------------

void MoviePanel::Enter() {
  UIPanel::Enter();
  TheDiscErrorMgr.RegisterCallback(this);
  mRegistered = true;
}

void MoviePanel::Exit() {
  UIPanel::Exit();
  // A preloaded movie survives leaving the panel and is ended by Unload instead.
  if (!mPreload && mMovieBegun) {
    MovieEnd();
    mMovieBegun = false;
  }
  mMenuShown = false;
  TheDiscErrorMgr.UnregisterCallback(this);
  mRegistered = false;
}

void MoviePanel::Draw() {
  // Drawn before the panel's scene so that the scene lies on top.
  if (GetState() != kUnloaded && mMovieBegun) MovieDraw();
  UIPanel::Draw();
}

void MoviePanel::SetPaused(bool paused) {
  UIPanel::SetPaused(paused);
  if (mMovieBegun) MovieSetPaused(paused);
}

// ---- Disc errors ------------------------------------------------------------------------------

void MoviePanel::DiscErrorStart() {
  // The flag is raised before the thread test, so on the main thread TakeDiscError finds it at
  // once.
  mDiscErrorPending = true;
  if (MainThread()) TakeDiscError();
}

void MoviePanel::TakeDiscError() {
  // The exchange reads and clears in one step, so an error raised from another thread meanwhile is
  // either taken now or kept for the next poll. An error arriving with no movie begun is consumed
  // without effect.
  if (!mDiscErrorPending.exchange(false)) return;
  if (mMovieBegun) MovieMute();
}

// ---- The frames ---------------------------------------------------------------------------------

DataNode MoviePanel::OnMovieDone() {
  static const Symbol kMovieDone("movie_done");
  // Without a type there is no script to ask, and "unhandled" makes Poll replay the movie.
  if (!TypeDef()) return DataNode(kDataUnhandled, 0);
  return HandleType(Message(kMovieDone));
}

// The index stays on a finished entry until the next one's first frame. With entries (10, 50) and
// (70, 90), the first text appears at frame 10, the label is left blank from 51 to 69, and frame
// 70 moves the index on. Had the second begun at 51, its text would replace the first directly. At
// most one entry is advanced per call.
void MoviePanel::UpdateSubtitles() {
  if (!mSubtitles || !mSubtitleLabel || mSubtitleIndex >= mSubtitles->Size()) return;
  const int f = MovieFrame();
  DataArray* e = mSubtitles->Array(mSubtitleIndex);
  if (mSubtitleBlank && f >= e->LiteralInt(0)) {
    mSubtitleLabel->SetSubtitle(e);
    mSubtitleBlank = false;
  }
  if (f > e->LiteralInt(1)) {
    DataArray* next = mSubtitleIndex + 1 < mSubtitles->Size() ? mSubtitles->Array(mSubtitleIndex + 1) : nullptr;
    if (next && f >= next->LiteralInt(0)) {
      mSubtitleLabel->SetSubtitle(next);
      mSubtitleIndex++;
      mSubtitleBlank = false;
    } else if (!mSubtitleBlank) {
      mSubtitleLabel->SetTextToken(Symbol());
      mSubtitleBlank = true;
    }
  }
}

void MoviePanel::Poll() {
  UIPanel::Poll();
  if (GetState() == kUnloaded) return;
  TakeDiscError();
  const bool transition = TheUI && TheUI->InTransition();
  if (mChosen && mMovieBegun) {
    if (!MoviePoll()) {
      // During a transition the ending waits for a later poll. mMovieBegun is tested again after
      // the script ran, since its handler may have exited or unloaded the panel and so ended the
      // movie already.
      if (!transition && OnMovieDone().Type() == kDataUnhandled && mMovieBegun) {
        MovieEnd();
        // A movie that never showed a frame would only fail again: it rests, told once.
        if (mReachedFrame) {
          PlayMovie();
        } else {
          mMovieBegun = false;
          TheDebug.Notify(kNoticeUI, "%s: the movie %s ended before its first frame; it is not played again",
                          Cvn::PathName(this), EntryFile(mChosen));
        }
      }
    } else {
      if (MovieFrame() > 0) mReachedFrame = true;
      // Runs only while the movie is playing, after MoviePoll has stepped it.
      UpdateSubtitles();
    }
  } else if (!mMovieBegun && IsUp() && !transition) {
    // Nothing to play (or a movie that could not play): the script moves on as if it had ended.
    OnMovieDone();
  }
  if (gNetworkDiscError) {
    ThePlatformMgr.Handle(Message(Symbol("disk_error"), 0), false);
    gNetworkDiscError = false;
  }
  if (mHintShown) {
    const float now = TheTaskMgr.UISeconds();
    // If the UI clock has gone backwards, the wait restarts from the new time. A hint shown at
    // 10.0 normally hides at 13.0; should the clock read 0.5, it hides at 3.5 instead.
    if (now < mHintTime) mHintTime = now;
    if (now >= mHintTime + kHintSeconds) HideHint();
  }
}

// ---- The pause hint and menu --------------------------------------------------------------------

void MoviePanel::ShowHint() {
  if (!mPauseHint) return;
  mHintShown = true;
  mHintTime = TheTaskMgr.UISeconds();
  // The animation starts from its current frame, so a hint still fading out turns round without a
  // jump. Calling this again restarts the three seconds.
  mPauseHint->Animate(0.0f, false, 0.0f, mPauseHint->GetRate(), mPauseHint->GetFrame(), mPauseHint->EndFrame(), 0.0f,
                      1.0f, Symbol());
}

void MoviePanel::HideHint() {
  // Cleared before the null test, so Poll stops timing the hint even when the scene's animation is
  // gone.
  mHintShown = false;
  if (!mPauseHint) return;
  mPauseHint->Animate(0.0f, false, 0.0f, mPauseHint->GetRate(), mPauseHint->GetFrame(), mPauseHint->StartFrame(), 0.0f,
                      1.0f, Symbol());
}

void MoviePanel::ShowMenu(bool shown) {
  mMenuShown = shown;
  if (shown && mHintShown) HideHint();
}

// The on/off argument of set_paused and set_menu_shown is element 2 of the message. Messages not
// listed go on to UIPanel.
BEGIN_HANDLERS(MoviePanel)
  HANDLE_ACTION(set_paused, SetPaused(_msg->Int(2) != 0))
  HANDLE_ACTION(set_menu_shown, ShowMenu(_msg->Int(2) != 0))
  HANDLE_EXPR(is_menu_shown, mMenuShown ? 1 : 0)
  HANDLE_ACTION(show_hint, ShowHint())
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(MoviePanel)
  SYNC_PROP(show_menu, mMenuShown)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
