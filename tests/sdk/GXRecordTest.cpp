// The recorded command list on the null executor, stepped by hand: state records that replay to
// the CPU's state, vertex data checked against its format, display lists in the graphics
// processor's encoding, breakpoints and draw-sync tokens.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXInternal.h"
#include "sdk/vi/VI.h"
#include "support/HostNoticeCatcher.h"

namespace {

alignas(32) uint8_t gRecordFifo[0x1000];
alignas(32) uint8_t gRecordXfb[32];

class GXRecord : public testing::Test {
 protected:
  void SetUp() override {
    GXHostSetManualGpu(true);
    GXInit(gRecordFifo, sizeof(gRecordFifo));
    GXHostKeepCommands(true);
  }
  void TearDown() override {
    GXDisableBreakPt();
    GXSetBreakPtCallback(nullptr);
    GXSetDrawSyncCallback(nullptr);
    GXHostStepGpu();
    GXHostKeepCommands(false);
    GXHostSetManualGpu(false);
  }

  // The records of the frame the display copy ended.
  static std::vector<gx::Record> Records(const std::vector<uint8_t>& list) {
    std::vector<gx::Record> out;
    gx::RecordReader reader(list.data(), list.size());
    gx::Record r;
    while (reader.Next(r)) out.push_back(r);
    EXPECT_FALSE(reader.Damaged());
    return out;
  }

  static void PosColorFormat() {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  }

  static int Raised;
  static std::vector<uint16_t> Tokens;
};
int GXRecord::Raised = 0;
std::vector<uint16_t> GXRecord::Tokens;

}  // namespace

TEST_F(GXRecord, StateRecordsReplayToTheStateTheCpuHadAtEachDraw) {
  PosColorFormat();
  GXSetTevColorIn(GX_TEVSTAGE3, GX_CC_C0, GX_CC_TEXC, GX_CC_RASA, GX_CC_KONST);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
  GXSetTevColor(GX_TEVREG1, GXColor{1, 2, 3, 4});
  Mtx m = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  GXLoadPosMtxImm(m, GX_PNMTX3);
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
  for (int i = 0; i < 3; i++) {
    GXPosition3f32(float(i), 0, 0);
    GXColor1u32(0xFF00FFFF);
  }
  GXEnd();
  gx::State atDraw = gx::Rec().cpu;
  GXSetZMode(GX_FALSE, GX_NEVER, GX_FALSE);  // after the draw: must not show at it
  GXCopyDisp(gRecordXfb, GX_TRUE);
  GXHostStepGpu();

  std::vector<uint8_t> frame = GXHostKeptFrame();
  gx::State replay;
  gx::DefaultState(replay);
  bool sawDraw = false;
  for (const gx::Record& r : Records(frame)) {
    if (r.op == gx::kOpState) { ASSERT_TRUE(gx::ApplyState(replay, r)); }
    if (r.op == gx::kOpDraw) {
      sawDraw = true;
      EXPECT_EQ(std::memcmp(&replay, &atDraw, sizeof(gx::State)), 0);
    }
  }
  EXPECT_TRUE(sawDraw);
  EXPECT_EQ(replay.zEnable, 0);
  EXPECT_EQ(std::memcmp(&replay, &gx::Rec().cpu, sizeof(gx::State)), 0);
}

// Each state call sets the fields it names, each byte in its place, and marks them: the kept
// records replay to the same state.
TEST_F(GXRecord, StateCallsSetTheFieldsTheyNameAndSendThem) {
  PosColorFormat();
  alignas(32) static uint8_t positions[64];
  GXSetArray(GX_VA_POS, positions, 12);
  GXSetChanCtrl(GX_COLOR1A1, GX_TRUE, GX_SRC_VTX, GX_SRC_REG, GX_LIGHT3 | GX_LIGHT5, GX_DF_CLAMP, GX_AF_SPOT);
  GXSetChanMatColor(GX_COLOR0A0, GXColor{9, 8, 7, 6});
  GXSetChanMatColor(GX_ALPHA0, GXColor{1, 1, 1, 200});
  GXSetChanAmbColor(GX_COLOR1, GXColor{11, 12, 13, 14});
  GXSetTexCoordGen2(GX_TEXCOORD3, GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX2, GX_TRUE, GX_PTTEXMTX1);
  GXSetTevIndirect(GX_TEVSTAGE2, GX_INDTEXSTAGE1, GX_ITF_5, GX_ITB_ST, GX_ITM_1, GX_ITW_16, GX_ITW_32, GX_TRUE,
                   GX_FALSE, GX_ITBA_S);
  GXSetTevColorS10(GX_TEVREG2, GXColorS10{-2000, 500, -7, 1023});
  GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_SUB, GX_TB_ADDHALF, GX_CS_SCALE_4, GX_FALSE, GX_TEVREG1);
  GXSetFog(GX_FOG_PERSP_EXP, 1.5f, 90, 0.25f, 400, GXColor{4, 3, 2, 1});
  GXSetVtxAttrFmt(GX_VTXFMT5, GX_VA_TEX1, GX_TEX_S, GX_S16, 7);
  GXBegin(GX_POINTS, GX_VTXFMT0, 1);
  GXPosition3f32(0, 0, 0);
  GXColor1u32(0);
  GXEnd();
  GXCopyDisp(gRecordXfb, GX_TRUE);
  GXHostStepGpu();

  const gx::State& s = gx::Rec().cpu;
  EXPECT_EQ(s.arrays[GX_VA_POS].base, positions);
  EXPECT_EQ(s.arrays[GX_VA_POS].stride, 12u);
  for (int c : {1, 3}) {
    const gx::ChanCtrl& ch = s.chan[c];
    EXPECT_EQ(std::vector<int>({ch.enable, ch.ambSrc, ch.matSrc, ch.diffFn, ch.attnFn, ch.lightMask}),
              std::vector<int>({1, GX_SRC_VTX, GX_SRC_REG, GX_DF_CLAMP, GX_AF_SPOT, GX_LIGHT3 | GX_LIGHT5}));
  }
  auto color = [](GXColor c) { return std::vector<int>{c.r, c.g, c.b, c.a}; };
  EXPECT_EQ(color(s.matColor[0]), (std::vector<int>{9, 8, 7, 200}));
  EXPECT_EQ(color(s.ambColor[1]), (std::vector<int>{11, 12, 13, 0}));
  const gx::TexGen& tg = s.texGen[GX_TEXCOORD3];
  EXPECT_EQ(std::vector<int>({tg.type, tg.src, tg.mtx, tg.normalize, tg.postMtx}),
            std::vector<int>({GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX2, 1, GX_PTTEXMTX1 - GX_PTTEXMTX0}));
  const gx::TevStage& t = s.tev[GX_TEVSTAGE2];
  EXPECT_EQ(std::vector<int>({t.indStage, t.indFormat, t.indBias, t.indMtx, t.indWrapS, t.indWrapT, t.indAddPrev,
                              t.indUtcLod, t.indAlpha}),
            std::vector<int>({GX_INDTEXSTAGE1, GX_ITF_5, GX_ITB_ST, GX_ITM_1, GX_ITW_16, GX_ITW_32, 1, 0, GX_ITBA_S}));
  const gx::TevStage& op = s.tev[GX_TEVSTAGE1];
  EXPECT_EQ(std::vector<int>({op.colorOp, op.colorBias, op.colorScale, op.colorClamp, op.colorOut}),
            std::vector<int>({GX_TEV_SUB, GX_TB_ADDHALF, GX_CS_SCALE_4, 0, GX_TEVREG1}));
  const GXColorS10& reg = s.tevReg[GX_TEVREG2 & 3];
  EXPECT_EQ(std::vector<int>({reg.r, reg.g, reg.b, reg.a}), std::vector<int>({-1024, 500, -7, 1023}));
  EXPECT_EQ(s.fogType, uint32_t(GX_FOG_PERSP_EXP));
  EXPECT_EQ(std::vector<float>({s.fogStart, s.fogEnd, s.fogNear, s.fogFar}), std::vector<float>({1.5f, 90, 0.25f, 400}));
  EXPECT_EQ(color(s.fogColor), (std::vector<int>{4, 3, 2, 1}));
  const gx::AttrFmt& f = s.vat[GX_VTXFMT5][GX_VA_TEX1];
  EXPECT_EQ(std::vector<int>({f.cnt, f.type, f.frac}), std::vector<int>({GX_TEX_S, GX_S16, 7}));

  gx::State replay;
  gx::DefaultState(replay);
  std::vector<uint8_t> frame = GXHostKeptFrame();
  for (const gx::Record& r : Records(frame)) {
    if (r.op == gx::kOpState) { ASSERT_TRUE(gx::ApplyState(replay, r)); }
  }
  EXPECT_EQ(std::memcmp(&replay, &s, sizeof(gx::State)), 0);
}

// What goes over between two draw-sync tokens: the offsets of the state records.
static std::vector<size_t> StateBetweenTokens(const std::vector<gx::Record>& records) {
  std::vector<size_t> offsets;
  int tokens = 0;
  for (const gx::Record& r : records) {
    if (r.op == gx::kOpDrawSync) tokens++;
    if (r.op == gx::kOpState && tokens == 1) offsets.push_back(gx::ReadPayload<uint16_t>(r.payload));
  }
  return offsets;
}

TEST_F(GXRecord, OnlyStateThatDiffersFromWhatTheProcessorHoldsIsRecorded) {
  alignas(32) static uint8_t texels[64] = {};
  GXTexObj obj;
  GXInitTexObj(&obj, texels, 4, 4, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
  // A material as a renderer programs it, once to be sent and then again unchanged.
  auto program = [&] {
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    GXSetChanMatColor(GX_COLOR0A0, GXColor{10, 20, 30, 40});
    GXSetCullMode(GX_CULL_BACK);
  };
  program();
  GXSetDrawSync(1);
  program();
  // A change undone before the next record, and a value set to what it was: nothing.
  GXSetZMode(GX_FALSE, GX_NEVER, GX_FALSE);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXSetNumChans(gx::Rec().cpu.numChans);
  GXLoadTexObj(&obj, GX_TEXMAP1);
  GXSetDrawSync(2);
  GXSetTevColor(GX_TEVREG2, GXColor{1, 2, 3, 4});
  GXCopyDisp(gRecordXfb, GX_TRUE);
  GXHostStepGpu();

  std::vector<uint8_t> frame = GXHostKeptFrame();
  std::vector<gx::Record> records = Records(frame);
  // A texture load goes over even unchanged: it tells the executor to take the texture afresh.
  EXPECT_EQ(StateBetweenTokens(records), (std::vector<size_t>{offsetof(gx::State, texMap) + sizeof(GXTexObj)}));
  gx::State replay;
  gx::DefaultState(replay);
  for (const gx::Record& r : records) {
    if (r.op == gx::kOpState) { ASSERT_TRUE(gx::ApplyState(replay, r)); }
  }
  // The state set after the last token went over before the copy.
  EXPECT_EQ(std::memcmp(&replay, &gx::Rec().cpu, sizeof(gx::State)), 0);
  EXPECT_EQ(replay.tevReg[GX_TEVREG2 & 3].b, 3);
}

TEST_F(GXRecord, ADrawWhoseVertexDataDoesNotFitItsFormatIsDroppedWithANotice) {
  HostNoticeCatcher notices;
  PosColorFormat();
  GXBegin(GX_QUADS, GX_VTXFMT0, 4);
  for (int i = 0; i < 3; i++) {
    GXPosition3f32(0, 0, 0);
    GXColor1u32(0);
  }
  GXEnd();
  GXCopyDisp(gRecordXfb, GX_FALSE);
  GXHostStepGpu();
  EXPECT_TRUE(notices.Saw("a draw of 4 vertices took 48 bytes of vertex data where its format needs 64"));
  for (const gx::Record& r : Records(GXHostKeptFrame())) EXPECT_NE(r.op, gx::kOpDraw);
}

TEST_F(GXRecord, DisplayListsHoldPrimitivesInTheGraphicsProcessorsEncoding) {
  // Four of the same 8-bit index a vertex: positions, normals, colours, texture coordinates.
  GXClearVtxDesc();
  for (uint32_t a : {GX_VA_POS, GX_VA_NRM, GX_VA_CLR0, GX_VA_TEX0}) GXSetVtxDesc(a, GX_INDEX8);
  alignas(32) uint8_t list[64];
  std::memset(list, 0xEE, sizeof(list));
  GXBeginDisplayList(list, sizeof(list));
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
  for (uint8_t i : {0, 1, 2}) {
    for (int k = 0; k < 4; k++) GXPosition1x8(i);
  }
  GXEnd();
  uint32_t size = GXEndDisplayList();
  EXPECT_EQ(size, 32u);
  const uint8_t expected[] = {0x90, 0x00, 0x03, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2};
  EXPECT_EQ(std::vector<uint8_t>(list, list + sizeof(expected)), std::vector<uint8_t>(expected, expected + sizeof(expected)));
  for (uint32_t i = sizeof(expected); i < 32; i++) EXPECT_EQ(list[i], 0) << i;
  EXPECT_EQ(list[32], 0xEE);

  // 256 vertices and more take 16-bit indices, big-endian.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
  GXBeginDisplayList(list, sizeof(list));
  GXBegin(GX_POINTS, GX_VTXFMT2, 1);
  GXPosition1x16(0x0123);
  GXEnd();
  EXPECT_EQ(GXEndDisplayList(), 32u);
  EXPECT_EQ(std::vector<uint8_t>(list, list + 5), (std::vector<uint8_t>{0xBA, 0x00, 0x01, 0x01, 0x23}));

  // A list that outgrows its buffer keeps nothing.
  GXBeginDisplayList(list, 8);
  GXBegin(GX_POINTS, GX_VTXFMT0, 4);
  for (int i = 0; i < 4; i++) GXPosition1x16(uint16_t(i));
  GXEnd();
  EXPECT_EQ(GXEndDisplayList(), 0u);
  // Recording goes on into the command list afterwards.
  GXInvalidateVtxCache();
  GXCopyDisp(gRecordXfb, GX_FALSE);
  GXHostStepGpu();
  std::vector<gx::Record> records = Records(GXHostKeptFrame());
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[records.size() - 2].op, gx::kOpInvalidateVtx);
}

TEST_F(GXRecord, TheGraphicsProcessorHaltsAtTheBreakpointRaisingItOnceAnArming) {
  Raised = 0;
  GXSetBreakPtCallback([] { Raised++; });
  GXInvalidateTexAll();
  void* first;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &first);
  GXPixModeSync();
  GXInvalidateVtxCache();
  void* second;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &second);
  GXEnableBreakPt(first);
  EXPECT_EQ(GXHostStepGpu(), 0);  // nothing handed over yet
  GXFlush();
  EXPECT_EQ(GXHostStepGpu(), 1);  // the record before the breakpoint
  EXPECT_TRUE(GXHostGpuHalted());
  EXPECT_EQ(Raised, 1);
  EXPECT_EQ(GXHostStepGpu(), 0);
  EXPECT_EQ(Raised, 1);
  void* read;
  GXGetFifoPtrs(GXGetCPUFifo(), &read, nullptr);
  EXPECT_EQ(read, first);
  // Moved: it runs to the next one and raises it.
  GXEnableBreakPt(second);
  EXPECT_EQ(GXHostStepGpu(), 2);
  EXPECT_EQ(Raised, 2);
  GXDisableBreakPt();
  EXPECT_FALSE(GXHostGpuHalted());
  GXCopyDisp(gRecordXfb, GX_FALSE);
  EXPECT_EQ(GXHostStepGpu(), 1);
  EXPECT_EQ(Raised, 2);
}

TEST_F(GXRecord, DrawSyncTokensRaiseTheirInterruptWhenReached) {
  Tokens.clear();
  GXSetDrawSyncCallback([](uint16_t token) { Tokens.push_back(token); });
  GXSetDrawSync(0x1234);
  GXSetDrawSync(0);
  EXPECT_TRUE(Tokens.empty());  // recorded, not yet run
  GXHostStepGpu();
  EXPECT_TRUE(Tokens.empty());  // not handed over
  GXFlush();
  GXHostStepGpu();
  EXPECT_EQ(Tokens, (std::vector<uint16_t>{0x1234, 0}));
  EXPECT_EQ(GXReadDrawSync(), 0);
}

// The graphics thread is handed the chunks a frame fills as they fill, but woken for them once,
// at the frame's flush; it finds them all then.
TEST(GXHandOver, AFrameWakesTheGraphicsThreadOnceHoweverManyChunksItFills) {
  GXHostSetManualGpu(false);
  GXInit(gRecordFifo, sizeof(gRecordFifo));
  GXHostKeepCommands(true);  // recorded, not discarded
  for (int frame = 0; frame < 3; frame++) {
    uint64_t before = GXHostGpuWakeups();
    // 60,000 register records of 16 bytes: several chunks.
    for (int i = 0; i < 60000; i++) GXSetTevColor(GX_TEVREG0, GXColor{uint8_t(i), uint8_t(frame), 0, 255});
    GXDrawDone();
    EXPECT_TRUE(GXHostGpuIdle());
    EXPECT_LE(GXHostGpuWakeups() - before, 1u) << "frame " << frame;
  }
  GXHostKeepCommands(false);
}

namespace {
std::vector<uint16_t> gQuietTokens;
}  // namespace

// Frames nobody reads, unpaced, go over without waking the graphics thread at each display copy:
// it is woken once a few wait. Paced, each wakes it (the frame queue waits on it after a frame or
// two). Either way a draw done finds every frame run, their tokens raised in order.
TEST(GXHandOver, UnpacedFramesNobodyReadsWakeTheGraphicsThreadOnceAFewWait) {
  GXHostSetManualGpu(false);
  const GXHostExecutorKind was = GXHostRunningExecutor();
  const bool wasPaced = VIHostPaced();
  GXHostSetExecutor(kGXHostNull);
  GXInit(gRecordFifo, sizeof(gRecordFifo));
  GXDrawDone();
  ASSERT_TRUE(GXHostCommandsDiscarded());
  GXSetDrawSyncCallback([](uint16_t token) { gQuietTokens.push_back(token); });
  constexpr int kFrames = 12;
  for (bool paced : {false, true}) {
    SCOPED_TRACE(paced ? "paced" : "unpaced");
    VISetPaced(paced);
    gQuietTokens.clear();
    std::vector<uint16_t> expected;
    uint64_t before = GXHostGpuWakeups();
    for (int frame = 0; frame < kFrames; frame++) {
      GXSetDrawSync(uint16_t(frame + 1));
      GXCopyDisp(gRecordXfb, GX_FALSE);
      expected.push_back(uint16_t(frame + 1));
      if (paced) {
        // Handed over at once: the thread takes the frame with nobody waiting on it, however
        // slowly it is scheduled.
        bool taken = GXHostGpuIdle();
        for (int i = 0; i < 5000 && !taken; i++) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          taken = GXHostGpuIdle();
        }
        EXPECT_TRUE(taken) << "frame " << frame;
      } else {
        // Time for a woken thread to run the frame and sleep again.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    GXDrawDone();
    EXPECT_EQ(gQuietTokens, expected);
    // A busy thread is woken less often, never more: the count holds on a loaded machine.
    if (!paced) {
      EXPECT_LE(GXHostGpuWakeups() - before, uint64_t(kFrames / 2));
    }
  }
  GXSetDrawSyncCallback(nullptr);
  GXHostSetExecutor(was);
  VISetPaced(wasPaced);
}

// ---- Frames nobody reads ------------------------------------------------------------------------

namespace {

// The null executor stepped by hand, keeping nothing: the commands are discarded.
class GXDiscard : public GXRecord {
 protected:
  void SetUp() override {
    GXRecord::SetUp();
    GXHostKeepCommands(false);
  }

  static void Quad(float x) {
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    for (int i = 0; i < 4; i++) {
      GXPosition3f32(x + float(i & 1), float(i >> 1), 0);
      GXColor1u32(0xFF8040FF);
    }
    GXEnd();
  }

  // Frame `f` of a run: state set in the first frame only, state every frame sets, and state
  // each frame changes, then a quad, a token and the display copy.
  static void Frame(int f) {
    if (f == 0) {
      GXClearVtxDesc();
      GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
      GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
      GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
      GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
      GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
      GXSetTevColor(GX_TEVREG1, GXColor{1, 2, 3, 4});
    }
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    Mtx m = {{1, 0, 0, float(f)}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GXLoadPosMtxImm(m, GX_PNMTX0);
    GXSetTevColor(GX_TEVREG0, GXColor{uint8_t(f), 0, 0, 255});
    Quad(float(f));
    GXSetDrawSync(uint16_t(f));
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    GXCopyDisp(gRecordXfb, GX_TRUE);
    GXHostStepGpu();
  }

  // The state at each draw of a kept frame.
  static std::vector<gx::State> StatesAtDraws(const std::vector<uint8_t>& frame) {
    std::vector<gx::State> out;
    gx::State s;
    gx::DefaultState(s);
    gx::RecordReader reader(frame.data(), frame.size());
    gx::Record r;
    while (reader.Next(r)) {
      if (r.op == gx::kOpState) { EXPECT_TRUE(gx::ApplyState(s, r)); }
      if (r.op == gx::kOpDraw) out.push_back(s);
    }
    return out;
  }

  // Four frames kept from frame `keepFrom` (0 to 2) on: the kept frames 2 and 3.
  static std::pair<std::vector<uint8_t>, std::vector<uint8_t>> Run(int keepFrom) {
    GXInit(gRecordFifo, sizeof(gRecordFifo));
    GXHostKeepCommands(false);
    std::vector<uint8_t> second;
    for (int f = 0; f < 4; f++) {
      if (f == keepFrom) GXHostKeepCommands(true);
      EXPECT_EQ(GXHostCommandsDiscarded(), f < keepFrom) << f;
      Frame(f);
      if (f == 2) second = GXHostKeptFrame();
    }
    std::vector<uint8_t> third = GXHostKeptFrame();
    GXHostKeepCommands(false);
    return {second, third};
  }
};

}  // namespace

TEST_F(GXDiscard, OnlySyncsAndCopiesGoOverWhileTheStateAndTheCountsStayAsIfAllHadRun) {
  ASSERT_TRUE(GXHostCommandsDiscarded());
  GXHostStats before = GXHostGetStats();
  Raised = 0;
  Tokens.clear();
  GXSetBreakPtCallback([] { Raised++; });
  GXSetDrawSyncCallback([](uint16_t token) { Tokens.push_back(token); });
  void* start;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &start);
  Frame(0);
  GXSetViewport(1, 2, 300, 200, 0, 1);
  alignas(32) static uint8_t list[64];
  GXCallDisplayList(list, sizeof(list));
  GXInvalidateVtxCache();
  Quad(5);
  void* afterDraws;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &afterDraws);
  // A token, then a breakpoint before the texture copy: both are reached.
  GXSetDrawSync(0x1234);
  void* beforeCopy;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &beforeCopy);
  GXCopyTex(list, GX_FALSE);
  GXEnableBreakPt(beforeCopy);
  GXFlush();
  GXHostStepGpu();
  EXPECT_TRUE(GXHostGpuHalted());
  EXPECT_EQ(Raised, 1);
  EXPECT_EQ(Tokens, (std::vector<uint16_t>{0, 0x1234}));
  EXPECT_EQ(GXReadDrawSync(), 0x1234);
  GXDisableBreakPt();
  GXDrawDone();
  void* read;
  void* write;
  GXGetFifoPtrs(GXGetCPUFifo(), &read, &write);
  EXPECT_EQ(read, write);
  EXPECT_TRUE(GXHostGpuIdle());
  // The draws, the list and the state recorded nothing: only the syncs and copies moved the FIFO.
  EXPECT_LT(static_cast<uint8_t*>(afterDraws) - static_cast<uint8_t*>(start), 64);
  GXHostStats after = GXHostGetStats();
  EXPECT_EQ(after.draws - before.draws, 2);
  EXPECT_EQ(after.copies - before.copies, 2);
  // The CPU's state is what was set.
  float v[6];
  GXGetViewportv(v);
  EXPECT_EQ(v[2], 300);
  EXPECT_EQ(gx::Rec().cpu.blendDst, GX_BL_INVSRCALPHA);
  // A draw that does not fit its format is still refused with its notice.
  HostNoticeCatcher notices;
  GXBegin(GX_QUADS, GX_VTXFMT0, 4);
  GXPosition3f32(0, 0, 0);
  GXEnd();
  EXPECT_TRUE(notices.Saw("a draw of 4 vertices took 12 bytes of vertex data where its format needs 64"));
  EXPECT_EQ(GXHostGetStats().draws, after.draws);
}

TEST_F(GXDiscard, KeepingTurnedOnMidRunKeepsWhatARunThatKeptAllAlongKept) {
  auto [allSecond, allThird] = Run(0);
  auto [lateSecond, lateThird] = Run(2);
  // The first frame kept after discarded ones holds every state its draw needs, the state set
  // only in the first, discarded frame among it: the same as where every frame was recorded
  // (its first records may differ, the state set while nobody read going over with them).
  std::vector<gx::State> all = StatesAtDraws(allSecond), late = StatesAtDraws(lateSecond);
  ASSERT_EQ(late.size(), 1u);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(std::memcmp(&all[0], &late[0], sizeof(gx::State)), 0);
  EXPECT_EQ(late[0].tevReg[GX_TEVREG1 & 3].b, 3);
  // From the next frame on, what is kept is the same byte for byte.
  EXPECT_FALSE(lateThird.empty());
  EXPECT_EQ(lateThird, allThird);
}

TEST(GXRecordSizes, TextureBuffersAndDisplayCopyLines) {
  struct Case {
    uint16_t w, h;
    uint32_t fmt;
    bool mip;
    uint8_t maxLod;
    uint32_t bytes;
  } cases[] = {
      {8, 8, GX_TF_I4, false, 0, 32},         {9, 8, GX_TF_I4, false, 0, 64},
      {8, 4, GX_TF_I8, false, 0, 32},         {4, 4, GX_TF_RGBA8, false, 0, 64},
      {4, 4, GX_TF_RGB565, false, 0, 32},     {8, 8, GX_TF_CMPR, false, 0, 32},
      {8, 8, GX_TF_RGBA8, true, 4, 256 + 64 + 64 + 64},  {8, 8, GX_TF_RGBA8, true, 2, 256 + 64},
      {8, 8, GX_TF_RGBA8, true, 0, 0},
      {640, 480, GX_TF_HOST_RGBA8, false, 0, 640 * 480 * 4},
      {64, 64, GX_TF_Z24X8, false, 0, 64 * 64 * 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GXGetTexBufferSize(c.w, c.h, c.fmt, c.mip, c.maxLod), c.bytes) << c.w << "x" << c.h << " " << c.fmt;
  }
  for (auto [efb, xfb] : {std::pair{456, 456}, {456, 540}, {456, 570}, {456, 480}}) {
    GXSetDispCopySrc(0, 0, 608, uint16_t(efb));
    EXPECT_EQ(GXSetDispCopyYScale(GXGetYScaleFactor(uint16_t(efb), uint16_t(xfb))), uint32_t(xfb));
  }
}

TEST(GXVertices, EveryComponentFormDecodesFromTheStream) {
  gx::State s;
  gx::DefaultState(s);
  s.vcd[GX_VA_POS] = GX_DIRECT;
  s.vcd[GX_VA_CLR0] = GX_DIRECT;
  s.vcd[GX_VA_TEX0] = GX_DIRECT;
  s.vat[1][GX_VA_POS] = gx::AttrFmt{GX_POS_XY, GX_S16, 4, 0};
  s.vat[1][GX_VA_CLR0] = gx::AttrFmt{GX_CLR_RGB, GX_RGB565, 0, 0};
  s.vat[1][GX_VA_TEX0] = gx::AttrFmt{GX_TEX_ST, GX_U8, 1, 0};
  // (-16, 32) in 1/16 units, pure red in 5-6-5, (3, 5) in halves.
  const uint8_t v[] = {0xFF, 0x00, 0x02, 0x00, 0xF8, 0x00, 3, 5};
  ASSERT_EQ(gx::VertexSize(s, 1), sizeof(v));
  std::vector<gx::Vertex> out;
  ASSERT_TRUE(gx::DecodeVertices(s, 1, v, sizeof(v), 1, out));
  EXPECT_FLOAT_EQ(out[0].pos[0], -16);
  EXPECT_FLOAT_EQ(out[0].pos[1], 32);
  EXPECT_FLOAT_EQ(out[0].pos[2], 0);
  EXPECT_EQ(out[0].clr[0][0], 255);
  EXPECT_EQ(out[0].clr[0][1], 0);
  EXPECT_EQ(out[0].clr[0][3], 255);
  EXPECT_FLOAT_EQ(out[0].tex[0][0], 1.5f);
  EXPECT_FLOAT_EQ(out[0].tex[0][1], 2.5f);
  EXPECT_FALSE(gx::DecodeVertices(s, 1, v, sizeof(v) - 1, 1, out));

  // Indexed: the array is read where it lies; normals of three indices read three elements.
  s.vcd[GX_VA_CLR0] = s.vcd[GX_VA_TEX0] = GX_NONE;
  s.vcd[GX_VA_POS] = GX_INDEX8;
  s.vcd[GX_VA_NRM] = GX_INDEX16;
  s.vat[1][GX_VA_POS] = gx::AttrFmt{GX_POS_XYZ, GX_F32, 0, 0};
  s.vat[1][GX_VA_NRM] = gx::AttrFmt{GX_NRM_NBT3, GX_S8, 0, 0};
  uint8_t positions[2][12] = {};
  float p[3] = {1.5f, -2, 4};
  for (int i = 0; i < 3; i++) {
    uint32_t bits;
    std::memcpy(&bits, &p[i], 4);
    for (int b = 0; b < 4; b++) positions[1][i * 4 + b] = uint8_t(bits >> (24 - 8 * b));
  }
  const int8_t normals[3][3] = {{64, 0, 0}, {0, 64, 0}, {0, 0, -64}};
  s.arrays[GX_VA_POS] = gx::Array{positions, 12, 0};
  s.arrays[GX_VA_NRM] = gx::Array{normals, 3, 0};
  const uint8_t iv[] = {1, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02};
  ASSERT_EQ(gx::VertexSize(s, 1), sizeof(iv));
  ASSERT_TRUE(gx::DecodeVertices(s, 1, iv, sizeof(iv), 1, out));
  EXPECT_FLOAT_EQ(out[0].pos[0], 1.5f);
  EXPECT_FLOAT_EQ(out[0].pos[1], -2);
  EXPECT_FLOAT_EQ(out[0].nrm[0], 1);
  EXPECT_FLOAT_EQ(out[0].bin[1], 1);
  EXPECT_FLOAT_EQ(out[0].tan[2], -1);
}
