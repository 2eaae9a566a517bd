// Material paths: what a material animator writes every frame, the shader options every draw
// preparation asks for, and reading a material's part from a scene file.
#include <benchmark/benchmark.h>

#include <string>

#include "render/Flare.h"
#include "render/DefaultShaderOpts.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/MultiMesh.h"
#include "render/ParticleSys.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "script/Dir.h"
#include "util/MemStream.h"

namespace {

// The colour and the alpha by property, as a keyed animation sets them.
void BM_MatColorAlphaWrite(benchmark::State& state) {
  RndMat m;
  const Symbol color("color"), alpha("alpha");
  int i = 0;
  for (auto _ : state) {
    m.SetProperty(color, DataNode(i & 0xFFFFFF));
    m.SetProperty(alpha, DataNode(float(i & 0xFF) / 255.0f));
    i++;
  }
  benchmark::DoNotOptimize(m.Dirty());
}
BENCHMARK(BM_MatColorAlphaWrite);

void BM_DefaultShaderOptions(benchmark::State& state) {
  RndMat m;
  RndFlare flare;
  flare.SetMat(&m);
  for (auto _ : state) {
    m.SetShaderOptions(GetDefaultMatShaderOpts(&flare, &m));
    benchmark::DoNotOptimize(m.ShaderOptions());
  }
}
BENCHMARK(BM_DefaultShaderOptions);

// The same asked of any object, which finds the object's class first; beside it, finding the
// class by the four casts alone, as that call did before.
MatShaderOptions ByCasts(const Cvn::Object* o, RndMat* mat) {
  if (const auto* mesh = dynamic_cast<const RndMesh*>(o)) return GetDefaultMatShaderOpts(mesh, mat);
  if (const auto* mm = dynamic_cast<const RndMultiMesh*>(o)) return GetDefaultMatShaderOpts(mm, mat);
  if (const auto* ps = dynamic_cast<const RndParticleSys*>(o)) return GetDefaultMatShaderOpts(ps, mat);
  if (const auto* flare = dynamic_cast<const RndFlare*>(o)) return GetDefaultMatShaderOpts(flare, mat);
  return MatShaderOptions();
}

template <MatShaderOptions (*kFind)(const Cvn::Object*, RndMat*)>
void AnyObject(benchmark::State& state) {
  RndMat m;
  RndFlare flare;
  flare.SetMat(&m);
  const Cvn::Object* o = &flare;
  for (auto _ : state) {
    benchmark::DoNotOptimize(o);
    m.SetShaderOptions(kFind(o, &m));
    benchmark::DoNotOptimize(m.ShaderOptions());
  }
}
void BM_DefaultShaderOptionsAnyObject(benchmark::State& state) { AnyObject<GetDefaultMatShaderOpts>(state); }
void BM_DefaultShaderOptionsByCasts(benchmark::State& state) { AnyObject<ByCasts>(state); }
BENCHMARK(BM_DefaultShaderOptionsAnyObject);
BENCHMARK(BM_DefaultShaderOptionsByCasts);

// A current-form part naming four textures and a next pass of its directory.
void BM_MatLoad(benchmark::State& state) {
  ObjectDir dir;
  dir.SetName("bench", &dir);
  for (const char* name : {"diffuse.tex", "normal.tex", "specular.tex", "rim.tex"}) (new RndTex)->SetName(name, &dir);
  RndMat* next = new RndMat;
  next->SetName("next.mat", &dir);
  RndMat* src = new RndMat;
  src->SetName("src.mat", &dir);
  src->SetDiffuseTex(dir.Find<RndTex>("diffuse.tex", false));
  src->SetNormalMap(dir.Find<RndTex>("normal.tex", false));
  src->SetSpecularMap(dir.Find<RndTex>("specular.tex", false));
  src->SetProperty(Symbol("rim_map"), DataNode(static_cast<Cvn::Object*>(dir.Find<RndTex>("rim.tex", false))));
  src->SetNextPass(next);
  MemStream part;
  src->Save(part);
  RndMat* m = new RndMat;
  m->SetName("m.mat", &dir);
  for (auto _ : state) {
    part.Seek(0, BinStream::kSeekBegin);
    m->Load(part);
  }
  benchmark::DoNotOptimize(m->NextPass());
}
BENCHMARK(BM_MatLoad);

}  // namespace
