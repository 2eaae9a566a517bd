// Utl: the renderer's free helpers: the draw and poll orders, the asset checks and the texture and
// material queries, the debug shapes of the highlights, the converted files that stand for source
// images and movies, the loader factory that reads them, the renderer's utility set-up, and the
// byte swap of 32-bit bitmaps.
#pragma once

#include <vector>

#include "math/Color.h"
#include "math/Mtx.h"
#include "math/Vec.h"
#include "platform/Platform.h"
#include "script/DataArray.h"
#include "util/Loader.h"

namespace Cvn {
class Object;
}
class RndDrawable;
class RndMat;
class RndPollable;

// The first material the drawable draws with, or null.
RndMat* GetMat(RndDrawable* d);

// True when a draws before b: the smaller draw order, then the material (drawables without one
// first; materials by their creation serial, so that the order is the same on every run), then
// the name. A strict weak order.
bool SortDraws(RndDrawable* a, RndDrawable* b);
// True when a polls before b: "CharTransCopy" objects first, then by name.
bool SortPolls(const RndPollable* a, const RndPollable* b);

// ---- Asset checks and texture and material queries, over a directory and its subdirectories
// (a null directory is an empty tree) ----
class ObjectDir;
class String;
struct MatShaderOptions;

// The checks' reports are formatted and not shown; they are appended to reports when it is given.
// Textures of the type whose width × height × bpp is more than width · height · depth, and
// again when their bpp is above bpp.
void TestTextureSize(ObjectDir* dir, int type, int width, int height, int depth, int bpp,
                     std::vector<String>* reports = nullptr);
// Textures whose files lie outside the data root (but not in "../../system/run") or on a drive.
void TestTexturePaths(ObjectDir* dir, std::vector<String>* reports = nullptr);
// Materials whose normal map is neither a render target nor a file named "_norm".
void TestMaterialTextures(ObjectDir* dir, std::vector<String>* reports = nullptr);
// A script array of the objects, in order (null entries kept).
DataNode ObjectArray(const std::vector<Cvn::Object*>& objs);
// Script arrays of textures: null (no choice) then the normal maps (a "_norm" file, or a render
// target without one), at most 255 of them.
DataNode GetNormalMapTextures(ObjectDir* dir);
// The textures of exactly that type (RndTex::Type).
DataNode GetTexturesOfType(ObjectDir* dir, int type);
DataNode GetRenderTextures(ObjectDir* dir);
DataNode GetRenderTexturesNoZ(ObjectDir* dir);
// The shader options for drawing mat on o: the defaults with the shader type of what o is when
// mat is its material (a flare: kDrawRectShader); the defaults for anything else.
MatShaderOptions GetDefaultMatShaderOpts(const Cvn::Object* o, RndMat* mat);

// The sphere through the shared sphere mesh; nothing while none is loaded.
void UtilDrawSphere(const Vector3& center, float radius, const Cvn::Color& color, int segments);
// The transform's three axes from its position, each in its axis colour tinted a fifth of the
// way towards tint.
void UtilDrawAxes(const Transform& t, float length, const Cvn::Color& tint);

class RndTransformable;
// Orthonormalises the local matrix keeping the direction of its y row, then scales its rows x,
// y and z by the components of scale; the transform is marked dirty.
void SetLocalScale(RndTransformable* t, const Vector3& scale);

// The vertical field of view (radians) that a horizontal one gives on a screen of that height
// over width: 2·atan(aspect·tan(fov / 2)).
float ConvertFov(float fov, float aspect);

class RndBitmap;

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
