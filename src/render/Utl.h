// Renderer utilities: the converted files that stand for source images and movies, the loader
// factory that reads them, the renderer's utility set-up, and the byte swap of 32-bit bitmaps.
#pragma once

#include "platform/Platform.h"
#include "util/Loader.h"

class RndBitmap;
namespace Cvn {
class Object;
}

enum CacheResourceResult { kCacheResourceConverted = 0, kCacheResourceNone = 1 };

// The movie extension a platform reads for "ipu" or "xbv" (any case): "ipu" for ps2, "xbv" for
// the others, `ext` itself for none; null for any other extension.
const char* MovieExtension(const char* ext, Platform p);
// The converted file of a source path, after localising it: "dir/gen/base.ext_wii" for a "bmp"
// or "png" image (the extension as written; cut to 255 characters; valid until the next call),
// "dir/base.xbv" for a movie (in the formatting ring), else null with result kCacheResourceNone.
// A path that leaves the data root also gives null, with a notice.
const char* CacheResource(const char* path, CacheResourceResult& result);
// The same for a path an object names (null or empty: null); the loading stall that follows is
// not counted as a slow frame.
const char* CacheResource(const char* path, Cvn::Object* owner);
// A whole-file loader of the converted file; one that opens nothing for a path with none.
Loader* ResourceFactory(const FilePath& path, LoaderPos pos);

// A path made absolute against the data root climbs out of it.
bool LeavesDataRoot(const char* path);

// Registers ResourceFactory for the image and movie extensions.
void RndUtlPreInit();

// Reverses the bytes of every 32-bit pixel word.
void EndianSwapBitmap(RndBitmap& b);
