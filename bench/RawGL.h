// RawGL: the rasteriser's own floor for the graphics benchmark. The quads the recorded frames draw,
// drawn by plain OpenGL in one call on a context of its own, so that what a draw costs the
// graphics stand-in can be told from what its pixels cost Mesa.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

// Sets up a windowless OpenGL context with an off-screen target and one shader program, uploads a
// batch of quads, and redraws that batch frame by frame. Start() must succeed before SetQuads() or
// Frame(), since the function pointers are null until it loads them. The target, texture, program
// and vertex array are bound once and stay bound, so Frame() only clears, draws and waits. The
// macro list below both declares the pointers as members and loads them, so a new GL call needs
// just one entry here.
#define RAWGL_FUNCS(X)                                         \
  X(PFNGLGENTEXTURESPROC, GenTextures)                         \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                         \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                           \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                     \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                 \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                 \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)       \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)   \
  X(PFNGLCREATESHADERPROC, CreateShader)                       \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                       \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                     \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                         \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                     \
  X(PFNGLATTACHSHADERPROC, AttachShader)                       \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                         \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                       \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                           \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)           \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)               \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                             \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                 \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                 \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                           \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                           \
  X(PFNGLBUFFERDATAPROC, BufferData)                           \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)         \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
  X(PFNGLVIEWPORTPROC, Viewport)                               \
  X(PFNGLENABLEPROC, Enable)                                   \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                             \
  X(PFNGLDEPTHMASKPROC, DepthMask)                             \
  X(PFNGLBLENDFUNCPROC, BlendFunc)                             \
  X(PFNGLCLEARCOLORPROC, ClearColor)                           \
  X(PFNGLCLEARPROC, Clear)                                     \
  X(PFNGLDRAWELEMENTSPROC, DrawElements)                       \
  X(PFNGLFINISHPROC, Finish)

class RawGLQuads {
 public:
  // False, with the reason, when no OpenGL 4.5 context can be had.
  bool Start(std::string& error) {
    // An extension entry point, looked up at run time. When it is null, mDisplay stays
    // EGL_NO_DISPLAY and the check below reports the failure.
    auto platformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLint major = 0, minor = 0;
    if (platformDisplay) mDisplay = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    // The order matters: the display is initialised before use, and eglBindAPI must come before
    // eglCreateContext, because EGL's default API is OpenGL ES.
    if (mDisplay == EGL_NO_DISPLAY || !eglInitialize(mDisplay, &major, &minor) || !eglBindAPI(EGL_OPENGL_API)) {
      error = "no surfaceless EGL display with desktop OpenGL";
      return false;
    }
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // No config and no surfaces are needed, as all drawing goes to the frame buffer object
    // MakeTarget() makes.
    mContext = eglCreateContext(mDisplay, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    if (mContext == EGL_NO_CONTEXT || !eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, mContext)) {
      error = "no configless OpenGL 4.5 core context";
      return false;
    }
// The return leaves Start() at the first missing function, with its name in the error. The context
// is already current by then, so Stop() is still needed after such a failure.
#define RAWGL_LOAD(type, name)                                           \
  name = reinterpret_cast<type>(eglGetProcAddress("gl" #name));          \
  if (!name) {                                                           \
    error = "OpenGL lacks gl" #name;                                     \
    return false;                                                        \
  }
    RAWGL_FUNCS(RAWGL_LOAD)
#undef RAWGL_LOAD
    return MakeTarget(error) && MakeProgram(error);
  }

  // Does nothing without a context, so it may follow a failed Start() or be called twice. The
  // context is released first because EGL puts off destroying one that is still current; its
  // textures, buffers and program go with it.
  void Stop() {
    if (mContext != EGL_NO_CONTEXT) {
      eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(mDisplay, mContext);
    }
    mContext = EGL_NO_CONTEXT;
  }

  // The recorded frame's quads: 16 by 16 pixels at the same places and depths, each a textured,
  // blended, depth-tested and depth-writing quad coloured by its own colour.
  void SetQuads(int count) {
    // 24 bytes without padding: position at 0, texture coordinates at 12, colour at 20. The
    // attribute offsets below are written out as numbers and must change with this layout.
    struct V {
      float x, y, z, s, t;
      uint8_t rgba[4];
    };
    std::vector<V> verts;
    std::vector<uint32_t> index;
    for (int i = 0; i < count; i++) {
      // The moduli keep each quad inside the 608 by 456 viewport: x is at most 591 + 16 = 607, y
      // at most 439 + 16 = 455. Quad 20 lands at x = 740 % 592 = 148, y = 1060 % 440 = 180, z =
      // 21.
      float x = float((i * 37) % 592), y = float((i * 53) % 440), z = float(1 + i % 50);
      // The casts wrap at 256: quad 100 has red 100 and green 300 - 256 = 44.
      const uint8_t c[4] = {uint8_t(i), uint8_t(i * 3), 255, 255};
      const float corner[4][2] = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
      uint32_t base = uint32_t(verts.size());
      for (const auto& k : corner) verts.push_back({x + k[0], y + k[1], z, k[0] / 16, k[1] / 16, {c[0], c[1], c[2], c[3]}});
      // Two triangles sharing the diagonal from corner 0 to corner 2. Quad 3 has base 12 and gives
      // 12, 13, 14, 12, 14, 15.
      for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) index.push_back(base + k);
    }
    mIndices = int(index.size());
    // The names are made on the first call only; later calls replace the buffers' contents.
    if (!mVao) {
      GenVertexArrays(1, &mVao);
      GenBuffers(2, mBuffers);
    }
    // Bound before the rest because the vertex array records the index buffer and the attribute
    // pointers, which is all Frame() draws from.
    BindVertexArray(mVao);
    BindBuffer(GL_ARRAY_BUFFER, mBuffers[0]);
    BufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(V)), verts.data(), GL_STATIC_DRAW);
    BindBuffer(GL_ELEMENT_ARRAY_BUFFER, mBuffers[1]);
    BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(index.size() * 4), index.data(), GL_STATIC_DRAW);
    VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(0));
    VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(12));
    // GL_TRUE scales the bytes 0 to 255 into 0 to 1 for the shader's vec4.
    VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V), reinterpret_cast<void*>(20));
    for (GLuint a = 0; a < 3; a++) EnableVertexAttribArray(a);
  }

  // One frame: cleared, every quad in one draw, finished.
  void Frame() {
    Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // With an index buffer bound, the null pointer means offset 0 into it.
    if (mIndices > 0) DrawElements(GL_TRIANGLES, mIndices, GL_UNSIGNED_INT, nullptr);
    // Blocks until the pixels are done; without it a caller's timing could stop while rendering
    // was still under way.
    Finish();
  }

 private:
  bool MakeTarget(std::string& error) {
    GLuint tex[3];
    GenTextures(3, tex);
    BindTexture(GL_TEXTURE_2D, tex[0]);
    // Larger than the viewport set below. Clear() ignores the viewport, so each frame clears all
    // 640 by 528 pixels.
    TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 640, 528, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    BindTexture(GL_TEXTURE_2D, tex[1]);
    TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 640, 528, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    GLuint fbo;
    GenFramebuffers(1, &fbo);
    BindFramebuffer(GL_FRAMEBUFFER, fbo);
    FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[0], 0);
    FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex[1], 0);
    if (CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      error = "the frame buffer cannot be made";
      return false;
    }
    // The recorded frame's 4 by 4 texture: repeated, filtered, no mipmaps.
    uint8_t texels[64];
    // Bytes 3, 7, 11 up to 255, so the 16 texels' alphas run 15, 31 up to 255 and blending has
    // real work to do.
    for (int i = 0; i < 64; i++) texels[i] = uint8_t(i * 4 + 3);
    BindTexture(GL_TEXTURE_2D, tex[2]);
    TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // The default minifying filter expects mipmaps, which this texture does not have.
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    Viewport(0, 0, 608, 456);
    Enable(GL_DEPTH_TEST);
    // Smaller z is nearer. Within each run of 50 quads z grows, so a later quad is hidden where an
    // earlier one covers it; at equal depth the later one still draws.
    DepthFunc(GL_LEQUAL);
    DepthMask(GL_TRUE);
    Enable(GL_BLEND);
    BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    ClearColor(0, 0, 0, 1);
    return true;
  }

  // Returns 0 on failure, which is never a valid shader name, so the caller can test the result
  // directly.
  GLuint Compile(GLenum kind, const char* source) {
    GLuint s = CreateShader(kind);
    ShaderSource(s, 1, &source, nullptr);
    CompileShader(s);
    GLint ok = 0;
    GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    return ok ? s : 0;
  }

  bool MakeProgram(std::string& error) {
    GLuint vs = Compile(GL_VERTEX_SHADER,
                        "#version 450 core\n"
                        "layout(location = 0) in vec3 pos; layout(location = 1) in vec2 st;\n"
                        "layout(location = 2) in vec4 colour; uniform mat4 proj;\n"
                        "out vec2 vst; out vec4 vcolour;\n"
                        "void main() { gl_Position = proj * vec4(pos, 1.0); vst = st; vcolour = colour; }\n");
    GLuint fs = Compile(GL_FRAGMENT_SHADER,
                        "#version 450 core\n"
                        "uniform sampler2D tex; in vec2 vst; in vec4 vcolour; out vec4 colour;\n"
                        "void main() { colour = texture(tex, vst) * vcolour; }\n");
    if (!vs || !fs) {
      error = "the quads' shaders do not compile";
      return false;
    }
    GLuint p = CreateProgram();
    AttachShader(p, vs);
    AttachShader(p, fs);
    LinkProgram(p);
    GLint ok = 0;
    GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
      error = "the quads' program does not link";
      return false;
    }
    // Must come before the uniforms, which are set on the program in use. They are set once, as
    // neither the viewport nor the program changes afterwards.
    UseProgram(p);
    // Pixels of the 608 by 456 viewport, rows from the top; depth 0 to 100 into -1 to 1.
    const float proj[16] = {2.0f / 608, 0, 0, 0, 0, -2.0f / 456, 0, 0, 0, 0, 2.0f / 100, 0, -1, 1, -1, 1};
    // GL_FALSE means the array is already column by column, the last four numbers being the
    // translation. So x = 304 maps to 0, y = 0 to 1 (the top), and z = 50 to 0.
    UniformMatrix4fv(GetUniformLocation(p, "proj"), 1, GL_FALSE, proj);
    // Texture unit 0, where MakeTarget() left the 4 by 4 texture bound.
    Uniform1i(GetUniformLocation(p, "tex"), 0);
    return true;
  }

#define RAWGL_DECLARE(type, name) type name = nullptr;
  RAWGL_FUNCS(RAWGL_DECLARE)
#undef RAWGL_DECLARE

  EGLDisplay mDisplay = EGL_NO_DISPLAY;
  EGLContext mContext = EGL_NO_CONTEXT;
  GLuint mVao = 0;
  GLuint mBuffers[2] = {};
  // Indices, not quads: six for each quad.
  int mIndices = 0;
};
