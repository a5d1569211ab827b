// The game program: the real kit backend and the frame loop.
#include "game_state.h"
#include "kit_control.h"
#include "program.h"
#include "sdl_backend.h"

#include <memory>

int main() {
    auto backend = kit::createSdlBackend();
    kit::installBackend(backend.get());
    auto game = std::make_unique<GameState>();
    int result = runProgram(*game);
    kit::installBackend(nullptr);
    return result;
}
