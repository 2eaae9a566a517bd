// Object hot paths: a message through a three-level handler chain, an export to ten sinks, and
// property reads and writes through a two-element path.
#include <benchmark/benchmark.h>

#include <vector>

#include "math/Vec.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/PropSync.h"

namespace {

// Three levels, each with handlers and properties of its own, as classes of later subsystems
// have; the benchmarks send what only the bottom of the chain answers.
class Level1 : public virtual Cvn::Object {
  OBJ_CLASS(Level1)
  int mA = 0, mB = 0;
  float mC = 0;
};
class Level2 : public Level1 {
  OBJ_CLASS(Level2)
  int mD = 0, mE = 0;
  Vector3 mPos;
};
class Level3 : public Level2, public MsgSource {
  OBJ_CLASS(Level3)
  int mTicks = 0;
  float mF = 0;
};

BEGIN_HANDLERS(Level1)
  HANDLE_EXPR(get_a, mA)
  HANDLE_EXPR(get_b, mB)
  HANDLE_ACTION(clear_a, mA = 0)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(Level1)
  SYNC_PROP(a, mA)
  SYNC_PROP(b, mB)
  SYNC_PROP(c, mC)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

BEGIN_HANDLERS(Level2)
  HANDLE_EXPR(get_d, mD)
  HANDLE_EXPR(get_e, mE)
  HANDLE_ACTION(clear_d, mD = 0)
  HANDLE_ACTION(clear_e, mE = 0)
  HANDLE_SUPERCLASS(Level1)
END_HANDLERS

BEGIN_PROPSYNCS(Level2)
  SYNC_PROP(d, mD)
  SYNC_PROP(e, mE)
  SYNC_PROP(pos, mPos)
  SYNC_SUPERCLASS(Level1)
END_PROPSYNCS

BEGIN_HANDLERS(Level3)
  HANDLE_ACTION(tick, mTicks++)
  HANDLE_EXPR(ticks, mTicks)
  HANDLE_ACTION(reset, mTicks = 0)
  HANDLE_SUPERCLASS(Level2)
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(Level3)
  SYNC_PROP(ticks, mTicks)
  SYNC_PROP(f, mF)
  SYNC_SUPERCLASS(Level2)
END_PROPSYNCS

// Answered by Cvn::Object, last of its common messages.
void BM_HandleThreeLevelsToObject(benchmark::State& state) {
  Level3 obj;
  Message msg(Symbol("get_type"));
  for (auto _ : state) benchmark::DoNotOptimize(obj.Handle(msg, false));
}
BENCHMARK(BM_HandleThreeLevelsToObject);

// Nobody answers: the whole chain, then the export to no sinks.
void BM_HandleThreeLevelsUnanswered(benchmark::State& state) {
  Level3 obj;
  Message msg(Symbol("nobody_answers"));
  for (auto _ : state) benchmark::DoNotOptimize(obj.Handle(msg, false));
}
BENCHMARK(BM_HandleThreeLevelsUnanswered);

void BM_ExportToTenSinks(benchmark::State& state) {
  Level3 src;
  std::vector<Level3> sinks(10);
  bool events = state.range(0) != 0;
  for (Level3& s : sinks) src.AddSink(&s, events ? Symbol("tick") : Symbol());
  Message msg(Symbol("tick"), DataNode(1));
  for (auto _ : state) src.Export(msg, false);
  benchmark::DoNotOptimize(sinks[9].mTicks);
}
BENCHMARK(BM_ExportToTenSinks)->Arg(0)->Arg(1)->ArgName("event_sinks");

void BM_PropertyGetTwoElementPath(benchmark::State& state) {
  Level3 obj;
  obj.mPos.Set(1, 2, 3);
  DataArrayPtr path(DataNode(Symbol("pos")), DataNode(Symbol("y")));
  for (auto _ : state) benchmark::DoNotOptimize(obj.Property(path.Ptr(), false)->LiteralFloat());
}
BENCHMARK(BM_PropertyGetTwoElementPath);

void BM_PropertySetTwoElementPath(benchmark::State& state) {
  Level3 obj;
  DataArrayPtr path(DataNode(Symbol("pos")), DataNode(Symbol("y")));
  DataNode v(2.5f);
  for (auto _ : state) obj.SetProperty(path.Ptr(), v);
  benchmark::DoNotOptimize(obj.mPos.y);
}
BENCHMARK(BM_PropertySetTwoElementPath);

// A typed value no class claims, read by name.
void BM_PropertyGetTypedValue(benchmark::State& state) {
  Level3 obj;
  obj.SetProperty(Symbol("score"), DataNode(5));
  Symbol score("score");
  for (auto _ : state) benchmark::DoNotOptimize(obj.Property(score, false)->LiteralInt());
}
BENCHMARK(BM_PropertyGetTypedValue);

void BM_FindObject(benchmark::State& state) {
  ObjectDir dir;
  std::vector<Cvn::Object*> objs;
  for (int i = 0; i < 1000; i++) {
    objs.push_back(new Cvn::Object);
    objs.back()->SetName(MakeString("object%d", i), &dir);
  }
  const char* name = "object517";
  for (auto _ : state) benchmark::DoNotOptimize(dir.FindObject(name, false));
}
BENCHMARK(BM_FindObject);

}  // namespace
