// Runs a fuzz target over every file given (or every file in the folders
// given), for the sanitizer builds that replay the corpora.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The fuzz target this program is linked with defines it; its return value is ignored below.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const std::string self = argc > 0 ? fs::path(argv[0]).filename().string() : "replay";
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (fs::is_directory(argv[i])) {
            // Only the folder's direct entries are visited, in no set order, so files in
            // subfolders are not replayed.
            for (const auto& item : fs::directory_iterator(argv[i]))
                if (item.is_regular_file()) inputs.push_back(item.path());
        } else {
            inputs.emplace_back(argv[i]);
        }
    }
    // An empty folder ends here too, with exit code 2, so a run that replayed nothing does not
    // pass as a success.
    if (inputs.empty()) {
        std::fprintf(stderr, "%s: no inputs\n", self.c_str());
        return 2;
    }
    for (const fs::path& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read %s\n", self.c_str(), input.c_str());
            return 2;
        }
        // The extra parentheses around the first iterator keep this from being read as a function
        // declaration. An empty file gives a size of 0.
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%s: %zu inputs replayed, no sanitizer report\n", self.c_str(), inputs.size());
    return 0;
}
