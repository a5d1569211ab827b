// Replacing a file's whole contents so that a crash, a kill, a full disk or
// another writer never leaves it short or mixed: every write goes to a
// temporary file of its own beside the file (created exclusively, never
// through a link), is flushed to disk, and is then renamed over the file.
//
// A link at the file's name is written through: the regular file of this
// user it leads to is replaced, in its own folder, and the link stays. A
// link of another user's, or one that leads to anything else (a device,
// another user's file, nothing), is refused. The new file takes the
// permissions of the file it replaces when that was a regular file of this
// user, otherwise 0644 less the umask's bits.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace kit {

// Writes size bytes as the new contents of path. True once the file holds
// them; false when anything failed (`why`, when given, then says what), and
// then the file keeps its previous contents and the temporary file is gone.
// An existing file that may not be written stays untouched (false), as when
// it is opened for writing. A file size limit below `size` fails the write
// like a full disk does, without the signal that would end the process.
//
// The temporary files are named "<file>.tmp-XXXXXX"; each is locked by its
// writer while it exists, and one left by a writer that died (no longer
// locked, ours and a regular file) is removed by the next write.
bool replaceFileContents(const char* path, const void* data, std::size_t size, std::string* why = nullptr);

// A file written as it goes (a recording, a trace): made as
// replaceFileContents makes one, beside the file at `path` (a link of this
// user's or root's followed to a regular file of this user), with `head` as
// its first bytes, flushed, and put in that file's place at once. The
// descriptor, open for writing after `head`, is the caller's to close.
// -1 with `why` set when it cannot be made; the file at `path` is then left
// as it was. A folder, a FIFO or a device at `path` is refused.
int createFileInPlace(const char* path, std::string_view head, std::string& why);

// The same as a stream of the C library's, for writing; null with `why` set.
std::FILE* createStreamInPlace(const char* path, std::string_view head, std::string& why);

// "" when a file may be written at `path` as createFileInPlace writes it,
// else why not; nothing is made or changed. For refusing a file before the
// work that ends in writing it.
std::string fileInPlaceProblem(const char* path);

// Makes an empty file of this user's alone (0600) at path, never through a
// link; false when anything is there already or it cannot be made (a mark
// that says a step is under way).
bool createNewFile(const char* path);

// The name prefix of the temporary files of `path` ("dat/Savedata.dat.tmp-").
std::string temporaryFilePrefix(const char* path);

} // namespace kit
