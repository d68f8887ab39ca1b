#pragma once
// Permission bits as a clerk meets them. Root passes every one of them (the
// capabilities to override and to search past them, and to act as any
// file's owner), and the suites run as root in CI: a folder of mode 000 or
// 555, or another user's file in a folder with the sticky bit, stops nobody
// there unless root gives those capabilities up.
#include <QProcess>
#include <QString>

namespace testsupport {

// While it lives, the file accesses of the thread that made it are held to
// the permission bits; the process takes the capabilities back at its end.
// Nothing changes for a process that has not got them.
class PermissionBits {
public:
    PermissionBits();
    ~PermissionBits();
    PermissionBits(const PermissionBits &) = delete;
    PermissionBits &operator=(const PermissionBits &) = delete;
    // Whether the bits hold now; why not when they do not.
    bool hold() const { return m_why.isEmpty(); }
    QString why() const { return m_why; }
    // hold(), telling the run's log that `what` is skipped when they do not.
    bool holdFor(const char *what) const;

private:
    bool m_dropped = false;
    QString m_why;
};

// Makes the program `process` starts next run held to the permission bits
// (the capabilities leave its bounding set before it starts). Empty when
// they will hold; why not otherwise.
QString hold_to_permission_bits(QProcess &process);

} // namespace testsupport
