// Utl: the renderer's free helpers: the draw and poll orders, and the debug shapes of the
// highlights.
#pragma once

#include "math/Color.h"
#include "math/Mtx.h"
#include "math/Vec.h"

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
