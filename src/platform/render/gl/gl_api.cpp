/*
 * Fills the one global table of OpenGL function pointers: in the browser from the functions linked
 * into the page, elsewhere by asking the context's loader for each name in turn.
 */
#include "gl_api.h"

namespace kit {

GlFunctions gl;

#if defined(__EMSCRIPTEN__)

bool loadGl(void* (*)(const char* name)) {
#define KIT_GL_LOAD(upper, name) gl.name = &::gl##name;
    KIT_GL_FUNCTIONS(KIT_GL_LOAD)
#undef KIT_GL_LOAD
    // WebGL keeps no program binaries.
#define KIT_GL_LOAD_OPTIONAL(upper, name) gl.name = nullptr;
    KIT_GL_OPTIONAL_FUNCTIONS(KIT_GL_LOAD_OPTIONAL)
#undef KIT_GL_LOAD_OPTIONAL
    return true;
}

#else

bool loadGl(void* (*getProcAddress)(const char* name)) {
    bool ok = true;
// The lookup stands in a statement of its own, before the test, so after one missing name the rest
// are still filled in.
#define KIT_GL_LOAD(upper, name)                                                                             \
    gl.name = reinterpret_cast<PFNGL##upper##PROC>(getProcAddress("gl" #name));                             \
    ok = ok && gl.name != nullptr;
    KIT_GL_FUNCTIONS(KIT_GL_LOAD)
#undef KIT_GL_LOAD
#define KIT_GL_LOAD_OPTIONAL(upper, name)                                                                    \
    gl.name = reinterpret_cast<PFNGL##upper##PROC>(getProcAddress("gl" #name));
    KIT_GL_OPTIONAL_FUNCTIONS(KIT_GL_LOAD_OPTIONAL)
#undef KIT_GL_LOAD_OPTIONAL
    return ok;
}

#endif

} // namespace kit
