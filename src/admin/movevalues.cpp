/*
 * Judges whether a value stored in an account-set file can go into a server column unchanged, and
 * words the refusal when it cannot. server_columns reads the server's catalog into a kind, a range
 * and a length limit per column; unfit holds one stored value against these and returns a reason
 * or an empty text. The caller passes a reason on to unfit_value, which adds the table, the row
 * and how to mend it. What the server itself turns down goes to refused_by_server, which finds the
 * row from the server's error text.
 */
#include "admin/movevalues.h"

#include "admin/movecheck.h"
#include "common/textlimit.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/lists/queryrows.h"
#include "db/sqlname.h"
#include "db/storedrows.h"

#include <QHash>
#include <QRegularExpression>

namespace admin::moving {

namespace {

// The most an integer may be and still be a double precision exactly.
constexpr qint64 kExactInReal = qint64(1) << 53;

QString shownText(QByteArrayView bytes)
{
    // Cut after the bytes are made showable, so the limit of 40 counts the marks put in for odd
    // bytes too.
    const QString shown = common::shown_unstorable(bytes.toByteArray());
    return shown.size() > 40 ? shown.left(40) + QStringLiteral("…") : shown;
}

QString shownNumber(const db::StoredValue &v)
{
    // 17 significant digits tell any two doubles apart, so the refusal shows the value really
    // stored: 0.1 comes out as 0.10000000000000001.
    return v.kind == db::StoredValue::Kind::Integer ? QString::number(v.integer) : QString::number(v.real, 'g', 17);
}

// A text or a blob where the column holds `what`.
QString notA(const db::StoredValue &v, const QString &what)
{
    if (v.kind == db::StoredValue::Kind::Blob)
        return QStringLiteral("是二进制数据（%1 字节），服务器上这一列只能存放%2").arg(v.bytes.size()).arg(what);
    if (v.bytes.isEmpty())
        return QStringLiteral("是空文字（“”），服务器上这一列只能存放%1").arg(what);
    // Both texts go in by one arg call: the file's text may itself contain "%2", which a second,
    // chained call would replace.
    return QStringLiteral("是文字“%1”，服务器上这一列只能存放%2").arg(shownText(v.bytes), what);
}

QString unfitText(const db::StoredValue &v, const ServerColumn &column)
{
    // Tested before the length, because the count below is right only for well-formed UTF-8.
    if (!common::utf8_storable_as_is(v.bytes.data(), v.bytes.size()))
        return QStringLiteral("是文字“%1”，其中有服务器上的帐套不能存放的字节或字符（尖括号中的是它们的编码）").arg(shownText(v.bytes));
    if (column.maxChars >= 0) {
        // Characters, not bytes: every byte but a continuation byte begins one.
        qsizetype characters = 0;
        // "帐a" is the four bytes E5 B8 90 61; B8 and 90 masked give 0x80 and are passed over, so
        // it counts as 2 characters.
        for (const char c : v.bytes)
            characters += (quint8(c) & 0xC0) != 0x80 ? 1 : 0;
        if (characters > column.maxChars)
            return QStringLiteral("是 %1 个字的文字，服务器上这一列最多只能存放 %2 个字").arg(characters).arg(column.maxChars);
    }
    return {};
}

ServerColumn::Kind kindOf(const QString &type, qint64 &low, qint64 &high)
{
    if (type == QLatin1String("smallint")) {
        low = -32768;
        high = 32767;
        return ServerColumn::Kind::Integer;
    }
    if (type == QLatin1String("integer")) {
        low = std::numeric_limits<qint32>::min();
        high = std::numeric_limits<qint32>::max();
        return ServerColumn::Kind::Integer;
    }
    // No range is set here: low and high keep what the caller put in, and server_columns hands
    // over ServerColumn's defaults, the whole of qint64.
    if (type == QLatin1String("bigint"))
        return ServerColumn::Kind::Integer;
    if (type == QLatin1String("double precision") || type == QLatin1String("real") || type == QLatin1String("numeric"))
        return ServerColumn::Kind::Real;
    if (type == QLatin1String("text") || type == QLatin1String("character varying") || type == QLatin1String("character"))
        return ServerColumn::Kind::Text;
    return ServerColumn::Kind::Other;
}

QString mendWay(const QString &table, const QString &column, qint64 rowid)
{
    return QStringLiteral("请先在帐套文件中改正它（例如用 sqlite3 执行：update %1 set %2 = 正确的值 where rowid = %3;），再移一次。")
        .arg(db::quoted_name(table), db::quoted_name(column))
        .arg(rowid);
}

} // namespace

QList<ServerColumn> server_columns(db::Connection &server, const QString &table, const QStringList &names)
{
    const db::QueryRows rows = db::query_rows(
        server, QStringLiteral("select column_name, data_type, character_maximum_length from information_schema.columns "
                               "where table_schema = current_schema() and table_name = ?"),
        {table});
    // The query asks for no order, so the rows are gathered by name and then picked in the order
    // of `names`.
    QHash<QString, ServerColumn> byName;
    for (const QVariantList &row : rows.rows) {
        ServerColumn c;
        c.name = row.at(0).toString();
        c.kind = kindOf(row.at(1).toString(), c.low, c.high);
        // The length is null for a text column without a limit, and maxChars then stays at -1.
        if (c.kind == ServerColumn::Kind::Text && !row.at(2).isNull())
            c.maxChars = row.at(2).toInt();
        byName.insert(c.name, c);
    }
    QList<ServerColumn> columns;
    // A name the catalog does not have still gets an entry, of kind Other, so that position i here
    // is always position i in `names`.
    for (const QString &name : names)
        columns << byName.value(name, ServerColumn{name});
    return columns;
}

QString unfit(const db::StoredValue &v, const ServerColumn &column)
{
    using Kind = db::StoredValue::Kind;
    // NULL passes for every kind; whether the column allows it is not looked at here.
    if (v.kind == Kind::Null)
        return {};
    switch (column.kind) {
    // The stored kind decides, not the look of the value: the text "12" is refused here, and so is
    // the real 3.0.
    case ServerColumn::Kind::Integer:
        if (v.kind == Kind::Integer)
            return v.integer >= column.low && v.integer <= column.high
                       ? QString()
                       : QStringLiteral("是整数 %1，超出了服务器上这一列能存放的范围（%2 到 %3）")
                             .arg(v.integer)
                             .arg(column.low)
                             .arg(column.high);
        if (v.kind == Kind::Real)
            return QStringLiteral("是小数 %1，服务器上这一列只能存放整数").arg(shownNumber(v));
        return notA(v, QStringLiteral("整数"));
    case ServerColumn::Kind::Real:
        // 9007199254740992 (2^53) passes; 9007199254740993 is refused, since a double would round
        // it to the number before.
        if (v.kind == Kind::Integer)
            return v.integer >= -kExactInReal && v.integer <= kExactInReal
                       ? QString()
                       : QStringLiteral("是整数 %1，服务器上这一列存放的是小数，容不下这么多位数").arg(v.integer);
        if (v.kind == Kind::Real)
            return {};
        return notA(v, QStringLiteral("数字"));
    case ServerColumn::Kind::Text:
        if (v.kind == Kind::Text)
            return unfitText(v, column);
        if (v.kind == Kind::Blob)
            return notA(v, QStringLiteral("文字"));
        // The server would take the digits, but as a text, which is no longer the value the file
        // holds.
        return QStringLiteral("是数字 %1，服务器上这一列只能存放文字").arg(shownNumber(v));
    case ServerColumn::Kind::Other:
        // The server's own type judges the rest: a text must at least be one it can hold.
        return v.kind == Kind::Text ? unfitText(v, column) : QString();
    }
    return {};
}

QString nothing_left()
{
    return QStringLiteral("服务器上没有留下任何数据，帐套文件没有改动。");
}

// `why` continues the sentence after the column's name, so it has to be a clause such as unfit
// returns. It may quote the file's text, percent signs included, which is why all four go in by
// one arg call.
Refusal unfit_value(db::Connection &file, const QString &table, qint64 rowid, const QString &column, const QString &why)
{
    return Refusal(QStringLiteral("帐套文件中表 %1 %2的列 %3 %4。服务器上的帐套不能照样存放这个值，移动又不改动任何值，"
                                    "所以帐套没有移过去：")
                         .arg(table, row_named(file, table, rowid), column, why)
                     + nothing_left() + mendWay(table, column, rowid));
}

Refusal refused_by_server(db::Connection &file, const QString &table, const QString &serverWords,
                            const QList<qint64> &rowidOfLine)
{
    // "COPY table, line N, …" in the server's language: the first number after the table.
    static const QRegularExpression line(QStringLiteral(R"(COPY [^,\n]+, \D*?(\d+))"));
    const QRegularExpressionMatch m = line.match(serverWords);
    // 0 stands for "no line found"; a number too large for toLongLong also becomes 0. These, and a
    // line beyond the rows sent, get the refusal without a row.
    const qint64 at = m.hasMatch() ? m.captured(1).toLongLong() : 0;
    if (at < 1 || at > rowidOfLine.size())
        return Refusal(QStringLiteral("服务器不接受帐套文件中表 %1 的数据（服务器的回答在下面），帐套没有移过去：").arg(table)
                             + nothing_left(),
                         serverWords);
    const qint64 rowid = rowidOfLine.at(at - 1);
    return Refusal(QStringLiteral("服务器不接受帐套文件中表 %1 %2（服务器的回答在下面），帐套没有移过去：")
                             .arg(table, row_named(file, table, rowid))
                         + nothing_left()
                         + QStringLiteral("请先在帐套文件中改正这一行（例如用 sqlite3 修改表 %1 中 rowid = %2 的一行），再移一次。")
                               .arg(db::quoted_name(table))
                               .arg(rowid),
                     serverWords);
}

} // namespace admin::moving
