/*
 * Sends ALSA's library error messages to an empty handler instead of stderr.
 */
#include "sound_system.h"

#include <alsa/asoundlib.h>

namespace kit {

namespace {

void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void quietSoundSystemMessages() { snd_lib_error_set_handler(&quietAlsaError); }

} // namespace kit
