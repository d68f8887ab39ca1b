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
// record every `beatMs` and believing one 0.6 s; `more` are further options
// of the holder's. Its first answer is read at once unless `readFirst` is
// false. Built with test_shell; a suite that starts it depends on the target
// fileset_holder.
class Holder {
public:
    Holder(const QString &file, const QString &computer = {}, int beatMs = 100, const QStringList &more = {},
           bool readFirst = true)
    {
        QStringList args{file, QStringLiteral("--beat"), QString::number(beatMs), QStringLiteral("--believed"),
                         QStringLiteral("600")};
        if (!computer.isEmpty())
            args << QStringLiteral("--computer") << computer;
        m_process.start(QStringLiteral(TREVANTA_BUILD_DIR "/tests/fileset_holder"), args + more);
        m_process.waitForStarted(30000);
        if (readFirst)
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
        tell("save");
        return answer();
    }
    void tell(const char *line)
    {
        m_process.write(QByteArray(line) + '\n');
        m_process.waitForBytesWritten(30000);
    }
    // Every whole line it has said by now, waiting up to `waitMs` for more.
    QStringList lines(int waitMs = 0)
    {
        m_process.waitForReadyRead(waitMs);
        QStringList said;
        while (m_process.canReadLine())
            said << QString::fromUtf8(m_process.readLine()).trimmed();
        return said;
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

// What a program leaves on a file it no longer shows: a process's (this
// one's unless named) descriptors on the file and on the files beside it
// (its log, its index, its holder record).
inline int descriptors_on(const QString &path, const QString &process = QStringLiteral("self"))
{
    int n = 0;
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/%1/fd").arg(process)).entryInfoList(QDir::AllEntries | QDir::System))
        n += fd.symLinkTarget().startsWith(path) ? 1 : 0;
    return n;
}

} // namespace testsupport
