#pragma once
// Another program (the sqlite3 shell) that holds an account-set file's lock
// until it is told to let go: its write lock (a save under way), with
// locking mode exclusive the whole file, or the log's checkpoint (a shell
// that waits in a checkpoint for a second one reading, holding the log's
// write and checkpoint locks meanwhile).
#include "db/fileguard/setlocks.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

namespace testsupport {

// Whether any process holds the file's write lock now (asked without waiting).
inline bool write_lock_held(const QString &file)
{
    static int probes = 0;
    const QString name = QStringLiteral("lock-probe-%1").arg(++probes);
    bool held = false;
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        probe.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        probe.setDatabaseName(file);
        if (probe.open()) {
            QSqlQuery q(probe);
            held = !q.exec(QStringLiteral("BEGIN IMMEDIATE"));
            if (!held)
                q.exec(QStringLiteral("ROLLBACK"));
        }
        probe.close();
    }
    QSqlDatabase::removeDatabase(name);
    return held;
}

class OtherProgramsLock {
public:
    enum class Kind { Write, Exclusive, Checkpoint };
    explicit OtherProgramsLock(const QString &file, Kind kind = Kind::Write) : m_file(file), m_kind(kind)
    {
        constexpr int kGuardMs = 60000;
        if (kind == Kind::Checkpoint) {
            // The reader keeps its snapshot of the log until let go: a
            // checkpoint that restarts the log waits for it.
            m_reader.start(QStringLiteral("sqlite3"), {file});
            m_reader.waitForStarted(kGuardMs);
            m_reader.write(".timeout 60000\nBEGIN;\nSELECT 'reading', count(*) FROM sqlite_master;\n");
            m_reader.waitForBytesWritten(kGuardMs);
            const QDeadlineTimer guard(kGuardMs);
            while (!m_reader.canReadLine() && m_reader.state() == QProcess::Running && !guard.hasExpired())
                m_reader.waitForReadyRead(100);
        }
        m_shell.start(QStringLiteral("sqlite3"), {file});
        m_shell.waitForStarted(kGuardMs);
        // Waits out brief locks beside it (the program's ledger, the probe of
        // holds() below): a BEGIN that met one would fail and hold nothing.
        m_shell.write(kind == Kind::Write       ? ".timeout 60000\nBEGIN IMMEDIATE;\n"
                      : kind == Kind::Exclusive ? ".timeout 60000\nPRAGMA locking_mode=EXCLUSIVE;\nBEGIN EXCLUSIVE;\n"
                                                : ".timeout 60000\nPRAGMA wal_checkpoint(RESTART);\n");
        m_shell.waitForBytesWritten(kGuardMs);
        const QDeadlineTimer guard(kGuardMs);
        while (!holds() && !guard.hasExpired())
            QThread::msleep(10);
    }
    ~OtherProgramsLock()
    {
        release();
        m_shell.write(".quit\n");
        m_shell.closeWriteChannel();
        if (!m_shell.waitForFinished(60000))
            m_shell.kill();
        if (m_reader.state() == QProcess::Running) {
            m_reader.closeWriteChannel();
            if (!m_reader.waitForFinished(60000))
                m_reader.kill();
        }
    }
    OtherProgramsLock(const OtherProgramsLock &) = delete;
    OtherProgramsLock &operator=(const OtherProgramsLock &) = delete;
    bool holds() const
    {
        if (m_shell.state() != QProcess::Running)
            return false;
        return m_kind == Kind::Exclusive ? !db::exclusive_lock_holder(m_file).isEmpty() : write_lock_held(m_file);
    }
    // Lets go: its transaction rolled back, or the reader's ended, so that
    // the checkpoint ends.
    void release()
    {
        QProcess &holding = m_kind == Kind::Checkpoint ? m_reader : m_shell;
        if (holding.state() != QProcess::Running)
            return;
        holding.write("ROLLBACK;\n");
        holding.waitForBytesWritten(60000);
    }
    // As the program's words name it.
    QString named() const { return QStringLiteral("sqlite3，进程号 %1").arg(m_shell.processId()); }

private:
    QString m_file;
    Kind m_kind;
    QProcess m_reader; // Checkpoint: the second shell, reading
    QProcess m_shell;
};

} // namespace testsupport
