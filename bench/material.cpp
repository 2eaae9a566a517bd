// Material paths: what a material animator writes every frame, the shader options every draw
// preparation asks for, and reading a material's part from a scene file.
#include <benchmark/benchmark.h>

#include <string>

#include "render/Flare.h"
#include "render/DefaultShaderOpts.h"
#include "render/Mat.h"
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
