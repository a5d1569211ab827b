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
//                               instanced draws, one per model and
//                               material, with the game's own lighting
//                               program and vertex layout: layout
//                               0, 2 or 4, or (as the game picks one at
//                               random) each in turn for a second
//   miruteka-floor window       a bare window: its first frame, then idle
//
// The window is 640 x 480 and captioned "miruteka floor".
#include "clock.h"
#include "gl_api.h"
#include "gl_math.h"
#include "gl_objects.h"
#include "image_codec.h"
#include "maze_layouts.h"
#include "mqo.h"
#include "screen_fit.h"
#include "shader_sources.h"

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
        kit::Pixels p;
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

// ---- the maze in instanced draws, lit as the game lights -------------------------

namespace shaders = kit::shaders;

struct MazeModel {
    unsigned vao = 0, vbo = 0, instances = 0;
    struct Run {
        int first = 0, count = 0;
        unsigned texture = 0; // 0: none
    };
    std::vector<Run> runs; // one per material
    bool specular = false; // some material has a specular highlight
};

std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool loadMazeModel(const std::string& folder, const char* name, MazeModel& out) {
    auto parsed = mqo::parseModel(readFile(folder + name));
    if (!parsed) return false;
    const mqo::Mesh mesh = mqo::buildMesh(*parsed);
    // Vertices sorted by material, so each material is one run.
    std::vector<float> data;
    float vertex[shaders::kModelVertexFloats];
    for (std::size_t m = 0; m < parsed->materials.size(); ++m) {
        const mqo::Material& mat = parsed->materials[m];
        MazeModel::Run run;
        run.first = static_cast<int>(data.size() / shaders::kModelVertexFloats);
        for (const mqo::MeshVertex& v : mesh.vertices) {
            if (v.material != static_cast<int>(m)) continue;
            kit::fillModelVertex(v, mat, vertex);
            data.insert(data.end(), vertex, vertex + shaders::kModelVertexFloats);
        }
        run.count = static_cast<int>(data.size() / shaders::kModelVertexFloats) - run.first;
        if (!mat.texture.empty()) {
            kit::Pixels pixels;
            if (kit::readImageFile(folder + mat.texture, pixels)) run.texture = kit::makeTexture(pixels, true);
        }
        if (run.count <= 0) continue;
        out.runs.push_back(run);
        const mqo::Vec3 spc = mat.specularColor.value_or(mqo::Vec3{1, 1, 1});
        out.specular = out.specular || spc.x * mat.specular != 0 || spc.y * mat.specular != 0 || spc.z * mat.specular != 0;
    }
    gl.GenVertexArrays(1, &out.vao);
    gl.GenBuffers(1, &out.vbo);
    gl.GenBuffers(1, &out.instances);
    gl.BindVertexArray(out.vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, out.vbo);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    kit::pointModelVertices();
    gl.BindBuffer(GL_ARRAY_BUFFER, out.instances);
    kit::pointCopies(0);
    kit::stepCopiesPerInstance();
    return true;
}

// One copy of a maze model at (x, 0, z), as the game places it: its model
// matrix and its normal matrix.
void appendCopy(std::vector<float>& copies, float x, float z) {
    const kit::math::Vec3 place{x, 0, z}, scale{1, 1, 1}, turn{0, 0, 0};
    const kit::math::Mat4 model = kit::math::modelMatrix(place, scale, turn);
    float normal[9];
    kit::math::normalMatrix(scale, turn, normal);
    copies.insert(copies.end(), model.m, model.m + 16);
    copies.insert(copies.end(), normal, normal + 9);
}

struct Maze {
    unsigned programs[2][2] = {}; // by specular, textured; the models are opaque
    MazeModel wall, corridor;
    std::vector<float> copies[3][2]; // by layout 0, 2, 4: the walls' and the corridors' copies

    bool init(const std::string& gameDir) {
        const kit::math::Vec3 eye{500, 200, 500};
        kit::math::Camera camera;
        camera.position = eye;
        camera.horizontal = 3.1415927f / 2;
        const kit::math::Mat4 vp = kit::math::projectionMatrix() * kit::math::viewMatrix(camera);
        const float s = 1.0f / 1.7320508f;
        for (int specular = 0; specular < 2; ++specular)
            for (int textured = 0; textured < 2; ++textured) {
                const std::string head = shaders::kDesktopVersion + shaders::modelKind(specular, textured, false);
                const std::string vertex = head + shaders::modelVertex(), fragment = head + shaders::modelFragment();
                const unsigned prog = program(vertex.c_str(), fragment.c_str());
                if (!prog) return false;
                programs[specular][textured] = prog;
                gl.UseProgram(prog);
                gl.UniformMatrix4fv(gl.GetUniformLocation(prog, "uViewProjection"), 1, GL_FALSE, vp.m);
                gl.Uniform3f(gl.GetUniformLocation(prog, "uEye"), eye.x, eye.y, eye.z);
                gl.Uniform3f(gl.GetUniformLocation(prog, "uLight"), s, -s, s);
                gl.Uniform1f(gl.GetUniformLocation(prog, "uAmbientLight"), shaders::kAmbientLight);
                gl.Uniform1f(gl.GetUniformLocation(prog, "uAlpha"), 1);
                if (textured) gl.Uniform1i(gl.GetUniformLocation(prog, "uTexture"), 0);
            }
        const std::string folder = gameDir + "/image/meiro/";
        if (!loadMazeModel(folder, "kabe.mqo", wall) || !loadMazeModel(folder, "ten.mqo", corridor)) return false;
        for (int layout = 0; layout < 3; ++layout)
            for (int j = 0; j < MAZE_SIZE; ++j)
                for (int i = 0; i < MAZE_SIZE; ++i) {
                    const int value = mazeCellValue(2 * layout, i, j);
                    if (value == CELL_WALL || value == CELL_CORRIDOR)
                        appendCopy(copies[layout][value == CELL_WALL ? 0 : 1], 500.0f * i, 500.0f * j);
                }
        return true;
    }

    void draw(int layout) const {
        gl.Enable(GL_DEPTH_TEST);
        for (int k = 0; k < 2; ++k) {
            const MazeModel* m = k == 0 ? &wall : &corridor;
            const std::vector<float>& places = copies[layout][k];
            gl.BindVertexArray(m->vao);
            // The copies go up every frame, as the game's do.
            gl.BindBuffer(GL_ARRAY_BUFFER, m->instances);
            gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(places.size() * sizeof(float)), places.data(),
                          GL_STREAM_DRAW);
            for (const MazeModel::Run& run : m->runs) {
                gl.UseProgram(programs[m->specular][run.texture != 0]);
                if (run.texture) gl.BindTexture(GL_TEXTURE_2D, run.texture);
                gl.DrawArraysInstanced(GL_TRIANGLES, run.first, run.count,
                                       static_cast<GLsizei>(places.size() / shaders::kCopyFloats));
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
    if (mode == "scaled" && !kit::makeTarget(pictureFbo, pictureTexture, nullptr)) return 1;
    const int layout = argc > 3 ? std::atoi(argv[3]) / 2 : -1; // -1: each in turn
    if (mode == "maze" && (!maze.init(argc > 2 ? argv[2] : ".") || layout > 2)) {
        std::fprintf(stderr, "miruteka-floor: the maze models were not found\n");
        return 1;
    }
    gl.Viewport(0, 0, kWidth, kHeight);
    long long frames = 0;
    while (!quitAsked()) {
        const long long start = kit::monotonicNs();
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
        kit::sleepUntilNs(start + kFrameNs);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
