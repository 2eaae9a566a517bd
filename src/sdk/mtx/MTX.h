// MTX: the graphics library's matrix and vector functions. Matrices are 3 x 4 (rotation and
// scale in the left 3 x 3, translation in the last column) and map column vectors: a point p
// goes to m * (p, 1). Angles in radians unless a name says degrees.
#pragma once

#include <cstdint>

#include "sdk/gx/GXStruct.h"

void PSMTXIdentity(Mtx m);
void PSMTXCopy(const Mtx src, Mtx dst);
// ab = a * b (b first, then a); ab may be a or b.
void PSMTXConcat(const Mtx a, const Mtx b, Mtx ab);
// 0 when the matrix cannot be inverted (inv is then untouched), 1 otherwise.
uint32_t PSMTXInverse(const Mtx src, Mtx inv);
// The transpose of the inverse of the 3 x 3 part (for normals), translation 0.
uint32_t PSMTXInvXpose(const Mtx src, Mtx invX);
// The 3 x 3 part transposed, translation 0.
void PSMTXTranspose(const Mtx src, Mtx xpose);
void PSMTXRotRad(Mtx m, char axis, float rad);
void PSMTXRotAxisRad(Mtx m, const Vec* axis, float rad);
void PSMTXTrans(Mtx m, float x, float y, float z);
void PSMTXScale(Mtx m, float x, float y, float z);
void PSMTXMultVec(const Mtx m, const Vec* src, Vec* dst);
// Without the translation.
void PSMTXMultVecSR(const Mtx m, const Vec* src, Vec* dst);

// A camera looking from `camPos` at `target`, its up towards `camUp`.
void C_MTXLookAt(Mtx m, const Vec* camPos, const Vec* camUp, const Vec* target);
// Projections with the graphics processor's depth: clip z runs from -w at the near plane to 0 at
// the far one.
void C_MTXPerspective(Mtx44 m, float fovYDegrees, float aspect, float n, float f);
void C_MTXFrustum(Mtx44 m, float t, float b, float l, float r, float n, float f);
void C_MTXOrtho(Mtx44 m, float t, float b, float l, float r, float n, float f);
// Texture projections of a light: eye space to texture coordinates, scaled and moved.
void C_MTXLightPerspective(Mtx m, float fovYDegrees, float aspect, float scaleS, float scaleT, float transS,
                           float transT);
void C_MTXLightFrustum(Mtx m, float t, float b, float l, float r, float n, float scaleS, float scaleT, float transS,
                       float transT);
void C_MTXLightOrtho(Mtx m, float t, float b, float l, float r, float scaleS, float scaleT, float transS,
                     float transT);

void MTX44Identity(Mtx44 m);
void MTX44Copy(const Mtx44 src, Mtx44 dst);

void PSVECAdd(const Vec* a, const Vec* b, Vec* ab);
void PSVECSubtract(const Vec* a, const Vec* b, Vec* aMinusB);
void PSVECScale(const Vec* src, Vec* dst, float scale);
// A zero vector stays zero.
void PSVECNormalize(const Vec* src, Vec* unit);
float PSVECMag(const Vec* v);
float PSVECDotProduct(const Vec* a, const Vec* b);
void PSVECCrossProduct(const Vec* a, const Vec* b, Vec* axb);
// The direction `src` takes off a surface of normal `normal`, normalised.
void C_VECReflect(const Vec* src, const Vec* normal, Vec* dst);
// The half-angle vector between the two directions (both towards the surface), normalised.
void C_VECHalfAngle(const Vec* a, const Vec* b, Vec* half);
