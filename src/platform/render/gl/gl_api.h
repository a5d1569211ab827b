// The OpenGL 3.3 core functions the backend uses, looked up at run time
// through the context's loader (GLX or EGL alike). In the browser the same
// table is filled with the WebGL 2 (OpenGL ES 3.0) functions of the page;
// the few calls that differ there are named below.
#pragma once

#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>

// OpenGL ES has no double-precision depth clear; the renderer's one call
// goes to the float one.
inline void glClearDepth(double depth) { glClearDepthf(static_cast<GLfloat>(depth)); }
// Takes the type from the header's own declaration, so the pointer cannot disagree with the
// function later assigned to it; `upper` goes unused here. KIT_GL_PROC(CLEAR, Clear) becomes
// decltype(&::glClear). The function must therefore be declared before the table is, which is why
// glClearDepth, absent from the ES header, is defined above: the ClearDepth row needs it to exist
// under that name.
#define KIT_GL_PROC(upper, name) decltype(&::gl##name)
#else
#include <GL/glcorearb.h>
// Builds the name of the pointer typedef in glcorearb.h: KIT_GL_PROC(BINDBUFFER, BindBuffer)
// becomes PFNGLBINDBUFFERPROC, and `name` goes unused. The preprocessor cannot change the case of
// a word, so each row of the lists has to spell its function twice. The typedef also carries the
// platform's calling convention, which a pointer type written by hand could miss.
#define KIT_GL_PROC(upper, name) PFNGL##upper##PROC
#endif

namespace kit {

// True where the context is OpenGL ES 3.0 (WebGL 2): shaders in GLSL ES 3.00,
// no program binaries, the window's buffer read as GL_BACK.
#if defined(__EMSCRIPTEN__)
inline constexpr bool kGlEs = true;
#else
// A constant rather than a macro, so code can choose with an ordinary `if` and the compiler still
// checks both branches on either platform. Whatever cannot compile on one of them, such as a type
// missing from its header, still needs the preprocessor test.
inline constexpr bool kGlEs = false;
#endif

// The single list of required functions; `X` is a macro applied to each row. The row X(BINDBUFFER,
// BindBuffer) yields the member gl.BindBuffer, and on the desktop its type PFNGLBINDBUFFERPROC and
// the looked-up string "glBindBuffer". To add a function, add one row: declaration and loading
// both follow. Rows have nothing between them, so the macro passed in must end its own statements.
// A row also has to exist in OpenGL ES 3.0, or the browser build fails to compile. A function that
// a driver may lack belongs in the optional list, because one null pointer here makes loadGl
// return false.
#define KIT_GL_FUNCTIONS(X)                                                                                  \
    X(ACTIVETEXTURE, ActiveTexture)                                                                          \
    X(ATTACHSHADER, AttachShader)                                                                            \
    X(BINDBUFFER, BindBuffer)                                                                                \
    X(BINDFRAMEBUFFER, BindFramebuffer)                                                                      \
    X(BINDRENDERBUFFER, BindRenderbuffer)                                                                    \
    X(BINDTEXTURE, BindTexture)                                                                              \
    X(BINDVERTEXARRAY, BindVertexArray)                                                                      \
    X(BLENDFUNCSEPARATE, BlendFuncSeparate)                                                                  \
    X(BLITFRAMEBUFFER, BlitFramebuffer)                                                                      \
    X(BUFFERDATA, BufferData)                                                                                \
    X(BUFFERSUBDATA, BufferSubData)                                                                          \
    X(CHECKFRAMEBUFFERSTATUS, CheckFramebufferStatus)                                                        \
    X(CLEAR, Clear)                                                                                          \
    X(CLEARCOLOR, ClearColor)                                                                                \
    X(CLEARDEPTH, ClearDepth)                                                                                \
    X(COMPILESHADER, CompileShader)                                                                          \
    X(CREATEPROGRAM, CreateProgram)                                                                          \
    X(CREATESHADER, CreateShader)                                                                            \
    X(DELETEBUFFERS, DeleteBuffers)                                                                          \
    X(DELETEFRAMEBUFFERS, DeleteFramebuffers)                                                                \
    X(DELETEPROGRAM, DeleteProgram)                                                                          \
    X(DELETERENDERBUFFERS, DeleteRenderbuffers)                                                              \
    X(DELETESHADER, DeleteShader)                                                                            \
    X(DELETETEXTURES, DeleteTextures)                                                                        \
    X(DELETEVERTEXARRAYS, DeleteVertexArrays)                                                                \
    X(DEPTHFUNC, DepthFunc)                                                                                  \
    X(DEPTHMASK, DepthMask)                                                                                  \
    X(DISABLE, Disable)                                                                                      \
    X(DRAWARRAYS, DrawArrays)                                                                                \
    X(DRAWARRAYSINSTANCED, DrawArraysInstanced)                                                              \
    X(DRAWELEMENTSINSTANCED, DrawElementsInstanced)                                                          \
    X(ENABLE, Enable)                                                                                        \
    X(ENABLEVERTEXATTRIBARRAY, EnableVertexAttribArray)                                                      \
    X(FRAMEBUFFERRENDERBUFFER, FramebufferRenderbuffer)                                                      \
    X(FRAMEBUFFERTEXTURE2D, FramebufferTexture2D)                                                            \
    X(GENBUFFERS, GenBuffers)                                                                                \
    X(GENERATEMIPMAP, GenerateMipmap)                                                                        \
    X(GENFRAMEBUFFERS, GenFramebuffers)                                                                      \
    X(GENRENDERBUFFERS, GenRenderbuffers)                                                                    \
    X(GENTEXTURES, GenTextures)                                                                              \
    X(GENVERTEXARRAYS, GenVertexArrays)                                                                      \
    X(GETERROR, GetError)                                                                                    \
    X(GETINTEGERV, GetIntegerv)                                                                              \
    X(GETPROGRAMINFOLOG, GetProgramInfoLog)                                                                  \
    X(GETPROGRAMIV, GetProgramiv)                                                                            \
    X(GETSHADERINFOLOG, GetShaderInfoLog)                                                                    \
    X(GETSHADERIV, GetShaderiv)                                                                              \
    X(GETSTRING, GetString)                                                                                  \
    X(GETUNIFORMLOCATION, GetUniformLocation)                                                                \
    X(LINKPROGRAM, LinkProgram)                                                                              \
    X(PIXELSTOREI, PixelStorei)                                                                              \
    X(READBUFFER, ReadBuffer)                                                                                \
    X(READPIXELS, ReadPixels)                                                                                \
    X(RENDERBUFFERSTORAGE, RenderbufferStorage)                                                              \
    X(SCISSOR, Scissor)                                                                                      \
    X(SHADERSOURCE, ShaderSource)                                                                            \
    X(TEXIMAGE2D, TexImage2D)                                                                                \
    X(TEXPARAMETERI, TexParameteri)                                                                          \
    X(TEXSUBIMAGE2D, TexSubImage2D)                                                                          \
    X(UNIFORM1F, Uniform1f)                                                                                  \
    X(UNIFORM1I, Uniform1i)                                                                                  \
    X(UNIFORM2F, Uniform2f)                                                                                  \
    X(UNIFORM3F, Uniform3f)                                                                                  \
    X(UNIFORMMATRIX4FV, UniformMatrix4fv)                                                                    \
    X(USEPROGRAM, UseProgram)                                                                                \
    X(VERTEXATTRIBDIVISOR, VertexAttribDivisor)                                                              \
    X(VERTEXATTRIBPOINTER, VertexAttribPointer)                                                              \
    X(VIEWPORT, Viewport)

// Functions a 3.3 context may lack (program binaries came with 4.1); null
// where the driver does not have them, and always in the browser.
#define KIT_GL_OPTIONAL_FUNCTIONS(X)                                                                         \
    X(GETPROGRAMBINARY, GetProgramBinary)                                                                    \
    X(PROGRAMBINARY, ProgramBinary)                                                                          \
    X(PROGRAMPARAMETERI, ProgramParameteri)

// One plain function pointer for each row of both lists, named as in OpenGL without the prefix, so
// a call reads gl.Clear(mask). Before loadGl has run, every member is null and must not be called.
// Members from the optional list need a null test even after loadGl returned true, since their
// absence does not count as failure. After it returned false, the table may be partly filled, so a
// single member that is set says nothing about the others. Running loadGl again overwrites every
// member.
struct GlFunctions {
// On the desktop the row for Clear becomes `PFNGLCLEARPROC Clear = nullptr;`. With constant
// initialisers throughout, the global table is set to null before any code runs, so even the
// constructor of another static object sees null there and not a stray address.
#define KIT_GL_DECLARE(upper, name) KIT_GL_PROC(upper, name) name = nullptr;
    // Both lists go through the same macro, so a required and an optional member look alike in the
    // struct; only loadGl treats them differently. Moving a row from one list to the other
    // therefore changes no caller's code, just whether a missing function is a failure. A function
    // must not stand in both lists, as the member would be declared twice.
    KIT_GL_FUNCTIONS(KIT_GL_DECLARE)
    KIT_GL_OPTIONAL_FUNCTIONS(KIT_GL_DECLARE)
#undef KIT_GL_DECLARE
};

// The functions of the current context; valid after loadGl succeeded.
extern GlFunctions gl;

// Looks every function up; false when one that is not optional is missing.
// In the browser the functions are the page's own and getProcAddress may be
// null.
bool loadGl(void* (*getProcAddress)(const char* name));

} // namespace kit
