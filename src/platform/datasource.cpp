/*
 * Reads and writes ODBC data source entries in the registry, below Software\ODBC\ODBC.INI. The OS
 * family picks the root: "A" stands for HKEY_USERS\.DEFAULT, any other value for
 * HKEY_CURRENT_USER. read_data_source tries the other root when the first has no such entry, while
 * the writers and data_source_dbq keep to the picked one. data_source_location builds on both
 * readers to give one text that says where the data is.
 */
#include "platform/datasource.h"

#include "platform/registry.h"

#include <QVariant>

namespace platform {

namespace {

const QString kOdbcIni = QStringLiteral("Software\\ODBC\\ODBC.INI");

QString rootPathFor(const QString &osFamily)
{
    return osFamily == QLatin1String("A") ? QStringLiteral("HKEY_USERS\\.DEFAULT")
                                          : QStringLiteral("HKEY_CURRENT_USER");
}

// A name with a backslash would address some other key.
bool validName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('\\'));
}

QString text(const QVariant &v)
{
    // A value that is absent reads as an empty text, so callers cannot tell it from one stored
    // empty.
    return v.isValid() ? v.toString() : QString();
}

qint32 number(const QVariant &v)
{
    // Going through text lets a number be read whether it was stored as a string or as a DWORD.
    // Absent and unreadable values both give 0.
    return v.isValid() ? v.toString().trimmed().toInt() : 0;
}

} // namespace

bool DataSourceRecord::isAccess() const
{
    // Either mark is enough, and make_access_record sets both. The driver is matched in any case
    // and anywhere in its path, FIL only by its exact beginning.
    return driver.contains(QLatin1String("odbcjt32"), Qt::CaseInsensitive)
        || fil.startsWith(QLatin1String("MS Access"));
}

bool DataSourceRecord::isServer() const
{
    // The Access marks win: an entry that has them is no server even when it names one.
    return !server.isEmpty() && !isAccess();
}

std::optional<DataSourceRecord> read_data_source(const QString &name, const QString &osFamily)
{
    if (!validName(name))
        return std::nullopt;
    const QString below = kOdbcIni + QLatin1Char('\\') + name;
    QString rootPath = rootPathFor(osFamily);
    // The key alone decides whether the source exists; one without any values still gives a
    // record, with empty texts and zeros.
    if (!reg_key_exists(rootPath + QLatin1Char('\\') + below)) {
        // The empty family stands for any that is not "A". So "A" looks in HKEY_USERS\.DEFAULT
        // first and then in HKEY_CURRENT_USER, and every other family the other way round.
        rootPath = rootPathFor(osFamily == QLatin1String("A") ? QString() : QStringLiteral("A"));
        if (!reg_key_exists(rootPath + QLatin1Char('\\') + below))
            return std::nullopt;
    }
    // HKEY_USERS\.DEFAULT is not a root of its own: read below HKEY_USERS.
    HKEY root = HKEY_CURRENT_USER;
    QString subkey = below;
    if (rootPath != QLatin1String("HKEY_CURRENT_USER")) {
        root = HKEY_USERS;
        subkey = QStringLiteral(".DEFAULT\\") + below;
    }
    auto get = [&](const char *value) { return reg_get_setting(root, subkey, QLatin1String(value)); };

    DataSourceRecord r;
    r.name = name;
    r.dbq = text(get("DBQ"));
    r.driver = text(get("Driver"));
    r.fil = text(get("FIL"));
    r.uid = text(get("UID"));
    r.systemdb = text(get("systemdb"));
    r.server = text(get("Server"));
    r.database = text(get("Database"));
    r.driverId = number(get("DriverID"));
    r.safeTransactions = number(get("SafeTransactions"));
    r.port = number(get("Port"));
    return r;
}

void write_access_data_source(const QString &name, const QString &dbq, const QString &systemdb,
                              const QString &osFamily)
{
    if (!validName(name))
        return;
    const QString odbcIni = rootPathFor(osFamily) + QLatin1Char('\\') + kOdbcIni;
    const QString key = odbcIni + QLatin1Char('\\') + name;
    // The key must be there before the values, as setting a value does not create it.
    reg_create_key_path(key);
    reg_set_string(key, QStringLiteral("DBQ"), dbq);
    make_access_record(key);
    reg_set_string(key, QStringLiteral("UID"), QString());
    reg_set_dword(key, QStringLiteral("DriverID"), 25);
    reg_set_dword(key, QStringLiteral("SafeTransactions"), 0);
    reg_set_string(key, QStringLiteral("systemdb"), systemdb);
    // The list key is not created here, only written into when present: on a fresh
    // store this entry is therefore written only once something else made the key.
    reg_set_string(odbcIni + QStringLiteral("\\ODBC Data Sources"), name,
                   QStringLiteral("Microsoft Access Driver (*.mdb)"));
}

// Sets only the two values that isAccess tests, and expects the key to exist already.
void make_access_record(const QString &key)
{
    reg_set_string(key, QStringLiteral("Driver"), QStringLiteral("C:\\WINDOWS\\SYSTEM\\odbcjt32.dll"));
    reg_set_string(key, QStringLiteral("FIL"), QStringLiteral("MS Access;"));
}

void write_server_data_source(const QString &name, const QString &server, int port, const QString &database,
                              const QString &uid, const QString &osFamily)
{
    if (!validName(name))
        return;
    const QString odbcIni = rootPathFor(osFamily) + QLatin1Char('\\') + kOdbcIni;
    const QString key = odbcIni + QLatin1Char('\\') + name;
    reg_create_key_path(key);
    reg_set_string(key, QStringLiteral("Driver"), QStringLiteral("PostgreSQL"));
    // Emptied on purpose, not left out: when the name belonged to an Access source before, the old
    // FIL would keep isAccess true and isServer false. Driver is overwritten above for the same
    // effect.
    reg_set_string(key, QStringLiteral("FIL"), QString());
    reg_set_string(key, QStringLiteral("Server"), server);
    // Stored as given; a port of zero or less is replaced only when data_source_location reads it.
    reg_set_dword(key, QStringLiteral("Port"), port);
    reg_set_string(key, QStringLiteral("Database"), database);
    reg_set_string(key, QStringLiteral("UID"), uid);
}

QString data_source_dbq(const QString &name, const QString &osFamily)
{
    if (!validName(name))
        return {};
    const QString below = kOdbcIni + QLatin1Char('\\') + name;
    // Asks the picked root only, without the second try of read_data_source; an absent value gives
    // an empty text.
    const QVariant v = osFamily == QLatin1String("A")
        ? reg_get_setting(HKEY_USERS, QStringLiteral(".DEFAULT\\") + below, QStringLiteral("DBQ"))
        : reg_get_setting(HKEY_CURRENT_USER, below, QStringLiteral("DBQ"));
    return text(v);
}

QString data_source_location(const QString &name, const QString &osFamily)
{
    const auto record = read_data_source(name, osFamily);
    // A port that is absent reads as 0 and is shown as 5432, the standard port of PostgreSQL:
    // server "db1" and database "stock" give "db1:5432/stock".
    if (record && record->isServer())
        return QStringLiteral("%1:%2/%3").arg(record->server).arg(record->port > 0 ? record->port : 5432).arg(record->database);
    // Reached for Access sources, for entries without a server and for names not found; the result
    // may be empty.
    return data_source_dbq(name, osFamily);
}

} // namespace platform
