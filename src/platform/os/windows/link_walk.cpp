#include "link_walk.h"

#include "owner.h"
#include "wide.h"

#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace archive {
namespace {

using kit::windows::programPath;
using kit::windows::systemPath;

std::string folderOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool isAbsolute(const std::string& path) {
    return (path.size() >= 2 && path[1] == ':') || (!path.empty() && (path[0] == '/' || path[0] == '\\'));
}

// The documented layout of the reparse data of a symbolic link and of a
// mount point (a junction): offsets into the path buffer, in bytes.
constexpr ULONG kSymlinkRelative = 1;
struct LinkData {
    ULONG tag;
    USHORT dataLength;
    USHORT reserved;
    USHORT substituteOffset;
    USHORT substituteLength;
    USHORT printOffset;
    USHORT printLength;
};

// The target a link names, in the program's form; "" when it cannot be read.
std::string linkTarget(HANDLE link, bool& relative) {
    std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    if (!::DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(), static_cast<DWORD>(buffer.size()),
                           &got, nullptr) ||
        got < sizeof(LinkData))
        return {};
    LinkData head{};
    std::memcpy(&head, buffer.data(), sizeof head);
    std::size_t paths = sizeof head;
    relative = false;
    if (head.tag == IO_REPARSE_TAG_SYMLINK) {
        ULONG flags = 0;
        std::memcpy(&flags, buffer.data() + paths, sizeof flags);
        relative = (flags & kSymlinkRelative) != 0;
        paths += sizeof flags;
    } else if (head.tag != IO_REPARSE_TAG_MOUNT_POINT) {
        return {};
    }
    // The printable name where there is one, else the substitute name
    // without the object manager's "\??\".
    const bool print = head.printLength > 0;
    const std::size_t offset = paths + (print ? head.printOffset : head.substituteOffset);
    const std::size_t length = print ? head.printLength : head.substituteLength;
    if (offset + length > got) return {};
    std::wstring name(length / sizeof(wchar_t), L'\0');
    std::memcpy(name.data(), buffer.data() + offset, name.size() * sizeof(wchar_t));
    if (name.starts_with(L"\\??\\")) name.erase(0, 4);
    return programPath(name);
}

} // namespace

LinkWalk followOwnLinks(const std::string& path) {
    LinkWalk walk;
    walk.path = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        // The name itself, not what it leads to; its owner and its target
        // are read from this very link, so it cannot be swapped in between.
        HANDLE handle = ::CreateFileW(systemPath(walk.path).c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            walk.exists = false;
            return walk;
        }
        FILE_ATTRIBUTE_TAG_INFO tag{};
        const bool read = ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag);
        const bool link = read && (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                          (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
        if (!link) {
            ::CloseHandle(handle);
            walk.exists = true;
            return walk;
        }
        if (!kit::windows::ownedByUserOrSystem(handle)) {
            ::CloseHandle(handle);
            walk.result = LinkWalk::ForeignLink;
            return walk;
        }
        bool relative = false;
        std::string next = linkTarget(handle, relative);
        ::CloseHandle(handle);
        if (next.empty()) { // changed under us: as if absent
            walk.exists = false;
            return walk;
        }
        walk.path = relative || !isAbsolute(next) ? folderOf(walk.path) + next : next;
        walk.followed = true;
    }
    walk.result = LinkWalk::TooManyLinks;
    return walk;
}

} // namespace archive
