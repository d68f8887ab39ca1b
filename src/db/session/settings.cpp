/*
 * Turns the whole-number server settings into the time limits of a session: how long a lost
 * connection can go unnoticed, how long a lock is waited for and how long a connect may take. The
 * lock wait builds on the loss limit, so a change to a keepalive setting moves both.
 */
#include "db/session/settings.h"

#include "platform/settings.h"

#include <QString>

#include <algorithm>
#include <limits>

namespace db {

int serverSetting(const char *key)
{
    return platform::config_number(QStringLiteral("server/") + QLatin1String(key), 0, 0);
}

qint64 loss_found_within_ms()
{
    const qint64 keepalives =
        (qint64(serverSetting("keepalives_idle_s")) + qint64(serverSetting("keepalives_interval_s")) * serverSetting("keepalives_count"))
        * 1000;
    return std::max<qint64>(serverSetting("tcp_user_timeout_ms"), keepalives);
}

int lock_wait_ms()
{
    // A limit the desk's administrator chose (other than the program's) holds as chosen.
    const QString key = QStringLiteral("server/lock_timeout_ms");
    const QString value = platform::config_value(key).trimmed();
    bool chosen = false;
    const int choice = value.toInt(&chosen);
    if (chosen && choice >= 0 && value != platform::program_default(key).trimmed())
        return choice;
    const qint64 configured = serverSetting("lock_timeout_ms");
    if (configured <= 0)
        return 0;
    const qint64 idleLimit = serverSetting("idle_in_transaction_ms");
    // With 5 s idle, 3 probes 2 s apart, a user timeout of 9000 ms and no idle limit this is 11000
    // ms; the interval added below makes 13000.
    qint64 held = loss_found_within_ms();
    if (idleLimit > 0)
        held = std::min(held, idleLimit);
    held += qint64(serverSetting("keepalives_interval_s")) * 1000;
    return int(std::min<qint64>(std::max(configured, held), std::numeric_limits<int>::max()));
}

qint64 connect_timeout_ms()
{
    return qint64(std::max(1, serverSetting("connect_timeout_s"))) * 1000;
}

} // namespace db
