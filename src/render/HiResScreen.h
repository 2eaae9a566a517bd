// HiResScreen: the tiled high-resolution screenshot that the renderer's "hi_res_screen" reaches.
// Taking one does nothing here.
#pragma once

class HiResScreen {
 public:
  virtual ~HiResScreen() {}
  void TakeShot(const char* base, int tiles) {}

  int Tiles() const { return mTiles; }
  const char* FileBase() const { return mFileBase; }

 private:
  int mTiles = 3;
  // A static object: it holds no allocated text, made before the heaps are.
  const char* mFileBase = "urhigh";
};

extern HiResScreen TheHiResScreen;
