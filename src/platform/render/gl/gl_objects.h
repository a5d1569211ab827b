// GL objects that the renderer and the measuring floors make alike.
#pragma once

#include "image_codec.h"
#include "mqo.h"

#include <cstddef>

namespace kit {

// Compiles and links a program from two shader texts; 0 when either fails.
// keepBinary asks the driver to keep the linked binary for reading back.
unsigned linkProgram(const char* vertex, const char* fragment, bool keepBinary = false);
// A texture of the pixels, left bound: for models mipmapped, linear and
// repeating; for images nearest and clamped, drawn pixel for pixel.
unsigned makeTexture(const Pixels& pixels, bool forModel);
// A 640 x 480 picture to draw into: a colour texture (nearest, clamped) and,
// when depth is given, a depth buffer, left bound. False when incomplete.
bool makeTarget(unsigned& fbo, unsigned& texture, unsigned* depth);
// Frees what makeTarget made (and what it left half made); zeroes the names.
void freeTarget(unsigned& fbo, unsigned& texture, unsigned* depth);

// The vertex attributes of the shader programs (shader_sources.h) pointed at
// the bound array buffer, in the bound vertex array: the quads' vertices, the
// models' vertices, and the models' copies from copy `first` on, which
// advance once per instance after stepCopiesPerInstance.
void pointQuadVertices();
void pointModelVertices();
void pointCopies(std::size_t first);
void stepCopiesPerInstance();
// A model vertex as the lighting program reads it (shaders::kModelVertexFloats
// floats): the mesh vertex with its material's colours times their strengths.
void fillModelVertex(const mqo::MeshVertex& v, const mqo::Material& m, float* out);

} // namespace kit
