#include "program_cache.h"

#include "file_read.h"
#include "file_replace.h"
#include "gl_api.h"
#include "gl_objects.h"
#include "user_paths.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kit {

namespace {

// A kept program's file: this mark, the key's length and the key, the
// binary's format, its length and the binary; lengths and format as 4 bytes,
// least significant first.
constexpr char kMark[8] = {'M', 'R', 'T', 'K', 'P', 'R', 'G', '1'};
// Our program's binary is some 5 KB on Mesa's software renderer; 4 MiB
// leaves any driver room for it, and a file beyond that is no program of
// ours and is not read.
constexpr std::uintmax_t kMostBytes = 4 << 20;
// Beside a kept program while it is handed to the driver: left behind, it
// tells that a start died there (a driver may crash on a damaged binary).
constexpr const char* kTryingMark = ".trying";

void putWord(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<unsigned char>(v >> (8 * k)));
}

// The 4-byte word at `at`, moving past it; false when the bytes end first.
bool takeWord(const unsigned char* bytes, std::size_t size, std::size_t& at, std::uint32_t& v) {
    if (size - at < 4) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(bytes[at + k]) << (8 * k);
    at += 4;
    return true;
}

// FNV-1a: spreads the keys over file names; the file holds the whole key.
std::uint64_t hashOf(const std::string& key) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Forgets the errors a refused request left (a lost context would report
// one for ever: a few are enough).
void clearGlErrors() {
    for (int k = 0; k < 8 && gl.GetError() != GL_NO_ERROR; ++k) {
    }
}

std::string glText(GLenum name) {
    const GLubyte* text = gl.GetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

} // namespace

void ProgramCache::open(std::string folder) {
    folder_.clear();
    driver_.clear();
    if (folder.empty() || !gl.GetProgramBinary || !gl.ProgramBinary || !gl.ProgramParameteri) return;
    GLint formats = 0;
    gl.GetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    clearGlErrors();
    if (formats <= 0) return; // the driver keeps no binaries
    driver_ = glText(GL_VENDOR) + '\n' + glText(GL_RENDERER) + '\n' + glText(GL_VERSION) + '\n' +
              glText(GL_SHADING_LANGUAGE_VERSION);
    folder_ = std::move(folder);
}

std::string ProgramCache::keyOf(const char* vertex, const char* fragment) const {
    return driver_ + '\0' + vertex + '\0' + fragment;
}

std::string ProgramCache::fileOf(const std::string& key) const {
    char name[32];
    std::snprintf(name, sizeof name, "/program-%016llx.bin", static_cast<unsigned long long>(hashOf(key)));
    return folder_ + name;
}

unsigned ProgramCache::link(const char* vertex, const char* fragment) {
    if (folder_.empty()) return linkProgram(vertex, fragment);
    const std::string key = keyOf(vertex, fragment), file = fileOf(key);
    if (const unsigned program = load(file, key)) return program;
    const unsigned program = linkProgram(vertex, fragment, true);
    if (program) store(program, file, key);
    return program;
}

unsigned ProgramCache::load(const std::string& file, const std::string& key) const {
    std::error_code error;
    const std::string mark = file + kTryingMark;
    if (std::filesystem::exists(mark, error) || error) {
        // A start died while the driver took this file: it is never handed
        // over again. Once it is gone the program is compiled and kept anew.
        std::filesystem::remove(file, error);
        if (!error) std::filesystem::remove(mark, error);
        return 0;
    }
    const std::uintmax_t fileSize = std::filesystem::file_size(file, error);
    if (error || fileSize > kMostBytes) return 0;
    // One byte more than the file had: a file that grew meanwhile is no match.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(fileSize) + 1);
    std::size_t size = 0;
    std::string why;
    if (readFileStart(file.c_str(), bytes.data(), bytes.size(), size, why) != FileReadResult::Read || size != fileSize)
        return 0;
    std::size_t at = sizeof kMark;
    std::uint32_t keyLength = 0, format = 0, length = 0;
    if (size < at || std::memcmp(bytes.data(), kMark, sizeof kMark) != 0) return 0;
    if (!takeWord(bytes.data(), size, at, keyLength) || keyLength != key.size() || size - at < keyLength ||
        std::memcmp(bytes.data() + at, key.data(), keyLength) != 0)
        return 0;
    at += keyLength;
    if (!takeWord(bytes.data(), size, at, format) || !takeWord(bytes.data(), size, at, length) || size - at != length)
        return 0;
    // Marked while the driver takes it; a mark that cannot be made means the
    // file is not handed over at all.
    if (!createNewFile(mark.c_str())) return 0;
    const GLuint program = gl.CreateProgram();
    gl.ProgramBinary(program, format, bytes.data() + at, static_cast<GLsizei>(length));
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    std::filesystem::remove(mark, error);
    if (linked) return program;
    // Not taken (a driver update, a damaged binary): compiled anew instead.
    clearGlErrors();
    gl.DeleteProgram(program);
    return 0;
}

void ProgramCache::store(unsigned program, const std::string& file, const std::string& key) const {
    GLint length = 0;
    gl.GetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0 || static_cast<std::size_t>(length) + key.size() + 64 > kMostBytes) return;
    std::vector<unsigned char> binary(static_cast<std::size_t>(length));
    GLenum format = 0;
    GLsizei written = 0;
    gl.GetProgramBinary(program, length, &written, &format, binary.data());
    if (written <= 0) {
        clearGlErrors();
        return;
    }
    std::vector<unsigned char> out(kMark, kMark + sizeof kMark);
    putWord(out, static_cast<std::uint32_t>(key.size()));
    out.insert(out.end(), key.begin(), key.end());
    putWord(out, format);
    putWord(out, static_cast<std::uint32_t>(written));
    out.insert(out.end(), binary.begin(), binary.begin() + written);
    // A cache that cannot be written only costs the next start the compile.
    if (makeFoldersFor(file)) replaceFileContents(file.c_str(), out.data(), out.size());
}

} // namespace kit
