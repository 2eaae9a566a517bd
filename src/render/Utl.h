// Utl: the renderer's free helpers: the draw and poll orders, what directories and groups do
// alike with their lists, the scene queries (which group holds an object, which environment it
// is drawn in, what animates it), the asset checks and the texture and material queries, the
// debug shapes of the highlights, the converted files that stand for source images and movies,
// the loader factory that reads them, the renderer's utility set-up and its script functions,
// and small value helpers.
#pragma once

#include <list>
#include <vector>

#include "math/Color.h"
#include "math/Geo.h"
#include "math/Mtx.h"
#include "math/Vec.h"
#include "platform/Platform.h"
#include "platform/Tessel.h"
#include "render/RoleList.h"
#include "script/DataArray.h"
#include "util/Loader.h"

class RndAnimatable;
namespace Cvn {
class Object;
}
class RndDrawable;
class RndEnviron;
class RndGroup;
class RndMat;
class RndPollable;
class RndTransformable;

// The first material the drawable draws with, or null.
RndMat* GetMat(RndDrawable* d);

// True when a draws before b: the smaller draw order, then the material (drawables without one
// first; materials by their creation serial, so that the order is the same on every run), then
// the name. A strict weak order.
bool SortDraws(RndDrawable* a, RndDrawable* b);
// True when a polls before b: "CharTransCopy" objects first, then by name.
bool SortPolls(const RndPollable* a, const RndPollable* b);
// The lists in SortDraws and SortPolls order, equal ones as they were; each drawable's material
// and each pollable's class are looked up once.
void SortDrawList(RoleList<RndDrawable>& draws);
void SortPollList(RoleList<RndPollable>& polls);

// ---- What directories and groups do alike with their draw lists ------------------------------
// The sphere holding every drawable's total world sphere, each widened by its motion.
void MakeTotalWorldSphere(const RoleList<RndDrawable>& draws, Sphere& s);
// The drawable's own sphere carried through world; false when it has no radius.
bool MakeOwnWorldSphere(const RndDrawable* d, const Transform& world, Sphere& s);
// A world sphere's centre carried back through the inverse of world (rows orthogonal); the radius
// as it is, whatever the scale.
Sphere LocalSphere(const Sphere& s, const Transform& world);
// The nearest drawable the segment hits: each hit shortens the segment, dist the fraction of the
// caller's segment to the last hit. With firstHit set, the first hit answers firstHit instead.
RndDrawable* CollideDraws(const RoleList<RndDrawable>& draws, const Segment& seg, float& dist, Plane& plane,
                          RndDrawable* firstHit);
// What every drawable answers (1 in front, -1 behind), 0 when they differ, -1 for none.
int CollidePlaneDraws(const RoleList<RndDrawable>& draws, const Plane& plane);
// The largest end frame of the animatables, from 0.
float LastEndFrame(const RoleList<RndAnimatable>& anims);
// Widens a world sphere of t by where t and its parents move: by the paths of the transform
// animations that drive them (UtlMesh.cpp, beside the bounds of those paths).
void AddMotionSphere(RndTransformable* t, Sphere& s);

// ---- Scene queries ---------------------------------------------------------------------------
// The group holding o whose reference to it came last; null for none or a null o.
RndGroup* GroupOwner(Cvn::Object* o);
// o is a member of g, or of a group among g's members at any depth.
bool GroupedUnder(RndGroup* g, Cvn::Object* o);
// The environment d is drawn in: its group's (or that group's own container's when the group
// has none), else its directory's when d is one of the directory's top-level drawables; else null.
RndEnviron* FindEnviron(RndDrawable* d);
// from is to, or drawing or animating from reaches to: through draw and animation children and
// a texture renderer's drawn object, at any depth.
bool LeadsTo(Cvn::Object* from, const Cvn::Object* to);
// a is b, or one of a's animation children contains b.
bool AnimContains(const RndAnimatable* a, const RndAnimatable* b);
// The newest holder of a reference to o that is an animatable animating o; null for none.
RndAnimatable* AnimController(Cvn::Object* o);
// The parent steps from t up to ancestor; 0 when either is null or ancestor is not above t.
int GenerationCount(RndTransformable* ancestor, RndTransformable* t);
// Red, green and blue times alpha.
void PreMultiplyAlpha(Cvn::Color& c);

// ---- Asset checks and texture and material queries, over a directory and its subdirectories
// (a null directory is an empty tree) ----
class ObjectDir;
class String;
struct MatShaderOptions;

// The checks' reports are formatted and not shown; they are appended to reports when it is given.
// The groups of the tree whose draw lists hold d, in iterator order, appended to groups.
void ListDrawGroups(RndDrawable* d, ObjectDir* dir, std::list<RndGroup*>& groups);
// "test_draw_groups" directory [names]: every drawable drawn by more than one group, groups
// named in the names array not counted. Answers 0.
DataNode OnTestDrawGroups(DataArray* msg, std::vector<String>* reports = nullptr);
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

// ---- Multi-mesh instance arrangement (UtlMultiMesh.cpp), over the instances in list order ----
class RndMultiMesh;

// Nearest p first; instances at equal distances keep their order.
void SortXfms(RndMultiMesh* mm, const Vector3& p);
// Shuffles the order: one of the remaining instances at a time, LookRand().Int(0, remaining), moved to
// the end.
void RandomXfms(RndMultiMesh* mm);
// Each instance's matrix becomes a random rotation (about the normalised axis (r3, r2, r1) of
// three LookRand().Float(-1, 1) drawn in order, by LookRand().Float(0, 6.283)); positions, colours and the
// order stay, any scale is lost.
void ScrambleXfms(RndMultiMesh* mm);
// Instance i moves by ((i mod count) · spacing, (i div count) · spacing, 0): count a row along x,
// rows along y. A count below 1 moves nothing.
void DistributeXfms(RndMultiMesh* mm, int count, float spacing);
// Adds d to every position.
void MoveXfms(RndMultiMesh* mm, const Vector3& d);
// Scales rows x, y and z of every matrix by s's x, y and z; positions stay.
void ScaleXfms(RndMultiMesh* mm, const Vector3& s);

// ---- Debug shapes (UtlDraw.cpp): lines through TheRnd's DrawLine, the sphere a mesh ----------
// A unit-sphere mesh scaled to the radius at the centre, in the colour with alpha 0.2, unlit. The
// mesh (and the directory that owns it) is made on the first call through the registered "Mesh"
// and "Mat" classes, so the back-end's draw it; with no such classes nothing is drawn. segments
// is not used.
void UtilDrawSphere(const Vector3& center, float radius, const Cvn::Color& color, int segments);
// The shared sphere's mesh and its directory; null until the first sphere is drawn.
class RndMesh;
RndMesh* UtilSphereMesh();
// A capsule along t's x axis from min to max (in units of the x row's length), its caps of
// radius: six side lines, and on each cap three rings of six points with their meridians, 78
// lines in all. segments is not used.
void UtilDrawCigar(const Transform& t, float radius, float min, float max, const Cvn::Color& color, int segments);
// The box's 12 edges, its corners carried through t.
void UtilDrawBox(const Transform& t, const Box& box, const Cvn::Color& color, bool flag);
// The transform's three axes from its position, each in its axis colour tinted a fifth of the
// way towards tint.
void UtilDrawAxes(const Transform& t, float length, const Cvn::Color& tint);

// Orthonormalises the local matrix keeping the direction of its y row, then scales its rows x,
// y and z by the components of scale; the transform is marked dirty.
void SetLocalScale(RndTransformable* t, const Vector3& scale);

// The vertical field of view (radians) that a horizontal one gives on a screen of that height
// over width: 2·atan(aspect·tan(fov / 2)).
float ConvertFov(float fov, float aspect);

class RndBitmap;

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

// Registers ResourceFactory for the image and movie extensions, and the script functions
// "find_environ" and "group_owner".
void RndUtlPreInit();
void RndUtlInit();
// Lets go of the debug sphere's resources.
void RndUtlTerminate();

// Reverses the bytes of every 32-bit pixel word.
void EndianSwapBitmap(RndBitmap& b);
