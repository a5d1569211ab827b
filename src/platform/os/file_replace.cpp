// The part of replacing a file that is the same on every system: where a
// write goes once the links on the way are followed. The writing itself is
// each system's (os/posix/file_replace.cpp, os/windows/file_replace.cpp).
#include "file_replace.h"

#include "system_parts.h"

namespace kit {

bool followLinksToTarget(const char* path, archive::LinkWalk& walk, std::string& why) {
    if (!path || !*path) {
        why = "no file named";
        return false;
    }
    // A link (a save kept in a synced folder) is written through: the file
    // it leads to is replaced in its own folder and the link stays. Only a
    // link of this user's or the system's is followed, and (the system's
    // part checks it) only to a regular file of this user's.
    walk = archive::followOwnLinks(path);
    if (walk.result == archive::LinkWalk::ForeignLink) {
        why = "it is a link that belongs to another user";
        return false;
    }
    if (walk.result == archive::LinkWalk::TooManyLinks) {
        why = host::tooManyLinks();
        return false;
    }
    return true;
}

std::string temporaryFilePrefix(const char* path) {
    const std::string target = path ? path : "";
    const bool inFolder = target.find_first_of(archive::host::separators()) != std::string::npos;
    return (inFolder ? host::folderOf(target) + "/" : std::string()) + host::nameOf(target) + ".tmp-";
}

} // namespace kit
