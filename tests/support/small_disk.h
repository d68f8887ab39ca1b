#pragma once
// A small file system of a test's own (a tmpfs of 8 MB), so that a disk can
// be filled without touching any other: mounting it needs root, which CI
// has; elsewhere the test says why it cannot have one.
#include <QString>

namespace testsupport {

class SmallDisk {
public:
    // Mounted at `at`, made when missing.
    explicit SmallDisk(const QString &at);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    // Empty when mounted; why not otherwise.
    QString why() const { return m_why; }
    QString path() const { return m_at; }
    // Fills the disk with a file of its own, leaving `leftBytes` free.
    bool fillLeaving(qint64 leftBytes);

private:
    QString m_at;
    QString m_why;
    bool m_mounted = false;
};

} // namespace testsupport
