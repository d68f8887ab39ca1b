/*
 * Keeps the ODBC data source in the registry and the open main connection in step while the
 * current account set is switched or a new one is made. On a switch the path goes through a check
 * into the DBQ value, and the connection is then closed and opened again; if that fails, the
 * earlier values go back before the error is passed on. Creation leaves DBQ alone and closes the
 * connection just for the copy. The rest stores one number as a registry setting and serves the
 * chooser, whose list is read over the program's shared second connection.
 */
#include "shell/options.h"

#include "common/numbers.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "platform/datasource.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "shell/sets/accountset.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"
#include "db/lists/queryrows.h"
#include "shell/startup.h"
#include "shell/unstorable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace shell {

namespace {

const QString kDataSource = QStringLiteral("vq");

// The flag "A" selects the key under HKEY_USERS\.DEFAULT, any other value the one under
// HKEY_CURRENT_USER. This has to be the root platform::data_source_dbq reads for the same flag, or
// the read-back in switch_account_set would not find what was written.
QString data_source_key(const QString &osFamily)
{
    return (osFamily == QLatin1String("A") ? QStringLiteral("HKEY_USERS\\.DEFAULT") : QStringLiteral("HKEY_CURRENT_USER"))
           + QStringLiteral("\\Software\\ODBC\\ODBC.INI\\vq");
}

// Takes no path: the data source must already name the wanted file when this is called.
void reopen_main_connection()
{
    close_main_connection();
    open_main_connection();
}

} // namespace

QString current_account_set_file(const QString &osFamily)
{
    return platform::data_source_dbq(kDataSource, osFamily);
}

QString proposed_account_set_path(const QDate &date)
{
    // 5 March 2024 gives "/work/N202435.dat" below the program folder.
    return platform::program_folder() + QStringLiteral("/work/N") + QString::number(date.year())
           + QString::number(date.month()) + QString::number(date.day()) + QStringLiteral(".dat");
}

void switch_account_set(const QString &path)
{
    const QString file = path.trimmed();
    const QString family = app().osFamily;
    // The chosen file must be an account set before anything changes; the
    // look leaves any other file as it was.
    check_account_set_file(file);
    // Both reads must come before the write below: previous and before are all the rollback has to
    // work from.
    const QString previous = current_account_set_file(family);
    const auto before = platform::read_data_source(kDataSource, family);
    platform::reg_set_string(data_source_key(family), QStringLiteral("DBQ"), file);
    // Reading the value back is the test that it was stored. The main connection has not been
    // closed yet, so this failure leaves it as it was.
    if (current_account_set_file(family) != file)
        throw db::Error(QStringLiteral("数据源 vq 不存在，帐套没有切换。"));
    // A chosen file replaces a server account set: the record becomes a file's again.
    const bool wasServer = before && before->isServer();
    if (wasServer)
        platform::make_access_record(data_source_key(family));
    // Any exception, not just db::Error, leads to the rollback. The registry values go back first,
    // because the second reopening depends on them; Driver and FIL need it only when the record
    // was turned from a server's into a file's.
    try {
        reopen_main_connection();
    } catch (...) {
        platform::reg_set_string(data_source_key(family), QStringLiteral("DBQ"), previous);
        if (wasServer) {
            platform::reg_set_string(data_source_key(family), QStringLiteral("Driver"), before->driver);
            platform::reg_set_string(data_source_key(family), QStringLiteral("FIL"), before->fil);
        }
        try {
            reopen_main_connection();
        } catch (const db::Error &) {
            // The first error is the one to report.
        }
        // The inner handler has ended here, so this rethrows the exception of the first reopening.
        throw;
    }
}

// The first check that fails supplies the text; an empty result means the file can be made.
// create_account_set_from_template calls this again, so a file that has appeared since the dialog
// asked is still noticed.
QString new_account_set_problem(const QString &path)
{
    const QString file = path.trimmed();
    if (file.isEmpty())
        return QStringLiteral("请选新建帐套路径文件！！");
    const QFileInfo target(file);
    if (target.exists())
        return QStringLiteral("文件已存在，不能覆盖原有的帐套：") + file;
    if (!target.absoluteDir().exists())
        return QStringLiteral("文件夹不存在：") + target.absolutePath();
    if (!QFileInfo::exists(template_account_set_path()))
        return QStringLiteral("帐套模板不存在：") + template_account_set_path();
    // Where the start would refuse to open it, it is never made.
    try {
        // Reports a refusal by throwing; its message becomes the returned reason.
        db::look_before_making(file);
    } catch (const db::Error &e) {
        return e.message();
    }
    return {};
}

void create_account_set_from_template(const QString &path, const QString &signedInName, const FileWork &run)
{
    const QString file = path.trimmed();
    const QString problem = new_account_set_problem(file);
    if (!problem.isEmpty())
        throw db::Error(problem);
    db::Connection &main = app().mainConnection();
    // The log entry and the password query both need the main connection, so they come before it
    // is closed. The entry therefore stands in the current account set even when the copy fails
    // afterwards.
    write_log(main, QStringLiteral("新建帐套"), signedInName + QLatin1Char('/') + file, 0);
    // The template's administrator has no password; the new set takes the one
    // of the set it is made from, or nobody could ever sign in to it.
    const QVariant adminPassword =
        main.scalar(QStringLiteral("select 人员暗码 from t_rybm where 人员名称=? order by ID"),
                    {QString::fromLatin1(kAdminName)});
    close_main_connection();
    // The lambda fills these two by reference and they are read after run returns, so run must not
    // return before the work it was given has finished.
    bool copied = false;
    QString reason;
    // Touches no connection of the caller's thread: it may run on another.
    const auto copy = [&] {
        // QFile::copy never replaces an existing file.
        QFile source(template_account_set_path());
        copied = source.copy(file);
        reason = source.errorString();
        if (copied)
            platform::make_owner_only(file);
        // A failed copy does not throw here; it is reported at the end, once the main connection
        // is back. An empty or null password leaves the copy as the template has it.
        if (!copied || adminPassword.toString().isEmpty())
            return;
        // The connection object is local to the try block, so it is destroyed before the handler
        // removes the file.
        try {
            db::Connection created;
            created.openFile(file);
            created.execute(QStringLiteral("update t_rybm set 人员暗码=? where 人员名称=?"),
                            {adminPassword, QString::fromLatin1(kAdminName)});
            created.close();
        } catch (const db::Error &) {
            // Our own fresh copy: without the password nobody could sign in to it.
            QFile::remove(file);
            throw;
        }
    };
    // Whatever the copy or run throws, the main connection is reopened before the exception goes
    // on.
    try {
        if (run)
            run(copy);
        else
            copy();
    } catch (...) {
        reopen_main_connection();
        throw;
    }
    reopen_main_connection();
    if (!copied)
        throw db::Error(QStringLiteral("帐套文件无法创建：") + file, reason);
}

QString write_off_minimum_text()
{
    return platform::reg_get_setting(platform::HKEY_CURRENT_USER, settings_subkey(), QStringLiteral("zl")).toString();
}

db::Outcome save_write_off_minimum(const QString &text)
{
    const QString title = QStringLiteral("提示！");
    const double minimum = common::leading_number(text);
    // Tests the parsed number and returns before the registry is touched, so a refused entry
    // leaves the old setting in place.
    if (const QString bad = common::out_of_range_text({{QStringLiteral("销卡库存最低量"), minimum}}); !bad.isEmpty())
        return shell::unstorable(bad);
    // The text made from the number is stored, not what was typed: an entry of "12abc" counts as
    // 12.
    const QString value = common::plain_number(minimum);
    platform::reg_save_setting(platform::HKEY_CURRENT_USER, settings_subkey(), QStringLiteral("zl"), value,
                               platform::REG_SZ);
    // Success is judged by reading the setting back, which also catches a write that had no key to
    // go to.
    if (write_off_minimum_text() != value)
        return db::Outcome::failed(QStringLiteral("销卡库存最低量没有保存！"), {}, title, platform::Icon::Information);
    return db::Outcome::done(QStringLiteral("销卡库存最低量已保存！"), title, platform::Icon::Information);
}

namespace {

// A fixed root, independent of app().osFamily. The functions below pass "A" when they read or
// open, which selects this same root.
const QString kDefaultOdbcIni = QStringLiteral("HKEY_USERS\\.DEFAULT\\Software\\ODBC\\ODBC.INI\\");

} // namespace

db::QueryRows account_set_list()
{
    const QString key = kDefaultOdbcIni + QStringLiteral("obn_sys");
    // The path is created before its values are set, so the list can be read even where obn_sys
    // did not exist.
    platform::reg_create_key_path(key);
    platform::reg_set_string(key, QStringLiteral("DBQ"), platform::program_folder() + QStringLiteral("/work/sys.mdb"));
    platform::reg_set_string(key, QStringLiteral("Driver"), QStringLiteral("C:\\WINDOWS\\SYSTEM\\odbcjt32.dll"));
    platform::reg_set_string(key, QStringLiteral("FIL"), QStringLiteral("MS Access;"));
    platform::reg_set_string(key, QStringLiteral("UID"), QString());
    platform::reg_set_dword(key, QStringLiteral("DriverID"), 25);
    platform::reg_set_dword(key, QStringLiteral("SafeTransactions"), 0);
    // Access checks user names and passwords against the workgroup file, so the source must name
    // it for the uid and pwd taken over below to apply.
    platform::reg_set_string(key, QStringLiteral("systemdb"), workgroup_file_path());

    // The main connection's user and password, on the list's data source.
    const auto parts = db::parse_connection_string(main_connection_string());
    const QString connection = QStringLiteral("dsn=obn_sys;uid=") + parts.value(QStringLiteral("uid"))
                               + QStringLiteral(";pwd=") + parts.value(QStringLiteral("pwd"));
    AppState &state = app();
    db::Connection &second = state.secondConnection();
    // The second connection belongs to AppState and may still be open from other work. Whatever it
    // had open is closed here, and it is closed again on success and on failure alike.
    if (second.isOpen())
        second.close();
    db::QueryRows rows;
    try {
        second.open(connection, QStringLiteral("A"));
        rows = db::query_rows(second, QStringLiteral("select * from sys_zt"));
    } catch (...) {
        if (second.isOpen())
            second.close();
        throw;
    }
    second.close();
    return rows;
}

QString chosen_account_set()
{
    return platform::data_source_dbq(QStringLiteral("orbane"), QStringLiteral("A"));
}

// Changes the stored name and nothing else: the main connection stays on its file until
// switch_account_set is called.
void choose_account_set(const QString &path)
{
    platform::reg_set_string(kDefaultOdbcIni + QStringLiteral("orbane"), QStringLiteral("DBQ"), path.trimmed());
}

} // namespace shell
