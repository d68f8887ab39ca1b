/*
 * Lets SQL written in SQLite's manner run on PostgreSQL as well. statement_for recasts column
 * types and row addresses, server_sql renames function calls and turns LIKE into ILIKE, and the
 * helpers near the end supply fragments where the two backends differ in syntax. The functions
 * those queries call on the server live in a FunctionSet whose digest tag is part of the installed
 * names, so installing, checking and call rewriting must work from the same set. One atomic
 * pointer, otherRelease, read through currentSet, decides which set that is, so
 * use_release_functions has to choose before functions are installed or queries rewritten. The
 * version, lock and identity calls touch the database directly through the Connection.
 */
#include "db/dialect.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/lists/queryrows.h"
#include "db/statement.h"
#include "db/sqlfunctions.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>

#include <atomic>
#include <list>
#include <mutex>

namespace db::dialect {

namespace {

// Letters and digits are Unicode here, so Chinese table and column names count as words and a
// keyword glued to one is not mistaken for a keyword standing alone.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// The word starting at i when it is `word` (case-insensitive) standing alone.
bool wordAt(const QString &s, qsizetype i, QLatin1String word)
{
    if (i > 0 && isWordChar(s.at(i - 1)))
        return false;
    // mid() stops at the end of the text, so a word cut short there compares unequal and needs no
    // length check of its own.
    if (s.mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype end = i + word.size();
    return end >= s.size() || !isWordChar(s.at(end));
}

// Returns the index of the closing quote itself, not the place after it, so callers copy end - i +
// 1 characters and set i to end. A doubled quote is text: for 'it''s' starting at 0 the pair at 3
// and 4 is stepped over and the result is 6. A quote that never closes runs to the last character.
qsizetype skipQuoted(const QString &s, qsizetype i)
{
    const QChar q = s.at(i);
    for (qsizetype j = i + 1; j < s.size(); ++j) {
        if (s.at(j) == q) {
            if (j + 1 < s.size() && s.at(j + 1) == q) {
                ++j;
                continue;
            }
            return j;
        }
    }
    return s.size() - 1;
}

// May return s.size(), so callers must compare the result with the length before reading a
// character there.
qsizetype skipBlanks(const QString &s, qsizetype i)
{
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return i;
}

// `word` standing alone outside quotes, each time, as `by`.
QString wordReplaced(const QString &s, QLatin1String word, QLatin1String by)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Quoted stretches are copied whole, so a literal 'rowid' or a quoted column name keeps
        // its spelling.
        if (s.at(i) == u'\'' || s.at(i) == u'"') {
            const qsizetype end = skipQuoted(s, i);
            out += s.mid(i, end - i + 1);
            i = end;
        } else if (wordAt(s, i, word)) {
            out += by;
            // One less than the word's length, because the loop's own ++i takes the last step.
            i += word.size() - 1;
        } else {
            out += s.at(i);
        }
    }
    return out;
}

} // namespace

namespace {

// The end of a dollar-quoted text that opens at i ("$$" or "$tag$"), or -1
// when no such quote opens there.
qsizetype dollarQuoteEnd(const QString &s, qsizetype i)
{
    // A dollar sign inside or right after an identifier, or after another dollar sign, opens
    // nothing: PostgreSQL allows $ within names.
    if (i > 0 && (isWordChar(s.at(i - 1)) || s.at(i - 1) == u'$'))
        return -1;
    qsizetype j = i + 1;
    if (j < s.size() && (s.at(j).isDigit()))
        return -1; // $1: a parameter
    while (j < s.size() && isWordChar(s.at(j)))
        ++j;
    if (j >= s.size() || s.at(j) != u'$')
        return -1;
    // The tag includes both dollar signs, and the closing one must match it exactly, so $$ inside
    // a $body$ text does not end it. For "$a$x$a$" at 0 the tag is "$a$", the close is found at 4
    // and the result is 6. An unclosed text runs to the end of the script.
    const QString tag = s.mid(i, j - i + 1);
    const qsizetype close = s.indexOf(tag, j + 1);
    return close < 0 ? s.size() - 1 : close + tag.size() - 1;
}

} // namespace

// Cuts a script at the semicolons that end statements and drops its comments. One pass looks at
// the character at i, and each kind of stretch that could hide a semicolon (comment, quoted text,
// dollar-quoted body) is consumed whole before the semicolon test is reached. Semicolons inside an
// open block stay in the statement. The pieces come back trimmed, without their semicolon, in
// script order.
QStringList split_statements(const QString &script)
{
    QStringList out;
    QString current;
    QString first;  // the statement's first word
    int depth = 0;  // blocks open: a trigger's or a routine's BEGIN … END, CASE … END
    const qsizetype n = script.size();
    // Closes the statement collected so far and resets all three pieces of state together; a depth
    // or first word left over would make the next statement split wrongly. Blank pieces are
    // dropped, so ";;" or a trailing comment adds no entry.
    const auto finish = [&] {
        if (!current.trimmed().isEmpty())
            out << current.trimmed();
        current.clear();
        first.clear();
        depth = 0;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script.at(i);
        const QChar next = i + 1 < n ? script.at(i + 1) : QChar();
        if (c == u'-' && next == u'-') {
            // Stops on the newline, which the loop's ++i then passes; the newline added below
            // takes its place, so the words on either side stay apart.
            while (i < n && script.at(i) != u'\n')
                ++i;
            current += u'\n';
            continue;
        }
        if (c == u'/' && next == u'*') {
            const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 1;
            current += u' ';
            continue;
        }
        // Covers string literals and the three ways SQLite quotes a name. Only the bracket form
        // has a different closing character, and a doubled closing bracket is not treated as an
        // escape.
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            // A doubled quote inside stays part of the text.
            const QChar close = c == u'[' ? QChar(u']') : c;
            qsizetype j = i + 1;
            while (j < n) {
                if (script.at(j) == close) {
                    if (close != u']' && j + 1 < n && script.at(j + 1) == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // For an unclosed quote j equals n; mid() then takes what is left and the loop ends.
            current += script.mid(i, j - i + 1);
            i = j;
            continue;
        }
        // When no dollar quote opens here, as with the parameter $1, control falls through and the
        // sign is copied as an ordinary character.
        if (c == u'$') {
            const qsizetype end = dollarQuoteEnd(script, i);
            if (end >= 0) {
                current += script.mid(i, end - i + 1);
                i = end;
                continue;
            }
        }
        // Words are taken whole so that keywords match only as full words: "backend" does not
        // count as an END. They are compared in upper case but copied as written.
        if (isWordChar(c) && (i == 0 || !isWordChar(script.at(i - 1)))) {
            qsizetype j = i;
            while (j < n && isWordChar(script.at(j)))
                ++j;
            const QString word = script.mid(i, j - i).toUpper();
            if (first.isEmpty())
                first = word;
            // BEGIN opens a block only in a CREATE statement, because a plain "BEGIN;" starts a
            // transaction and must end at its semicolon. CASE counts everywhere, since its END
            // would otherwise close the block around it. In "create trigger … begin update t set a
            // = case when b then 1 else 2 end; end;" the depth goes 1, 2, 1, 0, so only the last
            // semicolon splits.
            if (word == QLatin1String("CASE") || (word == QLatin1String("BEGIN") && first == QLatin1String("CREATE")))
                ++depth;
            else if (word == QLatin1String("END") && depth > 0)
                --depth;
            current += script.mid(i, j - i);
            i = j - 1;
            continue;
        }
        if (c == u';' && depth == 0) {
            finish();
            continue;
        }
        current += c;
    }
    // The last statement may lack a semicolon.
    finish();
    return out;
}

// The ORDER BY list that gives back the order of entry on the server, or an empty string for a
// table without such columns, which statement_for takes as the sign to use ctid. The coalesce
// calls sort NULL together with the blank or zero value, where PostgreSQL would by default put it
// last.
QString entry_order(const QString &table)
{
    // A sales line: its note's number (a counter of the organisation), its
    // line and line key; the address only among lines that share them.
    if (table.compare(QLatin1String("c_xs"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("coalesce(销售调拨单号, ''), coalesce(分录id, 0), coalesce(销售调单, ''), ctid");
    return {};
}

// Statements are written for SQLite and pass unchanged there. For PostgreSQL the opening words
// decide: CREATE TABLE and ALTER TABLE get their column types translated, anything else gets its
// rowid references translated. Function names and LIKE are left to server_sql.
QString statement_for(Backend backend, const QString &statement)
{
    if (backend != Backend::PostgreSQL)
        return statement;
    static const QRegularExpression tableDdl(QStringLiteral(R"(^\s*(create|alter)\s+table\b)"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (!tableDdl.match(statement).hasMatch()) {
        // Rows numbered in the order they were entered: a file's rowid never
        // moves; the server's row address moves to the end with each update,
        // so where a table's rows carry the numbers they were entered under,
        // those give the order there.
        static const QRegularExpression numbered(QStringLiteral(R"(\border\s+by\s+rowid\s*\).*\bfrom\s+(\w+)\s*$)"),
                                                 QRegularExpression::CaseInsensitiveOption
                                                     | QRegularExpression::DotMatchesEverythingOption
                                                     | QRegularExpression::UseUnicodePropertiesOption);
        // The pattern is anchored at the end, so it fits only when the table name is the last word
        // of the statement; otherwise the ctid replacement below applies. "select row_number()
        // over (order by rowid) from c_xs" captures c_xs, and the rowid inside the matched part
        // becomes the column list from entry_order. Unicode properties let \w match table names in
        // Chinese.
        const QRegularExpressionMatch m = numbered.match(statement);
        const QString order = m.hasMatch() ? entry_order(m.captured(1)) : QString();
        if (!order.isEmpty())
            return QString(statement).replace(m.capturedStart(0), m.capturedLength(0),
                                              QString(m.captured(0)).replace(QRegularExpression(QStringLiteral(R"(\browid\b)"),
                                                                                                QRegularExpression::CaseInsensitiveOption),
                                                                             order));
        return wordReplaced(statement, QLatin1String("rowid"), QLatin1String("ctid"));
    }
    // BY DEFAULT still accepts ids given explicitly in an INSERT. Such inserts do not move the
    // sequence behind the column, which is why sync_identities exists.
    static const QRegularExpression identity(QStringLiteral(R"(\bINTEGER\s+PRIMARY\s+KEY\s+AUTOINCREMENT\b)"),
                                             QRegularExpression::CaseInsensitiveOption);
    // PostgreSQL's real has four bytes, while SQLite's REAL is an eight-byte double; without this,
    // amounts would lose digits on the server.
    static const QRegularExpression real(QStringLiteral(R"(\bREAL\b)"), QRegularExpression::CaseInsensitiveOption);
    QString s = statement;
    s.replace(identity, QStringLiteral("integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
    s.replace(real, QStringLiteral("double precision"));
    return s;
}

// The schema's version number. SQLite keeps it in the file header, where a new file reads 0. On
// the server it sits in a table of its own, and a database without that table also gives 0.
int stored_version(Connection &conn)
{
    if (conn.backend() == Backend::SQLite)
        return conn.scalar(QStringLiteral("pragma user_version")).toInt();
    // to_regclass yields NULL for a missing table instead of raising an error, which inside a
    // transaction would make the statements after it fail.
    if (conn.scalar(QStringLiteral("select to_regclass('schema_version') is not null")).toBool())
        return conn.scalar(QStringLiteral("select max(version) from schema_version")).toInt();
    return 0;
}

void store_version(Connection &conn, int version)
{
    if (conn.backend() == Backend::SQLite) {
        conn.execute(QStringLiteral("pragma user_version = %1").arg(version));
        return;
    }
    conn.execute(QStringLiteral("create table if not exists schema_version (version integer not null)"));
    // Clearing first keeps a single row, so the table holds the version last stored, even when
    // that is lower than the one before.
    conn.execute(QStringLiteral("delete from schema_version"));
    conn.execute(QStringLiteral("insert into schema_version (version) values (?)"), {version});
}

// Lets one session at a time upgrade the server's schema. Call it inside the upgrade's
// transaction, before reading the stored version: the advisory lock is released when that
// transaction ends, and in autocommit it would be gone as soon as its own statement finished. On
// SQLite it does nothing.
void lock_schema(Connection &conn)
{
    if (conn.backend() != Backend::PostgreSQL)
        return;
    // A desk that starts while another upgrades waits for it, however long
    // the upgrade takes; the steps' own locks keep the session's limit.
    const QVariant limit = conn.scalar(QStringLiteral("select current_setting('lock_timeout')"));
    // A lock_timeout of 0 means no limit. The final true confines the setting to this transaction,
    // so a rollback cannot leave the session without its limit.
    conn.scalar(QStringLiteral("select set_config('lock_timeout', '0', true)"));
    conn.scalar(QStringLiteral("select pg_advisory_xact_lock(?)"), {kUpgradeLockKey});
    // Put back right after the lock is held, using the text read at the start, so later statements
    // of the transaction wait no longer than the session allows.
    conn.scalar(QStringLiteral("select set_config('lock_timeout', ?, true)"), {limit.toString()});
}

// Moves each identity column's sequence past the largest id in its table, for use after rows were
// inserted with ids of their own; without it the next generated id could collide with an existing
// one. Covers all identity columns the current schema reports.
void sync_identities(Connection &conn)
{
    if (conn.backend() != Backend::PostgreSQL)
        return;
    const QueryRows columns = query_rows(
        conn, QStringLiteral("select table_name, column_name from information_schema.columns "
                             "where table_schema = current_schema() and is_identity = 'YES'"));
    for (const QVariantList &row : columns.rows) {
        // Quoted because names from the catalogue carry their exact case, and an unquoted name
        // would be folded to lower case.
        const QString table = QLatin1Char('"') + row.at(0).toString() + QLatin1Char('"');
        const QString column = QLatin1Char('"') + row.at(1).toString() + QLatin1Char('"');
        // The false makes the value itself the next one handed out: a largest id of 41 gives 42,
        // and an empty table gives 0 + 1 = 1. pg_get_serial_sequence parses its first argument as
        // an identifier, hence the quoted table, but takes the column name literally, hence the
        // bare one.
        conn.scalar(QStringLiteral("select setval(pg_get_serial_sequence(?, ?), coalesce(max(%1), 0) + 1, false) from %2")
                        .arg(column, table),
                    {table, row.at(1).toString()});
    }
}

namespace {

// This release's functions under the names its queries call them by.
QStringList release_functions()
{
    // Order matters: PostgreSQL checks a LANGUAGE sql body when it is created, so a function comes
    // after those it calls (val before cdbl, cstr before the mixed nz, the step functions before
    // their aggregates). Each text must create exactly one function, because
    // server_functions_current compares their number with the catalogue. Two traces:
    // format(1234.5, '#,##0.00') has two decimals and one required digit, rounds to 1234.50,
    // splits off ",234" and returns 1,234.50; substr('abcd', -2) starts at 4 - 2 + 1 = 3 and
    // returns "cd".
    return {
        // Dates are ISO text; NULL when the text is not a date, as on SQLite.
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION text_datetime(s text) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    t text := regexp_replace(s, '^\s+|\s+$', '', 'g');
    m text[];
    tm text[];
    y int; mo int; d int;
    hh int := 0; mi int := 0; ss int := 0;
BEGIN
    m := regexp_match(t, '^([0-9]{4})([-/.])([0-9]{1,2})\2([0-9]{1,2})(?: +[0-9]{1,2}:[0-9]{2}(?::[0-9]{2})?)?$');
    IF m IS NULL THEN RETURN NULL; END IF;
    y := m[1]::int; mo := m[3]::int; d := m[4]::int;
    IF y = 0 OR mo < 1 OR mo > 12 OR d < 1
       OR d > extract(day from make_date(y, mo, 1) + interval '1 month' - interval '1 day') THEN
        RETURN NULL;
    END IF;
    tm := regexp_match(t, ' +([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2}))?$');
    IF tm IS NOT NULL AND tm[1]::int < 24 AND tm[2]::int < 60 AND coalesce(tm[3], '0')::int < 60 THEN
        hh := tm[1]::int; mi := tm[2]::int; ss := coalesce(tm[3], '0')::int;
    END IF;
    RETURN make_timestamp(y, mo, d, hh, mi, ss);
END $$)SQL"),
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION val(x text) RETURNS double precision LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN x IS NULL THEN NULL
                WHEN n ~ '[0-9]' THEN n::double precision
                ELSE 0 END
    FROM (SELECT substring(x from '^[ \t]*([+-]?[0-9]*\.?[0-9]*)') AS n) AS lead $$)SQL"),
        QStringLiteral("CREATE OR REPLACE FUNCTION val(x double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $$ SELECT x $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION cdbl(x text) RETURNS double precision LANGUAGE sql IMMUTABLE AS $$ SELECT val(x) $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION cdbl(x double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $$ SELECT x $$"),
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION datepart(code text, s text) RETURNS integer LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    t timestamp;
BEGIN
    IF s IS NULL THEN RETURN NULL; END IF;
    t := text_datetime(s);
    IF t IS NULL THEN RETURN NULL; END IF;
    CASE lower(btrim(code))
        WHEN 'yyyy' THEN RETURN extract(year from t);
        WHEN 'q' THEN RETURN extract(quarter from t);
        WHEN 'm' THEN RETURN extract(month from t);
        WHEN 'y' THEN RETURN extract(doy from t);
        WHEN 'd' THEN RETURN extract(day from t);
        WHEN 'w' THEN RETURN extract(dow from t) + 1;
        WHEN 'ww' THEN RETURN (extract(doy from t)::int - 1 + extract(dow from date_trunc('year', t))::int) / 7 + 1;
        WHEN 'h' THEN RETURN extract(hour from t);
        WHEN 'n' THEN RETURN extract(minute from t);
        WHEN 's' THEN RETURN floor(extract(second from t));
        ELSE RAISE EXCEPTION 'datepart: unknown interval';
    END CASE;
END $$)SQL"),
        QStringLiteral("CREATE OR REPLACE FUNCTION year(s text) RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT datepart('yyyy', s) $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION month(s text) RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT datepart('m', s) $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION day(s text) RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT datepart('d', s) $$"),
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION datediff(code text, a text, b text) RETURNS bigint LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    ta timestamp := text_datetime(a);
    tb timestamp := text_datetime(b);
BEGIN
    IF ta IS NULL OR tb IS NULL THEN RETURN NULL; END IF;
    CASE lower(btrim(code))
        WHEN 'yyyy' THEN RETURN extract(year from tb) - extract(year from ta);
        WHEN 'q' THEN RETURN (extract(year from tb) * 4 + extract(quarter from tb)) - (extract(year from ta) * 4 + extract(quarter from ta));
        WHEN 'm' THEN RETURN (extract(year from tb) * 12 + extract(month from tb)) - (extract(year from ta) * 12 + extract(month from ta));
        WHEN 'y', 'd', 'w' THEN RETURN tb::date - ta::date;
        WHEN 'ww' THEN RETURN (tb::date - ta::date) / 7;
        WHEN 'h' THEN RETURN extract(epoch from tb - ta)::bigint / 3600;
        WHEN 'n' THEN RETURN extract(epoch from tb - ta)::bigint / 60;
        WHEN 's' THEN RETURN extract(epoch from tb - ta)::bigint;
        ELSE RAISE EXCEPTION 'datediff: unknown interval';
    END CASE;
END $$)SQL"),
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION dateadd(code text, n double precision, s text) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    t timestamp := text_datetime(s);
    k bigint := trunc(n);
    r timestamp;
BEGIN
    IF t IS NULL OR n IS NULL THEN RETURN NULL; END IF;
    CASE lower(btrim(code))
        WHEN 'yyyy' THEN r := t + make_interval(years => k::int);
        WHEN 'q' THEN r := t + make_interval(months => (k * 3)::int);
        WHEN 'm' THEN r := t + make_interval(months => k::int);
        WHEN 'y', 'd', 'w' THEN r := t + make_interval(days => k::int);
        WHEN 'ww' THEN r := t + make_interval(days => (k * 7)::int);
        WHEN 'h' THEN r := t + make_interval(secs => k * 3600);
        WHEN 'n' THEN r := t + make_interval(secs => k * 60);
        WHEN 's' THEN r := t + make_interval(secs => k);
        ELSE RAISE EXCEPTION 'dateadd: unknown interval';
    END CASE;
    IF position(':' in btrim(s)) > 0 THEN
        RETURN to_char(r, 'YYYY-MM-DD HH24:MI:SS');
    END IF;
    RETURN to_char(r, 'YYYY-MM-DD');
END $$)SQL"),
        QStringLiteral("CREATE OR REPLACE FUNCTION nz(x double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $$ SELECT coalesce(x, 0) $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION nz(x text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT coalesce(x, '0') $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION nz(x double precision, y double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $$ SELECT coalesce(x, y) $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION nz(x text, y text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT coalesce(x, y) $$"),
        // Fifteen significant digits, never an exponent: the double's own text on SQLite.
        QStringLiteral("CREATE OR REPLACE FUNCTION cstr(x double precision) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT trim_scale(x::numeric)::text $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION cstr(x text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT x $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION nz(x text, y double precision) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT coalesce(x, cstr(y)) $$"),
        // An exact half goes to the even number.
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION cint(x double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$
    SELECT (CASE WHEN abs(n - trunc(n)) = 0.5 THEN 2 * round(n / 2) ELSE round(n) END)::bigint
    FROM (SELECT x::numeric AS n) AS v $$)SQL"),
        QStringLiteral("CREATE OR REPLACE FUNCTION cint(x text) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$ SELECT cint(val(x)) $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION clng(x double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$ SELECT cint(x) $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION clng(x text) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$ SELECT cint(val(x)) $$"),
        // "int" is a type name on the server: queries call it quoted, "int"(x), which SQLite accepts as well.
        QStringLiteral("CREATE OR REPLACE FUNCTION \"int\"(x double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$ SELECT floor(x)::bigint $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION \"int\"(x text) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$ SELECT floor(val(x))::bigint $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION fix(x double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$ SELECT trunc(x)::bigint $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION fix(x text) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$ SELECT trunc(val(x))::bigint $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION len(x text) RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT char_length(x) $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION mid(x text, n integer) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT pg_catalog.substr(x, greatest(n, 1)) $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION mid(x text, n integer, k integer) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT pg_catalog.substr(x, greatest(n, 1), greatest(k, 0)) $$"),
        // SQLite's substr: a negative start counts from the right (substr(x, -n) is the
        // last n characters), a negative length takes the characters before the start.
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION substr(x text, y integer) RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT pg_catalog.substr(x, CASE WHEN y < 0 THEN char_length(x) + y + 1 ELSE y END) $$)SQL"),
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION substr(x text, y integer, z integer) RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN z < 0 THEN pg_catalog.substr(x, p + z, -z) ELSE pg_catalog.substr(x, p, z) END
    FROM (SELECT CASE WHEN y < 0 THEN char_length(x) + y + 1 ELSE y END AS p) AS start $$)SQL"),
        // '#' and '0' digit places, ',' grouping, one '.'; halves away from zero.
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION format(v double precision, pattern text) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    point int := position('.' in pattern);
    intpat text := CASE WHEN point = 0 THEN pattern ELSE substr(pattern, 1, point - 1) END;
    decs int := CASE WHEN point = 0 THEN 0 ELSE length(pattern) - point END;
    minint int := length(intpat) - length(replace(intpat, '0', ''));
    r numeric;
    digits text;
    intd text;
    frac text := '';
    grouped text := '';
BEGIN
    IF v IS NULL OR pattern IS NULL THEN RETURN NULL; END IF;
    r := round(v::numeric, decs);
    digits := abs(r)::text;
    intd := split_part(digits, '.', 1);
    IF decs > 0 THEN frac := split_part(digits, '.', 2); END IF;
    IF intd = '0' AND minint = 0 THEN intd := ''; END IF;
    intd := lpad(intd, greatest(minint, length(intd)), '0');
    IF position(',' in intpat) > 0 THEN
        WHILE length(intd) > 3 LOOP
            grouped := ',' || right(intd, 3) || grouped;
            intd := left(intd, length(intd) - 3);
        END LOOP;
        intd := intd || grouped;
    END IF;
    RETURN CASE WHEN r < 0 THEN '-' ELSE '' END || intd || CASE WHEN point > 0 THEN '.' || frac ELSE '' END;
END $$)SQL"),
        // SQLite's group_concat: the values in the order read, NULLs left out.
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION group_concat_step(acc text, x text, sep text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN x IS NULL THEN acc WHEN acc IS NULL THEN x ELSE acc || sep || x END $$)SQL"),
        QStringLiteral("CREATE OR REPLACE FUNCTION group_concat_step(acc text, x text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT group_concat_step(acc, x, ',') $$"),
        QStringLiteral("CREATE OR REPLACE AGGREGATE group_concat(text, text) (SFUNC = group_concat_step, STYPE = text)"),
        QStringLiteral("CREATE OR REPLACE AGGREGATE group_concat(text) (SFUNC = group_concat_step, STYPE = text)"),
        // The client's clock as text, like every stored moment; found before pg_catalog.now().
        QStringLiteral("CREATE OR REPLACE FUNCTION now() RETURNS text LANGUAGE sql VOLATILE AS $$ SELECT to_char(clock_timestamp(), 'YYYY-MM-DD HH24:MI:SS') $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION ucase(x text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT upper(x) $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION lcase(x text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT lower(x) $$"),
        // common::storable_text of a stored text, over the characters common::is_unstorable names.
        // The blanks at either end go first where they hold a blank control: both classes are
        // the program's own rules (common::is_blank, common::is_blank_control).
        QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION storable_text(x text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS $$
    SELECT CASE WHEN x !~ '%1' THEN x ELSE regexp_replace(
        regexp_replace(x, '^%2*%3%2*|%2*%3%2*$', '', 'g'),
        '%1', chr(65533), 'g') END $$)SQL").arg(unstorable_class_sql(), blank_class_sql(), blank_control_class_sql()),
    };
}


// A release's functions: their texts under the names its queries call, and
// the digest of those texts that the server's names carry (val_1a2b3c4d), so
// that releases install theirs side by side and none replaces another's.
struct FunctionSet {
    // In the order they must be run, with plain names; the tag is added by releaseCalls, not
    // stored here.
    QStringList texts;
    // The first eight hex digits of a SHA-1 over the texts.
    QString tag;
    // Overloads share an entry, so this may hold fewer items than texts.
    QSet<QString> names; // lower case; "int" without its quotes
};

// Derives tag and names from the texts alone, so equal lists in equal order give the same tag on
// every desk, while changing or reordering any text gives a new one. Names are read from the head
// of each CREATE OR REPLACE statement; a text without such a head counts towards the tag but adds
// no name, so calls to it would not be rewritten.
FunctionSet makeSet(const QStringList &texts)
{
    FunctionSet set;
    set.texts = texts;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    static const QRegularExpression made(QStringLiteral(R"re(^\s*create\s+or\s+replace\s+(?:function|aggregate)\s+"?(\w+)"?\s*\()re"),
                                         QRegularExpression::CaseInsensitiveOption);
    for (const QString &sql : texts) {
        hash.addData(sql.toUtf8());
        const QRegularExpressionMatch m = made.match(sql);
        if (m.hasMatch())
            set.names.insert(m.captured(1).toLower());
    }
    set.tag = QString::fromLatin1(hash.result().toHex().left(8));
    return set;
}

// Built on first use and then shared; the language makes that first initialisation run once even
// when several threads arrive together.
const FunctionSet &ownSet()
{
    static const FunctionSet set = makeSet(release_functions());
    return set;
}

// Null means this program's own set. Otherwise it points into the list kept by
// use_release_functions, whose entries are never removed.
std::atomic<const FunctionSet *> otherRelease{nullptr};

// Each call reads the pointer afresh, so code that needs tag, names and texts to agree should keep
// the returned reference rather than call twice.
const FunctionSet &currentSet()
{
    const FunctionSet *other = otherRelease.load();
    return other ? *other : ownSet();
}

// The first character after the blanks from i on, or a null character.
QChar nextNonBlank(const QString &s, qsizetype i)
{
    i = skipBlanks(s, i);
    return i < s.size() ? s.at(i) : QChar();
}

// Whether the text before i ends in "sfunc =": an aggregate's step function
// is named without a call.
bool afterStepFunction(const QString &s, qsizetype i)
{
    qsizetype j = i - 1;
    while (j >= 0 && s.at(j).isSpace())
        --j;
    if (j < 0 || s.at(j) != u'=')
        return false;
    --j;
    while (j >= 0 && s.at(j).isSpace())
        --j;
    // Here j stands on the last letter before the equals sign, so the five letters begin at j - 4.
    // In "(SFUNC = group_concat_step" the character at j - 5 is the bracket, which shows the word
    // stands alone; a longer word ending in sfunc is refused.
    return j >= 4 && s.mid(j - 4, 5).compare(QLatin1String("sfunc"), Qt::CaseInsensitive) == 0
           && (j == 4 || !isWordChar(s.at(j - 5)));
}

// Every call of a release's function under the name the server knows it by;
// a qualified name (pg_catalog.format) is the server's own.
QString releaseCalls(const QString &sql, const FunctionSet &set)
{
    QString out;
    out.reserve(sql.size() + 32);
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // Only single-quoted text is passed over. Dollar-quoted bodies are read like the rest, on
        // purpose for this rewriting: the calls inside a function's body must get the tag too, or
        // cdbl would look for a val that was installed as val_ plus the tag.
        if (c == u'\'') {
            const qsizetype end = skipQuoted(sql, i);
            out += sql.mid(i, end - i + 1);
            i = end;
            continue;
        }
        if (c == u'"') {
            const qsizetype end = skipQuoted(sql, i);
            const QString name = sql.mid(i + 1, end - i - 1);
            // Among quoted names only "int" is rewritten, since its quotes are there just to tell
            // the function from the type. With the tag attached it no longer reads as a type name,
            // so the result goes out unquoted and in lower case. Without a bracket after it, or
            // after a dot, it is an ordinary name and stays.
            if (name.compare(QLatin1String("int"), Qt::CaseInsensitive) == 0 && set.names.contains(QStringLiteral("int"))
                && nextNonBlank(sql, end + 1) == u'(' && (i == 0 || sql.at(i - 1) != u'.'))
                out += name.toLower() + QLatin1Char('_') + set.tag;
            else
                out += sql.mid(i, end - i + 1);
            i = end;
            continue;
        }
        if (!isWordChar(c) || (i > 0 && isWordChar(sql.at(i - 1)))) {
            out += c;
            continue;
        }
        qsizetype end = i;
        while (end < sql.size() && isWordChar(sql.at(end)))
            ++end;
        const QString word = sql.mid(i, end - i);
        out += word;
        // A known name gets the tag only where it is called or named as a step function, so a
        // column called day, or "extract(day from t)", is left alone. A dot before it marks a
        // qualified name, a dollar sign the tag of a dollar quote. "Val (x)" becomes "Val_" plus
        // the tag, which the server folds to lower case.
        if ((i == 0 || (sql.at(i - 1) != u'.' && sql.at(i - 1) != u'$')) && set.names.contains(word.toLower())
            && (nextNonBlank(sql, end) == u'(' || afterStepFunction(sql, i)))
            out += QLatin1Char('_') + set.tag;
        i = end - 1;
    }
    return out;
}

} // namespace

// Plain names, in the order they must be run. They come from the set in use, which may be another
// release's after use_release_functions.
QStringList server_functions()
{
    return currentSet().texts;
}

// For SQL or catalogue lookups that must spell the installed name out; the result changes with the
// set in use.
QString server_function_name(const QString &name)
{
    return name.toLower() + QLatin1Char('_') + currentSet().tag;
}

// Switches the whole process to the functions given by texts, or back to its own when the list is
// empty. Later calls of server_sql then use the new tag, so the functions must be present on the
// server under it. Each call with texts adds one more set, even for a list seen before.
void use_release_functions(const QStringList &texts)
{
    // Kept for the process's life: statements of other threads may still read it.
    static std::list<FunctionSet> sets;
    // Guards the list only. Readers take no lock: they load the pointer, which is stored after the
    // set is complete, and a std::list does not move its elements when it grows.
    static std::mutex guard;
    if (texts.isEmpty()) {
        otherRelease.store(nullptr);
        return;
    }
    const std::lock_guard lock(guard);
    sets.push_back(makeSet(texts));
    otherRelease.store(&sets.back());
}

// Runs the CREATE OR REPLACE texts of the set in use, so repeating it under the same tag does no
// harm to what is there. The set must not be switched while it runs, since texts and tag would
// then belong to different releases.
void install_server_functions(Connection &conn)
{
    if (conn.backend() != Backend::PostgreSQL)
        return;
    // Another release's functions stay: its desks may be working meanwhile.
    for (const QString &sql : server_functions())
        conn.execute(sql);
}

// Tells whether the set in use is fully installed in the current schema. It counts catalogue
// entries with the tagged names, overloads and aggregates included, and expects one for each text:
// the two val texts share a name but make two entries. An interrupted installation gives a smaller
// count and so false.
bool server_functions_current(Connection &conn)
{
    if (conn.backend() != Backend::PostgreSQL)
        return true;
    const FunctionSet &set = currentSet();
    QStringList names;
    // The names consist of word characters only, so the comma that joins them into one parameter
    // cannot occur inside a name.
    for (const QString &name : set.names)
        names << name + QLatin1Char('_') + set.tag;
    return conn.scalar(QStringLiteral("select count(*) from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                                      "where n.nspname = current_schema() and p.proname = any(string_to_array(?, ',')::name[])"),
                       {names.join(QLatin1Char(','))})
               .toInt() == set.texts.size();
}

// To be appended to a SELECT; the leading blank belongs to it. The row locks last until the
// transaction ends, so the statement must run inside one. SQLite has no such clause and locks the
// database as a whole when writing.
QString lock_rows(Backend backend)
{
    return backend == Backend::PostgreSQL ? QStringLiteral(" for update") : QString();
}

// Exclusive mode holds off other writers and lockers while plain SELECTs go on reading. PostgreSQL
// accepts LOCK TABLE only inside a transaction, whose end releases it. The table name is placed in
// the text as given, because the statement takes no parameters there.
void lock_work_table(Connection &conn, const QString &table)
{
    if (conn.backend() == Backend::PostgreSQL)
        conn.execute(QStringLiteral("lock table ") + table + QStringLiteral(" in exclusive mode"));
}

// An SQL expression for the whole days from one date to the other, negative when the second is
// earlier. Both arguments are SQL expressions, not values. The time of day is cut off before
// subtracting, so 23:00 to 01:00 of the next day counts as 1, and 2024-02-28 to 2024-03-01 gives
// 2. Text that is not a date makes the result NULL.
QString days_between(Backend backend, const QString &from, const QString &to)
{
    if (backend == Backend::PostgreSQL)
        return QStringLiteral("(cast(text_datetime(%2) as date) - cast(text_datetime(%1) as date))").arg(from, to);
    return QStringLiteral("cast(julianday(date(%2)) - julianday(date(%1)) as integer)").arg(from, to);
}

QString rounded(Backend backend, const QString &expr, int places)
{
    // PostgreSQL's round with a number of places exists for numeric only, so the value is cast
    // there and back to a double, the type the queries work with.
    if (backend == Backend::PostgreSQL)
        return QStringLiteral("cast(round(cast(%1 as numeric), %2) as double precision)").arg(expr).arg(places);
    // The pattern has one zero for each decimal place: 2 gives '0.00', and 0 or less gives '0'.
    // cdbl turns the formatted text back into a number.
    const QString pattern = places > 0 ? QStringLiteral("0.") + QString(places, QLatin1Char('0')) : QStringLiteral("0");
    return QStringLiteral("cdbl(format(%1, '%2'))").arg(expr, pattern);
}

// To be placed right after the table name. SQLite refuses a statement whose named index is missing
// or cannot be used, so renaming an index means changing the queries that pass it here. PostgreSQL
// has no such clause and its planner chooses for itself.
QString indexed_by(Backend backend, const QString &index)
{
    return backend == Backend::SQLite ? QStringLiteral(" indexed by \"") + index + QLatin1Char('"') : QString();
}

// Looks only in the current schema on the server, where the name is folded to lower case as an
// unquoted name would be, and where partitioned tables, views and foreign tables count too. The
// SQLite side counts tables alone and compares the name exactly.
bool has_table(Connection &conn, const QString &table)
{
    if (conn.backend() == Backend::SQLite)
        return conn.scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name=?"), {table})
                   .toInt() > 0;
    // The catalogue itself, by its name index (a name, not text): every open
    // asks, and information_schema's views cost a fresh session far more.
    return conn.scalar(QStringLiteral("select count(*) from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                                      "where n.nspname = current_schema() and c.relname = lower(?)::name "
                                      "and c.relkind in ('r', 'p', 'v', 'f')"),
                       {table})
               .toInt() > 0;
}

bool has_column(Connection &conn, const QString &table, const QString &column)
{
    const TableInfo &info = conn.tableInfo(table);
    // The isTable test comes first, so a name that is not a table answers false whatever its
    // column list holds.
    return info.isTable && info.columns.contains(column, Qt::CaseInsensitive);
}

// The column to sort by for the order in which rows are stored. On the server an update changes a
// row's ctid, so this is no lasting order of entry there.
QString stored_order(Backend backend)
{
    return backend == Backend::PostgreSQL ? QStringLiteral("ctid") : QStringLiteral("rowid");
}

// The last rewriting before a text goes to PostgreSQL: function calls get their tag, then LIKE
// becomes ILIKE, because SQLite's LIKE ignores the case of ASCII letters and the server's does
// not. "a like ? and b = 1" becomes "a ilike ? escape '' and b = 1". Running the result through
// again changes nothing, as tagged names and ilike no longer match what is searched for.
QString server_sql(const QString &text)
{
    const QString sql = releaseCalls(text, currentSet());
    // A cheap test that spares most of the work; it may also pass for a word such as "unlike",
    // which the loop then leaves untouched.
    if (!sql.contains(QLatin1String("like"), Qt::CaseInsensitive))
        return sql;
    QString out;
    out.reserve(sql.size() + 16);
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"') {
            const qsizetype end = skipQuoted(sql, i);
            out += sql.mid(i, end - i + 1);
            i = end;
            continue;
        }
        if (!wordAt(sql, i, QLatin1String("like"))) {
            out += c;
            continue;
        }
        out += QLatin1String("ilike");
        // Now on the last letter of "like", so i + 1 is the first character after it.
        i += 3;
        // The pattern that follows: a parameter or a literal. Without an
        // ESCAPE clause of its own, the server's default '\\' is switched off.
        qsizetype p = skipBlanks(sql, i + 1);
        if (p >= sql.size())
            continue;
        qsizetype patternEnd = -1;
        if (sql.at(p) == u'?')
            patternEnd = p;
        else if (sql.at(p) == u'\'')
            patternEnd = skipQuoted(sql, p);
        // Neither a parameter nor a literal: no end of the pattern is known, so the loop copies
        // what follows as it stands.
        if (patternEnd < 0)
            continue;
        const qsizetype after = skipBlanks(sql, patternEnd + 1);
        // Copies the blanks and the pattern together; i then rests on the pattern's last
        // character. A question mark is one character long, a literal ends at its closing quote.
        out += sql.mid(i + 1, patternEnd - i);
        i = patternEnd;
        // An ESCAPE clause already present is left for the loop to copy, since a second one would
        // be a syntax error.
        if (after >= sql.size() || !wordAt(sql, after, QLatin1String("escape")))
            out += QLatin1String(" escape ''");
    }
    return out;
}

} // namespace db::dialect
