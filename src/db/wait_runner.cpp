// Statements that wait on a server run behind the window through the
// runner the program sets.
#include "db/connection_parts.h"

#include "common/textlimit.h"

#include "db/binding.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/sqlfunctions.h"
#include "db/statement.h"
#include "platform/datasource.h"
#include "platform/paths.h"
#include "platform/settings.h"

#include <QAtomicInteger>
#include <algorithm>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <poll.h>
#include <sys/socket.h>
#include <QThread>

namespace db {

namespace {

thread_local QString waitWords;

WaitRunner &waitRunner()
{
    static WaitRunner runner;
    return runner;
}

} // namespace

void set_wait_runner(WaitRunner runner)
{
    waitRunner() = std::move(runner);
}

void run_waiting(const std::function<void()> &blocking)
{
    if (const WaitRunner &runner = waitRunner())
        runner(blocking);
    else
        blocking();
}

QString waiting_for()
{
    return waitWords;
}

WaitingFor::WaitingFor(const QString &words) : m_before(waitWords)
{
    waitWords = words;
}

WaitingFor::~WaitingFor()
{
    waitWords = m_before;
}

void run_waiting_on(Connection &conn, const std::function<void()> &step)
{
    const ServerWait waiting(conn);
    conn.setBusy(true);
    try {
        run_waiting(step);
    } catch (...) {
        conn.setBusy(false);
        throw;
    }
    conn.setBusy(false);
}

} // namespace db
