#include "permission_bits.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace testsupport {

namespace {

constexpr unsigned bit(int capability)
{
    return 1u << capability;
}

// The capabilities that let a process past the permission bits, and past
// the owner's rules (a folder with the sticky bit lets only a file's owner,
// or the folder's, rename or remove it).
constexpr unsigned kPastTheBits = bit(CAP_DAC_OVERRIDE) | bit(CAP_DAC_READ_SEARCH) | bit(CAP_FOWNER);

using Capabilities = __user_cap_data_struct[_LINUX_CAPABILITY_U32S_3];

// This thread's capabilities (the first word holds every one used here).
bool read_capabilities(Capabilities &data)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool write_capabilities(Capabilities &data)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

QString lastError(const char *call)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(call), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PermissionBits::PermissionBits()
{
    Capabilities data = {};
    if (!read_capabilities(data)) {
        m_why = lastError("capget");
        return;
    }
    if ((data[0].effective & kPastTheBits) == 0)
        return;
    data[0].effective &= ~kPastTheBits;
    if (!write_capabilities(data)) {
        m_why = lastError("capset");
        return;
    }
    m_dropped = true;
}

PermissionBits::~PermissionBits()
{
    if (!m_dropped)
        return;
    Capabilities data = {};
    if (!read_capabilities(data))
        return;
    data[0].effective |= data[0].permitted & kPastTheBits;
    write_capabilities(data);
}

bool PermissionBits::holdFor(const char *what) const
{
    if (hold())
        return true;
    std::printf("[ skipped  ] %s: the permission bits cannot be made to hold: %s\n", what, qPrintable(m_why));
    return false;
}

QString hold_to_permission_bits(QProcess &process)
{
    Capabilities data = {};
    if (!read_capabilities(data))
        return lastError("capget");
    if (((data[0].permitted | data[0].inheritable) & kPastTheBits) == 0)
        return {};
    if ((data[0].inheritable & kPastTheBits) != 0)
        return QStringLiteral("the capabilities are inheritable: a program started keeps them");
    if ((data[0].effective & bit(CAP_SETPCAP)) == 0)
        return QStringLiteral("no CAP_SETPCAP to take them out of a program's bounding set");
    // Root's program starts with its bounding set as its capabilities.
    process.setChildProcessModifier([] {
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
        ::prctl(PR_CAPBSET_DROP, CAP_FOWNER, 0, 0, 0);
    });
    return {};
}

} // namespace testsupport
