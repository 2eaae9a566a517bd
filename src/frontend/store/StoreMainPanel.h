// StoreMainPanel: the store's front page. It cycles through the newest releases of its
// configuration (normally the catalogue's new_releases), cross-fading their cover art over a
// placeholder and showing two lines of text for each: each entry stays its display rate after
// its fade, a fade lasts the crossfade duration, and the text lines change as the front art
// passes half its alpha. Only the entries of the highest release number are cycled; an entry
// that requires an offer the store does not sell is left out. Art comes through the network
// cache; a failed download is the store's network failure.
#pragma once

#include <vector>

#include "frontend/store/StoreUIPanel.h"
#include "util/String.h"

class NetCacheLoader;
class RndBitmap;
class RndMat;
class RndMesh;
class RndTex;
class TqLabel;

class StoreMainPanel : public StoreUIPanel {
  OBJ_CLASS(StoreMainPanel)

 public:
  struct ArtEntry {
    String mPath;
    NetCacheLoader* mLoader = nullptr;  // null once done
    RndBitmap* mBitmap = nullptr;       // owned; null until loaded
    bool mBroken = false;               // loaded, but no picture
  };
  struct NewReleaseEntry {
    String mArtPath;
    String mFirstText;
    String mSecondText;
    int mReleaseNum = 0;
  };

  StoreMainPanel();
  ~StoreMainPanel() override;

  // The type from "objects" "StoreMainPanel" "types".
  void SetType(Symbol type) override;
  void Poll() override;
  void Unload() override;
  void FinishLoad() override;

  void SetConfigData(DataArray* cfg);
  void EnsureArtLoader(const String& path);
  RndBitmap* GetBmp(const String& path) const;
  bool IsArtLoaded(const String& path) const { return GetBmp(path) != nullptr; }
  void ClearConfigData();

  const std::vector<NewReleaseEntry>& Releases() const { return mReleases; }
  const std::vector<ArtEntry>& Art() const { return mArt; }
  int Current() const { return mCurrent; }
  bool Fading() const { return mFading; }
  bool First() const { return mFirst; }
  float DisplayRate() const { return mDisplayRate; }
  float CrossfadeDuration() const { return mCrossfadeDuration; }
  float NextChange() const { return mNextChange; }
  const NewReleaseEntry* OldEntry() const { return Entry(mOldEntry); }
  const NewReleaseEntry* NewEntry() const { return Entry(mNewEntry); }

 private:
  const NewReleaseEntry* Entry(int i) const {
    return i >= 0 && size_t(i) < mReleases.size() ? &mReleases[size_t(i)] : nullptr;
  }
  ArtEntry* FindArt(const String& path);
  const ArtEntry* FindArt(const String& path) const;
  // Art that came but is no picture: its entries are passed over.
  bool IsArtBroken(const String& path) const;
  // The entry after i whose art is not broken; i itself when there is none.
  int NextEntry(int i) const;
  void PollArt();
  void StartFade(float now);
  void ShowEntry(int entry);
  void ForgetObjects();

  DataArray* mConfig;
  float mNextChange;
  int mCurrent;
  bool mFading;
  float mDisplayRate;
  float mCrossfadeDuration;
  bool mFirst;
  RndTex* mCoverArtATex;
  RndTex* mCoverArtBTex;
  RndMat* mCoverArtAMat;
  RndMat* mCoverArtBMat;
  RndMesh* mCoverArtAMesh;
  RndMesh* mCoverArtBMesh;
  RndMat* mPlaceholderMat;
  RndMesh* mPlaceholderMesh;
  RndMat* mFadeMat;
  RndMesh* mFadeMesh;
  TqLabel* mTextLine1;
  TqLabel* mTextLine2;
  std::vector<ArtEntry> mArt;
  std::vector<NewReleaseEntry> mReleases;
  // The entries the two text lines show before and after the middle of a fade: indices into the
  // releases (-1: none), so that appending entries never leaves them dangling.
  int mOldEntry;
  int mNewEntry;
};
