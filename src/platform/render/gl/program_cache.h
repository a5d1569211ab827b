// Linked shader programs kept on disk between runs, so that a start need
// not compile them again (on a software renderer the first compile of a run
// alone takes tens of milliseconds): the driver's own binary of each
// program, where the driver offers binaries, filed under a key made of the
// program's sources and the driver's name and version. A file that is
// missing, damaged, or made for other sources or by another driver is only
// a miss: the program is compiled, and its file written anew. A file is
// marked ("<file>.trying") while the driver takes its binary; a mark left by
// a start that died there makes the next start drop the file and compile, so
// that a binary the driver crashes on is handed over once only. A file over
// 4 MiB is not read.
#pragma once

#include <string>

namespace kit {

class ProgramCache {
public:
    // Keeps programs in `folder` (made, private to the user, at the first
    // write); "" keeps none. Asks the current context what it offers.
    void open(std::string folder);
    // The program of the two shader texts, from the cache or compiled and
    // linked now (and then kept); 0 when it does not link.
    unsigned link(const char* vertex, const char* fragment);

private:
    std::string keyOf(const char* vertex, const char* fragment) const;
    std::string fileOf(const std::string& key) const; // the file a program of this key is kept in
    unsigned load(const std::string& file, const std::string& key) const;
    void store(unsigned program, const std::string& file, const std::string& key) const;

    std::string folder_; // "" when no program is kept
    std::string driver_; // the context's vendor, renderer and version
};

} // namespace kit
