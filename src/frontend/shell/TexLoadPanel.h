// TexLoadPanel: a panel that loads extra pictures for its scene at run time, each into a
// material: plain requests (AddTex, or "add_tex" from script) load from the moment they are added
// and hold the panel's loading open until they arrive; album art of downloaded songs (DLCTex)
// streams in afterwards, one request after the other in list order, during the panel's polls:
// the song's content is mounted, then its art read (a content that fails shows the request's
// fallback picture). The accomplishment and story panels derive from it.
//
// Art is outside data: a path that leaves the data root is refused, and a file larger than
// kMaxArtBytes is not read; either way the request shows its fallback.
#pragma once

#include <vector>

#include "platform/ContentMgr.h"
#include "ui/UIPanel.h"
#include "util/String.h"

class FileLoader;
class RndMat;
class RndTex;

// One picture wanted: its texture (owned), the name of the scene's material that receives it
// when it has no material of its own, and its file's loader while the file loads.
class DynamicTex {
 public:
  // With ownMaterial a material of its own: no depth test, alpha blending.
  DynamicTex(const char* name, bool ownMaterial);
  // The material, then the loader, then the texture.
  virtual ~DynamicTex();
  DynamicTex(const DynamicTex&) = delete;
  DynamicTex& operator=(const DynamicTex&) = delete;

  bool operator==(const String& name) const { return mName == name; }

  RndTex* mTex = nullptr;
  String mName;
  RndMat* mMat = nullptr;
  FileLoader* mLoader = nullptr;
};

// The album art of a downloaded song; always with a material of its own.
class DLCTex : public DynamicTex {
 public:
  enum State { kNotStarted = 0, kMounting = 1, kLoading = 2, kDone = 3 };
  // fallback (not owned) is shown when the song's content cannot be mounted or its art read.
  DLCTex(const char* name, Symbol song, RndTex* fallback);

  Symbol mSong;
  int mState = kNotStarted;
  RndTex* mFallback = nullptr;
};

class TexLoadPanel : public UIPanel, public ContentMgr::Callback {
  OBJ_CLASS(TexLoadPanel)

 public:
  // The largest picture file a request reads.
  static constexpr int kMaxArtBytes = 4 << 20;

  TexLoadPanel() {}
  // Frees the list only: Unload deletes the requests.
  ~TexLoadPanel() override;

  void SetType(Symbol type) override;
  // The base panel, then, when the type asks ("register_for_content"), listens for contents.
  void Load() override;
  // Stops listening, deletes every request, then the base panel.
  void Unload() override;
  // Every request's loader done (requests without one count as done) and the base panel.
  bool IsLoaded() override;
  // The base panel, then every request with a loader gets its picture.
  void FinishLoad() override;
  // The base panel, then one step of the downloaded songs' art.
  void Poll() override;

  void ContentMounted(const char* contentName, const char* path) override;
  void ContentFailed(const char* contentName) override;

  // A plain request, owned by the panel; an empty file (gNullStr) loads nothing.
  DynamicTex* AddTex(const char* file, const char* name, bool ownMaterial);
  // Appends a request made by the caller (a DLCTex: own material, state 0, no loader); the panel
  // owns it from here.
  void AddDLCTex(DLCTex* tex);
  const std::vector<DynamicTex*>& Requests() const { return mTexs; }

 private:
  bool RegistersForContent() const;
  // The first downloaded song's request not done.
  DLCTex* NextDLCTex() const;
  // The song's album art starts loading; a path that cannot be read shows the fallback.
  void StartArt(DLCTex* tex);
  // The picture of the finished loader into the request's texture and material.
  void TakeLoadedArt(DynamicTex* tex);
  void ShowFallback(DLCTex* tex);
  // A loader for the picture file, or null (with a notice) when it may not or cannot be read.
  FileLoader* LoadPicture(const char* file);
  DataNode OnAddTex(DataArray* msg);

  std::vector<DynamicTex*> mTexs;
  bool mRegistered = false;
};
