// Runs the archive fuzz target over every file given (or every file in the
// folders given), for the sanitizer builds that replay the corpus.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Defined by the fuzz target this program is linked with, so the signature and C linkage must
// match it. main gathers all paths first, then hands it one file's bytes at a time.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (fs::is_directory(argv[i])) {
            // Looks at one level only: files in nested folders are not replayed.
            for (const auto& item : fs::directory_iterator(argv[i]))
                if (item.is_regular_file()) inputs.push_back(item.path());
        } else {
            inputs.emplace_back(argv[i]);
        }
    }
    // Folders holding no regular files end here too, so an empty corpus cannot pass as a good run.
    if (inputs.empty()) {
        std::fprintf(stderr, "archive_replay: no inputs\n");
        return 2;
    }
    for (const fs::path& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "archive_replay: cannot read %s\n", input.c_str());
            return 2;
        }
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A check that aborts ends the whole process here, so the closing line is printed only
        // after every input has returned.
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("archive_replay: %zu inputs replayed, no sanitizer report\n", inputs.size());
    return 0;
}
