// Replacing a file's whole contents so that a crash, a kill or a full disk
// during the write never leaves it short: the data goes to a temporary file
// beside it, is flushed to disk, and is then renamed over the file.
#pragma once

#include <cstddef>

namespace kit {

// Writes size bytes as the new contents of path. True once the file holds
// them; false when anything failed, and then the file keeps its previous
// contents and the temporary file is gone. An existing file that may not be
// written stays untouched (false), as when it is opened for writing.
bool replaceFileContents(const char* path, const void* data, std::size_t size);

} // namespace kit
