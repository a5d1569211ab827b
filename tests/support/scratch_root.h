// A fresh folder of a test's own, and captions of this process's own, for the
// tests of the one-copy lock.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

// A fresh folder of this test's, private to the user; removed at the end.
class ScratchRoot {
public:
    ScratchRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kit-lock-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchRoot() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A caption of this process's own: parallel test programs never share a lock.
inline std::string uniqueCaption(const char* what) { return std::string(what) + " " + std::to_string(getpid()); }
