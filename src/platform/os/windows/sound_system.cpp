#include "sound_system.h"

namespace kit {

// The system's sound layer writes nothing of its own to stderr.
void quietSoundSystemMessages() {}

} // namespace kit
