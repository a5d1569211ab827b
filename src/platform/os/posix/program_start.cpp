/*
 * Copies the arguments after argv[0] and leaves stdout and stderr as they are.
 */
#include "program_start.h"

namespace kit {

std::vector<std::string> programArguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void routeProgramMessages(const std::string&) {}

} // namespace kit
