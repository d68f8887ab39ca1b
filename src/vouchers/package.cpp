/*
 * Opens the accounting package's database from a setting text, creates its tables and reads
 * account names and voucher lines from it. open_package sorts the setting into a PostgreSQL URL, a
 * server or DSN string, or a file path, and opens the connection to match. The other functions
 * work on a connection the caller has already opened.
 */
#include "vouchers/package.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/error.h"
#include "platform/paths.h"
#include "platform/settings.h"

#include <QDir>
#include <QUrl>

namespace vouchers {

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// SQLite wording; create_package passes each statement through the dialect for the connection's
// backend. The index follows the order in which package_vouchers reads.
const char *const kPackageTables[] = {
    "CREATE TABLE code (ccode TEXT NOT NULL PRIMARY KEY, ccode_name TEXT)",
    "CREATE TABLE GL_accvouch (i_id INTEGER PRIMARY KEY AUTOINCREMENT, iperiod INTEGER, csign TEXT, "
    "isignseq INTEGER, ino_id INTEGER, inid INTEGER, dbill_date TEXT, idoc REAL, cbill TEXT, ibook INTEGER, "
    "cdigest TEXT, ccode TEXT, md REAL, mc REAL, md_f INTEGER, mc_f INTEGER, nfrat INTEGER, nd_s INTEGER, "
    "nc_s REAL, cdept_id TEXT, ccus_id TEXT, ccode_equal TEXT, doutbilldate TEXT)",
    "CREATE INDEX GL_accvouch_ino_id ON GL_accvouch (ino_id, inid)",
};

// Holds the six codes that purchase_accounts and sales_accounts use, so built vouchers find their
// accounts in a sample package.
const char *const kSampleChart[][2] = {
    {"135", "库存商品"},        {"204", "应付帐款"},       {"3333", "应交增值税（进项税额）"},
    {"1020101", "商品销售收入"}, {"22104", "应交增值税（销项税额）"}, {"51101", "应收帐款"},
};

} // namespace

QString package_setting()
{
    return platform::config_value(QString::fromLatin1(kPackageSetting)).trimmed();
}

void open_package(db::Connection &conn, const QString &setting)
{
    const QString value = setting.trimmed();
    const auto parts = db::parse_connection_string(value);
    const bool server = parts.contains(QStringLiteral("server")) || parts.contains(QStringLiteral("dsn"));
    // Checked before any opening, for both the key=value form and the password part of a URL.
    if (parts.contains(QStringLiteral("pwd")) || !QUrl(value).password().isEmpty())
        throw db::Error(u("会计帐套的密码只能保存在用户设置中。"));
    if (value.startsWith(QLatin1String("postgresql://"))) {
        conn.open(value);
        return;
    }
    if (server) {
        // With no stored password, or with a DSN, the string is opened as written; otherwise its
        // parts are passed on singly along with the password.
        const QString password = platform::config_value(QString::fromLatin1(kPackagePasswordSetting));
        if (password.isEmpty() || parts.contains(QStringLiteral("dsn"))) {
            conn.open(value);
            return;
        }
        // Never pasted into the string: a ';' in the password would end it.
        bool ok = false;
        // A missing, non-numeric or non-positive port becomes 5432, PostgreSQL's default.
        const int port = parts.value(QStringLiteral("port")).toInt(&ok);
        conn.openServer(parts.value(QStringLiteral("server")), ok && port > 0 ? port : 5432,
                        parts.value(QStringLiteral("database")), parts.value(QStringLiteral("uid")), password);
        return;
    }
    const QString path = QDir::isAbsolutePath(value) ? value : QDir(platform::program_folder()).filePath(value);
    conn.openFile(path);
}

void create_package(db::Connection &conn, bool sampleChart)
{
    for (const char *statement : kPackageTables)
        conn.execute(db::dialect::statement_for(conn.backend(), u(statement)));
    if (sampleChart)
        for (const auto &account : kSampleChart)
            conn.execute(u("insert into code (ccode, ccode_name) values (?, ?)"), {u(account[0]), u(account[1])});
}

std::optional<QString> account_name(db::Connection &package, const QString &code)
{
    const db::QueryRows rows =
        db::query_rows(package, u("select ccode_name from code where ccode=?"), {code.trimmed()});
    // No match gives nullopt, while a code whose name is null gives an empty string.
    if (rows.rows.size() != 1)
        return std::nullopt;
    return rows.rows.at(0).at(0).toString().trimmed();
}

db::QueryRows package_vouchers(db::Connection &package)
{
    return db::query_rows(package, u("select * from GL_accvouch order by ino_id, inid"));
}

} // namespace vouchers
