// StoreMainPanel: its configuration, its art downloads and the cycle of fades.
#include "frontend/store/StoreMainPanel.h"

#include <algorithm>

#include "frontend/StorePanel.h"
#include "frontend/shell/TqLabel.h"
#include "platform/Debug.h"
#include "render/Bitmap.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Tex.h"
#include "script/DataArray.h"
#include "script/ObjClass.h"
#include "script/Task.h"
#include "ui/PanelDir.h"
#include "util/BufStream.h"
#include "util/NetCacheLoader.h"
#include "util/NetCacheMgr.h"

namespace {
// The text of element i of an outside array; "" when it is no text.
const char* TextAt(const DataArray* a, int i) {
  return a && i < a->Size() && (a->Type(i) == kDataString || a->Type(i) == kDataSymbol) ? a->Str(i) : "";
}

// When the key is missing or its value is no number, out keeps what it held, so the rates set in
// the constructor stand until a configuration replaces them.
bool NumberOf(const DataArray* cfg, const char* key, float& out) {
  const DataArray* e = cfg->FindArray(key, false);
  if (!e || e->Size() < 2 || (e->Type(1) != kDataInt && e->Type(1) != kDataFloat)) return false;
  out = e->Float(1);
  return true;
}

void SetAlpha(RndMat* mat, float alpha) {
  if (mat) mat->SetAlpha(alpha);
}

void Show(RndMesh* mesh, bool showing) {
  if (mesh) mesh->SetShowing(showing);
}

// Anything but an array becomes null, on which SetConfigData returns without adding entries.
DataArray* ConfigArg(const DataNode& n) { return n.Type() == kDataArray ? n.LiteralArray() : nullptr; }
}  // namespace

// The next change is due at once, so the first fade waits only for releases and their art. Until a
// configuration says otherwise, an entry stays 2 seconds and a fade takes half a second.
StoreMainPanel::StoreMainPanel()
    : mConfig(nullptr),
      mNextChange(TheTaskMgr.UISeconds()),
      mCurrent(0),
      mFading(false),
      mDisplayRate(2.0f),
      mCrossfadeDuration(0.5f),
      mFirst(true),
      mCoverArtATex(nullptr),
      mCoverArtBTex(nullptr),
      mCoverArtAMat(nullptr),
      mCoverArtBMat(nullptr),
      mCoverArtAMesh(nullptr),
      mCoverArtBMesh(nullptr),
      mPlaceholderMat(nullptr),
      mPlaceholderMesh(nullptr),
      mFadeMat(nullptr),
      mFadeMesh(nullptr),
      mTextLine1(nullptr),
      mTextLine2(nullptr),
      mOldEntry(-1),
      mNewEntry(-1) {}

// Frees the bitmaps and any loaders still pending, also when Unload was not called before.
StoreMainPanel::~StoreMainPanel() { ClearConfigData(); }

void StoreMainPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

// ---- Configuration and art ----------------------------------------------------------------------

void StoreMainPanel::SetConfigData(DataArray* cfg) {
  mConfig = cfg;
  if (!cfg) return;
  if (!NumberOf(cfg, "display_rate", mDisplayRate) || !NumberOf(cfg, "crossfade_duration", mCrossfadeDuration)) {
    TheDebug.Notify(kNoticeUI, "store: the front page's configuration lacks display_rate or crossfade_duration");
  }
  DataArray* content = cfg->FindArray("content", false);
  if (!content || content->Size() < 2) return;
  StorePanel* store = StorePanel::Instance();
  std::vector<NewReleaseEntry> added;
  for (int i = 1; i < content->Size(); i++) {
    if (content->Type(i) != kDataArray) continue;
    DataArray* e = content->Array(i);
    // An entry without require is taken as it is. With it, a value that is no symbol, a missing
    // store panel, and an unknown or unavailable offer all leave the entry out, before any
    // download is started for it.
    if (DataArray* require = e->FindArray("require", false)) {
      StoreOffer* offer = store && require->Size() > 1 && require->Type(1) == kDataSymbol
                              ? store->FindOffer(require->Sym(1))
                              : nullptr;
      if (!offer || !offer->IsAvailable()) continue;
    }
    NewReleaseEntry entry;
    entry.mArtPath = TextAt(e, 0);
    entry.mFirstText = TextAt(e, 1);
    entry.mSecondText = TextAt(e, 2);
    if (DataArray* num = e->FindArray("release_num", false)) {
      if (num->Size() > 1 && num->Type(1) == kDataInt) entry.mReleaseNum = num->Int(1);
    }
    EnsureArtLoader(entry.mArtPath);
    added.push_back(entry);
  }
  mReleases.insert(mReleases.end(), added.begin(), added.end());
  if (added.empty()) return;
  // The number to keep is the highest among the entries just added: 3, 5 and 5 leave the two 5s.
  // Entries from an earlier call are held to the same number.
  int highest = added.front().mReleaseNum;
  for (const NewReleaseEntry& e : added) highest = std::max(highest, e.mReleaseNum);
  mReleases.erase(std::remove_if(mReleases.begin(), mReleases.end(),
                                 [highest](const NewReleaseEntry& e) { return e.mReleaseNum != highest; }),
                  mReleases.end());
  // The list may have become shorter, so an index past its end is reset: the cycle to entry 0, the
  // text entries to none.
  if (size_t(mCurrent) >= mReleases.size()) mCurrent = 0;
  if (mOldEntry >= int(mReleases.size())) mOldEntry = -1;
  if (mNewEntry >= int(mReleases.size())) mNewEntry = -1;
}

StoreMainPanel::ArtEntry* StoreMainPanel::FindArt(const String& path) {
  for (ArtEntry& a : mArt) {
    if (a.mPath == path) return &a;
  }
  return nullptr;
}

const StoreMainPanel::ArtEntry* StoreMainPanel::FindArt(const String& path) const {
  for (const ArtEntry& a : mArt) {
    if (a.mPath == path) return &a;
  }
  return nullptr;
}

void StoreMainPanel::EnsureArtLoader(const String& path) {
  // Entries with the same art path share one ArtEntry, so a picture is downloaded once. Without a
  // cache manager the loader is null and the bitmap stays null.
  if (FindArt(path)) return;
  ArtEntry a;
  a.mPath = path;
  a.mLoader = TheNetCacheMgr ? TheNetCacheMgr->AddNetCacheLoader(path) : nullptr;
  mArt.push_back(a);
}

RndBitmap* StoreMainPanel::GetBmp(const String& path) const {
  const ArtEntry* a = FindArt(path);
  // Null stands for an unknown path, for art still on its way and for broken art; IsArtBroken
  // tells the last from the others.
  return a ? a->mBitmap : nullptr;
}

bool StoreMainPanel::IsArtBroken(const String& path) const {
  const ArtEntry* a = FindArt(path);
  return a && a->mBroken;
}

void StoreMainPanel::ClearConfigData() {
  mReleases.clear();
  for (ArtEntry& a : mArt) {
    // The manager made the loader and has to delete it; the bitmap is the panel's own.
    if (a.mLoader && TheNetCacheMgr) TheNetCacheMgr->DeleteNetCacheLoader(a.mLoader);
    if (a.mBitmap) a.mBitmap->Reset();
    delete a.mBitmap;
  }
  mArt.clear();
  // These are indices into the list just emptied, so they are reset with it.
  mOldEntry = mNewEntry = -1;
  mCurrent = 0;
}

// ---- Loading ------------------------------------------------------------------------------------

void StoreMainPanel::FinishLoad() {
  UIPanel::FinishLoad();
  PanelDir* dir = LoadedDir();
  // The type of the pointer passed in picks the type that Find looks for. A missing object leaves
  // a null pointer and a notice, and the code that uses these pointers tests them first.
  auto find = [dir](auto*& out, const char* name) {
    using T = std::remove_pointer_t<std::remove_reference_t<decltype(out)>>;
    out = dir ? dir->Find<T>(name, false) : nullptr;
    if (!out) TheDebug.Notify(kNoticeUI, "store: the front page has no %s", name);
  };
  find(mCoverArtATex, "cover_art_A.tex");
  find(mCoverArtBTex, "cover_art_B.tex");
  find(mCoverArtAMat, "cover_art_A.mat");
  find(mCoverArtBMat, "cover_art_B.mat");
  find(mCoverArtAMesh, "cover_art_A.mesh");
  find(mCoverArtBMesh, "cover_art_B.mesh");
  find(mPlaceholderMat, "cover_art_none.mat");
  find(mPlaceholderMesh, "cover_art_none.mesh");
  find(mFadeMat, "cover_art_bottom_fade_red.mat");
  find(mFadeMesh, "cover_art_bottom_fade.mesh");
  find(mTextLine1, "text_line_1.lbl");
  find(mTextLine2, "text_line_2.lbl");
  SetAlpha(mCoverArtAMat, 1.0f);
  SetAlpha(mCoverArtBMat, 1.0f);
  SetAlpha(mPlaceholderMat, 1.0f);
  SetAlpha(mFadeMat, 0.0f);
  // Only the placeholder is on show until the first picture has arrived.
  Show(mCoverArtAMesh, false);
  Show(mCoverArtBMesh, false);
  Show(mFadeMesh, false);
  Show(mPlaceholderMesh, true);
  // The cycle starts again from entry 0, which fades in from the placeholder and not from a cover.
  mFirst = true;
  mCurrent = 0;
  mFading = false;
  if (mTextLine1) mTextLine1->SetTextToken(Symbol(""));
  if (mTextLine2) mTextLine2->SetTextToken(Symbol(""));
}

void StoreMainPanel::ForgetObjects() {
  mCoverArtATex = mCoverArtBTex = nullptr;
  mCoverArtAMat = mCoverArtBMat = mPlaceholderMat = mFadeMat = nullptr;
  mCoverArtAMesh = mCoverArtBMesh = mPlaceholderMesh = mFadeMesh = nullptr;
  mTextLine1 = mTextLine2 = nullptr;
}

void StoreMainPanel::Unload() {
  // The scene's objects are forgotten before the base class unloads the scene they live in.
  ForgetObjects();
  ClearConfigData();
  UIPanel::Unload();
}

// ---- Per frame ----------------------------------------------------------------------------------

void StoreMainPanel::PollArt() {
  for (ArtEntry& a : mArt) {
    // A null loader means this art is done, whether it became a bitmap or was marked broken, so
    // each result is handled once.
    if (!a.mLoader) continue;
    if (a.mLoader->IsLoaded()) {
      int size = a.mLoader->GetSize();
      const char* buffer = a.mLoader->GetBuffer();
      auto* bitmap = new RndBitmap;
      // The art is the server's: bounded before anything is read from it.
      bool ok = buffer && size > 0 && size <= StorePanel::kMaxArtBytes;
      if (ok) {
        BufStream s(const_cast<char*>(buffer), size, true);
        // A bitmap that loads but has no width or height counts as broken too.
        ok = bitmap->Load(s) && bitmap->Width() > 0 && bitmap->Height() > 0;
      }
      if (ok) {
        a.mBitmap = bitmap;
      } else {
        TheDebug.Notify(kNoticeNet, "store: the art %s is no picture; its releases are passed over", a.mPath.c_str());
        delete bitmap;
        a.mBroken = true;
      }
      // The loader goes only now, since the bitmap was read from its buffer.
      if (TheNetCacheMgr) TheNetCacheMgr->DeleteNetCacheLoader(a.mLoader);
      a.mLoader = nullptr;
    } else if (a.mLoader->HasFailed()) {
      if (StorePanel* store = StorePanel::Instance()) store->HandleNetCacheMgrFailure(a.mLoader->GetFailType());
    }
  }
}

// Goes round the list once from the entry after i: with 4 entries and i at 2 it tries 3, 0 and 1.
// Art still loading is not passed over; Poll waits for it.
int StoreMainPanel::NextEntry(int i) const {
  int n = int(mReleases.size());
  for (int k = 1; k < n; k++) {
    int next = (i + k) % n;
    if (!IsArtBroken(mReleases[size_t(next)].mArtPath)) return next;
  }
  return i;
}

void StoreMainPanel::StartFade(float now) {
  // Cover B has the new picture at full alpha from the start; the fade comes from making the
  // placeholder or cover A transparent. From here mNextChange is the end of the fade.
  SetAlpha(mCoverArtBMat, 1.0f);
  Show(mCoverArtBMesh, true);
  mFading = true;
  mNextChange = now + mCrossfadeDuration;
}

void StoreMainPanel::ShowEntry(int entry) {
  // An index of -1 gives null, which both labels get during the first half of the first fade.
  const NewReleaseEntry* e = Entry(entry);
  if (mTextLine1) mTextLine1->SetNewRelease(e, true);
  if (mTextLine2) mTextLine2->SetNewRelease(e, false);
}

void StoreMainPanel::Poll() {
  UIPanel::Poll();
  PollArt();
  if (mReleases.empty()) return;
  float now = TheTaskMgr.UISeconds();
  // mNextChange has two meanings: the end of the fade while mFading is set, and otherwise the
  // earliest start of the next one. With the default rates, a fade begun at 10.0 ends at 10.5 and
  // the next may begin at 12.5.
  if (now >= mNextChange) {
    if (mFading) {
      // What has faded out is hidden: the placeholder after the first fade, cover A after later
      // ones. Cover B stays and shows the current entry.
      if (mFirst) {
        Show(mPlaceholderMesh, false);
        mFirst = false;
      } else {
        Show(mCoverArtAMesh, false);
      }
      mFading = false;
      SetAlpha(mFadeMat, 0.0f);
      Show(mFadeMesh, false);
      mNextChange = now + mDisplayRate;
      return;
    }
    // A first entry whose art is no picture gives its place to the next.
    if (mFirst && IsArtBroken(mReleases[size_t(mCurrent)].mArtPath)) mCurrent = NextEntry(mCurrent);
    const NewReleaseEntry& e = mReleases[size_t(mCurrent)];
    RndBitmap* shown = GetBmp(e.mArtPath);
    // The due time is left as it is, so each later poll tries again until the picture is there.
    if (!shown) return;
    if (mFirst) {
      SetAlpha(mPlaceholderMat, 1.0f);
      Show(mPlaceholderMesh, true);
      if (mCoverArtBTex) mCoverArtBTex->SetBitmap(*shown, nullptr, false);
      mOldEntry = -1;
      mNewEntry = mCurrent;
      StartFade(now);
      return;
    }
    int next = NextEntry(mCurrent);
    // A lone usable entry stays on show and does not fade into itself.
    if (next == mCurrent) return;
    RndBitmap* coming = GetBmp(mReleases[size_t(next)].mArtPath);
    if (!coming) return;
    mOldEntry = mCurrent;
    mNewEntry = next;
    mCurrent = next;
    // Cover A takes the picture that cover B is showing, at full alpha, before B gets the coming
    // one, so the fade starts from what was already on show. The pointer shown was fetched before
    // mCurrent moved on.
    if (mCoverArtATex) mCoverArtATex->SetBitmap(*shown, nullptr, false);
    SetAlpha(mCoverArtAMat, 1.0f);
    Show(mCoverArtAMesh, true);
    if (mCoverArtBTex) mCoverArtBTex->SetBitmap(*coming, nullptr, false);
    StartFade(now);
    return;
  }
  if (!mFading) return;
  // Runs from 1 down to 0: with a duration of 0.5, 0.125 seconds into the fade leaves 0.375 / 0.5
  // = 0.75. A duration of 0 gives 0 and avoids the division.
  float a = mCrossfadeDuration > 0.0f ? std::clamp((mNextChange - now) / mCrossfadeDuration, 0.0f, 1.0f) : 0.0f;
  SetAlpha(mFirst ? mPlaceholderMat : mCoverArtAMat, a);
  // The fade mesh is at its fullest in the middle: 0.75 gives 0.5, 0.5 gives 1, and 0.25 gives 0.5
  // again.
  SetAlpha(mFadeMat, a > 0.5f ? 2.0f - 2.0f * a : a < 0.5f ? 2.0f * a : 1.0f);
  // The text changes around the middle, where the fade mesh is strongest; at exactly 0.5 the
  // labels keep what they have.
  if (a > 0.5f) {
    ShowEntry(mOldEntry);
  } else if (a < 0.5f) {
    ShowEntry(mNewEntry);
  }
  Show(mFadeMesh, true);
}

// ---- Messages -----------------------------------------------------------------------------------

BEGIN_HANDLERS(StoreMainPanel)
  // The argument is a script's expression ({store_panel get_new_release_data}): evaluated once,
  // before its kind is asked, or the command itself would be taken for no configuration.
  HANDLE_ACTION(set_config_data, SetConfigData(ConfigArg(_msg->Evaluate(2))))
  HANDLE_SUPERCLASS(StoreUIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(StoreMainPanel)
  SYNC_SUPERCLASS(StoreUIPanel)
END_PROPSYNCS
