// miruteka-floor: the least a program must spend to do what a case of
// scripts/measure does, as tiny SDL2 + OpenGL programs paced like the game
// (a frame every 30 ms, sleeping until the frame's deadline, swap interval 1).
//
//   miruteka-floor clear        clear + swap every frame
//   miruteka-floor quad         one textured 640 x 480 quad + swap
//   miruteka-floor scaled       the quad drawn off-screen at 640 x 480, then
//                               blown up into the window by the largest whole
//                               factor that fits, in one blit (what a scaled
//                               window must spend on a picture that changes)
//   miruteka-floor maze GAMEDIR [LAYOUT]
//                               a maze's 625 cells seen from its start, in
//                               four instanced draws, one per model and
//                               material, lit as the game lights: layout
//                               0, 2 or 4, or (as the game picks one at
//                               random) each in turn for a second
//   miruteka-floor window       a bare window: its first frame, then idle
//
// The window is 640 x 480 and captioned "miruteka floor".
#include "gl_api.h"
#include "gl_math.h"
#include "gl_objects.h"
#include "maze_layouts.h"
#include "mqo.h"
#include "sdl_png.h"
#include "sdl_util.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using kit::gl;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr long long kFrameNs = 30'000'000;

void* procAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

bool quitAsked() {
    SDL_Event e;
    bool quit = false;
    while (SDL_PollEvent(&e))
        if (e.type == SDL_QUIT) quit = true;
    return quit;
}

// A program of two shader texts, told when it fails.
unsigned program(const char* vertex, const char* fragment) {
    const unsigned p = kit::linkProgram(vertex, fragment);
    if (!p) std::fprintf(stderr, "miruteka-floor: a shader failed\n");
    return p;
}

// ---- one textured quad ------------------------------------------------------

struct Quad {
    unsigned prog = 0, vao = 0, vbo = 0, tex = 0;

    void init() {
        prog = program(R"(#version 330 core
layout(location = 0) in vec2 aPosition;
out vec2 vUv;
void main() { vUv = vec2(aPosition.x, 1.0 - aPosition.y); gl_Position = vec4(aPosition * 2.0 - 1.0, 0.0, 1.0); }
)",
                       R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTexture;
out vec4 oColor;
void main() { oColor = texture(uTexture, vUv); }
)");
        kit::sdl::Pixels p;
        p.width = kWidth;
        p.height = kHeight;
        p.rgba.resize(static_cast<std::size_t>(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                unsigned char* c = &p.rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
                c[0] = static_cast<unsigned char>(x * 255 / kWidth);
                c[1] = static_cast<unsigned char>(y * 255 / kHeight);
                c[2] = static_cast<unsigned char>(((x / 16 + y / 16) & 1) * 255);
                c[3] = 255;
            }
        tex = kit::makeTexture(p, false);
        const float corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
        gl.GenVertexArrays(1, &vao);
        gl.GenBuffers(1, &vbo);
        gl.BindVertexArray(vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        gl.EnableVertexAttribArray(0);
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    }

    void draw() const {
        gl.UseProgram(prog);
        gl.BindVertexArray(vao);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
};

// ---- the maze in four instanced draws ------------------------------------------

const char* const kMazeVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aDiffuse;
layout(location = 4) in vec3 aAmbient;
layout(location = 5) in vec3 aEmissive;
layout(location = 6) in vec3 iOffset;
uniform mat4 uViewProjection;
uniform vec3 uLight;
out vec2 vUv;
out vec4 vColor;
void main() {
    vec3 world = aPosition + iOffset;
    float nl = max(dot(normalize(aNormal), -uLight), 0.0);
    vColor = vec4(clamp(aEmissive + 0.33 * aAmbient + aDiffuse.rgb * nl, 0.0, 1.0), aDiffuse.a);
    vUv = aUv;
    gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

const char* const kMazeFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 oColor;
void main() {
    vec4 t = texture(uTexture, vUv);
    oColor = vec4(clamp(vColor.rgb * t.rgb, 0.0, 1.0), vColor.a * t.a);
}
)";

struct MazeModel {
    unsigned vao = 0, vbo = 0, instances = 0;
    struct Run {
        int first = 0, count = 0;
        unsigned texture = 0;
    };
    std::vector<Run> runs; // one per material
};

std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool loadMazeModel(const std::string& folder, const char* name, unsigned white, MazeModel& out) {
    auto parsed = mqo::parseModel(readFile(folder + name));
    if (!parsed) return false;
    const mqo::Mesh mesh = mqo::buildMesh(*parsed);
    // Vertices sorted by material, so each material is one run.
    std::vector<float> data;
    for (std::size_t m = 0; m < parsed->materials.size(); ++m) {
        const mqo::Material& mat = parsed->materials[m];
        MazeModel::Run run;
        run.first = static_cast<int>(data.size() / 18);
        for (const mqo::MeshVertex& v : mesh.vertices) {
            if (v.material != static_cast<int>(m)) continue;
            const float vertex[18] = {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z,
                                      v.uv.u, v.uv.v, mat.color[0] * mat.diffuse, mat.color[1] * mat.diffuse,
                                      mat.color[2] * mat.diffuse, mat.color[3], mat.color[0] * mat.ambient,
                                      mat.color[1] * mat.ambient, mat.color[2] * mat.ambient,
                                      mat.color[0] * mat.emissive, mat.color[1] * mat.emissive,
                                      mat.color[2] * mat.emissive};
            data.insert(data.end(), vertex, vertex + 18);
        }
        run.count = static_cast<int>(data.size() / 18) - run.first;
        run.texture = white;
        if (!mat.texture.empty()) {
            kit::sdl::Pixels pixels;
            if (kit::sdl::readImageFile(folder + mat.texture, pixels)) run.texture = kit::makeTexture(pixels, true);
        }
        if (run.count > 0) out.runs.push_back(run);
    }
    gl.GenVertexArrays(1, &out.vao);
    gl.GenBuffers(1, &out.vbo);
    gl.GenBuffers(1, &out.instances);
    gl.BindVertexArray(out.vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, out.vbo);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    const int sizes[6] = {3, 3, 2, 4, 3, 3};
    int offset = 0;
    for (int a = 0; a < 6; ++a) {
        gl.EnableVertexAttribArray(a);
        gl.VertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, 18 * sizeof(float),
                               reinterpret_cast<const void*>(static_cast<std::size_t>(offset) * sizeof(float)));
        offset += sizes[a];
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, out.instances);
    gl.EnableVertexAttribArray(6);
    gl.VertexAttribPointer(6, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    gl.VertexAttribDivisor(6, 1);
    return true;
}

struct Maze {
    unsigned prog = 0, white = 0;
    MazeModel wall, corridor;
    std::vector<float> offsets[3][2]; // by layout 0, 2, 4: the walls' and the corridors' places

    bool init(const std::string& gameDir) {
        prog = program(kMazeVertex, kMazeFragment);
        kit::sdl::Pixels w;
        w.width = w.height = 1;
        w.rgba = {255, 255, 255, 255};
        white = kit::makeTexture(w, false);
        const std::string folder = gameDir + "/image/meiro/";
        if (!loadMazeModel(folder, "kabe.mqo", white, wall) || !loadMazeModel(folder, "ten.mqo", white, corridor))
            return false;
        for (int layout = 0; layout < 3; ++layout)
            for (int j = 0; j < MAZE_SIZE; ++j)
                for (int i = 0; i < MAZE_SIZE; ++i) {
                    const int value = mazeCellValue(2 * layout, i, j);
                    if (value == CELL_WALL || value == CELL_CORRIDOR)
                        offsets[layout][value == CELL_WALL ? 0 : 1].insert(offsets[layout][value == CELL_WALL ? 0 : 1].end(),
                                                                           {500.0f * i, 0.0f, 500.0f * j});
                }
        kit::math::Camera camera;
        camera.position = {500, 200, 500};
        camera.horizontal = 3.1415927f / 2;
        const kit::math::Mat4 vp = kit::math::projectionMatrix() * kit::math::viewMatrix(camera);
        gl.UseProgram(prog);
        gl.UniformMatrix4fv(gl.GetUniformLocation(prog, "uViewProjection"), 1, GL_FALSE, vp.m);
        const float s = 1.0f / 1.7320508f;
        gl.Uniform3f(gl.GetUniformLocation(prog, "uLight"), s, -s, s);
        return true;
    }

    void draw(int layout) const {
        gl.UseProgram(prog);
        gl.Enable(GL_DEPTH_TEST);
        for (int k = 0; k < 2; ++k) {
            const MazeModel* m = k == 0 ? &wall : &corridor;
            const std::vector<float>& places = offsets[layout][k];
            gl.BindVertexArray(m->vao);
            // The placements go up every frame, as a game's would.
            gl.BindBuffer(GL_ARRAY_BUFFER, m->instances);
            gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(places.size() * sizeof(float)), places.data(),
                          GL_STREAM_DRAW);
            for (const MazeModel::Run& run : m->runs) {
                gl.BindTexture(GL_TEXTURE_2D, run.texture);
                gl.DrawArraysInstanced(GL_TRIANGLES, run.first, run.count, static_cast<GLsizei>(places.size() / 3));
            }
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "clear" && mode != "quad" && mode != "scaled" && mode != "maze" && mode != "window") {
        std::fprintf(stderr, "usage: miruteka-floor clear|quad|scaled|maze GAMEDIR [LAYOUT]|window\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, mode == "maze" ? 24 : 0);
    SDL_Window* window = SDL_CreateWindow("miruteka floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                                          kHeight, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context || !kit::loadGl(&procAddress)) return 1;
    SDL_GL_SetSwapInterval(1);
    gl.ClearColor(0, 0, 0, 1);

    if (mode == "window") {
        gl.Clear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
        while (!quitAsked()) SDL_Delay(50);
        return 0;
    }
    Quad quad;
    Maze maze;
    if (mode == "quad" || mode == "scaled") quad.init();
    unsigned pictureFbo = 0, pictureTexture = 0;
    if (mode == "scaled") {
        gl.GenTextures(1, &pictureTexture);
        gl.BindTexture(GL_TEXTURE_2D, pictureTexture);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.GenFramebuffers(1, &pictureFbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, pictureFbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pictureTexture, 0);
    }
    const int layout = argc > 3 ? std::atoi(argv[3]) / 2 : -1; // -1: each in turn
    if (mode == "maze" && (!maze.init(argc > 2 ? argv[2] : ".") || layout > 2)) {
        std::fprintf(stderr, "miruteka-floor: the maze models were not found\n");
        return 1;
    }
    gl.Viewport(0, 0, kWidth, kHeight);
    long long frames = 0;
    while (!quitAsked()) {
        const long long start = kit::sdl::monotonicNs();
        gl.Clear(GL_COLOR_BUFFER_BIT | (mode == "maze" ? GL_DEPTH_BUFFER_BIT : 0));
        if (mode == "quad" || mode == "scaled") quad.draw();
        if (mode == "maze") maze.draw(layout >= 0 ? layout : static_cast<int>(frames / 33 % 3));
        if (mode == "scaled") {
            int w = kWidth, h = kHeight;
            SDL_GL_GetDrawableSize(window, &w, &h);
            const int factor = std::max(1, std::min(w / kWidth, h / kHeight));
            const int x = (w - kWidth * factor) / 2, y = (h - kHeight * factor) / 2;
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, pictureFbo);
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            gl.BlitFramebuffer(0, 0, kWidth, kHeight, x, y, x + kWidth * factor, y + kHeight * factor,
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
            gl.BindFramebuffer(GL_FRAMEBUFFER, pictureFbo);
        }
        ++frames;
        SDL_GL_SwapWindow(window);
        kit::sdl::sleepUntilNs(start + kFrameNs);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
