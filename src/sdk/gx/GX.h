// GX: the console's graphics library on the host. Every call that would reach the graphics
// processor sets the state it mirrors (sdk/gx/GXState.h) and appends to the recorded command
// list; an executor on the graphics thread runs the list (OpenGL, or the null executor that
// keeps it). Like the hardware, immediate vertices, matrices and colours are copied when they are
// recorded, while vertex arrays, display lists, palettes and texture memory are read through
// their pointers when the commands run: the memory must stay untouched until the graphics
// processor has passed it (the renderer's delayed free and per-frame arenas see to that).
// Host-only calls are in sdk/gx/GXHost.h.
#pragma once

#include <cstdint>

#include "sdk/gx/GXEnum.h"
#include "sdk/gx/GXStruct.h"

// ---- Set-up, FIFO and synchronisation -------------------------------------------------------

// Starts the graphics processor over the FIFO memory and sets every state to its default; a
// later call resets the state again. The FIFO object is the library's own.
GXFifoObj* GXInit(void* base, uint32_t size);
GXFifoObj* GXGetCPUFifo();
// The graphics processor's read position and the CPU's write position. The positions are
// addresses the breakpoint takes; they are not to be read through.
void GXGetFifoPtrs(const GXFifoObj* fifo, void** readPtr, void** writePtr);
// Hands what has been recorded to the graphics processor.
void GXFlush();

typedef void (*GXBreakPtCallback)();
typedef void (*GXDrawSyncCallback)(uint16_t token);
typedef void (*GXDrawDoneCallback)();
// The graphics processor halts when it reaches the position and raises the breakpoint
// interrupt once; it stays halted until the breakpoint is moved or disabled. What lies before
// the position reaches it with a flush.
void GXEnableBreakPt(void* writePtr);
void GXDisableBreakPt();
GXBreakPtCallback GXSetBreakPtCallback(GXBreakPtCallback cb);
// The token is raised as the draw-sync interrupt when the graphics processor reaches it (it goes
// over with the next flush).
void GXSetDrawSync(uint16_t token);
uint16_t GXReadDrawSync();
GXDrawSyncCallback GXSetDrawSyncCallback(GXDrawSyncCallback cb);
// Waits until the graphics processor has run everything recorded so far.
void GXDrawDone();
void GXSetDrawDone();
void GXWaitDrawDone();
// Copies have reached memory before what follows runs; in order on the host.
void GXPixModeSync();
void GXInvalidateTexAll();
void GXInvalidateVtxCache();
void GXSetMisc(uint32_t token, uint32_t value);

// ---- Geometry ---------------------------------------------------------------------------------

void GXClearVtxDesc();
void GXSetVtxDesc(uint32_t attr, uint32_t type);
void GXSetVtxAttrFmt(uint32_t fmt, uint32_t attr, uint32_t cnt, uint32_t type, uint8_t frac);
// Indexed attributes read `base + index * stride` when the draw runs.
void GXSetArray(uint32_t attr, const void* base, uint8_t stride);

void GXBegin(uint32_t primitive, uint32_t fmt, uint16_t verts);
void GXEnd();
// Immediate vertex data, in the order the vertex descriptor lists the attributes.
void GXPosition3f32(float x, float y, float z);
void GXPosition2f32(float x, float y);
void GXPosition3s16(int16_t x, int16_t y, int16_t z);
void GXPosition2s16(int16_t x, int16_t y);
void GXPosition3u16(uint16_t x, uint16_t y, uint16_t z);
void GXPosition3s8(int8_t x, int8_t y, int8_t z);
void GXPosition1x8(uint8_t index);
void GXPosition1x16(uint16_t index);
void GXNormal3f32(float x, float y, float z);
void GXNormal3s16(int16_t x, int16_t y, int16_t z);
void GXNormal3s8(int8_t x, int8_t y, int8_t z);
void GXNormal1x8(uint8_t index);
void GXNormal1x16(uint16_t index);
void GXColor4u8(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void GXColor3u8(uint8_t r, uint8_t g, uint8_t b);
void GXColor1u32(uint32_t rgba);
void GXColor1u16(uint16_t packed);
void GXColor1x8(uint8_t index);
void GXColor1x16(uint16_t index);
void GXTexCoord2f32(float s, float t);
void GXTexCoord2s16(int16_t s, int16_t t);
void GXTexCoord2u16(uint16_t s, uint16_t t);
void GXTexCoord2s8(int8_t s, int8_t t);
void GXTexCoord2u8(uint8_t s, uint8_t t);
void GXTexCoord1f32(float s);
void GXTexCoord1x8(uint8_t index);
void GXTexCoord1x16(uint16_t index);
void GXMatrixIndex1x8(uint8_t index);

// Display lists hold primitives only (no state), in the graphics processor's encoding: one byte
// of primitive and vertex format, a big-endian vertex count, then the vertices as the descriptor
// and format say, big-endian. Recording a list sends nothing to the graphics processor.
void GXBeginDisplayList(void* list, uint32_t size);
// The list's size padded to 32 bytes, or 0 when it outgrew its buffer (nothing of it is kept).
uint32_t GXEndDisplayList();
void GXCallDisplayList(const void* list, uint32_t size);

void GXLoadPosMtxImm(const Mtx m, uint32_t id);
void GXLoadNrmMtxImm(const Mtx m, uint32_t id);
void GXLoadNrmMtxImm3x3(const Mtx33 m, uint32_t id);
void GXLoadTexMtxImm(const Mtx m, uint32_t id, uint32_t type);
void GXSetCurrentMtx(uint32_t id);
void GXSetProjection(const Mtx44 m, uint32_t type);
// Seven floats: the type, then the six values the projection keeps.
void GXSetProjectionv(const float* p);
void GXGetProjectionv(float* p);
void GXSetViewport(float xOrig, float yOrig, float wd, float ht, float nearZ, float farZ);
void GXSetViewportJitter(float xOrig, float yOrig, float wd, float ht, float nearZ, float farZ, uint32_t field);
// Six floats: x, y, width, height, near and far.
void GXGetViewportv(float* v);
void GXSetScissor(uint32_t left, uint32_t top, uint32_t wd, uint32_t ht);
void GXGetScissor(uint32_t* left, uint32_t* top, uint32_t* wd, uint32_t* ht);
void GXSetScissorBoxOffset(int32_t xOffset, int32_t yOffset);
void GXSetCullMode(uint32_t mode);
void GXSetCoPlanar(GXBool enable);
void GXSetLineWidth(uint8_t width, uint32_t texOffsets);
void GXSetPointSize(uint8_t size, uint32_t texOffsets);

// ---- Texture coordinates, channels and lights ------------------------------------------------

void GXSetNumTexGens(uint8_t count);
void GXSetTexCoordGen(uint32_t dst, uint32_t type, uint32_t src, uint32_t mtx);
void GXSetTexCoordGen2(uint32_t dst, uint32_t type, uint32_t src, uint32_t mtx, GXBool normalize, uint32_t postMtx);
void GXSetTexCoordScaleManually(uint32_t coord, GXBool enable, uint16_t ss, uint16_t ts);

void GXSetNumChans(uint8_t count);
void GXSetChanCtrl(uint32_t chan, GXBool enable, uint32_t ambSrc, uint32_t matSrc, uint32_t lightMask,
                   uint32_t diffFn, uint32_t attnFn);
void GXSetChanAmbColor(uint32_t chan, GXColor color);
void GXSetChanMatColor(uint32_t chan, GXColor color);

void GXInitLightColor(GXLightObj* light, GXColor color);
void GXInitLightPos(GXLightObj* light, float x, float y, float z);
void GXInitLightDir(GXLightObj* light, float nx, float ny, float nz);
void GXInitSpecularDir(GXLightObj* light, float nx, float ny, float nz);
void GXInitLightAttn(GXLightObj* light, float a0, float a1, float a2, float k0, float k1, float k2);
void GXInitLightAttnA(GXLightObj* light, float a0, float a1, float a2);
void GXInitLightAttnK(GXLightObj* light, float k0, float k1, float k2);
void GXInitLightSpot(GXLightObj* light, float cutoff, uint32_t spotFn);
void GXInitLightDistAttn(GXLightObj* light, float refDistance, float refBrightness, uint32_t distFn);
void GXLoadLightObjImm(const GXLightObj* light, uint32_t id);

// ---- Textures ---------------------------------------------------------------------------------

void GXInitTexObj(GXTexObj* obj, const void* image, uint16_t width, uint16_t height, uint32_t format,
                  uint32_t wrapS, uint32_t wrapT, GXBool mipmap);
void GXInitTexObjCI(GXTexObj* obj, const void* image, uint16_t width, uint16_t height, uint32_t format,
                    uint32_t wrapS, uint32_t wrapT, GXBool mipmap, uint32_t tlut);
void GXInitTexObjLOD(GXTexObj* obj, uint32_t minFilter, uint32_t magFilter, float minLod, float maxLod,
                     float lodBias, GXBool biasClamp, GXBool edgeLod, uint32_t maxAniso);
void GXInitTexObjData(GXTexObj* obj, const void* image);
void GXInitTexObjWrapMode(GXTexObj* obj, uint32_t wrapS, uint32_t wrapT);
void GXInitTexObjFilter(GXTexObj* obj, uint32_t minFilter, uint32_t magFilter);
void GXInitTexObjTlut(GXTexObj* obj, uint32_t tlut);
void GXInitTexObjUserData(GXTexObj* obj, void* userData);
void* GXGetTexObjUserData(const GXTexObj* obj);
const void* GXGetTexObjData(const GXTexObj* obj);
uint16_t GXGetTexObjWidth(const GXTexObj* obj);
uint16_t GXGetTexObjHeight(const GXTexObj* obj);
uint32_t GXGetTexObjFmt(const GXTexObj* obj);
GXBool GXGetTexObjMipMap(const GXTexObj* obj);
void GXLoadTexObj(const GXTexObj* obj, uint32_t map);
// Bytes of a texture of that size and format: one level, or when mip-mapped `maxLod` levels (the
// top one counted), so that level i of a mip-mapped texture starts at the size of i levels.
uint32_t GXGetTexBufferSize(uint16_t width, uint16_t height, uint32_t format, GXBool mipmap, uint8_t maxLod);

void GXInitTlutObj(GXTlutObj* tlut, const void* lut, uint32_t format, uint16_t entries);
// The palette is read from its memory when the load runs.
void GXLoadTlut(const GXTlutObj* tlut, uint32_t name);

// ---- Colour stages ----------------------------------------------------------------------------

void GXSetNumTevStages(uint8_t count);
void GXSetTevOrder(uint32_t stage, uint32_t coord, uint32_t map, uint32_t color);
void GXSetTevColorIn(uint32_t stage, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void GXSetTevAlphaIn(uint32_t stage, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void GXSetTevColorOp(uint32_t stage, uint32_t op, uint32_t bias, uint32_t scale, GXBool clamp, uint32_t out);
void GXSetTevAlphaOp(uint32_t stage, uint32_t op, uint32_t bias, uint32_t scale, GXBool clamp, uint32_t out);
void GXSetTevOp(uint32_t stage, uint32_t mode);
void GXSetTevColor(uint32_t reg, GXColor color);
void GXSetTevColorS10(uint32_t reg, GXColorS10 color);
void GXSetTevKColor(uint32_t id, GXColor color);
void GXSetTevKColorSel(uint32_t stage, uint32_t sel);
void GXSetTevKAlphaSel(uint32_t stage, uint32_t sel);
void GXSetTevSwapMode(uint32_t stage, uint32_t rasSel, uint32_t texSel);
void GXSetTevSwapModeTable(uint32_t table, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
void GXSetTevClampMode(uint32_t stage, uint32_t mode);

void GXSetNumIndStages(uint8_t count);
void GXSetIndTexOrder(uint32_t stage, uint32_t coord, uint32_t map);
void GXSetIndTexCoordScale(uint32_t stage, uint32_t scaleS, uint32_t scaleT);
void GXSetIndTexMtx(uint32_t id, const float offset[2][3], int8_t scaleExp);
void GXSetTevIndirect(uint32_t stage, uint32_t indStage, uint32_t format, uint32_t biasSel, uint32_t mtx,
                      uint32_t wrapS, uint32_t wrapT, GXBool addPrev, GXBool utcLod, uint32_t alphaSel);
void GXSetTevIndWarp(uint32_t stage, uint32_t indStage, GXBool signedOffsets, GXBool replaceMode, uint32_t mtx);
void GXSetTevIndRepeat(uint32_t stage);
void GXSetTevDirect(uint32_t stage);

// ---- Pixel operations -------------------------------------------------------------------------

void GXSetAlphaCompare(uint32_t comp0, uint8_t ref0, uint32_t op, uint32_t comp1, uint8_t ref1);
void GXSetZMode(GXBool enable, uint32_t func, GXBool update);
void GXSetZCompLoc(GXBool beforeTex);
void GXSetBlendMode(uint32_t type, uint32_t src, uint32_t dst, uint32_t op);
void GXSetColorUpdate(GXBool enable);
void GXSetAlphaUpdate(GXBool enable);
void GXSetDstAlpha(GXBool enable, uint8_t alpha);
void GXSetDither(GXBool enable);
void GXSetFog(uint32_t type, float startZ, float endZ, float nearZ, float farZ, GXColor color);
void GXSetFogRangeAdj(GXBool enable, uint16_t center, const void* table);
void GXSetZTexture(uint32_t op, uint32_t format, uint32_t bias);

// ---- Frame buffers ----------------------------------------------------------------------------

// The embedded frame buffer is 640 x 528 pixels, rows from the top.
constexpr int GX_MAX_EFB_WIDTH = 640;
constexpr int GX_MAX_EFB_HEIGHT = 528;

void GXSetPixelFmt(uint32_t pixelFmt, uint32_t zFmt);
void GXSetCopyClear(GXColor color, uint32_t z);
// The factor that makes the display copy turn `efbHeight` lines into `xfbHeight`.
float GXGetYScaleFactor(uint16_t efbHeight, uint16_t xfbHeight);
// Sets the display copy's vertical scale; the lines the copy of the current source height makes.
uint32_t GXSetDispCopyYScale(float scale);
void GXSetDispCopySrc(uint16_t left, uint16_t top, uint16_t wd, uint16_t ht);
void GXSetDispCopyDst(uint16_t wd, uint16_t ht);
void GXSetCopyClamp(uint32_t clamp);
void GXSetCopyFilter(GXBool aa, const uint8_t samplePattern[12][2], GXBool vf, const uint8_t vfilter[7]);
void GXSetDispCopyGamma(uint32_t gamma);
void GXSetDispCopyFrame2Field(uint32_t mode);
// Copies the display copy source to the video frame buffer, clearing it afterwards when asked.
void GXCopyDisp(void* dest, GXBool clear);
void GXSetTexCopySrc(uint16_t left, uint16_t top, uint16_t wd, uint16_t ht);
// With `mipmap` the copy halves the source through a 2 x 2 box filter.
void GXSetTexCopyDst(uint16_t wd, uint16_t ht, uint32_t format, GXBool mipmap);
// On the host a copy stays with the executor: a texture object of that memory and size draws
// the copy, but the memory itself is not written.
void GXCopyTex(void* dest, GXBool clear);
// The 24-bit depth at a pixel of the embedded frame buffer, as it stands when the call is made.
void GXPeekZ(uint16_t x, uint16_t y, uint32_t* z);
void GXPeekARGB(uint16_t x, uint16_t y, uint32_t* color);

// ---- Render modes -----------------------------------------------------------------------------

extern GXRenderModeObj GXNtsc480IntDf;
extern GXRenderModeObj GXNtsc480Int;
extern GXRenderModeObj GXNtsc480Prog;
extern GXRenderModeObj GXPal528IntDf;
extern GXRenderModeObj GXPal528Int;
extern GXRenderModeObj GXEurgb60Hz480IntDf;
extern GXRenderModeObj GXEurgb60Hz480Int;
extern GXRenderModeObj GXEurgb60Hz480Prog;
