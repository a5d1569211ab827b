// miruteka-pack: see `miruteka-pack --help`.
#include "pack_tool.h"

#include <iostream>

// Hands the command line, less the program name, to runPackTool and exits with its status.
int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return archive::runPackTool(arguments, std::cout, std::cerr);
}
