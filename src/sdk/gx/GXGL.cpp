// The OpenGL executor: OpenGL 4.5 core on Mesa, off-screen through EGL (the surfaceless platform,
// else the default display), on the graphics thread alone.
//
// [SECTION] GL functions and the context
// [SECTION] Frame buffers: the 640 x 528 embedded frame buffer, video frame buffers by address,
//           copies by destination address
// [SECTION] Textures: decoded from memory on use, kept until the memory changes after an
//           invalidation; copies stand in for the memory they were copied to
// [SECTION] Draws: vertices decoded, the program of the state, the pixel operations
// [SECTION] Copies, clears and read-backs
//
// Rows run from the top throughout: the vertex shaders turn y over, so row 0 of every frame
// buffer is the top of the picture and copies need no flip. Depth keeps the console's
// convention (clip-control zero to one, clip z moved by w), in a 24-bit buffer.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <malloc.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "sdk/gx/GX.h"
#include "sdk/gx/GXGLShader.h"
#include "sdk/gx/GXInternal.h"
#include "sdk/gx/GXTexture.h"

namespace gx {
namespace {

// ---- [SECTION] GL functions and the context -----------------------------------------------------

#define GX_GL_FUNCS(X)                                                 \
  X(PFNGLGETSTRINGPROC, GetString)                                     \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                                 \
  X(PFNGLGETERRORPROC, GetError)                                       \
  X(PFNGLENABLEPROC, Enable)                                           \
  X(PFNGLDISABLEPROC, Disable)                                         \
  X(PFNGLVIEWPORTPROC, Viewport)                                       \
  X(PFNGLVIEWPORTINDEXEDFPROC, ViewportIndexedf)                       \
  X(PFNGLSCISSORPROC, Scissor)                                         \
  X(PFNGLDEPTHRANGEFPROC, DepthRangef)                                 \
  X(PFNGLCLIPCONTROLPROC, ClipControl)                                 \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                     \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                     \
  X(PFNGLCOLORMASKPROC, ColorMask)                                     \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                     \
  X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate)             \
  X(PFNGLBLENDCOLORPROC, BlendColor)                                   \
  X(PFNGLLOGICOPPROC, LogicOp)                                         \
  X(PFNGLCULLFACEPROC, CullFace)                                       \
  X(PFNGLFRONTFACEPROC, FrontFace)                                     \
  X(PFNGLCLEARCOLORPROC, ClearColor)                                   \
  X(PFNGLCLEARDEPTHFPROC, ClearDepthf)                                 \
  X(PFNGLCLEARPROC, Clear)                                             \
  X(PFNGLGENTEXTURESPROC, GenTextures)                                 \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                           \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                                 \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                   \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                             \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                             \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                         \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                   \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                         \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)               \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)           \
  X(PFNGLREADPIXELSPROC, ReadPixels)                                   \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                                 \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                                   \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                             \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                   \
  X(PFNGLBUFFERDATAPROC, BufferData)                                   \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                             \
  X(PFNGLBINDBUFFERBASEPROC, BindBufferBase)                           \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                         \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                         \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                   \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                 \
  X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer)               \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)         \
  X(PFNGLCREATESHADERPROC, CreateShader)                               \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                               \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                             \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                 \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                       \
  X(PFNGLDELETESHADERPROC, DeleteShader)                               \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                             \
  X(PFNGLATTACHSHADERPROC, AttachShader)                               \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                                 \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                               \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                     \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                   \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                             \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                   \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                     \
  X(PFNGLUNIFORM4IPROC, Uniform4i)                                     \
  X(PFNGLUNIFORM1FPROC, Uniform1f)                                     \
  X(PFNGLUNIFORM1FVPROC, Uniform1fv)                                   \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                                   \
  X(PFNGLMULTIDRAWARRAYSPROC, MultiDrawArrays)                         \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)           \
  X(PFNGLGENSAMPLERSPROC, GenSamplers)                                 \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                     \
  X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                     \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                                 \
  X(PFNGLCLEARTEXSUBIMAGEPROC, ClearTexSubImage)                       \
  X(PFNGLCOPYIMAGESUBDATAPROC, CopyImageSubData)                       \
  X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                           \
  X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                                 \
  X(PFNGLFENCESYNCPROC, FenceSync)                                     \
  X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync)                           \
  X(PFNGLDELETESYNCPROC, DeleteSync)                                   \
  X(PFNGLFLUSHPROC, Flush)                                             \
  X(PFNGLFINISHPROC, Finish)

struct GLApi {
#define GX_GL_DECLARE(type, name) type name = nullptr;
  GX_GL_FUNCS(GX_GL_DECLARE)
#undef GX_GL_DECLARE
  bool Load(std::string& missing) {
#define GX_GL_LOAD(type, name)                                              \
  name = reinterpret_cast<type>(eglGetProcAddress("gl" #name));             \
  if (!name) {                                                              \
    missing = "gl" #name;                                                   \
    return false;                                                           \
  }
    GX_GL_FUNCS(GX_GL_LOAD)
#undef GX_GL_LOAD
    return true;
  }
};

GLApi gl;

bool StartContext(std::string& error) {
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLint major = 0, minor = 0;
  if (getPlatformDisplay) {
    display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY && !eglInitialize(display, &major, &minor)) display = EGL_NO_DISPLAY;
  }
  if (display == EGL_NO_DISPLAY) {
    display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && !eglInitialize(display, &major, &minor)) display = EGL_NO_DISPLAY;
  }
  if (display == EGL_NO_DISPLAY) {
    error = "no EGL display";
    return false;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error = "EGL has no desktop OpenGL";
    return false;
  }
  const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
                            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  EGLSurface surface = EGL_NO_SURFACE;
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
  if (context == EGL_NO_CONTEXT) {
    // Without configless contexts: a configuration and a small off-screen surface.
    const EGLint want[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config;
    EGLint n = 0;
    if (eglChooseConfig(display, want, &config, 1, &n) && n == 1) {
      context = eglCreateContext(display, config, EGL_NO_CONTEXT, attribs);
      const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
      if (context != EGL_NO_CONTEXT) surface = eglCreatePbufferSurface(display, config, size);
    }
  }
  if (context == EGL_NO_CONTEXT) {
    error = "no OpenGL 4.5 core context";
    return false;
  }
  if (!eglMakeCurrent(display, surface, surface, context)) {
    error = "the OpenGL context cannot be made current";
    return false;
  }
  std::string missing;
  if (!gl.Load(missing)) {
    error = "OpenGL lacks " + missing;
    return false;
  }
  return true;
}

// ---- [SECTION] Frame buffers ------------------------------------------------------------------

struct GLTarget {
  GLuint tex = 0;
  GLuint fbo = 0;
  int w = 0, h = 0;
};

bool MakeTarget(GLTarget& t, int w, int h) {
  if (t.tex && t.w == w && t.h == h) return true;
  if (!t.tex) gl.GenTextures(1, &t.tex);
  if (!t.fbo) gl.GenFramebuffers(1, &t.fbo);
  gl.BindTexture(GL_TEXTURE_2D, t.tex);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.tex, 0);
  t.w = w, t.h = h;
  return gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void FreeTarget(GLTarget& t) {
  if (t.fbo) gl.DeleteFramebuffers(1, &t.fbo);
  if (t.tex) gl.DeleteTextures(1, &t.tex);
  t = GLTarget();
}

struct Copy {
  GLTarget target;
  uint32_t format = 0;
};

// A display copy's frame buffer.
struct Xfb {
  GLTarget target;
  GLTarget source;  // the copy's source rectangle while its pass waits
  bool pending = false;
  bool filter = false;
  bool opaque = true;
  float yStep = 1;
  float weights[7] = {};
};

struct CachedTexture {
  GLuint tex = 0;
  uint64_t hash = 0;
  bool verified = false;
};

struct TexKey {
  const void* data;
  uint32_t format;
  uint16_t w, h;
  uint32_t levels;
  uint64_t palette;
  bool operator==(const TexKey& o) const {
    return data == o.data && format == o.format && w == o.w && h == o.h && levels == o.levels && palette == o.palette;
  }
};
struct TexKeyHash {
  size_t operator()(const TexKey& k) const {
    uint64_t h = reinterpret_cast<uintptr_t>(k.data) * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t(k.format) << 48) ^ (uint64_t(k.w) << 32) ^ (uint64_t(k.h) << 16) ^ k.levels ^ k.palette;
    return size_t(h ^ (h >> 29));
  }
};

constexpr size_t kMaxCachedTextures = 4096;

const char* kCopyVertex = R"(#version 450 core
void main() {
  vec2 p = vec2((gl_VertexID & 1) * 4.0 - 1.0, (gl_VertexID & 2) * 2.0 - 1.0);
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Texture copies: the source rectangle of the embedded frame buffer (halved through a 2 x 2 box
// when asked), turned into what the copy's format keeps, as a texture of that format reads it.
// Intensity is the luminance Y = (66 R + 129 G + 25 B + 128) / 256 + 16.
// The format, halving, opacity and filter are constants put before it: the software rasteriser
// runs every side of a branch on a uniform, so one program for all copies ran every format's.
const char* kCopyFragment = R"(
layout(binding = 0) uniform sampler2D uColor;
layout(binding = 1) uniform sampler2D uDepth;
uniform ivec4 uSrc;
uniform float uYStep;
uniform float uWeights[7];
out vec4 o;
vec4 Fetch(ivec2 p) {
  vec4 c = texelFetch(uColor, uSrc.xy + p, 0);
  if (kOpaque != 0) c.a = 1.0;
  return c;
}
float FetchZ(ivec2 p) { return texelFetch(uDepth, uSrc.xy + p, 0).r; }
float Q(float v, float levels) { return floor(v * levels + 0.5) / levels; }
// A source row of the display copy, between two lines, held to the source.
vec4 Row(int x, float sy) {
  sy = clamp(sy, 0.0, float(uSrc.w - 1));
  // Copied line for line, a row falls on one line: the one below weighs nothing.
  if (kUnit != 0) return Fetch(ivec2(x, int(sy)));
  int y0 = int(floor(sy));
  int y1 = min(y0 + 1, uSrc.w - 1);
  return mix(Fetch(ivec2(x, y0)), Fetch(ivec2(x, y1)), sy - float(y0));
}
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 c;
  float z;
  if (kFormat < 0) {
    // The display copy: scaled vertically; with the vertical filter, the line above, the line
    // and the line below weighed by its seven coefficients (in 64ths).
    float sy = (float(p.y) + 0.5) * uYStep - 0.5;
    if (kFilter != 0) {
      // Three lines, each fetched once, weighed in the coefficients' order.
      const int rows[7] = int[7](0, 0, 1, 1, 1, 2, 2);
      vec4 line[3] = vec4[3](Row(p.x, sy + -1.0), Row(p.x, sy + 0.0), Row(p.x, sy + 1.0));
      c = vec4(0.0);
      for (int i = 0; i < 7; i++) c += line[rows[i]] * uWeights[i];
      c /= 64.0;
    } else {
      c = Row(p.x, sy);
    }
    o = vec4(floor(c.rgb * 255.0 + 0.5) / 255.0, 1.0);
    return;
  }
  // Colour copies read no depth, depth copies no colour.
  bool depth = kFormat == 0x11 || kFormat == 0x13 || kFormat == 0x16 || kFormat == 0x30 || kFormat == 0x39 ||
               kFormat == 0x3A || kFormat == 0x3C;
  c = vec4(0.0);
  z = 0.0;
  if (kHalf != 0) {
    ivec2 q = p * 2;
    if (depth) z = (FetchZ(q) + FetchZ(q + ivec2(1, 0)) + FetchZ(q + ivec2(0, 1)) + FetchZ(q + ivec2(1, 1))) * 0.25;
    else c = (Fetch(q) + Fetch(q + ivec2(1, 0)) + Fetch(q + ivec2(0, 1)) + Fetch(q + ivec2(1, 1))) * 0.25;
  } else {
    if (depth) z = FetchZ(p);
    else c = Fetch(p);
  }
  vec4 u = floor(c * 255.0 + 0.5);
  float y = clamp(floor((66.0 * u.r + 129.0 * u.g + 25.0 * u.b + 128.0) / 256.0) + 16.0, 0.0, 255.0) / 255.0;
  uint zi = uint(clamp(z, 0.0, 1.0) * 16777215.0 + 0.5);
  vec3 zb = vec3(float(zi >> 16), float((zi >> 8) & 255u), float(zi & 255u)) / 255.0;
  switch (kFormat) {
    case 0x0: case 0x1: o = vec4(y); if (kFormat == 0) o = vec4(Q(y, 15.0)); break;       // I4, I8
    case 0x2: o = vec4(vec3(Q(y, 15.0)), Q(c.a, 15.0)); break;                               // IA4
    case 0x3: o = vec4(vec3(y), c.a); break;                                                 // IA8
    case 0x4: o = vec4(Q(c.r, 31.0), Q(c.g, 63.0), Q(c.b, 31.0), 1.0); break;                // RGB565
    case 0x5:                                                                                // RGB5A3
      o = c.a >= 1.0 ? vec4(Q(c.r, 31.0), Q(c.g, 31.0), Q(c.b, 31.0), 1.0)
                     : vec4(Q(c.r, 15.0), Q(c.g, 15.0), Q(c.b, 15.0), Q(c.a, 7.0));
      break;
    case 0x20: o = vec4(Q(c.r, 15.0)); break;                                                // R4
    case 0x22: o = vec4(vec3(Q(c.r, 15.0)), Q(c.a, 15.0)); break;                            // RA4
    case 0x23: o = vec4(vec3(c.r), c.a); break;                                              // RA8
    case 0x27: o = vec4(c.a); break;                                                         // A8
    case 0x28: o = vec4(c.r); break;                                                         // R8
    case 0x29: o = vec4(c.g); break;                                                         // G8
    case 0x2A: o = vec4(c.b); break;                                                         // B8
    case 0x2B: o = vec4(vec3(c.g), c.r); break;                                              // RG8
    case 0x2C: o = vec4(vec3(c.b), c.g); break;                                              // GB8
    case 0x11: case 0x39: o = vec4(kFormat == 0x11 ? zb.r : zb.g); break;                    // Z8, Z8M
    case 0x3A: o = vec4(zb.b); break;                                                        // Z8L
    case 0x13: o = vec4(zb.r, zb.g, 0.0, 1.0); break;                                        // Z16
    case 0x3C: o = vec4(zb.g, zb.b, 0.0, 1.0); break;                                        // Z16L
    case 0x16: o = vec4(zb, 1.0); break;                                                     // Z24X8
    case 0x30: o = vec4(Q(zb.r, 15.0)); break;                                               // Z4
    default: o = c; break;                                                                   // RGBA8
  }
}
)";

GLuint Compile(GLenum type, const std::string& source, std::string& log) {
  GLuint sh = gl.CreateShader(type);
  const char* src = source.c_str();
  gl.ShaderSource(sh, 1, &src, nullptr);
  gl.CompileShader(sh);
  GLint ok = 0;
  gl.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[1024] = {};
    gl.GetShaderInfoLog(sh, sizeof(buf) - 1, nullptr, buf);
    log = buf;
    gl.DeleteShader(sh);
    return 0;
  }
  return sh;
}

GLuint Link(const std::string& vs, const std::string& fs, std::string& log) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs, log);
  if (!v) return 0;
  GLuint f = Compile(GL_FRAGMENT_SHADER, fs, log);
  if (!f) {
    gl.DeleteShader(v);
    return 0;
  }
  GLuint p = gl.CreateProgram();
  gl.AttachShader(p, v);
  gl.AttachShader(p, f);
  gl.LinkProgram(p);
  gl.DeleteShader(v);
  gl.DeleteShader(f);
  GLint ok = 0;
  gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buf[1024] = {};
    gl.GetProgramInfoLog(p, sizeof(buf) - 1, nullptr, buf);
    log = buf;
    gl.DeleteProgram(p);
    return 0;
  }
  return p;
}

GLenum CompareFunc(uint8_t f) {
  static const GLenum k[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return k[f & 7];
}

GLenum SrcFactor(uint8_t f) {
  static const GLenum k[] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                             GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
  return k[f & 7];
}

GLenum DstFactor(uint8_t f) {
  static const GLenum k[] = {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                             GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
  return k[f & 7];
}

GLenum LogicOpOf(uint8_t op) {
  static const GLenum k[] = {GL_CLEAR, GL_AND,      GL_AND_REVERSE, GL_COPY, GL_AND_INVERTED, GL_NOOP,
                             GL_XOR,   GL_OR,       GL_NOR,         GL_EQUIV, GL_INVERT,      GL_OR_REVERSE,
                             GL_COPY_INVERTED, GL_OR_INVERTED, GL_NAND, GL_SET};
  return k[op & 15];
}

GLint Wrap(uint8_t w) { return w == GX_REPEAT ? GL_REPEAT : w == GX_MIRROR ? GL_MIRRORED_REPEAT : GL_CLAMP_TO_EDGE; }

GLint MinFilter(uint8_t f) {
  static const GLint k[] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
                            GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR};
  return f < 6 ? k[f] : GL_LINEAR;
}

// What of a draw's OpenGL set-up a state record changes: its program, the uniforms of its slot
// or those a batch shares, its pixel operations, its textures.
enum DirtyBits : uint32_t {
  kDirtyProgram = 1,
  kDirtySlot = 2,
  kDirtyShared = 4,
  kDirtyPixel = 8,
  kDirtyTextures = 16,
  kDirtyAll = 31
};

struct StateSpan {
  uint32_t begin, end, bits;
};
#define GX_STATE_SPAN(first, last, bits) \
  StateSpan { uint32_t(offsetof(State, first)), uint32_t(offsetof(State, last) + sizeof(State::last)), bits }
constexpr StateSpan kStateSpans[] = {
    GX_STATE_SPAN(xf, nrm, kDirtySlot),
    GX_STATE_SPAN(post, post, kDirtyShared),
    GX_STATE_SPAN(projType, proj, kDirtyShared),
    GX_STATE_SPAN(viewport, cull, kDirtyPixel),
    GX_STATE_SPAN(numTexGens, chan, kDirtyProgram),
    GX_STATE_SPAN(ambColor, matColor, kDirtySlot),
    GX_STATE_SPAN(lights, lights, kDirtyShared),
    GX_STATE_SPAN(texMap, texMap, kDirtyTextures),
    GX_STATE_SPAN(numTevStages, tev, kDirtyProgram),
    GX_STATE_SPAN(tevReg, konst, kDirtySlot),
    GX_STATE_SPAN(swap, ind, kDirtyProgram),
    GX_STATE_SPAN(indMtx, indMtx, kDirtyShared),
    GX_STATE_SPAN(alphaComp0, alphaRef1, kDirtyProgram | kDirtyShared),
    GX_STATE_SPAN(zEnable, pixelFmt, kDirtyPixel),
    GX_STATE_SPAN(zTexOp, fogType, kDirtyProgram),
    GX_STATE_SPAN(fogStart, fogColor, kDirtyShared),
};
#undef GX_STATE_SPAN

uint32_t DirtyOf(uint32_t offset, uint32_t size) {
  uint32_t bits = 0;
  for (const StateSpan& span : kStateSpans) {
    if (offset < span.end && offset + size > span.begin) bits |= span.bits;
  }
  return bits;
}

class GLExecutor : public Executor {
 public:
  const char* Name() const override { return "gl"; }

  bool Start(std::string& error) override {
    // The software rasteriser takes tens of megabytes for a busy frame and gives them back at its
    // end; handed back to the system each time, they came back as page faults on every frame.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    if (!StartContext(error)) return false;
    gl.ClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    gl.FrontFace(GL_CCW);  // front faces run clockwise on the screen, whose rows the shaders turn over
    gl.Enable(GL_SCISSOR_TEST);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The embedded frame buffer.
    gl.GenTextures(1, &mEfb.tex);
    gl.BindTexture(GL_TEXTURE_2D, mEfb.tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GX_MAX_EFB_WIDTH, GX_MAX_EFB_HEIGHT, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.GenTextures(1, &mEfbDepth);
    gl.BindTexture(GL_TEXTURE_2D, mEfbDepth);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, GX_MAX_EFB_WIDTH, GX_MAX_EFB_HEIGHT, 0, GL_DEPTH_COMPONENT,
                  GL_UNSIGNED_INT, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.GenFramebuffers(1, &mEfb.fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, mEfb.fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mEfb.tex, 0);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, mEfbDepth, 0);
    mEfb.w = GX_MAX_EFB_WIDTH, mEfb.h = GX_MAX_EFB_HEIGHT;
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      error = "the embedded frame buffer cannot be made";
      return false;
    }
    // Vertices: one buffer that draws fill in turn, the layout of gx::Vertex; the batches'
    // triangles are drawn through their indices, written after those of the batch before.
    gl.GenVertexArrays(1, &mVao);
    gl.BindVertexArray(mVao);
    gl.GenBuffers(1, &mVbo);
    mRingPos = 0;
    SizeVertexBuffer(kRingVertices);
    gl.GenBuffers(1, &mIndexBuffer);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIndexBuffer);
    mIndexBufferSize = 0;
    mIndexAt = 0;
    gl.GenBuffers(2, mUbo);
    const size_t blockBytes[2] = {kPixelUniformsAt - kSlotBytes, sizeof(UniformBlock) - kPixelUniformsAt};
    for (GLuint b = 0; b < 2; b++) {
      gl.BindBuffer(GL_UNIFORM_BUFFER, mUbo[b]);
      gl.BufferData(GL_UNIFORM_BUFFER, GLsizeiptr(blockBytes[b]), nullptr, GL_DYNAMIC_DRAW);
      gl.BindBufferBase(GL_UNIFORM_BUFFER, b, mUbo[b]);
    }
    mUniformsKnown = false;
    // The slots: the most a uniform block may hold, written as far as a batch fills it.
    gl.GenBuffers(1, &mSlotBuffer);
    gl.BindBuffer(GL_UNIFORM_BUFFER, mSlotBuffer);
    gl.BufferData(GL_UNIFORM_BUFFER, GLsizeiptr(kSlotBufferBytes), nullptr, GL_STREAM_DRAW);
    gl.BindBufferBase(GL_UNIFORM_BUFFER, 2, mSlotBuffer);
    std::string log;
    // The display copy's program, made now so that a copy program that cannot compile is known
    // at the start.
    if (!CopyProgramFor(-1, false, false, false, false, &log)) {
      error = "the copy program does not compile: " + log;
      return false;
    }
    gl.GenTextures(1, &mBlack);
    gl.BindTexture(GL_TEXTURE_2D, mBlack);
    const uint8_t black[4] = {0, 0, 0, 0};
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    ClearEfb();
    return true;
  }

  void Run(const State& s, const Record& r) override {
    switch (r.op) {
      case kOpState:
        if (r.size >= 4) mDirty |= DirtyOf(ReadPayload<uint16_t>(r.payload), ReadPayload<uint16_t>(r.payload + 2));
        break;
      case kOpDraw: {
        if (r.size < 4) break;
        uint16_t count;
        std::memcpy(&count, r.payload + 2, 2);
        Draw(s, r.payload[0], r.payload[1], count, r.payload + 4, r.size - 4);
        break;
      }
      case kOpCallList: {
        const uint8_t* list = ReadPayload<const uint8_t*>(r.payload);
        uint32_t size = ReadPayload<uint32_t>(r.payload + 8);
        if (!list || DrawKeptList(s, list, size)) break;
        bool whole = ForEachListPrimitive(s, list, size, [&](uint32_t prim, uint32_t fmt, uint32_t n, const uint8_t* v,
                                                              uint32_t bytes) { Draw(s, prim, fmt, n, v, bytes); });
        if (!whole) GpuNotice("graphics: a display list holds a command other than primitives; the rest is skipped");
        break;
      }
      case kOpLoadTlut: {
        uint32_t name = ReadPayload<uint32_t>(r.payload);
        const uint8_t* data = ReadPayload<const uint8_t*>(r.payload + 4);
        uint32_t fmt = ReadPayload<uint32_t>(r.payload + 12), n = ReadPayload<uint32_t>(r.payload + 16);
        if (name >= GX_MAX_TLUT) break;
        DecodeTlut(data, fmt, int(std::min<uint32_t>(n, 16384)), mTlut[name]);
        mTlutHash[name] = HashBytes(mTlut[name].data(), mTlut[name].size()) | 1;
        mDirty |= kDirtyTextures;
        break;
      }
      case kOpInvalidateTex:
        for (auto& [key, t] : mTextures) t.verified = false;
        mDirty |= kDirtyTextures;
        break;
      case kOpCopyDisp:
        CopyDisp(s, ReadPayload<const void*>(r.payload), ReadPayload<uint32_t>(r.payload + 8) != 0);
        break;
      case kOpCopyTex:
        CopyTex(s, ReadPayload<const void*>(r.payload), ReadPayload<uint32_t>(r.payload + 8) != 0);
        break;
      default: break;
    }
  }

  bool ReadEfb(GXHostImage& out, bool depth) override {
    FlushBatch();
    out.width = GX_MAX_EFB_WIDTH, out.height = GX_MAX_EFB_HEIGHT;
    out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, mEfb.fbo);
    gl.ReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    return true;
  }

  bool ReadXfb(const void* xfb, GXHostImage& out) override {
    auto it = mXfbs.find(xfb);
    if (it == mXfbs.end()) return false;
    ReadXfbTarget(it->second, out);
    return true;
  }

  uint32_t PeekZ(uint32_t x, uint32_t y) override {
    if (x >= uint32_t(GX_MAX_EFB_WIDTH) || y >= uint32_t(GX_MAX_EFB_HEIGHT)) return 0;
    FlushBatch();
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, mEfb.fbo);
    uint32_t z = 0;
    gl.ReadPixels(GLint(x), GLint(y), 1, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, &z);
    return z >> 8;
  }

  uint32_t PeekARGB(uint32_t x, uint32_t y) override {
    if (x >= uint32_t(GX_MAX_EFB_WIDTH) || y >= uint32_t(GX_MAX_EFB_HEIGHT)) return 0;
    FlushBatch();
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, mEfb.fbo);
    uint8_t c[4] = {};
    gl.ReadPixels(GLint(x), GLint(y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, c);
    return uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
  }

  void SetScanoutCopies(bool on) override { mScanout = on; }

  void Idle() override {
    FlushBatch();
    TakeReadback(false);
  }

  GXHostStats Stats() const override { return mStats; }

  void Reset() override {
    // The batch under way is forgotten with the rest: the frame buffer is cleared.
    mBatchVerts.clear();
    mBatchIndices.clear();
    mRunFirst.clear();
    mRunCount.clear();
    mSlots.clear();
    mBatch = kBatchNone;
    for (auto& [key, t] : mTextures) gl.DeleteTextures(1, &t.tex);
    mTextures.clear();
    for (auto& [addr, c] : mCopies) FreeTarget(c.target);
    mCopies.clear();
    for (auto& [addr, f] : mXfbs) {
      FreeTarget(f.target);
      FreeTarget(f.source);
    }
    mXfbs.clear();
    DropKeptBuffers();
    mKept.clear();
    DropReadback();
    mStats = GXHostStats();
    mStats.programs = 0;
    mDirty = kDirtyAll;
    mDrawFbo = kUnknownFbo;
    ClearEfb();
  }

 private:
  // ---- [SECTION] Textures ---------------------------------------------------------------------

  GLuint Sampler(const GXTexObj& t) {
    uint64_t key = uint64_t(t.wrapS) | uint64_t(t.wrapT) << 4 | uint64_t(t.minFilter) << 8 | uint64_t(t.magFilter) << 12;
    uint32_t lod[3];
    std::memcpy(&lod[0], &t.minLod, 4);
    std::memcpy(&lod[1], &t.maxLod, 4);
    std::memcpy(&lod[2], &t.lodBias, 4);
    key ^= (uint64_t(lod[0]) * 31 + lod[1]) * 0x9E3779B97F4A7C15ull ^ uint64_t(lod[2]) << 16;
    auto it = mSamplers.find(key);
    if (it != mSamplers.end()) return it->second;
    GLuint s;
    gl.GenSamplers(1, &s);
    gl.SamplerParameteri(s, GL_TEXTURE_WRAP_S, Wrap(t.wrapS));
    gl.SamplerParameteri(s, GL_TEXTURE_WRAP_T, Wrap(t.wrapT));
    gl.SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, MinFilter(t.minFilter));
    gl.SamplerParameteri(s, GL_TEXTURE_MAG_FILTER, t.magFilter == GX_NEAR ? GL_NEAREST : GL_LINEAR);
    gl.SamplerParameterf(s, GL_TEXTURE_MIN_LOD, t.minLod);
    gl.SamplerParameterf(s, GL_TEXTURE_MAX_LOD, t.maxLod);
    gl.SamplerParameterf(s, GL_TEXTURE_LOD_BIAS, t.lodBias);
    mSamplers[key] = s;
    return s;
  }

  int Levels(const GXTexObj& t) {
    if (!t.mipmap) return 1;
    int full = 1;
    for (int w = t.width, h = t.height; w > 1 || h > 1; w = std::max(1, w / 2), h = std::max(1, h / 2)) full++;
    return std::clamp(int(std::floor(t.maxLod)) + 1, 1, full);
  }

  GLuint TextureFor(const GXTexObj& t) {
    if (!t.data || t.width == 0 || t.height == 0) return mBlack;
    // A copy stands for the memory it was made into.
    auto copy = mCopies.find(t.data);
    if (copy != mCopies.end() && copy->second.target.w == t.width && copy->second.target.h == t.height) {
      return copy->second.target.tex;
    }
    int levels = Levels(t);
    uint64_t palette = 0;
    const std::vector<uint8_t>* pal = &mNoPalette;
    if (IsIndexFormat(t.format) && t.tlut < GX_MAX_TLUT) {
      pal = &mTlut[t.tlut];
      palette = mTlutHash[t.tlut];
    }
    TexKey key{t.data, t.format, t.width, t.height, uint32_t(levels), palette};
    size_t bytes = TexBytes(t.width, t.height, t.format, levels);
    if (bytes == 0) return mBlack;
    const uint8_t* mem = static_cast<const uint8_t*>(t.data);
    auto it = mTextures.find(key);
    if (it != mTextures.end() && it->second.verified) return it->second.tex;
    uint64_t hash = HashBytes(mem, bytes);
    if (it != mTextures.end() && it->second.hash == hash) {
      it->second.verified = true;
      return it->second.tex;
    }
    if (it == mTextures.end()) {
      if (mTextures.size() >= kMaxCachedTextures) {
        for (auto& [k, c] : mTextures) gl.DeleteTextures(1, &c.tex);
        mTextures.clear();
      }
      CachedTexture c;
      gl.GenTextures(1, &c.tex);
      it = mTextures.emplace(key, c).first;
    }
    CachedTexture& c = it->second;
    gl.BindTexture(GL_TEXTURE_2D, c.tex);
    int w = t.width, h = t.height;
    size_t offset = 0;
    for (int l = 0; l < levels; l++) {
      mDecoded.resize(size_t(w) * size_t(h) * 4);
      size_t level = TexLevelBytes(w, h, t.format);
      if (!DecodeTexture(mem + offset, bytes - offset, w, h, t.format, *pal, mDecoded.data())) {
        std::fill(mDecoded.begin(), mDecoded.end(), 0);
      }
      gl.TexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, mDecoded.data());
      offset += level;
      w = std::max(1, w / 2), h = std::max(1, h / 2);
    }
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    c.hash = hash;
    c.verified = true;
    mStats.textureUploads++;
    return c.tex;
  }

  // ---- [SECTION] Draws ------------------------------------------------------------------------

  GLuint ProgramFor(const State& s) {
    MakeProgramKey(s, mKey);
    uint64_t hash = HashKey(mKey);
    auto& bucket = mPrograms[hash];
    for (auto& [key, program] : bucket) {
      if (std::memcmp(&key, &mKey, sizeof(ProgramKey)) == 0) return program;
    }
    std::string log;
    GLuint p = Link(VertexShader(mKey), FragmentShader(mKey), log);
    if (!p && !mShaderFailed) {
      mShaderFailed = true;
      GpuNotice("graphics: a colour-stage program does not compile: " + log);
    }
    bucket.emplace_back(mKey, p);
    mStats.programs++;
    return p;
  }

  // The pixel operations of a draw as OpenGL takes them; set again only when they change.
  struct GLPixel {
    float viewport[4];
    float depthRange[2];
    GLint scissor[4];
    GLenum cullFace;  // 0: culling off
    GLenum depthFunc;  // 0: depth test off
    GLboolean depthMask;
    GLboolean colorMask[4];
    GLenum logicOp;  // 0: logic op off
    GLboolean blend;
    GLenum blendEq[2];
    GLenum blendFunc[4];
    float blendAlpha;
    bool operator==(const GLPixel& o) const { return std::memcmp(this, &o, sizeof(GLPixel)) == 0; }
  };

  static GLPixel PixelOf(const State& s) {
    GLPixel p;
    std::memset(&p, 0, sizeof(p));
    const float* v = s.viewport;
    float w = v[2], h = v[3], x = v[0], y = v[1];
    if (w < 0) x += w, w = -w;
    if (h < 0) y += h, h = -h;
    p.viewport[0] = x, p.viewport[1] = y, p.viewport[2] = w, p.viewport[3] = h;
    p.depthRange[0] = v[4], p.depthRange[1] = v[5];
    for (int i = 0; i < 4; i++) p.scissor[i] = GLint(s.scissor[i]);
    if (s.cull != GX_CULL_NONE) p.cullFace = s.cull == GX_CULL_FRONT ? GL_FRONT : s.cull == GX_CULL_BACK ? GL_BACK : GL_FRONT_AND_BACK;
    if (s.zEnable) {
      p.depthFunc = CompareFunc(s.zFunc);
      p.depthMask = s.zUpdate ? GL_TRUE : GL_FALSE;
    }
    bool alphaBuffer = s.pixelFmt == GX_PF_RGBA6_Z24;
    GLboolean c = s.colorUpdate ? GL_TRUE : GL_FALSE;
    p.colorMask[0] = p.colorMask[1] = p.colorMask[2] = c;
    p.colorMask[3] = (s.alphaUpdate && alphaBuffer) || WritesWholeAlpha(s) ? GL_TRUE : GL_FALSE;
    // A constant destination alpha is written through the blend's alpha half.
    GLenum srcA = GL_ONE, dstA = GL_ZERO;
    if (s.dstAlphaEnable) {
      p.blendAlpha = float(s.dstAlpha) / 255.0f;
      srcA = GL_CONSTANT_ALPHA, dstA = GL_ZERO;
    }
    switch (s.blendType) {
      case GX_BM_BLEND:
        p.blend = GL_TRUE;
        p.blendEq[0] = p.blendEq[1] = GL_FUNC_ADD;
        if (!s.dstAlphaEnable) srcA = SrcFactor(s.blendSrc), dstA = DstFactor(s.blendDst);
        p.blendFunc[0] = SrcFactor(s.blendSrc), p.blendFunc[1] = DstFactor(s.blendDst);
        p.blendFunc[2] = srcA, p.blendFunc[3] = dstA;
        break;
      case GX_BM_SUBTRACT:
        p.blend = GL_TRUE;
        p.blendEq[0] = GL_FUNC_REVERSE_SUBTRACT;
        p.blendEq[1] = s.dstAlphaEnable ? GL_FUNC_ADD : GL_FUNC_REVERSE_SUBTRACT;
        if (!s.dstAlphaEnable) srcA = GL_ONE, dstA = GL_ONE;
        p.blendFunc[0] = p.blendFunc[1] = GL_ONE;
        p.blendFunc[2] = srcA, p.blendFunc[3] = dstA;
        break;
      case GX_BM_LOGIC: p.logicOp = LogicOpOf(s.logicOp); break;
      default:
        if (s.dstAlphaEnable) {
          p.blend = GL_TRUE;
          p.blendEq[0] = p.blendEq[1] = GL_FUNC_ADD;
          p.blendFunc[0] = GL_ONE, p.blendFunc[1] = GL_ZERO;
          p.blendFunc[2] = srcA, p.blendFunc[3] = dstA;
        }
        break;
    }
    // A blend that puts the source in place unchanged is no blend: the software rasteriser would
    // still read every pixel under it.
    if (p.blend && p.blendEq[0] == GL_FUNC_ADD && p.blendEq[1] == GL_FUNC_ADD && p.blendFunc[0] == GL_ONE &&
        p.blendFunc[1] == GL_ZERO && p.blendFunc[2] == GL_ONE && p.blendFunc[3] == GL_ZERO) {
      p.blend = GL_FALSE;
      std::memset(p.blendEq, 0, sizeof(p.blendEq));
      std::memset(p.blendFunc, 0, sizeof(p.blendFunc));
    }
    return p;
  }

  // Sets what differs from the pixel operations set last (all of them after a copy or a clear,
  // which set their own).
  void PixelState(const State& s) {
    GLPixel p = PixelOf(s);
    bool all = !mPixelKnown;
    const GLPixel& o = mPixel;
    if (all || std::memcmp(o.viewport, p.viewport, sizeof(p.viewport)) != 0) {
      gl.ViewportIndexedf(0, p.viewport[0], p.viewport[1], p.viewport[2], p.viewport[3]);
    }
    if (all || o.depthRange[0] != p.depthRange[0] || o.depthRange[1] != p.depthRange[1]) gl.DepthRangef(p.depthRange[0], p.depthRange[1]);
    if (all || std::memcmp(o.scissor, p.scissor, sizeof(p.scissor)) != 0) gl.Scissor(p.scissor[0], p.scissor[1], p.scissor[2], p.scissor[3]);
    // A capability on with its value, or off (0).
    auto capability = [](GLenum cap, GLenum value, void (*set)(GLenum)) {
      if (!value) {
        gl.Disable(cap);
        return;
      }
      gl.Enable(cap);
      set(value);
    };
    if (all || o.cullFace != p.cullFace) capability(GL_CULL_FACE, p.cullFace, gl.CullFace);
    if (all || o.depthFunc != p.depthFunc) capability(GL_DEPTH_TEST, p.depthFunc, gl.DepthFunc);
    if (all || o.depthMask != p.depthMask) gl.DepthMask(p.depthMask);
    if (all || std::memcmp(o.colorMask, p.colorMask, sizeof(p.colorMask)) != 0) {
      gl.ColorMask(p.colorMask[0], p.colorMask[1], p.colorMask[2], p.colorMask[3]);
    }
    if (all || o.logicOp != p.logicOp) capability(GL_COLOR_LOGIC_OP, p.logicOp, gl.LogicOp);
    if (all || o.blend != p.blend) {
      if (p.blend) gl.Enable(GL_BLEND);
      else gl.Disable(GL_BLEND);
    }
    if (p.blend && (all || o.blendEq[0] != p.blendEq[0] || o.blendEq[1] != p.blendEq[1])) {
      gl.BlendEquationSeparate(p.blendEq[0], p.blendEq[1]);
    }
    if (p.blend && (all || std::memcmp(o.blendFunc, p.blendFunc, sizeof(p.blendFunc)) != 0)) {
      gl.BlendFuncSeparate(p.blendFunc[0], p.blendFunc[1], p.blendFunc[2], p.blendFunc[3]);
    }
    if (all || o.blendAlpha != p.blendAlpha) gl.BlendColor(0, 0, 0, p.blendAlpha);
    // Only what was set is remembered: the blend's equations and factors wait while it is off.
    GLPixel kept = p;
    if (!p.blend && !all) {
      std::memcpy(kept.blendEq, o.blendEq, sizeof(kept.blendEq));
      std::memcpy(kept.blendFunc, o.blendFunc, sizeof(kept.blendFunc));
    }
    mPixel = kept;
    mPixelKnown = true;
  }

  // The frame buffer draws go to.
  void DrawTo(GLuint fbo) {
    if (fbo == mDrawFbo) return;
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    mDrawFbo = fbo;
  }

  void UseProgram(GLuint program) {
    if (program == mBoundProgram) return;
    gl.UseProgram(program);
    mBoundProgram = program;
  }

  // What a copy or a clear set for itself: the draws set their own again.
  void ForgetDrawState() {
    mPixelKnown = false;
    mDirty |= kDirtyTextures;
  }

  // The maps the program's stages sample, each on its own unit.
  void BindTextures(const State& s) {
    uint8_t bound = 0;
    for (int i = 0; i < mKey.numTev * 2; i++) {
      uint8_t map = i % 2 ? mKey.tev[i / 2].indMap : mKey.tev[i / 2].texMap;
      if (i % 2 && mKey.tev[i / 2].indMtx >= 3) continue;
      if (map >= 8 || (bound & (1 << map))) continue;
      bound |= uint8_t(1 << map);
      // An upload binds on the active unit: this map's, not the one bound before.
      gl.ActiveTexture(GL_TEXTURE0 + map);
      GLuint tex = TextureFor(s.texMap[map]);
      gl.BindTexture(GL_TEXTURE_2D, tex);
      gl.BindSampler(map, Sampler(s.texMap[map]));
    }
  }

  // Gives the vertex buffer a store of `n` vertices, the draws' layout over it.
  void SizeVertexBuffer(size_t n) {
    gl.BindVertexArray(mVao);
    gl.BindBuffer(GL_ARRAY_BUFFER, mVbo);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(n * sizeof(Vertex)), nullptr, GL_STREAM_DRAW);
    mRingSize = n;
    VertexLayout();
  }

  // The layout of gx::Vertex in the array buffer bound, for the vertex array bound.
  static void VertexLayout() {
    GLsizei stride = sizeof(Vertex);
    auto floats = [&](GLuint loc, int n, size_t offset) {
      gl.EnableVertexAttribArray(loc);
      gl.VertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
    };
    floats(0, 3, offsetof(Vertex, pos));
    floats(1, 3, offsetof(Vertex, nrm));
    floats(2, 3, offsetof(Vertex, bin));
    floats(3, 3, offsetof(Vertex, tan));
    for (int c = 0; c < 2; c++) {
      gl.EnableVertexAttribArray(GLuint(4 + c));
      gl.VertexAttribPointer(GLuint(4 + c), 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                             reinterpret_cast<const void*>(offsetof(Vertex, clr) + 4 * size_t(c)));
    }
    // Texture coordinates two to an attribute, the matrix indices four to one.
    for (int t = 0; t < 4; t++) floats(GLuint(6 + t), 4, offsetof(Vertex, tex) + 16 * size_t(t));
    for (int i = 0; i < 3; i++) {
      gl.EnableVertexAttribArray(GLuint(10 + i));
      gl.VertexAttribIPointer(GLuint(10 + i), 4, GL_UNSIGNED_BYTE, stride,
                              reinterpret_cast<const void*>(offsetof(Vertex, pnIdx) + 4 * size_t(i)));
    }
  }

  // Copies the vertices into the buffer after those drawn before; the first one's index. A full
  // buffer starts again from its front, as the indices do: no store is made afresh (a fresh store
  // of the software rasteriser costs its pages' faults and a clear each time), and draws from a
  // second buffer made the rasteriser compile every program drawn after it again.
  GLint StreamVertices(const Vertex* v, size_t n) {
    if (n > mRingSize) {
      SizeVertexBuffer(std::max(n, mRingSize * 2));
      mRingPos = 0;
    }
    if (mRingPos + n > mRingSize) mRingPos = 0;
    gl.BufferSubData(GL_ARRAY_BUFFER, GLintptr(mRingPos * sizeof(Vertex)), GLsizeiptr(n * sizeof(Vertex)), v);
    GLint first = GLint(mRingPos);
    mRingPos += n;
    return first;
  }

  // Writes only the span of each shared block that changed (the next draw's uniforms filled).
  void UploadUniforms() {
    const auto* now = reinterpret_cast<const uint8_t*>(&mNextUniforms);
    auto* was = reinterpret_cast<uint8_t*>(&mUniforms);
    constexpr size_t kRow = 16;
    const size_t ends[3] = {kSlotBytes, kPixelUniformsAt, sizeof(UniformBlock)};
    for (int b = 0; b < 2; b++) {
      size_t lo = ends[b], hi = ends[b + 1];
      if (mUniformsKnown) {
        while (lo < hi && std::memcmp(now + lo, was + lo, kRow) == 0) lo += kRow;
        while (hi > lo && std::memcmp(now + hi - kRow, was + hi - kRow, kRow) == 0) hi -= kRow;
      }
      if (lo == hi) continue;
      gl.BindBuffer(GL_UNIFORM_BUFFER, mUbo[b]);
      gl.BufferSubData(GL_UNIFORM_BUFFER, GLintptr(lo - ends[b]), GLsizeiptr(hi - lo), now + lo);
      std::memcpy(was + lo, now + lo, hi - lo);
    }
    mUniformsKnown = true;
  }

  // The triangles of `n` vertices from the batch's vertex `base` on: a quad is 0 1 2 and 0 2 3.
  void AppendIndices(int prim, uint32_t base, size_t n) {
    size_t at = mBatchIndices.size();
    switch (prim) {
      case GX_QUADS:
      case GX_QUADS2:
        mBatchIndices.resize(at + n / 4 * 6);
        for (uint32_t q = 0, *o = &mBatchIndices[at]; q < n / 4; q++, o += 6) {
          uint32_t b = base + 4 * q;
          o[0] = b, o[1] = b + 1, o[2] = b + 2, o[3] = b, o[4] = b + 2, o[5] = b + 3;
        }
        break;
      default:
        mBatchIndices.resize(at + n);
        for (uint32_t i = 0; i < n; i++) mBatchIndices[at + i] = base + i;
        break;
    }
  }

  // Copies the batch's indices into the index buffer after those of the batch before; their
  // offset in bytes.
  GLintptr StreamIndices() {
    size_t bytes = mBatchIndices.size() * sizeof(uint32_t);
    if (bytes > mIndexBufferSize) {
      mIndexBufferSize = std::max(bytes, std::max<size_t>(mIndexBufferSize * 2, 256 << 10));
      gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mIndexBufferSize), nullptr, GL_STREAM_DRAW);
      mIndexAt = 0;
    }
    if (mIndexAt + bytes > mIndexBufferSize) mIndexAt = 0;
    gl.BufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLintptr(mIndexAt), GLsizeiptr(bytes), mBatchIndices.data());
    GLintptr at = GLintptr(mIndexAt);
    mIndexAt += bytes;
    return at;
  }

  // Whether the shared blocks would change with the next draw's uniforms.
  bool SharedUniformsChange() const {
    return !mUniformsKnown || std::memcmp(reinterpret_cast<const uint8_t*>(&mNextUniforms) + kSlotBytes,
                                          reinterpret_cast<const uint8_t*>(&mUniforms) + kSlotBytes,
                                          sizeof(UniformBlock) - kSlotBytes) != 0;
  }

  // Draws run in batches: quads and triangles join the batch under way, as indexed triangles,
  // while the program, the textures, the pixel operations and the shared uniforms stay as
  // they are, each draw's matrices and colours in a slot of its own (or the one before, when they
  // did not change). The software rasteriser pays more for each draw than for its vertices.
  // Strips, fans, lines and points join a batch of runs of their own mode on the same terms,
  // drawn in one call as the separate primitives they were: taken apart into triangles, the
  // rasteriser's interpolation would round some of their pixels differently.
  void Draw(const State& s, uint32_t prim, uint32_t fmt, uint32_t count, const uint8_t* data, size_t size) {
    if (count == 0) return;
    VertexDecoder* decoder = DecoderFor(s, fmt);
    uint32_t vsize = decoder ? decoder->Size() : 0;
    if (vsize == 0 || uint64_t(vsize) * count > size) {
      GpuNotice("graphics: a draw's vertex data is shorter than its vertices need; it is skipped");
      return;
    }
    GLenum mode;
    int kind = KindOf(prim, mode);
    size_t n = count;
    // What makes no whole quad or triangle is left out, as a draw of its own leaves it.
    if ((prim & 0xF8) == GX_QUADS || (prim & 0xF8) == GX_QUADS2) n = n / 4 * 4;
    else if (kind == kBatchTriangles) n = n / 3 * 3;
    if (n == 0) return;
    // Decoded straight onto the batch, only the whole primitives, and held there apart from it
    // until the draw is known to join it.
    size_t at = mBatchVerts.size();
    decoder->Decode(s, data, size, uint32_t(n), mBatchVerts, at);
    if (mode != GL_LINES && mode != GL_LINE_STRIP && mode != GL_POINTS && OffScreen(s, &mBatchVerts[at], n)) {
      mBatchVerts.resize(at);
      mStats.draws++;
      mStats.offScreenDraws++;
      return;
    }
    mHeld = n;
    uint8_t slot[2];
    bool drawn = PrepareDraw(s, kind, n, slot, mode);
    at = mBatchVerts.size() - n;
    mHeld = 0;
    if (!drawn) {
      mBatchVerts.resize(at);
      return;
    }
    for (size_t v = at; v < mBatchVerts.size(); v++) std::memcpy(mBatchVerts[v].pad, slot, 2);
    if (kind == kBatchTriangles) {
      AppendIndices(int(prim & 0xF8), uint32_t(at), n);
    } else {
      mRunFirst.push_back(GLint(at));
      mRunCount.push_back(GLsizei(mBatchVerts.size() - at));
    }
    mBatch = kind;
    mBatchMode = mode;
    mStats.draws++;
  }

  // Which sides of the clip volume a point lies past, in the vertex stage's products (the point
  // in matrix row `pn`'s frame), by a margin well over their rounding.
  static unsigned ClipSides(const State& s, const float proj[4][4], const float p[3], unsigned pn) {
    if (pn + 3 > 64) return 0;
    float e[4], size[4];
    for (int r = 0; r < 3; r++) {
      const float* m = s.xf[pn + unsigned(r)];
      e[r] = m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3];
      size[r] = std::fabs(m[0] * p[0]) + std::fabs(m[1] * p[1]) + std::fabs(m[2] * p[2]) + std::fabs(m[3]);
    }
    e[3] = size[3] = 1;
    float c[4] = {}, scale[4] = {};
    for (int r : {0, 1, 3}) {
      for (int k = 0; k < 4; k++) c[r] += proj[r][k] * e[k], scale[r] += std::fabs(proj[r][k]) * size[k];
    }
    unsigned sides = 0;
    for (int a = 0; a < 2; a++) {
      float margin = 1e-4f * (scale[a] + scale[3]);
      if (c[a] + c[3] < -margin) sides |= 1u << (2 * a);
      if (c[a] - c[3] > margin) sides |= 2u << (2 * a);
    }
    return sides;
  }

  // Whether the vertices all lie past one side of the view: their triangles cover no pixel, and
  // the driver would transform and clip every vertex to find that out.
  bool OffScreen(const State& s, const Vertex* v, size_t n) {
    const auto& proj = Projection(s);
    unsigned sides = ~0u;
    for (size_t i = 0; i < n && sides; i++) sides &= ClipSides(s, proj, v[i].pos, v[i].pnIdx);
    return sides != 0;
  }

  // The projection's rows, kept with the projection they were made from.
  const float (&Projection(const State& s))[4][4] {
    if (!mProjectionKnown || mProjectionType != s.projType || std::memcmp(mProjectionOf, s.proj, sizeof(s.proj)) != 0) {
      ProjectionRows(s, mProjection);
      mProjectionType = s.projType;
      std::memcpy(mProjectionOf, s.proj, sizeof(s.proj));
      mProjectionKnown = true;
    }
    return mProjection;
  }

  // Whether a primitive joins the batches as triangles, or as a run in `mode`.
  static int KindOf(uint32_t prim, GLenum& mode) {
    mode = GL_TRIANGLES;
    switch (prim & 0xF8) {
      case GX_QUADS:
      case GX_QUADS2:
      case GX_TRIANGLES: return kBatchTriangles;
      case GX_TRIANGLESTRIP: mode = GL_TRIANGLE_STRIP; break;
      case GX_TRIANGLEFAN: mode = GL_TRIANGLE_FAN; break;
      case GX_LINES: mode = GL_LINES; break;
      case GX_LINESTRIP: mode = GL_LINE_STRIP; break;
      default: mode = GL_POINTS; break;
    }
    return kBatchRuns;
  }

  // Sets what a draw of `n` vertices of `kind` (runs in `mode`) needs: the program, the uniforms,
  // the textures and the pixel operations, the batch under way drawn first unless the draw joins
  // it; the slot its vertices name. False when there is no program to draw with.
  bool PrepareDraw(const State& s, int kind, size_t n, uint8_t slot[2], GLenum mode = GL_TRIANGLES) {
    // The program writes the alpha whole or not as the pixel operations stand.
    if ((mDirty & kDirtyPixel) && bool(mKey.wholeAlpha) != WritesWholeAlpha(s)) mDirty |= kDirtyProgram;
    if (mDirty & kDirtyProgram) {
      GLuint program = ProgramFor(s);
      // The maps bound follow the program's stages.
      if (program != mProgram) mDirty |= kDirtyTextures;
      mProgram = program;
      mDirty &= ~kDirtyProgram;
    }
    if (!mProgram) return false;
    if ((mDirty & kDirtyPixel) && mPixelKnown && PixelOf(s) == mPixel) mDirty &= ~kDirtyPixel;
    bool slotDirty = mDirty & kDirtySlot, shared = mDirty & kDirtyShared;
    if (slotDirty) FillSlotUniforms(s, mNextUniforms);
    if (shared) FillSharedUniforms(s, mNextUniforms);
    size_t slots = mSlots.size() / kSlotBytes;
    bool newSlot = slots == 0 || (slotDirty && std::memcmp(&mSlots[(slots - 1) * kSlotBytes], &mNextUniforms, kSlotBytes) != 0);
    bool joins = mBatch != kBatchNone && kind == mBatch && (kind != kBatchRuns || mode == mBatchMode) &&
                 mDrawFbo == mEfb.fbo && mBoundProgram == mProgram &&
                 mPixelKnown && !(mDirty & (kDirtyTextures | kDirtyPixel)) && !(shared && SharedUniformsChange()) &&
                 mBatchVerts.size() - mHeld + n <= kMaxBatchVertices && (!newSlot || slots < kMaxSlots);
    if (!joins) {
      FlushBatch();
      newSlot = true;
      slots = 0;
    }
    DrawTo(mEfb.fbo);
    UseProgram(mProgram);
    if (shared) UploadUniforms();
    if (mDirty & kDirtyTextures) BindTextures(s);
    if ((mDirty & kDirtyPixel) || !mPixelKnown) PixelState(s);
    if (mPixel.colorMask[3] && !mKey.wholeAlpha) mEfbAlphaWhole = false;
    mDirty = 0;
    if (newSlot) {
      mSlots.resize((slots + 1) * kSlotBytes);
      std::memcpy(&mSlots[slots * kSlotBytes], &mNextUniforms, kSlotBytes);
      slots++;
    }
    // The vertices name their slot in the two bytes after the texture matrix indices.
    slot[0] = uint8_t(slots - 1), slot[1] = uint8_t((slots - 1) >> 8);
    return true;
  }

  // The format's decoder, made again when the descriptor or the format changed; null when the
  // format cannot be decoded.
  VertexDecoder* DecoderFor(const State& s, uint32_t fmt) {
    if (fmt >= GX_MAX_VTXFMT) return nullptr;
    VertexDecoder& d = mDecoders[fmt];
    if (!d.Matches(s, fmt) && !d.Prepare(s, fmt)) return nullptr;
    return &d;
  }

  // Draws the batch under way.
  void FlushBatch() {
    size_t n = mBatchVerts.size() - mHeld;
    if (n == 0) {
      mBatch = kBatchNone;
      return;
    }
    GLint first = StreamVertices(mBatchVerts.data(), n);
    gl.BindBuffer(GL_UNIFORM_BUFFER, mSlotBuffer);
    gl.BufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(mSlots.size()), mSlots.data());
    if (mBatch == kBatchTriangles) {
      GLintptr indices = StreamIndices();
      gl.DrawElementsBaseVertex(GL_TRIANGLES, GLsizei(mBatchIndices.size()), GL_UNSIGNED_INT,
                                reinterpret_cast<const void*>(indices), first);
    } else if (mRunFirst.size() == 1) {
      gl.DrawArrays(mBatchMode, first, mRunCount[0]);
    } else {
      for (GLint& f : mRunFirst) f += first;
      gl.MultiDrawArrays(mBatchMode, mRunFirst.data(), mRunCount.data(), GLsizei(mRunFirst.size()));
    }
    // The vertices of the draw held apart start the next batch.
    mBatchVerts.erase(mBatchVerts.begin(), mBatchVerts.begin() + ptrdiff_t(n));
    mBatchIndices.clear();
    mRunFirst.clear();
    mRunCount.clear();
    mSlots.clear();
    mBatch = kBatchNone;
    mStats.batches++;
    HandOver();
  }

  // The software rasteriser bins draws until a flush, then fills their pixels on its own threads:
  // handed over every few draws, it fills the frame's first draws while this thread bins the rest.
  void HandOver() {
    if (++mDrawsHeld < kDrawsAHandOver) return;
    gl.Flush();
    mDrawsHeld = 0;
  }

  // ---- [SECTION] Kept display lists ----------------------------------------------------------
  //
  // A static mesh calls the same display list over the same arrays every frame. A list whose
  // primitives draw as runs (strips, fans, lines, points: none in the triangles' batch) keeps its decoded
  // vertices in a buffer of its own once its bytes and the arrays it reads are seen unchanged
  // from one call to the next; each call after checks them again by their hashes. Lists whose
  // vertices change (skinned, rewritten) keep drawing through the ring.

  struct KeptPrim {
    GLenum mode;
    GLint first;
    GLsizei count;
  };
  struct KeptList {
    // What decoding reads besides the list and the arrays' bytes.
    uint32_t size = 0, fmt = 0, posMtx = 0;
    uint8_t vcd[GX_VA_MAX_ATTR] = {};
    AttrFmt vat[GX_VA_MAX_ATTR] = {};
    Array arrays[GX_VA_MAX_ATTR] = {};
    uint8_t texMtx[GX_MAX_TEXCOORD] = {};
    uint64_t listHash = 0, arrayHash = 0;
    bool studied = false, keepable = false, seen = false;
    uint32_t ends[GX_VA_MAX_ATTR] = {};
    std::vector<KeptPrim> prims;
    size_t vertices = 0;
    // The vertices' bounds, when they all take one matrix (`pn`, else ~0u).
    float lo[3] = {}, hi[3] = {};
    unsigned pn = ~0u;
    GLuint vao = 0, buffer = 0;
    uint32_t used = 0;  // the display copy it was last called in
  };

  bool SameInputs(const State& s, uint32_t size, const KeptList& k) const {
    if (k.size != size || k.posMtx != s.curPosMtx || std::memcmp(k.vcd, s.vcd, sizeof(k.vcd)) != 0 ||
        std::memcmp(k.vat, s.vat[k.fmt], sizeof(k.vat)) != 0) {
      return false;
    }
    for (int t = 0; t < GX_MAX_TEXCOORD; t++) {
      if (k.texMtx[t] != s.texGen[t].mtx) return false;
    }
    for (int a = 0; a < GX_VA_MAX_ATTR; a++) {
      bool indexed = s.vcd[a] == GX_INDEX8 || s.vcd[a] == GX_INDEX16;
      if (indexed && (k.arrays[a].base != s.arrays[a].base || k.arrays[a].stride != s.arrays[a].stride)) return false;
    }
    return true;
  }

  void TakeInputs(const State& s, uint32_t size, uint32_t fmt, KeptList& k) {
    k.size = size, k.fmt = fmt, k.posMtx = s.curPosMtx;
    std::memcpy(k.vcd, s.vcd, sizeof(k.vcd));
    std::memcpy(k.vat, s.vat[fmt], sizeof(k.vat));
    std::memcpy(k.arrays, s.arrays, sizeof(k.arrays));
    for (int t = 0; t < GX_MAX_TEXCOORD; t++) k.texMtx[t] = s.texGen[t].mtx;
  }

  void DropBuffer(KeptList& k) {
    if (k.buffer) {
      gl.DeleteVertexArrays(1, &k.vao);
      gl.DeleteBuffers(1, &k.buffer);
      mKeptBytes -= k.vertices * sizeof(Vertex);
    }
    k.vao = k.buffer = 0;
    k.vertices = 0;
  }

  void DropKeptBuffers() {
    for (auto& [list, kept] : mKept) {
      for (KeptList& k : kept) DropBuffer(k);
    }
  }

  // The list's primitives as they would draw, and how far into the arrays they read; false
  // when some primitive would join a batch, the formats differ, or the list is not whole.
  bool Study(const State& s, const uint8_t* list, uint32_t size, KeptList& k) {
    k.prims.clear();
    std::fill(std::begin(k.ends), std::end(k.ends), 0u);
    int fmt = -1;
    GLint first = 0;
    bool ok = true;
    bool whole = ForEachListPrimitive(s, list, size, [&](uint32_t prim, uint32_t f, uint32_t n, const uint8_t* v, uint32_t) {
      GLenum mode;
      VertexDecoder* decoder = DecoderFor(s, f);
      if (KindOf(prim, mode) != kBatchRuns || (fmt >= 0 && uint32_t(fmt) != f) || !decoder) {
        ok = false;
        return;
      }
      fmt = int(f);
      if (n == 0) return;
      uint32_t ends[GX_VA_MAX_ATTR];
      decoder->ArrayEnds(s, v, n, ends);
      for (int a = 0; a < GX_VA_MAX_ATTR; a++) k.ends[a] = std::max(k.ends[a], ends[a]);
      k.prims.push_back({mode, first, GLsizei(n)});
      first += GLint(n);
    });
    TakeInputs(s, size, fmt < 0 ? 0 : uint32_t(fmt), k);
    return whole && ok && !k.prims.empty();
  }

  uint64_t ArrayHash(const State& s, const KeptList& k) const {
    uint64_t h = 0;
    for (int a = 0; a < GX_VA_MAX_ATTR; a++) {
      if (k.ends[a]) h = (h ^ HashBytes(static_cast<const uint8_t*>(s.arrays[a].base), k.ends[a])) * 0x9E3779B97F4A7C15ull + uint64_t(a);
    }
    return h;
  }

  // Decodes the list's vertices into a buffer of its own.
  bool KeepBuffer(const State& s, const uint8_t* list, uint32_t size, KeptList& k) {
    size_t total = 0;
    for (const KeptPrim& p : k.prims) total += size_t(p.count);
    if (mKeptBytes + total * sizeof(Vertex) > kMaxKeptBytes) DropKeptBuffers();
    if (mKeptBytes + total * sizeof(Vertex) > kMaxKeptBytes) return false;
    mKeptVerts.clear();
    ForEachListPrimitive(s, list, size, [&](uint32_t, uint32_t f, uint32_t n, const uint8_t* v, uint32_t bytes) {
      VertexDecoder* decoder = DecoderFor(s, f);
      if (n && decoder) decoder->Decode(s, v, bytes, n, mKeptVerts, mKeptVerts.size());
    });
    if (mKeptVerts.size() != total) return false;
    k.pn = total ? mKeptVerts[0].pnIdx : ~0u;
    for (int a = 0; a < 3; a++) k.lo[a] = k.hi[a] = total ? mKeptVerts[0].pos[a] : 0.0f;
    for (const Vertex& v : mKeptVerts) {
      if (v.pnIdx != k.pn) k.pn = ~0u;
      for (int a = 0; a < 3; a++) k.lo[a] = std::min(k.lo[a], v.pos[a]), k.hi[a] = std::max(k.hi[a], v.pos[a]);
    }
    gl.GenVertexArrays(1, &k.vao);
    gl.BindVertexArray(k.vao);
    gl.GenBuffers(1, &k.buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, k.buffer);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(total * sizeof(Vertex)), mKeptVerts.data(), GL_STATIC_DRAW);
    VertexLayout();
    gl.BindVertexArray(mVao);
    gl.BindBuffer(GL_ARRAY_BUFFER, mVbo);
    k.vertices = total;
    mKeptBytes += total * sizeof(Vertex);
    return true;
  }

  // The list drawn from its kept vertices; false when it draws through the ring this time.
  bool DrawKeptList(const State& s, const uint8_t* list, uint32_t size) {
    std::vector<KeptList>& kept = mKept[list];
    KeptList* k = nullptr;
    for (KeptList& c : kept) {
      if (SameInputs(s, size, c)) k = &c;
    }
    if (!k) {
      if (kept.size() >= kKeptPerList) {
        // The one called longest ago makes way.
        auto oldest = std::min_element(kept.begin(), kept.end(), [](const KeptList& a, const KeptList& b) { return a.used < b.used; });
        DropBuffer(*oldest);
        kept.erase(oldest);
      }
      k = &kept.emplace_back();
    }
    k->used = mKeptFrame;
    uint64_t listHash = HashBytes(list, size);
    if (!k->studied || k->listHash != listHash) {
      DropBuffer(*k);
      k->keepable = Study(s, list, size, *k);
      k->studied = true;
      k->seen = false;
      k->listHash = listHash;
    }
    if (!k->keepable) return false;
    uint64_t arrays = ArrayHash(s, *k);
    bool steady = k->seen && k->arrayHash == arrays;
    k->seen = true;
    k->arrayHash = arrays;
    if (!steady) {
      DropBuffer(*k);
      return false;
    }
    if (!k->buffer && !KeepBuffer(s, list, size, *k)) return false;
    if (BoundsOffScreen(s, *k)) {
      mStats.draws += int(k->prims.size());
      mStats.keptDraws += int(k->prims.size());
      mStats.offScreenDraws += int(k->prims.size());
      return true;
    }
    // One slot and the state for all of the list's primitives, as their draws would set them.
    uint8_t slot[2];
    if (!PrepareDraw(s, kBatchNone, k->vertices, slot)) return true;
    gl.BindBuffer(GL_UNIFORM_BUFFER, mSlotBuffer);
    gl.BufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(mSlots.size()), mSlots.data());
    mSlots.clear();
    gl.BindVertexArray(k->vao);
    for (size_t p = 0; p < k->prims.size();) {
      size_t end = p + 1;
      while (end < k->prims.size() && k->prims[end].mode == k->prims[p].mode) end++;
      mKeptFirst.clear();
      mKeptCount.clear();
      for (size_t q = p; q < end; q++) {
        mKeptFirst.push_back(k->prims[q].first);
        mKeptCount.push_back(k->prims[q].count);
      }
      gl.MultiDrawArrays(k->prims[p].mode, mKeptFirst.data(), mKeptCount.data(), GLsizei(end - p));
      mStats.batches++;
      HandOver();
      p = end;
    }
    gl.BindVertexArray(mVao);
    mStats.draws += int(k->prims.size());
    mStats.keptDraws += int(k->prims.size());
    return true;
  }

  // Whether a kept list's bounds lie past one side of the view (runs of points and lines may
  // show pixels beyond it, so they are drawn).
  bool BoundsOffScreen(const State& s, const KeptList& k) {
    if (k.pn == ~0u) return false;
    for (const KeptPrim& p : k.prims) {
      if (p.mode == GL_POINTS || p.mode == GL_LINES || p.mode == GL_LINE_STRIP) return false;
    }
    const auto& proj = Projection(s);
    unsigned sides = ~0u;
    for (int c = 0; c < 8 && sides; c++) {
      const float p[3] = {c & 1 ? k.hi[0] : k.lo[0], c & 2 ? k.hi[1] : k.lo[1], c & 4 ? k.hi[2] : k.lo[2]};
      sides &= ClipSides(s, proj, p, k.pn);
    }
    return sides != 0;
  }

  // Lists not called for a while give their buffers back.
  void AgeKept() {
    if (++mKeptFrame % kKeptFrames != 0) return;
    for (auto it = mKept.begin(); it != mKept.end();) {
      auto& kept = it->second;
      for (auto k = kept.begin(); k != kept.end();) {
        if (mKeptFrame - k->used > kKeptFrames) {
          DropBuffer(*k);
          k = kept.erase(k);
        } else {
          ++k;
        }
      }
      it = kept.empty() ? mKept.erase(it) : std::next(it);
    }
  }

  // ---- [SECTION] Copies, clears and read-backs ------------------------------------------------

  void ClearEfb() {
    FlushBatch();
    ForgetDrawState();
    DrawTo(mEfb.fbo);
    gl.Scissor(0, 0, GX_MAX_EFB_WIDTH, GX_MAX_EFB_HEIGHT);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.DepthMask(GL_TRUE);
    gl.ClearColor(0, 0, 0, 1);
    gl.ClearDepthf(1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    mEfbAlphaWhole = true;
  }

  // What a clear of [x, y, w, h] that writes `alpha` (or none) leaves of the whole alpha.
  void ClearedAlpha(int x, int y, int w, int h, bool written, uint8_t alpha) {
    if (!written) return;
    if (alpha != 255) mEfbAlphaWhole = false;
    else if (x == 0 && y == 0 && w >= GX_MAX_EFB_WIDTH && h >= GX_MAX_EFB_HEIGHT) mEfbAlphaWhole = true;
  }

  // The copy's clear of its source: the copy clear colour and depth, where updates are on. A
  // clear of part of the frame buffer is drawn as a quad by the software rasteriser, so where no
  // mask is in the way the texels are filled directly; the far depth is the one value both ways
  // store alike.
  void ClearSource(const State& s, int x, int y, int w, int h) {
    bool alphaBuffer = s.pixelFmt == GX_PF_RGBA6_Z24;
    // Without an alpha buffer the frame buffer's alpha stays whole, so it is written too.
    bool allColor = s.colorUpdate && (!alphaBuffer || s.alphaUpdate);
    // Nor is a whole alpha changed by writing it whole again.
    bool noColor = !s.colorUpdate && (alphaBuffer ? !s.alphaUpdate : mEfbAlphaWhole);
    if ((allColor || noColor) && (!s.zUpdate || s.copyClearZ == 0xFFFFFF)) {
      const GXColor& cc = s.copyClear;
      const uint8_t texel[4] = {cc.r, cc.g, cc.b, alphaBuffer ? cc.a : uint8_t(255)};
      if (allColor) gl.ClearTexSubImage(mEfb.tex, 0, x, y, 0, w, h, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
      ClearedAlpha(x, y, w, h, allColor, texel[3]);
      const float far = 1.0f;
      if (s.zUpdate) gl.ClearTexSubImage(mEfbDepth, 0, x, y, 0, w, h, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &far);
      return;
    }
    ForgetDrawState();
    DrawTo(mEfb.fbo);
    gl.Scissor(x, y, w, h);
    GLboolean c = s.colorUpdate ? GL_TRUE : GL_FALSE;
    gl.ColorMask(c, c, c, alphaBuffer ? (s.alphaUpdate ? GL_TRUE : GL_FALSE) : GL_TRUE);
    gl.DepthMask(s.zUpdate ? GL_TRUE : GL_FALSE);
    const GXColor& cc = s.copyClear;
    gl.ClearColor(cc.r / 255.0f, cc.g / 255.0f, cc.b / 255.0f, alphaBuffer ? cc.a / 255.0f : 1.0f);
    gl.ClearDepthf(float(s.copyClearZ) / float(0xFFFFFF));
    gl.Clear(GL_COLOR_BUFFER_BIT | (s.zUpdate ? GL_DEPTH_BUFFER_BIT : 0));
    ClearedAlpha(x, y, w, h, !alphaBuffer || s.alphaUpdate, alphaBuffer ? cc.a : uint8_t(255));
  }

  void ReadTarget(const GLTarget& t, GXHostImage& out) {
    out.width = t.w, out.height = t.h;
    out.rgba.resize(size_t(t.w) * size_t(t.h) * 4);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
    gl.ReadPixels(0, 0, t.w, t.h, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;  // the video frame buffer has no alpha
  }

  // Clamps a copy's source rectangle to the embedded frame buffer; false when nothing is left.
  static bool SourceRect(const uint16_t* src, int& x, int& y, int& w, int& h) {
    x = src[0], y = src[1], w = src[2], h = src[3];
    w = std::min(w, GX_MAX_EFB_WIDTH - x);
    h = std::min(h, GX_MAX_EFB_HEIGHT - y);
    return w > 0 && h > 0;
  }

  // The display copy. Its filtered pass waits until the picture is looked at (a read of the
  // frame buffer, or at once while the screen shows every copy, unless the window filters it):
  // until then the copy keeps the source rectangle as it stands, which costs a copy of its texels.
  void CopyDisp(const State& s, const void* dest, bool clear) {
    int x, y, w, h;
    if (!dest || !SourceRect(s.dispSrc, x, y, w, h)) return;
    FlushBatch();
    AgeKept();
    int lines = std::clamp(int(std::lround(double(h) * s.dispYScale)), 1, 1024);
    Xfb& f = mXfbs[dest];
    bool made = MakeTarget(f.target, w, lines) && MakeTarget(f.source, w, h);
    mDrawFbo = kUnknownFbo;
    if (!made) return;
    f.yStep = float(h) / float(lines);
    f.filter = s.copyVFilterOn;
    for (int i = 0; i < 7; i++) f.weights[i] = s.vfilter[i];
    f.opaque = s.pixelFmt != GX_PF_RGBA6_Z24;
    gl.CopyImageSubData(mEfb.tex, GL_TEXTURE_2D, 0, x, y, 0, f.source.tex, GL_TEXTURE_2D, 0, 0, 0, 0, w, h, 1);
    f.pending = true;
    if (clear) ClearSource(s, x, y, w, h);
    mStats.copies++;
    if (mScanout) {
      // The copy before this one is taken first: its pixels were left to come in meanwhile.
      TakeReadback(true);
      // Copied line for line, the window reads the source and filters it itself: a pass over
      // the whole frame costs the rasteriser some 5 ms, the same sums here a fraction of that.
      // The pass still runs for whatever reads the frame buffer itself (shots, tests).
      if (f.yStep == 1.0f) {
        StartReadback(dest, f.source, &f);
      } else {
        ResolveXfb(f);
        StartReadback(dest, f.target, nullptr);
      }
    }
  }

  // The display copy's filtered pass, once it is looked at.
  void ResolveXfb(Xfb& f) {
    if (!f.pending) return;
    CopyPass(f.source.tex, f.opaque, f.target, 0, 0, f.source.w, f.source.h, -1, false, f.yStep,
             f.filter ? f.weights : nullptr);
    f.pending = false;
  }

  void ReadXfbTarget(Xfb& f, GXHostImage& out) {
    ResolveXfb(f);
    ReadTarget(f.target, out);
  }

  // The window's read-back runs one copy late: the copy's pixels go into a pack buffer, taken
  // at the next display copy (or once they are in while the thread idles), so the graphics
  // thread hands the rasteriser the next frame instead of waiting for this one to be drawn.
  // `filter`: the display copy whose unfiltered source `t` is, filtered as it is taken.
  void StartReadback(const void* dest, const GLTarget& t, const Xfb* filter) {
    size_t bytes = size_t(t.w) * size_t(t.h) * 4;
    if (!mReadback.pbo) gl.GenBuffers(1, &mReadback.pbo);
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, mReadback.pbo);
    if (mReadback.bytes < bytes) {
      gl.BufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_READ);
      mReadback.bytes = bytes;
    }
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
    gl.ReadPixels(0, 0, t.w, t.h, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    mReadback.fence = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl.Flush();
    mReadback.dest = dest;
    mReadback.w = t.w, mReadback.h = t.h;
    mReadback.filter = filter && filter->filter;
    if (filter) std::memcpy(mReadback.weights, filter->weights, sizeof(mReadback.weights));
  }

  // Hands the read-back under way to the window; without `wait`, only when its pixels are in.
  void TakeReadback(bool wait) {
    if (!mReadback.fence) return;
    if (!wait) {
      GLenum status = gl.ClientWaitSync(mReadback.fence, 0, 0);
      if (status != GL_ALREADY_SIGNALED && status != GL_CONDITION_SATISFIED) return;
    }
    gl.DeleteSync(mReadback.fence);
    mReadback.fence = nullptr;
    size_t pixels = size_t(mReadback.w) * size_t(mReadback.h);
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, mReadback.pbo);
    const void* mapped = gl.MapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(pixels * 4), GL_MAP_READ_BIT);
    if (mapped) {
      GXHostImage& image = mScanoutImage;
      image.width = mReadback.w, image.height = mReadback.h;
      image.rgba.resize(pixels * 4);
      // Kept as read: the filter and the whole alpha are worked out by whoever takes the image
      // (the window, on its own thread), off this thread, which the rasteriser waits on.
      std::memcpy(image.rgba.data(), mapped, pixels * 4);
      gl.UnmapBuffer(GL_PIXEL_PACK_BUFFER);
      // The image handed over comes back as the buffer of an older copy: nothing is allocated.
      StoreScanout(mReadback.dest, image, mReadback.filter ? mReadback.weights : nullptr);
    }
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  }

  void DropReadback() {
    if (mReadback.fence) gl.DeleteSync(mReadback.fence);
    mReadback.fence = nullptr;
  }

  struct CopyProgram {
    GLuint program = 0;
    GLint src = -1, yStep = -1, weights = -1;
  };

  // The copy program of one format (-1 the display copy), halving or not, with the source's alpha
  // or opaque, filtered or not; made on first use. Null when it does not compile (noticed once, or
  // the log given).
  const CopyProgram* CopyProgramFor(int format, bool half, bool opaque, bool filter, bool unit, std::string* log) {
    uint32_t key = uint32_t(format & 0xFFFF) | uint32_t(half) << 16 | uint32_t(opaque) << 17 | uint32_t(filter) << 18 |
                   uint32_t(unit) << 19;
    auto it = mCopyPrograms.find(key);
    if (it != mCopyPrograms.end()) return it->second.program ? &it->second : nullptr;
    char head[192];
    std::snprintf(head, sizeof(head),
                  "#version 450 core\nconst int kFormat = %d;\nconst int kHalf = %d;\nconst int kOpaque = %d;\n"
                  "const int kFilter = %d;\nconst int kUnit = %d;\n",
                  format, half ? 1 : 0, opaque ? 1 : 0, filter ? 1 : 0, unit ? 1 : 0);
    std::string error;
    CopyProgram& p = mCopyPrograms[key];
    p.program = Link(kCopyVertex, std::string(head) + kCopyFragment, error);
    if (!p.program) {
      if (log) *log = error;
      else if (!mShaderFailed) {
        mShaderFailed = true;
        GpuNotice("graphics: a copy program does not compile: " + error);
      }
      return nullptr;
    }
    p.src = gl.GetUniformLocation(p.program, "uSrc");
    p.yStep = gl.GetUniformLocation(p.program, "uYStep");
    p.weights = gl.GetUniformLocation(p.program, "uWeights");
    return &p;
  }

  // Draws the copy program over the whole target from the source rectangle.
  void CopyPass(GLuint color, bool opaque, GLTarget& t, int x, int y, int w, int h, int format, bool half,
                float yStep, const float* weights) {
    ForgetDrawState();
    DrawTo(t.fbo);
    gl.ViewportIndexedf(0, 0, 0, float(t.w), float(t.h));
    gl.Scissor(0, 0, t.w, t.h);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_COLOR_LOGIC_OP);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    bool unit = format < 0 && yStep == 1.0f;
    const CopyProgram* p =
        CopyProgramFor(format, half, opaque, weights != nullptr, unit, nullptr);
    if (!p) return;
    UseProgram(p->program);
    gl.Uniform4i(p->src, x, y, w, h);
    gl.Uniform1f(p->yStep, yStep);
    if (weights) gl.Uniform1fv(p->weights, 7, weights);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, color);
    gl.BindSampler(0, 0);
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, mEfbDepth);
    gl.BindSampler(1, 0);
    gl.BindVertexArray(mVao);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
  }

  void CopyTex(const State& s, const void* dest, bool clear) {
    int x, y, w, h;
    if (!dest || !SourceRect(s.texSrc, x, y, w, h)) return;
    FlushBatch();
    bool half = s.texDstMip != 0;
    int dw = half ? std::max(1, w / 2) : w, dh = half ? std::max(1, h / 2) : h;
    Copy& c = mCopies[dest];
    c.format = s.texDstFmt;
    bool made = MakeTarget(c.target, dw, dh);
    mDrawFbo = kUnknownFbo;
    // What sampled this memory now samples the copy.
    mDirty |= kDirtyTextures;
    if (!made) return;
    // A whole-colour copy is the texels as they stand, unless an opaque one would carry an alpha
    // the frame buffer does not hold everywhere as whole.
    bool opaque = s.pixelFmt != GX_PF_RGBA6_Z24;
    if (s.texDstFmt == GX_TF_RGBA8 && !half && (!opaque || mEfbAlphaWhole)) {
      gl.CopyImageSubData(mEfb.tex, GL_TEXTURE_2D, 0, x, y, 0, c.target.tex, GL_TEXTURE_2D, 0, 0, 0, 0, w, h, 1);
    } else {
      CopyPass(mEfb.tex, opaque, c.target, x, y, w, h, int(s.texDstFmt), half, 1.0f, nullptr);
    }
    if (clear) ClearSource(s, x, y, w, h);
    mStats.copies++;
  }

  GLTarget mEfb;
  GLuint mEfbDepth = 0;
  // Whether every texel of the frame buffer holds a whole alpha, so that an opaque copy needs
  // no pass of its own.
  bool mEfbAlphaWhole = true;
  GLuint mVao = 0, mUbo[2] = {};
  // The batch under way: its vertices, its slots (kSlotBytes each) and what it draws.
  enum BatchKind { kBatchNone, kBatchTriangles, kBatchRuns };
  static constexpr size_t kMaxBatchVertices = 1 << 14, kMaxSlots = kSlotBufferBytes / kSlotBytes;
  int mBatch = kBatchNone;
  GLenum mBatchMode = GL_TRIANGLES;
  std::vector<Vertex> mBatchVerts;
  size_t mHeld = 0;  // the last vertices of mBatchVerts, of a draw not yet in the batch
  std::vector<uint32_t> mBatchIndices;  // from the batch's first vertex
  std::vector<GLint> mRunFirst;  // a run batch's primitives: first vertices in the batch, counts
  std::vector<GLsizei> mRunCount;
  VertexDecoder mDecoders[GX_MAX_VTXFMT];
  std::vector<uint8_t> mSlots;
  GLuint mSlotBuffer = 0;
  GLuint mVbo = 0;
  static constexpr int kDrawsAHandOver = 48;
  int mDrawsHeld = 0;
  GLuint mBlack = 0;
  std::unordered_map<uint32_t, CopyProgram> mCopyPrograms;
  std::map<const void*, Xfb> mXfbs;
  std::map<const void*, Copy> mCopies;
  std::unordered_map<TexKey, CachedTexture, TexKeyHash> mTextures;
  std::unordered_map<uint64_t, GLuint> mSamplers;
  std::unordered_map<uint64_t, std::vector<std::pair<ProgramKey, GLuint>>> mPrograms;
  std::vector<uint8_t> mTlut[GX_MAX_TLUT];
  uint64_t mTlutHash[GX_MAX_TLUT] = {};
  std::vector<uint8_t> mNoPalette;
  std::vector<uint8_t> mDecoded;
  std::unordered_map<const void*, std::vector<KeptList>> mKept;
  static constexpr size_t kKeptPerList = 4, kMaxKeptBytes = size_t(256) << 20;
  static constexpr uint32_t kKeptFrames = 120;
  size_t mKeptBytes = 0;
  uint32_t mKeptFrame = 0;
  std::vector<Vertex> mKeptVerts;
  std::vector<GLint> mKeptFirst;
  std::vector<GLsizei> mKeptCount;
  static constexpr size_t kRingVertices = 1 << 15;
  GLuint mIndexBuffer = 0;
  size_t mIndexBufferSize = 0, mIndexAt = 0;
  size_t mRingSize = 0, mRingPos = 0;
  static constexpr GLuint kUnknownFbo = ~GLuint(0);
  GLuint mProgram = 0, mBoundProgram = 0, mDrawFbo = kUnknownFbo;
  uint32_t mDirty = kDirtyAll;
  float mProjection[4][4] = {};
  float mProjectionOf[6] = {};
  uint32_t mProjectionType = 0;
  bool mProjectionKnown = false;
  GLPixel mPixel;
  bool mPixelKnown = false;
  // Zero until a program is chosen: the first draw reads its whole alpha before choosing one.
  ProgramKey mKey{};
  // The uniforms as the buffers hold them (once known), and the next draw's.
  UniformBlock mUniforms, mNextUniforms;
  bool mUniformsKnown = false;
  bool mScanout = false;
  struct Readback {
    GLuint pbo = 0;
    size_t bytes = 0;
    GLsync fence = nullptr;
    const void* dest = nullptr;
    int w = 0, h = 0;
    bool filter = false;
    float weights[7] = {};
  };
  Readback mReadback;
  GXHostImage mScanoutImage;
  // A pixel's alpha byte, whole, in a word read from its four bytes in memory order.
  bool mShaderFailed = false;
  GXHostStats mStats;
};

}  // namespace

Executor* NewGLExecutor() { return new GLExecutor; }

}  // namespace gx
