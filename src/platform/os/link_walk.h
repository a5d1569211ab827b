// Following a file name's symbolic links only as far as no other user could
// have laid them: each link on the way must belong to this user or to root.
// A link in a folder that others may write (/tmp, a shared game folder) may
// have been planted there by another account, to make the program read or
// write a file of its choosing.
#pragma once

#include <string>

namespace archive {

struct LinkWalk {
    enum Result {
        Reached,      // `path` names no link: the file itself, or nothing (see `exists`)
        ForeignLink,  // `path` is a link that belongs to another user; it was not followed
        TooManyLinks, // more links than kMaxLinks in a row
    };
    Result result = Reached;
    std::string path;      // where the walk stopped
    bool exists = false;   // for Reached: something is there
    bool followed = false; // at least one link was followed
};

inline constexpr int kMaxLinks = 16;

// Follows the links that `path` names (the last component, and then the
// last component of each target; the folders on the way are taken as they
// are), each link checked as it is read.
LinkWalk followOwnLinks(const std::string& path);

} // namespace archive
