// What the process writes on stderr, for the tests that check what the game
// tells there.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

// What the process writes on stderr while the object lives.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        char path[] = "/tmp/kit-stderr-XXXXXX";
        fd_ = mkstemp(path);
        path_ = path;
        saved_ = dup(2);
        dup2(fd_, 2);
    }
    ~StderrCapture() {
        restore();
        unlink(path_.c_str());
    }
    std::string text() {
        restore();
        std::ifstream in(path_);
        std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        unlink(path_.c_str());
        return said;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        close(fd_);
        saved_ = -1;
    }
    int fd_ = -1, saved_ = -1;
    std::string path_;
};
