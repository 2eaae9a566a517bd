// The default shader options of a material for what draws it, by the drawing class's own type:
// the callers that know their type ask nothing of the object's (GetDefaultMatShaderOpts in Utl.h
// takes any object and finds its type first).
#pragma once

struct MatShaderOptions;

class RndMat;
class RndMesh;
class RndMultiMesh;
class RndParticleSys;
class RndFlare;

MatShaderOptions GetDefaultMatShaderOpts(const RndMesh* mesh, RndMat* mat);
MatShaderOptions GetDefaultMatShaderOpts(const RndMultiMesh* mm, RndMat* mat);
MatShaderOptions GetDefaultMatShaderOpts(const RndParticleSys* ps, RndMat* mat);
MatShaderOptions GetDefaultMatShaderOpts(const RndFlare* flare, RndMat* mat);
