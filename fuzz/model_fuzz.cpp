// Fuzz target: any bytes as a Metasequoia model, as the kit loads one:
// parsed, its texture names made paths inside the model's folder, and its
// triangles built with their normals. Nothing may crash, hang, read outside
// a buffer, name a texture outside the model's folder or give a triangle a
// material or a normal it does not have.
#include "mqo.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto model = mqo::parseModel(std::span<const unsigned char>(data, size));
    if (!model) return 0;

    const std::string folder = "dat\\";
    for (const std::string& name : model->textureNames()) {
        const std::string path = mqo::texturePath(folder + "model.mqo", name);
        if (path.empty()) continue;
        if (path.compare(0, folder.size(), folder) != 0) std::abort();
        for (std::size_t at = folder.size(); at <= path.size();) {
            std::size_t end = path.find('\\', at);
            if (end == std::string::npos) end = path.size();
            if (path.compare(at, end - at, "..") == 0) std::abort(); // a step out of the folder
            at = end + 1;
        }
    }

    const mqo::Mesh mesh = mqo::buildMesh(*model);
    if (mesh.objects.size() != model->objects.size() || mesh.vertices.size() % 3 != 0) std::abort();
    std::size_t covered = 0;
    for (const mqo::Mesh::Range& range : mesh.objects) {
        if (range.first != covered) std::abort();
        covered += range.count;
    }
    if (covered != mesh.vertices.size()) std::abort();
    const int materials = static_cast<int>(model->materials.size());
    for (const mqo::MeshVertex& v : mesh.vertices) {
        if (v.material < -1 || v.material >= materials) std::abort();
        if (!std::isfinite(v.normal.x) || !std::isfinite(v.normal.y) || !std::isfinite(v.normal.z)) std::abort();
    }
    return 0;
}
