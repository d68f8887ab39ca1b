#pragma once
// Who holds an account-set file: a throw-away process holding it, and what
// this process itself still has open on it.
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>

namespace testsupport {

// A throw-away process holding the file (tests/shell/holder): this
// computer's program, or one that claims another computer, renewing its
// record every `beatMs` and believing one 0.6 s. Built with test_shell; a
// suite that starts it depends on the target fileset_holder.
class Holder {
public:
    Holder(const QString &file, const QString &computer = {}, int beatMs = 100)
    {
        QStringList args{file, QStringLiteral("--beat"), QString::number(beatMs), QStringLiteral("--believed"),
                         QStringLiteral("600")};
        if (!computer.isEmpty())
            args << QStringLiteral("--computer") << computer;
        m_process.start(QStringLiteral(TREVANTA_BUILD_DIR "/tests/fileset_holder"), args);
        m_process.waitForStarted(30000);
        first = answer();
    }
    ~Holder()
    {
        if (m_process.state() == QProcess::Running) {
            ::kill(pid_t(m_process.processId()), SIGCONT);
            m_process.write("quit\n");
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(30000))
                m_process.kill();
        }
    }
    Holder(const Holder &) = delete;
    Holder &operator=(const Holder &) = delete;
    QString answer()
    {
        const QDeadlineTimer guard(60000);
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running && !guard.hasExpired())
            m_process.waitForReadyRead(100);
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QString save()
    {
        m_process.write("save\n");
        m_process.waitForBytesWritten(30000);
        return answer();
    }
    void signal(int which) { ::kill(pid_t(m_process.processId()), which); }
    QString quit()
    {
        m_process.write("quit\n");
        m_process.waitForBytesWritten(30000);
        const QString said = answer();
        m_process.waitForFinished(30000);
        return said;
    }
    void waitEnded() { m_process.waitForFinished(30000); }
    qint64 pid() const { return m_process.processId(); }
    QString first; // "open", or "refused" and why

private:
    QProcess m_process;
};

// What a program leaves on a file it no longer shows: this process's
// descriptors on the file and on the files beside it (its log, its index,
// its holder record).
inline int descriptors_on(const QString &path)
{
    int n = 0;
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::System))
        n += fd.symLinkTarget().startsWith(path) ? 1 : 0;
    return n;
}

} // namespace testsupport
