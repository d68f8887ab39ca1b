/*
 * Runs PostgreSQL servers that belong to a test, each in a temporary folder. start() takes its
 * data from a cluster kept in the build tree, made once per kind by initdb and the caller's
 * preparation; startStandbyOf() clones a running primary instead. Both end in startAgain(), which
 * uses the binaries and port they have stored, so one of them must come before the other calls.
 * Server tools go through runTool(), which changes to the postgres user when the process is root.
 */
#include "own_server.h"

#include "db/connection.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <pwd.h>
#include <unistd.h>

namespace testsupport {

namespace {

QString serverBinaries()
{
    const QString given = qEnvironmentVariable("TREVANTA_TEST_PGBIN");
    if (!given.isEmpty())
        return given;
    QStringList found = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, since as text "9" would come after "16"; the last one is taken. A name
    // that is no whole number counts as 0 and goes first.
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    return found.isEmpty() ? QString() : QStringLiteral("/usr/lib/postgresql/%1/bin").arg(found.last());
}

// The server refuses to run as root: it runs as postgres, which must own its files.
bool asRoot()
{
    return ::geteuid() == 0;
}

// Does nothing unless root. Without it the server's tools, run as postgres, could not enter the
// temporary folder or read the password file, both made by root.
void giveToPostgres(const QString &path)
{
    if (!asRoot())
        return;
    if (const passwd *pw = ::getpwnam("postgres"))
        [[maybe_unused]] const int rc = ::chown(path.toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid);
}

bool runTool(const QString &tool, const QStringList &args)
{
    QProcess p;
    if (asRoot())
        p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), tool} + args);
    else
        p.start(tool, args);
    p.setProcessChannelMode(QProcess::MergedChannels);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QStringList initdbArguments(const QString &data, const QString &pwfile)
{
    return {QStringLiteral("-D"), data, QStringLiteral("-U"), OwnServer::superuser(), QStringLiteral("-E"),
            QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"), QStringLiteral("-N"),
            QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--pwfile=") + pwfile};
}

// Where the build keeps the cluster of a kind: named after the binaries,
// initdb's arguments, the password and the kind, so a change of any gets
// a cluster of its own.
QString keptCluster(const QString &bin, const QString &kind)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(bin.toUtf8());
    hash.addData(QFileInfo(bin + QStringLiteral("/postgres")).lastModified().toString(Qt::ISODateWithMs).toUtf8());
    // Hashed without the two paths, which differ from test to test and would keep the cluster from
    // being shared.
    hash.addData(initdbArguments({}, {}).join(QLatin1Char(' ')).toUtf8());
    hash.addData(OwnServer::password().toUtf8());
    hash.addData(kind.toUtf8());
    return QStringLiteral(TREVANTA_BUILD_DIR "/tests/own-servers/") + QString::fromLatin1(hash.result().toHex().left(16));
}

// A copy with owners and modes kept (the server's files stay postgres's).
bool copyTree(const QString &from, const QString &to)
{
    QProcess cp;
    cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), from, to});
    return cp.waitForFinished(120000) && cp.exitStatus() == QProcess::NormalExit && cp.exitCode() == 0;
}

} // namespace

int free_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

OwnServer::OwnServer(QString address) : m_address(std::move(address)) {}

OwnServer::~OwnServer()
{
    if (m_running)
        stop("immediate");
}

// `prepare` runs only when no cluster of this kind is kept yet, and its effects reach later tests
// through the copy. It is not part of the kept folder's name, so a different preparation needs a
// different `kind`.
bool OwnServer::start(QString *why, const QString &kind, const std::function<void(const OwnServer &)> &prepare)
{
    m_bin = serverBinaries();
    if (m_bin.isEmpty() || !QFile::exists(m_bin + QStringLiteral("/initdb"))) {
        *why = QStringLiteral("no PostgreSQL server binaries");
        return false;
    }
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    giveToPostgres(m_dir.path());
    m_port = free_port();
    const QString kept = keptCluster(m_bin, kind);
    QDir().mkpath(QFileInfo(kept).absolutePath());
    // The first test of the build makes it; the others wait, then copy.
    QLockFile lock(kept + QStringLiteral(".lock"));
    // Age alone does not make the lock stale, since initdb and the preparation may take long.
    lock.setStaleLockTime(0);
    lock.lock();
    if (!QFileInfo::exists(kept + QStringLiteral("/PG_VERSION"))) {
        if (!makeCluster(why, prepare))
            return false;
        // Copied under another name and then renamed, so PG_VERSION appears in the kept folder
        // only with the whole copy. A leftover goes first, as cp would put the copy inside it. If
        // the copy fails, this test still runs on its own cluster.
        const QString wip = kept + QStringLiteral(".new");
        QDir(wip).removeRecursively();
        if (copyTree(dataDir(), wip))
            QDir().rename(wip, kept);
    } else {
        // Copying needs no lock: once renamed into place, the kept cluster is only read.
        lock.unlock();
        if (!copyTree(kept, dataDir())) {
            *why = QStringLiteral("the kept cluster could not be copied");
            return false;
        }
    }
    if (!startAgain()) {
        *why = QStringLiteral("the server did not start");
        return false;
    }
    return true;
}

bool OwnServer::makeCluster(QString *why, const std::function<void(const OwnServer &)> &prepare)
{
    const QString pwfile = m_dir.filePath(QStringLiteral("pw"));
    {
        // The end of the block closes the file, so the password is written out before initdb reads
        // it.
        QFile f(pwfile);
        f.open(QIODevice::WriteOnly);
        f.write(password().toUtf8() + "\n");
    }
    giveToPostgres(pwfile);
    if (!runTool(m_bin + QStringLiteral("/initdb"), initdbArguments(dataDir(), pwfile))) {
        *why = QStringLiteral("initdb failed");
        return false;
    }
    if (!prepare)
        return true;
    if (!startAgain()) {
        *why = QStringLiteral("the server did not start");
        return false;
    }
    try {
        prepare(*this);
    } catch (const std::exception &e) {
        *why = QStringLiteral("the cluster could not be prepared: ") + QString::fromUtf8(e.what());
        stop("immediate");
        return false;
    }
    // A fast stop shuts down cleanly, so the data folder is at rest when start() copies it and the
    // copies need no crash recovery.
    stop("fast");
    return true;
}

bool OwnServer::startStandbyOf(const OwnServer &primary, QString *why)
{
    m_bin = serverBinaries();
    if (m_bin.isEmpty() || !m_dir.isValid()) {
        *why = QStringLiteral("no PostgreSQL server binaries");
        return false;
    }
    giveToPostgres(m_dir.path());
    // A standby shares its primary's port, so the two objects need different addresses to listen
    // on.
    m_port = primary.port();
    const QString source = QStringLiteral("host=%1 port=%2 user=%3 password='%4'")
                               .arg(primary.address())
                               .arg(primary.port())
                               .arg(superuser(), QString(password()).replace(QLatin1Char('\''), QStringLiteral("\\'")));
    if (!runTool(m_bin + QStringLiteral("/pg_basebackup"),
                 {QStringLiteral("-d"), source, QStringLiteral("-D"), dataDir(),
                  QStringLiteral("-R"), QStringLiteral("-X"), QStringLiteral("stream"), QStringLiteral("-c"), QStringLiteral("fast")})) {
        *why = QStringLiteral("pg_basebackup failed");
        return false;
    }
    if (!startAgain()) {
        *why = QStringLiteral("the standby did not start");
        return false;
    }
    return true;
}

bool OwnServer::stopReceiving() const
{
    QFile settings(m_dir.filePath(QStringLiteral("data/postgresql.auto.conf")));
    if (!settings.open(QIODevice::Append))
        return false;
    // The last setting of a name in the file counts, so this line cancels the primary_conninfo
    // that pg_basebackup -R wrote, without editing it. The reload only signals the server, which
    // may take the change a moment later.
    settings.write("primary_conninfo = ''\n");
    settings.close();
    return pgctl({QStringLiteral("reload")});
}

bool OwnServer::promote() const
{
    return pgctl({QStringLiteral("-w"), QStringLiteral("promote")});
}

bool OwnServer::pgctl(const QStringList &args) const
{
    return runTool(m_bin + QStringLiteral("/pg_ctl"), QStringList{QStringLiteral("-D"), dataDir()} + args);
}

bool OwnServer::startAgain()
{
    // The placeholders are filled by number, not position: %1 is the port, %2 the socket folder,
    // %3 the address. -w waits until the server is up, so m_running tells whether it can be used.
    m_running = pgctl({QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")), QStringLiteral("-w"),
                       QStringLiteral("-o"),
                       QStringLiteral("-c listen_addresses=%3 -c port=%1 -c unix_socket_directories=%2 -c fsync=off")
                           .arg(m_port)
                           .arg(m_dir.path(), m_address),
                       QStringLiteral("start")});
    return m_running;
}

void OwnServer::stop(const char *mode)
{
    pgctl({QStringLiteral("-m"), QString::fromLatin1(mode), QStringLiteral("-w"), QStringLiteral("stop")});
    m_running = false;
}

QString OwnServer::url(const QString &database) const
{
    QUrl u;
    u.setScheme(QStringLiteral("postgresql"));
    u.setHost(m_address);
    u.setPort(m_port);
    u.setPath(QLatin1Char('/') + database);
    u.setUserName(superuser());
    u.setPassword(password());
    // Full encoding keeps a password with characters such as @ or / from breaking the URL apart.
    return u.toString(QUrl::FullyEncoded);
}

bool OwnServer::admin(const QString &sql) const
{
    try {
        db::Connection c;
        c.open(url(QStringLiteral("postgres")));
        c.execute(sql);
        c.close();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Polls about every 5 ms until some other session matches. The condition is checked at least once,
// even with 0 ms, and the brackets keep an `or` in it from cancelling the test that leaves out
// this function's own session. False can also mean that the server could not be asked.
bool OwnServer::showsWithin(const QString &condition, int ms) const
{
    const QDeadlineTimer guard(ms);
    const QString asked =
        QStringLiteral("select count(*) from pg_stat_activity where pid <> pg_backend_pid() and (%1)").arg(condition);
    try {
        db::Connection c;
        c.open(url(QStringLiteral("postgres")));
        while (c.scalar(asked).toInt() == 0) {
            if (guard.hasExpired())
                return false;
            QThread::msleep(5);
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace testsupport
