// Rows into a server table through COPY … FROM STDIN.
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

#include <exception>

namespace db {

namespace {

// One value in COPY's text format: \N for null, numbers at full precision,
// texts as db::bound_value stores them.
void append_copy_value(QByteArray &out, const QVariant &v)
{
    // Written straight to the output, since append_copy_text would double the backslash; a text
    // that really reads \N goes out as \\N, so the two stay apart.
    if (v.isNull()) {
        out += "\\N";
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Double:
        // Seventeen significant digits bring a double back exactly: 0.1 goes out as
        // 0.10000000000000001.
        out += QByteArray::number(v.toDouble(), 'g', 17);
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        out += QByteArray::number(v.toLongLong());
        return;
    default:
        break;
    }
    // Mended as every bound text is: COPY binds nothing.
    append_copy_text(out, bound_value(v, true).toString().toUtf8());
}

QString server_error(PGconn *pg)
{
    return QString::fromUtf8(PQerrorMessage(pg)).trimmed();
}

} // namespace

// Escapes the bytes COPY reads as structure. Going byte by byte works on UTF-8 because the bytes
// of a multi-byte character are all above 0x7F.
void append_copy_text(QByteArray &out, QByteArrayView text)
{
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

qsizetype Connection::copyIn(const QString &table, const QStringList &columns,
                             const std::function<bool(QVariantList &)> &next)
{
    QVariantList row;
    // Turns each row into one line of the chunk, its values in the order of `columns`; `next`
    // fills an emptied list and returns false when no row is left.
    return copyInText(table, columns, [&](QByteArray &chunk) {
        row.clear();
        if (!next(row))
            return false;
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i)
                chunk += '\t';
            append_copy_value(chunk, row.at(i));
        }
        chunk += '\n';
        return true;
    });
}

// `row` must append one whole line, newline included, and leave the rest of the chunk alone, since
// earlier rows may still wait there; false ends the copy.
qsizetype Connection::copyInText(const QString &table, const QStringList &columns,
                                 const std::function<bool(QByteArray &)> &row)
{
    if (!isOpen())
        throw Error(QString::fromUtf8(kClosedObject));
    PGconn *pg = m_backend == Backend::PostgreSQL ? serverHandle(database()) : nullptr;
    if (!pg)
        throw Error(QStringLiteral("只有服务器帐套能成批写入。"));
    // COPY goes by the driver's side: what the transaction holds back goes first.
    if (QSqlError held; !sendHeld(held)) {
        if (m_lost)
            throw Error(Cause::ConnectionLost, QString::fromUtf8(kConnectionLost), held.text());
        throw Error(QStringLiteral("无法写入表 %1。").arg(table), held);
    }
    // The names go in as given, so one that needs quoting must arrive quoted.
    const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QLatin1Char(',')));
    noteHandedOver();
    const ServerWait waiting(*this);
    PGresult *started = PQexec(pg, sql.toUtf8().constData());
    const bool ready = PQresultStatus(started) == PGRES_COPY_IN;
    PQclear(started);
    if (!ready)
        throw Error(QStringLiteral("无法写入表 %1。").arg(table), server_error(pg));
    QByteArray chunk;
    qsizetype rows = 0;
    QString failure;
    // Empties the chunk even after a failed send, so the last send() below then has nothing to
    // hand over and the first error stays.
    const auto send = [&] {
        if (!chunk.isEmpty() && PQputCopyData(pg, chunk.constData(), int(chunk.size())) != 1)
            failure = server_error(pg);
        chunk.clear();
    };
    // What the rows' writer threw ends the COPY and is thrown as it was.
    std::exception_ptr thrown;
    try {
        while (failure.isEmpty()) {
            if (!row(chunk))
                break;
            ++rows;
            // Checked after a whole row, so short rows share one call and a piece may pass
            // 1,048,576 bytes by up to a row.
            if (chunk.size() > (1 << 20))
                send();
        }
        send();
    } catch (...) {
        // Held back because the session is still in COPY mode and takes no other statement until
        // the copy is ended and its results are read.
        thrown = std::current_exception();
    }
    // Ending with an error message makes the server refuse the whole COPY.
    PQputCopyEnd(pg, failure.isEmpty() && !thrown ? nullptr : "aborted");
    bool ok = failure.isEmpty() && !thrown;
    // Read until null, or the session would not be free for its next statement. The first reason
    // is kept: a failed send says more than the abort that follows it.
    while (PGresult *r = PQgetResult(pg)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            ok = false;
            if (failure.isEmpty())
                failure = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        }
        PQclear(r);
    }
    // Comes before the checks of `ok`, because the abort sent for this exception makes the server
    // report a failure too.
    if (thrown)
        std::rethrow_exception(thrown);
    if (!ok && noteFailure())
        throw Error(Cause::ConnectionLost, QString::fromUtf8(kConnectionLost), failure);
    if (!ok)
        throw Error(QStringLiteral("无法写入表 %1。").arg(table), failure);
    return rows;
}

} // namespace db
