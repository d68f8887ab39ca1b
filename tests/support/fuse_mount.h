#pragma once
// A folder mounted once more through FUSE (bindfs), as a user-space file
// system, or another computer's way to a shared folder, reaches it. Without
// /dev/fuse a test says why it cannot have one and is skipped; with it,
// under CI=true, a missing bindfs or a mount that fails is a failure:
// scripts/setup installs bindfs and CI runs as root.
#include <QString>
#include <QStringList>

namespace testsupport {

class FuseMount {
public:
    // `source` mounted at `at` (made when missing), with bindfs's -o options.
    FuseMount(const QString &source, const QString &at, const QStringList &options = {});
    ~FuseMount();
    FuseMount(const FuseMount &) = delete;
    FuseMount &operator=(const FuseMount &) = delete;
    // Empty when mounted; why not otherwise.
    QString why() const { return m_why; }
    // The reason is a fault of the machine's set-up, not of its kind.
    bool mustWork() const { return m_mustWork; }
    QString path() const { return m_at; }

private:
    QString m_at;
    QString m_why;
    bool m_mustWork = false;
    bool m_mounted = false;
};

} // namespace testsupport

// Skips the test with the mount's reason, or fails it where the mount must work.
#define SKIP_WITHOUT_FUSE(mount)                                                                                       \
    do {                                                                                                               \
        if (!(mount).why().isEmpty()) {                                                                                \
            if ((mount).mustWork())                                                                                    \
                FAIL() << "FUSE should work here: " << (mount).why().toStdString();                                   \
            GTEST_SKIP() << (mount).why().toStdString();                                                               \
        }                                                                                                              \
    } while (false)
