// The system's sound layer under SDL's audio. The same header for every
// system; each provides it in its own folder (os/linux/sound_system.cpp,
// through ALSA).
#pragma once

namespace kit {

// Keeps the sound system's own messages off stderr: ALSA writes lines of its
// own for every device it fails to open (on a machine without a sound card,
// several at each start); what went wrong is told in the game's one line
// instead.
void quietSoundSystemMessages();

} // namespace kit
