// miruteka-pusher-table FILE [--seed N] [--frames N]: writes a save record
// whose medal pusher table is full, all 2000 slots in use (on the field,
// riding on the pusher, dropping), as the game's rules leave it after a
// table of medals at random places is played with a new medal in every slot
// that comes free. The player holds 1000 medals; the pusher's motion is
// saved as it stands. For measuring the game with a full table.
#include "medal_pass.h"
#include "pusher_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    const char* path = nullptr;
    unsigned long long seed = 1, frames = 300;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--seed" || arg == "--frames") && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long long value = std::strtoull(argv[++i], &end, 10);
            if (!end || *end != '\0' || value > 1000000) {
                std::fprintf(stderr, "miruteka-pusher-table: %s needs a number up to 1000000\n", arg.c_str());
                return 2;
            }
            (arg == "--seed" ? seed : frames) = value;
        } else if (!path && !arg.empty() && arg[0] != '-') {
            path = argv[i];
        } else {
            std::fprintf(stderr, "usage: miruteka-pusher-table FILE [--seed N] [--frames N]\n");
            return 2;
        }
    }
    if (!path) {
        std::fprintf(stderr, "usage: miruteka-pusher-table FILE [--seed N] [--frames N]\n");
        return 2;
    }
    auto table = std::make_unique<SaveData>();
    auto scene = std::make_unique<PusherState>();
    CountingSink sink(seed);
    fillRandomTable(*table, seed + 1, MEDAL_SLOTS);
    playTableFull(*table, *scene, sink, seed + 2, static_cast<int>(frames));
    table->medalsLeft = 1000;
    table->savedPusherPos = scene->pusherPos;
    table->savedPusherDir = scene->pusherDir;
    table->savedPusherSpeed = scene->pusherSpeed;

    std::FILE* f = std::fopen(path, "wb");
    if (!f || std::fwrite(table.get(), sizeof *table, 1, f) != 1 || std::fclose(f) != 0) {
        std::fprintf(stderr, "miruteka-pusher-table: cannot write %s\n", path);
        return 1;
    }
    std::printf("miruteka-pusher-table: %d medals on the table in %s\n", medalsInUse(*table), path);
    return 0;
}
