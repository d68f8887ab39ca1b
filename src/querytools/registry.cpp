/*
 * Guards, reads and writes the two registries behind the query tools. A typed name passes
 * existing_source, which swaps it for the database's own spelling, and then closed_source, which
 * holds back tables and columns not meant for queries; find_source and refusal_of both run this
 * pair. save_table and change_table call refusal_of first and enter shell::run_write only when it
 * returns nothing. The registered_* readers hand back stored text without these checks, so a
 * stored source name still has to go through find_source or source_columns before its columns are
 * used.
 */
#include "querytools/registry.h"

#include "querytools/texts.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/recordset.h"
#include "shell/writes.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlField>
#include <QSqlRecord>

namespace querytools {

namespace {

QString tr8(const char *text)
{
    return QString::fromUtf8(text);
}

// Sorts a column by the Qt type the driver reports, not by the values it holds. Types not listed,
// such as dates, booleans and byte arrays, end up as Other.
ColumnKind kind_of(const QSqlField &field)
{
    switch (field.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return ColumnKind::Number;
    case QMetaType::QString:
        return ColumnKind::Text;
    default:
        return ColumnKind::Other;
    }
}

// The table number typed in the editor: a 16-bit whole number above 0.
std::optional<int> table_number(const QString &typed)
{
    // Five digits at most keep toInt far from overflow, since 99999 is the largest value it can
    // meet. The range test below then turns away 0 and 32768 to 99999, while 00012 passes as 12.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,5}$"));
    const QString t = typed.trimmed();
    if (!digits.match(t).hasMatch())
        return std::nullopt;
    const int n = t.toInt();
    if (n < 1 || n > 32767)
        return std::nullopt;
    return n;
}

// What the query tools never read: the staff with their password hashes, the
// rights, the audit log, the settings, the counters, the schema's version and
// the registries themselves; and any view that shows a password hash or a
// right list.
const char *const kClosedTables[] = {"t_rybm", "x_quanxian", "x_group", "x_ryquanxian", "rz",    "x_sys",
                                     "x_sysmenu", "xh",      "g_ttn",   "g_jfn",        "schema_version"};
const char *const kSecretColumns[] = {"人员暗码", "qx", "quanxian"};

// Expects the name as existing_source returns it. The fixed list is tried first, then the column
// names, so a view that is not listed is still closed when it has a column named qx.
bool closed_source(db::Connection &conn, const QString &spelled)
{
    for (const char *t : kClosedTables)
        if (spelled.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return true;
    const QSqlRecord record = conn.database().record(spelled);
    for (int i = 0; i < record.count(); ++i)
        for (const char *c : kSecretColumns)
            if (record.fieldName(i).compare(QString::fromUtf8(c), Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

// The checks before a registry row is written: Refused with its text, or nothing.
std::optional<db::Outcome> refusal_of(db::Connection &conn, const TableEntry &typed, int &number)
{
    // An empty box is refused without a text. A box holding just spaces gets past this test and is
    // refused by table_number with kBadTableNumber.
    if (typed.number.isEmpty())
        return db::Outcome::refused({});
    const auto n = table_number(typed.number);
    if (!n)
        return db::Outcome::refused(tr8(kBadTableNumber));
    const auto spelled = existing_source(conn, typed.source);
    if (!spelled)
        return db::Outcome::refused(tr8(kNoSuchSource).arg(typed.source.trimmed()));
    if (closed_source(conn, *spelled))
        return db::Outcome::refused(tr8(kClosedSource).arg(*spelled));
    // Set only after the last check has passed, so callers may use number only when nothing was
    // returned.
    number = *n;
    return std::nullopt;
}

const shell::WriteFailure kRegistryFailure{.text = QString::fromUtf8(kRegistryNotSaved)};

} // namespace

std::optional<QString> existing_source(db::Connection &conn, const QString &name)
{
    // Letters of any script, digits and underscores are allowed, so Chinese table names pass,
    // while spaces, quotes, dots and a leading digit do not.
    static const QRegularExpression plain(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_]*$"));
    const QString wanted = name.trimmed();
    // SQLite reserves the prefix sqlite_ for its internal tables, such as sqlite_master.
    if (!plain.match(wanted).hasMatch() || wanted.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        return std::nullopt;
    const QStringList names = conn.database().tables(QSql::TableType(QSql::Tables | QSql::Views));
    // Returns the entry from the database's list and not the typed text: " ORDERS " typed for a
    // table orders gives "orders".
    for (const QString &n : names)
        if (n.compare(wanted, Qt::CaseInsensitive) == 0)
            return n;
    return std::nullopt;
}

// An unknown name and a closed one both give nothing here; source_columns tells the two apart for
// its message.
std::optional<Source> find_source(db::Connection &conn, const QString &name)
{
    const auto spelled = existing_source(conn, name);
    if (!spelled || closed_source(conn, *spelled))
        return std::nullopt;
    const QSqlRecord record = conn.database().record(*spelled);
    Source out{*spelled, {}};
    for (int i = 0; i < record.count(); ++i)
        out.columns.append({record.fieldName(i), kind_of(record.field(i))});
    return out;
}

QList<SourceColumn> source_columns(db::Connection &conn, const QString &name)
{
    const auto source = find_source(conn, name);
    if (!source) {
        // The second lookup serves only to pick the text: a name that does exist must have been
        // turned away as closed.
        const auto spelled = existing_source(conn, name);
        throw db::Error(spelled ? tr8(kClosedSource).arg(*spelled) : tr8(kNoSuchSource).arg(name.trimmed()));
    }
    return source->columns;
}

db::QueryRows table_registry(db::Connection &conn)
{
    return db::query_rows(conn, QStringLiteral("select i_id, c_tname, c_tcode, c_tfname from g_ttn order by id"));
}

db::QueryRows table_registry_listing(db::Connection &conn)
{
    return db::query_rows(conn, QStringLiteral("select i_id as 序号, c_tname as 名称, c_tcode as 代号, c_tfname as 段名 "
                                               "from g_ttn order by id"));
}

db::QueryRows query_tables(db::Connection &conn)
{
    return db::query_rows(conn, QStringLiteral("select i_id as 序号, c_tname as 名称 from g_ttn order by id"));
}

std::optional<QString> registered_source(db::Connection &conn, int number)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select c_tcode from g_ttn where i_id=?"), conn, db::Recordset::Lock::ReadOnly, {number});
    std::optional<QString> out;
    // Exactly one row is asked for, so a number that is missing and one that occurs twice both
    // give nothing.
    if (rs.recordCount() == 1)
        out = rs.text(QStringLiteral("c_tcode")).trimmed();
    rs.close();
    return out;
}

QStringList registered_columns(db::Connection &conn, int number)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select cfname from g_jfn where i_id=? order by id"), conn, db::Recordset::Lock::ReadOnly,
            {number});
    QStringList out;
    for (; !rs.eof(); rs.moveNext())
        out << rs.text(QStringLiteral("cfname")).trimmed();
    rs.close();
    return out;
}

QList<int> registered_widths(db::Connection &conn, int number)
{
    db::Recordset rs;
    // Columns without a width are skipped, so the result can be shorter than registered_columns
    // and positions in the two lists need not match: widths 800, 0, 1200 give {800, 1200}.
    rs.open(QStringLiteral("select i_len from g_jfn where i_id=? and i_len>0 order by id"), conn,
            db::Recordset::Lock::ReadOnly, {number});
    QList<int> out;
    for (; !rs.eof(); rs.moveNext())
        out << int(rs.number(QStringLiteral("i_len")));
    rs.close();
    return out;
}

db::Outcome save_table(db::Connection &conn, const TableEntry &typed)
{
    int number = 0;
    if (auto refused = refusal_of(conn, typed, number))
        return *refused;
    return shell::run_write(conn, kRegistryFailure, [&] {
        // The unique index on i_id stops a second desk that checked at the same moment.
        if (conn.scalar(QStringLiteral("select count(*) from g_ttn where i_id=?"), {number}).toInt() > 0)
            return db::Outcome::refused({});
        // The source is stored as typed apart from outer spaces, not in the database's spelling.
        // Later lookups still find it because existing_source ignores case.
        conn.execute(QStringLiteral("insert into g_ttn (i_id, c_tname, c_tcode, c_tfname) values (?, ?, ?, ?)"),
                     {number, typed.name.trimmed(), typed.source.trimmed(), typed.probe.trimmed()});
        return db::Outcome::done(tr8(kOk), {}, platform::Icon::Information);
    });
}

db::Outcome change_table(db::Connection &conn, const TableEntry &typed)
{
    int number = 0;
    if (auto refused = refusal_of(conn, typed, number))
        return *refused;
    return shell::run_write(conn, kRegistryFailure, [&] {
        const int changed =
            conn.execute(QStringLiteral("update g_ttn set c_tname=?, c_tcode=?, c_tfname=? where i_id=?"),
                         {typed.name.trimmed(), typed.source.trimmed(), typed.probe.trimmed(), number});
        // The count of changed rows stands in for a lookup beforehand: 0 means that no row has
        // this number.
        if (changed != 1)
            return db::Outcome::notFound({});
        return db::Outcome::done(tr8(kOk), {}, platform::Icon::Information);
    });
}

db::Outcome save_columns(db::Connection &conn, int number, const QStringList &columns)
{
    // Tested before the delete below, which would otherwise wipe the stored columns and put
    // nothing in their place.
    if (columns.isEmpty())
        return db::Outcome::refused({});
    return shell::run_write(conn, kRegistryFailure, [&] {
        // The old rows go and the new ones are inserted in list order, because registered_columns
        // reads them back by id.
        conn.execute(QStringLiteral("delete from g_jfn where i_id=?"), {number});
        for (const QString &column : columns)
            conn.execute(QStringLiteral("insert into g_jfn (i_id, cfname) values (?, ?)"), {number, column.trimmed()});
        return db::Outcome::done(tr8(kOk), tr8(kColumnsSavedTitle), platform::Icon::Information);
    });
}

} // namespace querytools
