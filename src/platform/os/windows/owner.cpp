/*
 * Decides by owner whether an opened file or link counts as this user's or the system's. The owner
 * is read from the handle, not from a path, so the answer holds for the very object the caller has
 * open. A failed query gives false.
 */
#include "owner.h"

#include <aclapi.h>
#include <sddl.h>

#include <string_view>
#include <vector>

namespace kit::windows {

namespace {

// The SID of the user this process runs as, from its token.
bool isThisUser(PSID sid) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    // Asked twice: the first call has no buffer and only reports the size needed, the second fills
    // it. The user's SID points into that buffer, so it is compared while the buffer lives.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size ? size : 1);
    const bool ok = size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    ::CloseHandle(token);
    return ok && ::EqualSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, sid);
}

} // namespace

bool ownedByUserOrSystem(HANDLE handle) {
    // Points into `descriptor`, so the descriptor is freed only after the last test of the owner.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return false;
    bool trusted = owner && (isThisUser(owner) || ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                             ::IsWellKnownSid(owner, WinLocalSystemSid));
    // TrustedInstaller, which owns what Windows itself installs.
    if (owner && !trusted) {
        LPWSTR text = nullptr;
        if (::ConvertSidToStringSidW(owner, &text)) {
            trusted = std::wstring_view(text).starts_with(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464");
            ::LocalFree(text);
        }
    }
    ::LocalFree(descriptor);
    return trusted;
}

} // namespace kit::windows
