/*
 * Copies an account-set file into an empty PostgreSQL database and compares both sides before the
 * copy is kept. move_to_server tests the database and the file, takes the hold on the set and
 * calls moveHeld, which reads the file in one snapshot and does its server work in one
 * transaction: make the tables, copy them, set the counters, read everything back, commit. The
 * lists built while copying run parallel to the list of tables, and the comparison relies on that.
 * Failures travel up as exceptions, and move_to_server decides last what the user is told, since
 * only there a stop, a failed move and an unanswered commit are told apart.
 */
#include "admin/servermove.h"

#include "admin/movecheck.h"
#include "admin/movevalues.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "db/fileguard/filehold.h"
#include "db/fileguard/movehold.h"
#include "db/lists/queryrows.h"
#include "db/sqlname.h"
#include "db/storedrows.h"
#include "db/transaction.h"
#include "db/upgrade/schema.h"
#include "platform/endrequest.h"
#include "shell/sets/accountset.h"

#include <QDir>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace admin {

namespace {

using namespace moving;

// Counted over all tables, not per table: after a first table of 9990 rows, the second one reports
// at its 10th row.
constexpr qint64 kTellEvery = 10000;

// A request to end the program (TERM, INT, HUP), seen by the move.
struct StopAsked {};

// StopAsked is no db::Error, so the handlers in moveHeld do not take it for a failure of the
// server; move_to_server catches it by its own type.
void stopWhenAsked()
{
    if (platform::end_requested())
        throw StopAsked{};
}

QString destinationOf(const db::Connection &server)
{
    const db::Connection::Place place = server.place();
    return QStringLiteral("服务器 %1:%2 上的数据库 %3").arg(place.host).arg(place.port).arg(place.database);
}

void refuseUnlessEmpty(db::Connection &server)
{
    // Tested first, because the count below reads PostgreSQL's own catalog.
    if (server.backend() != db::Backend::PostgreSQL)
        throw db::Error(QStringLiteral("只能把帐套移到服务器数据库中。"));
    if (const QString refusal = shell::collation_refusal(server); !refusal.isEmpty())
        throw db::Error(refusal);
    // pg_class lists views, sequences and indexes as well as tables, so a single sequence left
    // behind is enough to refuse the database.
    if (server.scalar(QStringLiteral("select count(*) from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                                     "where n.nspname = current_schema()"))
            .toInt()
        > 0)
        throw db::Error(QStringLiteral("服务器数据库 %1 不是空的：帐套只能移到一个空数据库中。没有写入任何数据。"
                                       "请建立一个新的空数据库（见 trevanta-accountset 的说明），再移一次。")
                            .arg(server.database().databaseName()));
}

void refuseUnlessMovable(const QString &file)
{
    const int version = db::check_account_set_file(file);
    // Only the version equal to this program's gets through. A newer file and an older one are
    // told apart because the user can mend the older one by opening it here.
    if (version > db::latest_schema_version())
        throw db::file_failure(file, db::newer_set_error(version));
    if (version < db::latest_schema_version())
        throw db::Error(QStringLiteral("帐套文件 %1 是旧版本（版本 %2，本程序的版本是 %3）。请先用本程序打开它一次"
                                       "（打开时会升级它），再把它移到服务器上。没有写入任何数据。")
                            .arg(QDir::toNativeSeparators(file))
                            .arg(version)
                            .arg(db::latest_schema_version()));
}

// Asked once the move holds the set: a program that opened it before is
// seen here, one that opens it after is refused.
void refuseInUse(const QString &file)
{
    if (const QString who = db::in_use_by(file); !who.isEmpty())
        throw db::Error(QStringLiteral("帐套文件 %1 正由%2使用。请先在每台电脑上退出本程序，再移动帐套："
                                       "移动时还在保存的单据不会到服务器上。没有写入任何数据。")
                            .arg(QDir::toNativeSeparators(file), who));
}

qint64 rowsOf(db::Connection &conn, const QString &table)
{
    return conn.scalar(QStringLiteral("select count(*) from %1").arg(db::quoted_name(table))).toLongLong();
}

// The highest number each table's counter ever handed out in the file
// (sqlite_sequence), by the table's name in lower case: the rows that had
// the numbers above its highest row may be deleted.
QHash<QString, qint64> handedOut(db::Connection &file)
{
    QHash<QString, qint64> highest;
    // SQLite makes sqlite_sequence only when a table with AUTOINCREMENT is first created; without
    // this test the query below would fail on a file that has none.
    if (file.scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name='sqlite_sequence'")).toInt() == 0)
        return highest;
    // The key is in lower case because carryCounters looks it up by the server's spelling, which
    // may differ from the file's in case.
    for (const QVariantList &row : db::query_rows(file, QStringLiteral("select name, seq from sqlite_sequence")).rows)
        highest.insert(row.at(0).toString().toLower(), row.at(1).toLongLong());
    return highest;
}

// Every counter on the server continues after its rows, and after every
// number the file's counter handed out: no number a deleted row had is
// given again.
void carryCounters(db::Connection &server, const QHash<QString, qint64> &highest)
{
    // Runs before the loop, which then sets again only the counters with a number from the file;
    // the others keep what this call gave them.
    db::dialect::sync_identities(server);
    const db::QueryRows identities = db::query_rows(
        server, QStringLiteral("select table_name, column_name from information_schema.columns "
                               "where table_schema = current_schema() and is_identity = 'YES'"));
    for (const QVariantList &row : identities.rows) {
        const QString table = row.at(0).toString();
        const qint64 handed = highest.value(table.toLower(), 0);
        if (handed <= 0)
            continue;
        const QString column = row.at(1).toString();
        // With `false`, setval gives the very number that is handed out next: highest row 7 and 12
        // handed out make greatest(7, 12) + 1 = 13. coalesce covers a table with no rows left.
        // pg_get_serial_sequence reads its first argument as an identifier and its second as a
        // plain name, so only the table is quoted.
        server.scalar(QStringLiteral("select setval(pg_get_serial_sequence(?, ?), greatest(coalesce(max(%1), 0), ?) + 1, false) from %2")
                          .arg(db::quoted_name(column), db::quoted_name(table)),
                      {db::quoted_name(table), column, handed});
    }
}

// A value in COPY's text format, as it is stored.
void appendStored(QByteArray &chunk, const db::StoredValue &v)
{
    // Numbers are written straight in, as their digits hold no tab, line break or backslash; text
    // and blobs may, and go through append_copy_text. The 17 digits of a real read back as the
    // same double.
    switch (v.kind) {
    case db::StoredValue::Kind::Null: chunk += "\\N"; return;
    case db::StoredValue::Kind::Integer: chunk += QByteArray::number(v.integer); return;
    case db::StoredValue::Kind::Real: chunk += QByteArray::number(v.real, 'g', 17); return;
    case db::StoredValue::Kind::Text:
    case db::StoredValue::Kind::Blob: db::append_copy_text(chunk, v.bytes); return;
    }
}

// The move once it holds the set: everything on the server happens in one
// transaction, the set's making included, so that whatever ends the move
// before its commit (a refusal, a failure, a stop, a kill, a lost
// connection) leaves nothing there.
QList<TableCheck> moveHeld(const QString &file, db::Connection &server, const MoveListener &told)
{
    refuseInUse(file);
    db::Connection source;
    db::open_account_set_to_read(source, file);
    // One snapshot of the file for the whole move.
    QSqlQuery snapshot(source.database());
    // SQLite's plain begin takes its snapshot at the first read, so the table list, the row
    // counts, the counters and the rows all come from one state of the file.
    snapshot.exec(QStringLiteral("begin"));
    const QStringList tables = file_tables(source);
    qint64 total = 0;
    for (const QString &table : tables)
        total += rowsOf(source, table);
    const QHash<QString, qint64> highest = handedOut(source);

    // Stays uncommitted until the end of the function, so every throw from here on abandons the
    // server's side as a whole.
    db::Transaction tx(server);
    // fromFile and serverColumns gain one entry per table in the order of `tables`, and `there`
    // has the server's spelling at the same places; the second loop indexes all of them by i.
    QList<TableCheck> fromFile;
    QList<QStringList> serverColumns;
    QStringList there;
    try {
        shell::create_server_account_set(server);
        there = spelled_as(tables, server_tables(server));
        QStringList missing;
        for (qsizetype i = 0; i < tables.size(); ++i)
            if (there.at(i).isEmpty())
                missing << tables.at(i);
        // All missing tables are gathered first, so that the user sees them in one refusal, and
        // before any row is copied.
        if (!missing.isEmpty())
            throw Refusal(QStringLiteral("帐套文件中有这些表，服务器上的帐套却没有：%1（它们不是本程序建立的）。帐套没有移过去：")
                              .arg(missing.join(QStringLiteral("、")))
                          + nothing_left());
        // The rows the new set's steps seeded give way to the file's own.
        server.execute(QStringLiteral("truncate table %1").arg(quoted_names(there).join(QLatin1Char(','))));
        qint64 done = 0;
        for (int i = 0; i < tables.size(); ++i) {
            stopWhenAsked();
            const QString &table = tables.at(i);
            const QStringList columns = columns_of(source, table);
            const QStringList onServer = spelled_as(columns, columns_of(server, there.at(i)));
            for (qsizetype c = 0; c < columns.size(); ++c)
                if (onServer.at(c).isEmpty())
                    throw Refusal(QStringLiteral("帐套文件中的表 %1 有一列 %2，服务器上的帐套却没有这一列（它不是本程序建立的）。"
                                                 "帐套没有移过去：")
                                      .arg(table, columns.at(c))
                                  + nothing_left());
            serverColumns << onServer;
            const QList<ServerColumn> kinds = server_columns(server, there.at(i), onServer);
            if (told)
                told({MoveProgress::Stage::Copying, table, i + 1, int(tables.size()), done, total});
            TableSums sums(table, columns.size());
            db::StoredRows rows(source, stored_rows_select(table, columns), QStringLiteral("无法读取表 %1。").arg(table));
            // The file's rows by the lines of the COPY, so that a row the
            // server turns down is named.
            QList<qint64> rowids;
            try {
                // Each call adds one row to the chunk, and false ends the COPY.
                server.copyInText(db::quoted_name(there.at(i)), quoted_names(onServer), [&](QByteArray &chunk) {
                    if (!rows.next())
                        return false;
                    stopWhenAsked();
                    const qint64 rowid = rows.value(0).integer;
                    // Noted before the values are judged, one for each line sent, so that line n
                    // of the COPY is entry n - 1 when refused_by_server looks it up.
                    rowids << rowid;
                    // Value 0 of a stored row is its rowid, so column c is value c + 1.
                    for (int c = 0; c < columns.size(); ++c) {
                        const db::StoredValue v = rows.value(c + 1);
                        if (const QString why = unfit(v, kinds.at(c)); !why.isEmpty())
                            throw unfit_value(source, table, rowid, columns.at(c), why);
                        // The tab goes between values only: 5, NULL and "ab" become "5\t\N\tab"
                        // and a line break.
                        if (c)
                            chunk += '\t';
                        appendStored(chunk, v);
                    }
                    chunk += '\n';
                    // Starts at value 1 to leave out the rowid, which the rows read back from the
                    // server do not carry.
                    sums.addStored(rows, 1);
                    // The increment stands first in the condition so that rows are counted even
                    // when nobody listens.
                    if (++done % kTellEvery == 0 && told)
                        told({MoveProgress::Stage::Copying, table, i + 1, int(tables.size()), done, total});
                    return true;
                });
            } catch (const Refusal &) {
                // Refusal derives from db::Error, so it must be caught first; otherwise the
                // refusal of a value would be taken for an answer of the server.
                throw;
            } catch (const db::Error &e) {
                // After a request to end or a lost connection the failure says nothing about a
                // row, so none is blamed for it.
                if (platform::end_requested() || e.cause() == db::Cause::ConnectionLost)
                    throw;
                throw refused_by_server(source, table, e.detail(), rowids);
            }
            fromFile << sums.check();
        }
        // PostgreSQL does not undo setval on a rollback, but the sequences were made in this same
        // transaction and vanish with it.
        carryCounters(server, highest);

        // Each table read back from the server and compared with what was
        // read from the file, before anything is kept.
        done = 0;
        // `done` began again at 0 because the check goes over the same rows, so each stage runs up
        // to `total` by itself.
        for (int i = 0; i < tables.size(); ++i) {
            stopWhenAsked();
            const QString &table = tables.at(i);
            const QStringList &columns = serverColumns.at(i);
            if (told)
                told({MoveProgress::Stage::Checking, table, i + 1, int(tables.size()), done, total});
            // Named by the file's spelling, as the first sums were, because comparing two
            // TableChecks includes the table's name.
            TableSums sums(table, columns.size());
            each_server_row(server, there.at(i), columns, [&](const QSqlQuery &row) {
                sums.addRead(row);
                if (++done % kTellEvery == 0 && told)
                    told({MoveProgress::Stage::Checking, table, i + 1, int(tables.size()), done, total});
            });
            if (sums.check() == fromFile.at(i))
                continue;
            QStringList differ;
            // The list can stay empty, for instance when only the row counts differ; the message
            // then says 无 and the counts show the difference.
            for (int c = 0; c < columns.size(); ++c)
                if (sums.check().columns.value(c) != fromFile.at(i).columns.value(c))
                    differ << columns.at(c);
            // Looked for only now, since it means going through the table's rows again, while
            // equal sums need no such search.
            const QString row = first_differing_row(source, server, table);
            throw Refusal(QStringLiteral("移到服务器上的表 %1 与帐套文件中的不同（文件 %2 行，服务器 %3 行；不同的列：%4%5），"
                                         "帐套没有移过去：")
                              .arg(table)
                              .arg(fromFile.at(i).rows)
                              .arg(sums.check().rows)
                              .arg(differ.isEmpty() ? QStringLiteral("无") : differ.join(QStringLiteral("、")),
                                   row.isEmpty() ? QString() : QStringLiteral("；") + row)
                          + nothing_left());
        }
        // The last moment a stop leaves nothing on the server.
        stopWhenAsked();
    } catch (const Refusal &) {
        // A Refusal already says what the move left; the handler below would say it a second time.
        throw;
    } catch (const db::Error &e) {
        // Passed on unworded, because move_to_server replaces it with the message for a stopped
        // move.
        if (platform::end_requested())
            throw;
        // The cause is kept beside the new words, so that callers can still tell a lost connection
        // from other failures.
        throw Refusal(e.cause(), e.message() + QStringLiteral("帐套没有移过去：") + nothing_left(), e.detail());
    }
    // Told before the commit, so this last report does not yet mean that the set is kept.
    if (told)
        told({MoveProgress::Stage::Checking, tables.value(tables.size() - 1), int(tables.size()), int(tables.size()), total, total});
    // Stands outside the try above: its handler adds that nothing was left on the server, which
    // nobody can say when a commit goes unanswered.
    tx.commit();
    // The snapshot only read, so a rollback ends it without losing anything.
    snapshot.exec(QStringLiteral("rollback"));
    snapshot.finish();
    source.close();
    return fromFile;
}

db::Error stopped(const QString &file, const QString &why)
{
    return db::Error(QStringLiteral("收到了结束的请求，移动已经停止，帐套没有移过去：") + nothing_left()
                         + QStringLiteral("帐套文件 %1 照常可用；要移动它，请再执行一次 trevanta-accountset server-move。")
                               .arg(QDir::toNativeSeparators(file)),
                     why);
}

db::Error fateUnknown(const QString &file, const db::Connection &server, const db::Error &e)
{
    const db::Connection::Place place = server.place();
    return db::Error(QStringLiteral("移动的最后一步（提交）没有得到服务器的回答，无法确定服务器是否已经存下了移过去的帐套。"
                                    "帐套文件 %1 没有改动。请用 trevanta-accountset server-upgrade 看服务器上的数据库 %2："
                                    "它说服务器数据库中没有帐套，就是没有移过去，请再移一次；它说出帐套的版本，就是已经移过去了。")
                         .arg(QDir::toNativeSeparators(file), place.database),
                     e.logged());
}

} // namespace

QList<TableCheck> move_to_server(const QString &file, db::Connection &server, const MoveListener &told)
{
    // Both tests come before the hold, so a move refused here never shuts other programs out of
    // the set.
    refuseUnlessEmpty(server);
    refuseUnlessMovable(file);
    // From here to its end the set is the move's: no program opens it.
    const db::MoveHold hold(file, destinationOf(server));
    try {
        return moveHeld(file, server, told);
    } catch (const StopAsked &) {
        throw stopped(file, {});
    } catch (const db::Error &e) {
        // Asked before the request to end: stopped() states that nothing was moved, which would be
        // a guess once the commit was sent and not answered.
        if (e.cause() == db::Cause::CommitUnknown)
            throw fateUnknown(file, server, e);
        // A stop can also surface as an ordinary database error; the user is then told of the
        // stop, and the error goes along as the reason.
        if (platform::end_requested())
            throw stopped(file, e.logged());
        throw;
    }
}

} // namespace admin
