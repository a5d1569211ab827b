// How the program starts on its system: its arguments as UTF-8, and where
// its messages (stdout and stderr) go. The same header for every system;
// each provides it in its own folder (os/posix/program_start.cpp).
#pragma once

#include <string>
#include <vector>

namespace kit {

// The program's arguments, without its own name, as UTF-8: on Linux argv as
// it is; on Windows the system's wide command line (argv there is in the
// system's code page, which cannot hold every name).
std::vector<std::string> programArguments(int argc, char** argv);

// Where the messages go. On Linux nowhere else: stdout and stderr are the
// terminal's or what they were sent to. A Windows program of the window
// subsystem has no console: its messages go where its standard handles were
// sent, else to the console it was started from, else to `logFile` (its
// folder made when missing), appended to it; a log over 256 KiB is first
// moved to `logFile`.old, so that the two stay small.
void routeProgramMessages(const std::string& logFile);

} // namespace kit
