// MovieImpl: Movie's private implementation, shared by its platform-neutral life (Movie.cpp:
// loading, opening, pacing, pausing, ending) and its console half (MovieFrames.cpp: the kit's
// frame buffers, the colour conversion, the draw).
#pragma once

#include <vector>

#include "math/Geo.h"
#include "render_console/Movie.h"
#include "sdk/bink/Bink.h"
#include "util/Loader.h"
#include "util/String.h"

class File;
class FileLoader;
class RndTex;

// The kit's frame sets and the one block that holds them.
struct BINKTEXTURESET {
  BINKFRAMEBUFFERS bink_buffers;
  void* frame_memory = nullptr;
  int frame_size = 0;  // bytes of one frame set
};

class Movie::Impl {
 public:
  // Only opens the movie's file, so that the load manager's queue sees the movie's disc access.
  class MovieLoader : public Loader {
   public:
    MovieLoader(const FilePath& file, LoaderPos pos);
    ~MovieLoader() override;
    bool IsLoaded() const override { return mState == &MovieLoader::DoneLoading; }
    // The states in turn while the manager's poll has time and this loader heads its queue.
    void PollLoading() override;

   private:
    void OpenFile();
    void LoadFile();
    void DoneLoading() {}

    File* mFile = nullptr;
    void (MovieLoader::*mState)();
    char mHeader[32];
  };

  Impl();
  ~Impl();

  bool Begin(DataArray* entry, bool noAudio, bool loop, bool preload, bool fillWidth);
  bool Begin(const char* file, bool noAudio, bool loop, bool preload, bool fillWidth);
  bool Ready();
  bool IsOpen() const { return mBink != nullptr; }
  bool IsLoading() const { return mFileLoader || mMovieLoader; }
  bool Poll();
  void Draw();
  void SetPaused(bool paused);
  int GetFrame() const;
  void End();
  HBINK GetBinkHandle() const { return mBink; }
  // Closes the handle (Movie::Terminate).
  void Terminate();

  const Cvn::Rect& Corners() const { return mRect; }
  RndTex* Texture() const { return mTex; }
  bool HasFrames() const { return mTextures.frame_memory != nullptr; }

  // The kit's start-up (its memory hooks and the engine's glue).
  static void PlatformInit();

 private:
  // End's release of the loaders, the memory, the handle, the frames and the texture.
  void Release();
  bool MovieOpen(const char* name, uint32_t flags);
  void MovieClose();
  bool FinishOpen();
  // The console half (MovieFrames.cpp).
  bool AllocFrames();
  void FreeFrames();

  FileLoader* mFileLoader = nullptr;
  String mFile;
  HBINK mBink = nullptr;
  void* mMemImage = nullptr;
  bool mLoop = false;
  bool mNoAudio = false;
  bool mFillWidth = false;
  Cvn::Rect mRect;  // read as its corners: (x0, y0, x1, y1)
  float mAspect = 0.0f;
  MovieLoader* mMovieLoader = nullptr;
  bool mPaused = false;
  RndTex* mTex = nullptr;
  BINKTEXTURESET mTextures;
  // The frame last converted for mTex: its pixels, the kit's frame number and its frame set.
  std::vector<uint8_t> mPixels;
  uint32_t mShownFrame = 0;
  uint32_t mShownSet = UINT32_MAX;
};

// The conversion of a decoded frame's planes to colour by the console's own stage arithmetic:
// width × height pixels of red, green, blue and alpha into `out` (rows `pitch` bytes apart).
// Grey uses the luma alone.
void MovieConvertFrame(const BINKFRAMEPLANESET& planes, int width, int height, bool grey, uint8_t* out, int pitch);
