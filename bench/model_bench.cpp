// The model loader on models shaped to be costly: a fan of many triangles
// around one vertex, flat (every normal alike) and bent into a cone (every
// normal different), read and turned into triangles with smooth normals.
// The time must grow with the faces, not with their square.
#include "mqo.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A fan of `faces` triangles around vertex 0; `rise` lifts the centre into a cone.
std::vector<unsigned char> fanModel(int faces, float rise) {
    std::string text = "Metasequoia Document\nFormat Text Ver 1.0\n\nObject \"fan\" {\n\tshading 1\n\tfacet 59.5\n";
    text += "\tvertex " + std::to_string(faces + 1) + " {\n\t\t0 " + std::to_string(rise) + " 0\n";
    for (int i = 0; i < faces; ++i) {
        const double angle = 6.283185307179586 * i / faces;
        text += "\t\t" + std::to_string(100 * std::cos(angle)) + " 0 " + std::to_string(100 * std::sin(angle)) + "\n";
    }
    text += "\t}\n\tface " + std::to_string(faces) + " {\n";
    for (int i = 0; i < faces; ++i)
        text += "\t\t3 V(0 " + std::to_string(1 + (i + 1) % faces) + " " + std::to_string(1 + i) + ")\n";
    text += "\t}\n}\nEof\n";
    return {text.begin(), text.end()};
}

// Arguments: the faces, and 0 for a flat fan or 1 for a cone.
void BM_FanModel(benchmark::State& state) {
    const int faces = static_cast<int>(state.range(0));
    const std::vector<unsigned char> bytes = fanModel(faces, state.range(1) ? 30.0f : 0.0f);
    for (auto _ : state) {
        auto model = mqo::parseModel(bytes);
        if (!model) {
            state.SkipWithError("the fan did not parse");
            return;
        }
        mqo::Mesh mesh = mqo::buildMesh(*model);
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
    state.counters["faces"] = faces;
    state.counters["faces_per_second"] =
        benchmark::Counter(static_cast<double>(faces) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(state.range(1) ? "cone" : "flat");
}
BENCHMARK(BM_FanModel)->ArgsProduct({{1000, 10000, 40000}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
