// The game program: the real kit backend and the frame loop.
#include "frame_loop.h"
#include "kit_control.h"
#include "sdl_backend.h"

int main() {
    auto backend = kit::createSdlBackend();
    kit::installBackend(backend.get());
    int result = runProgram();
    kit::installBackend(nullptr);
    return result;
}
