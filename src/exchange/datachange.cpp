#include "exchange/datachange.h"

#include "common/textlimit.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "db/lists/queryrows.h"
#include "db/statement.h"
#include "db/sqlfunctions.h"
#include "db/upgrade/storedtexts.h"
#include "db/transaction.h"
#include "shell/writes.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>

namespace exchange {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

constexpr ExchangeStep kSteps[] = {
    {1, "c_jh", Direction::Up, "进货号", "进货号", "上传ok--->", "进货上传"},
    {2, "c_jh", Direction::DownMarked, "进货号", "进货号", "下传ok-->", "进货下传"},
    // The sales line is named by its own key: it has no column 进货号. A table
    // without ID (the sales card) is named by its key.
    {3, "c_xs", Direction::Up, "销售调单", "销售调单", "销售上传ok->", "销售上传"},
    {4, "sksj", Direction::Up, "收款单号", "ID", "上传ok--->", "收付款上传"},
    {5, "cw_yzf", Direction::Up, "费用登记号", "ID", "运杂费上传ok--->", "运杂费上传"},
    {6, "cw_hsk_xs", Direction::Up, "销售核算卡号", "ID", "销售结算卡上传ok--->", "销售结算卡上传"},
    {7, "cw_fp_jh", Direction::Up, "发票项目", "ID", "发票项目上传ok--->", "发票项目上传"},
    {8, "t_jgsz", Direction::Up, "机构名称", "ID", "机构上传ok--->", "机构上传"},
    {9, "t_rybm", Direction::Up, "login", "ID", "人员上传ok--->", "人员上传"},
    {10, "t_yhda", Direction::Up, "用户名称", "ID", "用户上传ok--->", "用户上传"},
    {11, "cw_zj_ini", Direction::Up, "用户名", "ID", "初始资金上传ok--->", "初始资金上传"},
    {12, "pc_cp", Direction::DownAll, "编码", "ID", "产品数据要下传ok<---", "产品下传"},
};

constexpr const char *kFlag = "传送标记";

// Parameters per statement. The server takes tens of thousands, and each
// statement is a round trip. SQLite's driver looks every parameter up among
// all of the statement's, so a long list costs its square; statements there
// cost no trip, and short ones are cheapest.
int maxParameters(db::Backend backend)
{
    return backend == db::Backend::PostgreSQL ? 12000 : 240;
}

// A side's statements: how they run and how many parameters each may bind.
struct Execute {
    std::function<int(const QString &, const QVariantList &)> run;
    int maxParameters;
    int operator()(const QString &sql, const QVariantList &params) const { return run(sql, params); }
};

// A query's rows with their columns found by name, whatever case the
// database gave them.
struct Rows {
    db::QueryRows data;
    QHash<QString, int> index; // lower-cased name -> position

    explicit Rows(db::QueryRows rows) : data(std::move(rows))
    {
        for (int i = 0; i < data.columns.size(); ++i)
            index.insert(data.columns.at(i).toLower(), i);
    }
    int column(const QString &name) const { return index.value(name.toLower(), -1); }
    QVariant value(int row, const QString &name) const
    {
        const int c = column(name);
        return c < 0 ? QVariant() : data.rows.at(row).at(c);
    }
};

// Counts every statement the step sends to either side.
struct Sides {
    db::Connection &local;
    db::Connection &central;
    StepResult &result;
    QString branch; // the organisation code the rows go up under

    db::QueryRows localRows(const QString &sql, const QVariantList &params = {})
    {
        ++result.localStatements;
        return db::query_rows(local, sql, params);
    }
    QStringList centralTexts; // the step's central text columns
    // The central rows as the set would store them: compared with its own rows in memory.
    db::QueryRows centralRows(const QString &sql, const QVariantList &params = {})
    {
        db::QueryRows rows = rawCentralRows(sql, params);
        db::mend_rows(rows);
        return rows;
    }
    // The central rows as the central server holds them.
    db::QueryRows rawCentralRows(const QString &sql, const QVariantList &params = {})
    {
        ++result.centralStatements;
        return db::query_rows(central, sql, params);
    }
    int localExecute(const QString &sql, const QVariantList &params = {})
    {
        ++result.localStatements;
        return local.execute(sql, params);
    }
    int centralExecute(const QString &sql, const QVariantList &params = {})
    {
        ++result.centralStatements;
        return central.execute(sql, params);
    }
    Execute localSide()
    {
        return {[this](const QString &sql, const QVariantList &p) { return localExecute(sql, p); },
                maxParameters(local.backend())};
    }
    Execute centralSide()
    {
        return {[this](const QString &sql, const QVariantList &p) { return centralExecute(sql, p); },
                maxParameters(central.backend())};
    }
};

QString trimmed(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Whether a stored value already equals the one that would be written: the
// two databases hand out the same number as different types.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (isNumber(a) || isNumber(b)) {
        bool okA = false, okB = false;
        const double x = a.toDouble(&okA), y = b.toDouble(&okB);
        return okA && okB && x == y;
    }
    return a.toString() == b.toString();
}

// The columns of every central table, and those that hold text.
struct CentralTables {
    QHash<QString, QStringList> columns; // lower-cased table name -> columns
    QHash<QString, QStringList> texts;
};

// Read in one query.
CentralTables centralColumns(Sides &sides)
{
    const db::QueryRows rows = sides.centralRows(
        QStringLiteral("select table_name, column_name, data_type from information_schema.columns "
                       "where table_schema = current_schema() order by table_name, ordinal_position"));
    static const QStringList textTypes{QStringLiteral("text"), QStringLiteral("character varying"),
                                       QStringLiteral("character")};
    CentralTables tables;
    for (const QVariantList &row : rows.rows) {
        const QString table = row.at(0).toString().toLower();
        tables.columns[table] << row.at(1).toString();
        if (textTypes.contains(row.at(2).toString()))
            tables.texts[table] << row.at(1).toString();
    }
    return tables;
}

// A text that key_as_sent changes: it holds a character no set stores, or
// begins or ends with one a trim takes.
const QString &keyToMendPattern()
{
    static const QString pattern = []() -> QString {
        const QString &blank = db::blank_class_sql();
        return db::unstorable_class_sql() + QStringLiteral("|^") + blank + QLatin1Char('|') + blank + QLatin1Char('$');
    }();
    return pattern;
}

bool needsResolving(const QVariantList &row, int keyAt)
{
    for (int i = 0; i < row.size(); ++i) {
        const QVariant &v = row.at(i);
        if (v.typeId() != QMetaType::QString)
            continue;
        if (i == keyAt ? key_as_sent(v.toString()) != v.toString() : common::has_unstorable(v.toString()))
            return true;
    }
    return false;
}

QSet<QString> lowered(const QStringList &names)
{
    QSet<QString> set;
    for (const QString &n : names)
        set.insert(n.toLower());
    return set;
}

// The refusal of a step whose two tables do not have the same columns; the
// copy goes by name, so their order does not matter.
QString columnMismatch(const ExchangeStep &step, const QStringList &localCols, const QStringList &centralCols)
{
    const QSet<QString> mine = lowered(localCols), theirs = lowered(centralCols);
    if (centralCols.isEmpty())
        return u("第%1步（%2）：中心数据库没有表 %3，本步未执行。").arg(step.number).arg(u(step.title), u(step.table));
    if (mine == theirs)
        return {};
    QStringList onlyHere, onlyThere;
    for (const QString &c : localCols)
        if (!theirs.contains(c.toLower()))
            onlyHere << c;
    for (const QString &c : centralCols)
        if (!mine.contains(c.toLower()))
            onlyThere << c;
    QString text = u("第%1步（%2）：本地表 %3 与中心数据库的列不一致，本步未执行。")
                       .arg(step.number)
                       .arg(u(step.title), u(step.table));
    if (!onlyHere.isEmpty())
        text += u("\n只在本地：") + onlyHere.join(u("、"));
    if (!onlyThere.isEmpty())
        text += u("\n只在中心：") + onlyThere.join(u("、"));
    return text;
}

QString placeholders(int count)
{
    QString p = QStringLiteral("(");
    for (int i = 0; i < count; ++i)
        p += i ? QStringLiteral(",?") : QStringLiteral("?");
    return p + QLatin1Char(')');
}


// "insert into table (columns) values (…),(…)" + tail, one statement per
// batch of rows; returns the rows written.
int insertBatches(const Execute &execute, const QString &table, const QStringList &columns, const QString &tail,
                  const QVector<QVariantList> &rows)
{
    const QString head = QStringLiteral("insert into %1 (%2) values ").arg(table, columns.join(QLatin1Char(',')));
    const QString one = placeholders(int(columns.size()));
    const int per = qMax(1, execute.maxParameters / qMax(1, int(columns.size())));
    int written = 0;
    for (int start = 0; start < rows.size(); start += per) {
        const int n = qMin(per, int(rows.size()) - start);
        QStringList tuples;
        QVariantList params;
        params.reserve(n * columns.size());
        for (int i = 0; i < n; ++i) {
            tuples << one;
            params += rows.at(start + i);
        }
        written += execute(head + tuples.join(QLatin1Char(',')) + tail, params);
    }
    return written;
}

// insert … on conflict (key) do update: a row that is there takes over the
// `updated` columns.
int upsert(const Execute &execute, const QString &table, const QStringList &columns, const QString &conflictKey,
           const QStringList &updated, const QVector<QVariantList> &rows)
{
    QStringList sets;
    for (const QString &c : updated)
        sets << c + QStringLiteral("=excluded.") + c;
    return insertBatches(execute, table, columns,
                         QStringLiteral(" on conflict (%1) do update set %2").arg(conflictKey, sets.join(QLatin1Char(','))),
                         rows);
}

// The columns but those named (compared without regard to case).
QStringList columnsBut(const QStringList &columns, const QStringList &left)
{
    const QSet<QString> out = lowered(left);
    QStringList kept;
    for (const QString &c : columns)
        if (!out.contains(c.toLower()))
            kept << c;
    return kept;
}

// The rows that go to the other side with their key trimmed, and their keys
// as this side stores them (for its flag update). A row `accept` turns
// down is reported "double" under the name it gives.
struct Batch {
    QVector<QVariantList> rows;
    QVariantList keys;
};
Batch takeRows(const QVector<QVariantList> &rows, int keyAt, const std::function<bool(int row, const QString &key)> &accept)
{
    Batch batch;
    for (int r = 0; r < rows.size(); ++r) {
        const QString k = key_as_sent(trimmed(rows.at(r).at(keyAt)));
        if (!accept(r, k))
            continue;
        QVariantList values = rows.at(r);
        values[keyAt] = k;
        batch.rows << values;
        batch.keys << rows.at(r).at(keyAt);
    }
    return batch;
}

// "<prefix> and <column> in (?, …)" over the keys, in batches; returns the
// rows changed.
int updateByKeys(const Execute &execute, const QString &prefix,
                 const QString &column, const QVariantList &keys, const QVariantList &leading = {})
{
    const int per = qMax(1, execute.maxParameters - int(leading.size()));
    int changed = 0;
    for (int start = 0; start < keys.size(); start += per) {
        const QVariantList part = keys.mid(start, per);
        QVariantList params = leading;
        params += part;
        changed += execute(QStringLiteral("%1 and %2 in %3").arg(prefix, column, placeholders(int(part.size()))), params);
    }
    return changed;
}

// The step's number is read first, then the rows: the message shows "double"
// followed by the row's name.
QString doubleLine(const QString &name)
{
    return QStringLiteral("double") + name;
}

// The key a central row stored unmended by an older desk has in the set:
// the one the upgrade renamed its record to, else the key as sent.
struct HomeKeys {
    QHash<QByteArray, QString> renamed; // db::renamed_values of the key column

    QString of(const QString &stored) const
    {
        auto it = renamed.constFind(stored.toUtf8());
        if (it == renamed.constEnd()) {
            // A set trims the blanks of its keys once (step 005), where the
            // central copy may keep them.
            qsizetype from = 0, to = stored.size();
            while (from < to && stored.at(from) == u' ')
                ++from;
            while (to > from && stored.at(to - 1) == u' ')
                --to;
            it = renamed.constFind(stored.mid(from, to - from).toUtf8());
        }
        return key_as_sent(it != renamed.constEnd() ? *it : stored);
    }

    // The renamed keys that are as the set holds keys (a record that held
    // its key as it is and was renamed for another that meets it once
    // mended): the server's test of a key to mend does not find their
    // central rows.
    QVariantList heldAsIs() const
    {
        QStringList keys;
        for (auto it = renamed.cbegin(); it != renamed.cend(); ++it) {
            const QString k = QString::fromUtf8(it.key());
            if (k.toUtf8() == it.key() && key_as_sent(k) == k)
                keys << k;
        }
        keys.sort();
        QVariantList values;
        for (const QString &k : keys)
            values << k;
        return values;
    }
};

HomeKeys homeKeys(Sides &s, const ExchangeStep &step)
{
    ++s.result.localStatements;
    return {db::renamed_values(s.local, u(step.table), u(step.key))};
}

// Central rows of the step's table whose key is not as the set stores it
// (an older desk wrote it with characters no set stores, or with blanks at
// an end), and where `anyText` those holding such a character in any text
// column, are made the set's rows where they lie, once, in the caller's
// central transaction: the key becomes the one its home record has (renamed
// at the upgrade, or as sent), the other texts are mended. An upload then
// writes onto the row instead of adding one beside it, and the flags the
// downloads set find it. Of two rows of one home record the first keeps it;
// the other, and a row whose record already has a row of its key, is left
// as it is and named with the home record it is, for the head office to
// delete. `scope` narrows the rows (the branch's, those marked); `home` is
// homeKeys of the step. Returns the keys of the rows left as they are.
QSet<QString> resolveCentral(Sides &s, const ExchangeStep &step, const HomeKeys &home, const QString &scope,
                    const QVariantList &scopeParams, bool anyText)
{
    const QString table = u(step.table), key = u(step.key);
    const QStringList others = columnsBut(s.centralTexts, {key});
    QStringList tests{key_to_mend_sql(key)};
    QVariantList params = scopeParams;
    const QVariantList asIs = home.heldAsIs();
    if (!asIs.isEmpty()) {
        tests << key + QStringLiteral(" in ") + placeholders(int(asIs.size()));
        params += asIs;
    }
    if (anyText) {
        for (const QString &c : others) {
            tests << c + QStringLiteral(" ~ ?");
            params << db::unstorable_class_sql();
        }
    }
    const QString test = QLatin1Char('(') + tests.join(QStringLiteral(" or ")) + QLatin1Char(')');
    // The key behind a '|': the driver drops a leading U+FEFF.
    QStringList read{QStringLiteral("ctid::text as place"), QStringLiteral("'|' || %1 as stored").arg(key)};
    read += others;
    const db::QueryRows raw = s.rawCentralRows(QStringLiteral("select %1 from %2 where %3 and %4 order by %5 for update")
                                                   .arg(read.join(QLatin1Char(',')), table, scope, test, key),
                                               params);
    if (raw.rows.isEmpty())
        return {};
    QStringList stored, target;
    QVariantList moved;
    for (const QVariantList &row : raw.rows) {
        stored << row.at(1).toString().mid(1);
        target << home.of(stored.last());
        if (target.last() != stored.last() && !target.last().isEmpty())
            moved << target.last();
    }
    // The keys rows of the branch hold already.
    QSet<QString> taken;
    const int per = maxParameters(s.central.backend()) - 1;
    for (int start = 0; start < moved.size(); start += per) {
        const QVariantList part = moved.mid(start, per);
        QVariantList lookup{s.branch};
        lookup += part;
        const db::QueryRows there = s.rawCentralRows(QStringLiteral("select %1 from %2 where %3=? and %1 in %4")
                                                         .arg(key, table, u(kBranchColumn), placeholders(int(part.size()))),
                                                     lookup);
        for (const QVariantList &row : there.rows)
            taken.insert(row.at(0).toString());
    }

    QStringList sets{key + QStringLiteral("=?")};
    for (const QString &c : others)
        sets << c + QStringLiteral("=?");
    const QString update = QStringLiteral("update %1 set %2 where ctid = cast(? as tid)").arg(table, sets.join(QLatin1Char(',')));
    // A row takes its key once no row holds it: a row that gives up a key
    // another row of the branch is to have (a record renamed away from it)
    // moves first. What can never move stays as it is.
    QList<int> pending;
    QSet<QString> left;
    for (int r = 0; r < raw.rows.size(); ++r) {
        if (target.at(r) == stored.at(r) || !target.at(r).isEmpty())
            pending << r;
        else
            left.insert(stored.at(r)); // a key of blanks: no home row goes up under it
    }
    for (bool moving = true; moving;) {
        moving = false;
        for (auto it = pending.begin(); it != pending.end();) {
            const int r = *it;
            const bool moves = target.at(r) != stored.at(r);
            if (moves && taken.contains(target.at(r))) {
                ++it;
                continue;
            }
            if (moves) {
                taken.remove(stored.at(r));
                taken.insert(target.at(r));
            }
            const QVariantList &row = raw.rows.at(r);
            QVariantList values{target.at(r)};
            for (int i = 2; i < row.size(); ++i)
                values << (row.at(i).isNull() ? row.at(i) : QVariant(common::storable_text(row.at(i).toString())));
            values << row.at(0);
            s.result.mended += s.centralExecute(update, values);
            it = pending.erase(it);
            moving = true;
        }
    }
    for (int r : pending) {
        left.insert(stored.at(r));
        s.result.unmended << u("中心数据库表 %1 中 %2 为“%3”的一行是本分支现在的“%4”，中心已经有“%4”的另一行，"
                               "这一行没有交换，请总部删除这一行。")
                                 .arg(table, key, common::shown_unstorable(stored.at(r).toUtf8()), target.at(r));
    }
    return left;
}

// Rows flagged 1 per local transaction after an upload: each transaction
// locks only these rows, for as long as a read and an update take.
constexpr int kMarkRows = 2000;

// The uploaded rows flagged 1, a few at a time in short local transactions:
// each reads its rows again, locked, and flags only those still as they went
// up, so a row changed meanwhile (a sale on the lot) stays due and goes up
// again next run. A key that now names two due rows is left for the next
// run too.
void markUploaded(Sides &s, const ExchangeStep &step, const Rows &sent, const QVector<int> &uploaded)
{
    const QString table = u(step.table), key = u(step.key), flag = u(kFlag);
    const int keyAt = sent.column(key);
    const int per = maxParameters(s.local.backend());
    for (int start = 0; start < uploaded.size(); start += kMarkRows) {
        const QVector<int> part = uploaded.mid(start, kMarkRows);
        QHash<QString, int> wentUp; // key as stored -> row as it went up
        QVariantList keys;
        for (int r : part) {
            const QVariant k = sent.data.rows.at(r).at(keyAt);
            wentUp.insert(k.toString(), r);
            keys << k;
        }
        db::Transaction localTx(s.local);
        QHash<QString, int> found;
        QSet<QString> changed;
        for (int from = 0; from < keys.size(); from += per) {
            const QVariantList batch = keys.mid(from, per);
            const db::QueryRows now = s.localRows(QStringLiteral("select %1 from %2 where %3=%4 and %5 in %6%7")
                                                      .arg(sent.data.columns.join(QLatin1Char(',')), table, flag)
                                                      .arg(kDue)
                                                      .arg(key, placeholders(int(batch.size())),
                                                           db::dialect::lock_rows(s.local.backend())),
                                                  batch);
            for (const QVariantList &row : now.rows) {
                const QString k = row.at(keyAt).toString();
                found[k] += 1;
                const auto was = wentUp.constFind(k);
                if (was == wentUp.constEnd())
                    continue;
                const QVariantList &before = sent.data.rows.at(*was);
                for (int c = 0; c < row.size(); ++c)
                    if (!sameValue(row.at(c), before.at(c))) {
                        changed.insert(k);
                        break;
                    }
            }
        }
        QVariantList unchanged;
        for (const QVariant &k : keys)
            if (found.value(k.toString()) == 1 && !changed.contains(k.toString()))
                unchanged << k;
        const int flagged = updateByKeys(s.localSide(),
                                         QStringLiteral("update %1 set %2=? where %2=%3").arg(table, flag).arg(kDue),
                                         key, unchanged, {kExchanged});
        if (flagged != unchanged.size())
            throw db::Error(u("第%1步：本地表 %2 的传送标记只改了 %3 行，应为 %4 行。")
                                .arg(step.number)
                                .arg(table)
                                .arg(flagged)
                                .arg(unchanged.size()));
        localTx.commit();
    }
}

// Local rows flagged 0 go up as one upsert per batch in one central
// transaction; then they are flagged 1 (markUploaded). The account set
// holds no transaction while the central server works: desks go on selling
// from the lots being sent, and the idle limit of a transaction never runs
// out however long the upload takes.
void upload(Sides &s, const ExchangeStep &step)
{
    const QString table = u(step.table), key = u(step.key), flag = u(kFlag), branch = u(kBranchColumn);
    // Password hashes and right lists stay home: they are never read here.
    const QStringList sent = columnsBut(s.local.tableInfo(table).columns, home_only_columns(table));
    const Rows rows(s.localRows(QStringLiteral("select %1 from %2 where %3=%4")
                                    .arg(sent.join(QLatin1Char(',')), table, flag)
                                    .arg(kDue)));
    s.result.selected = int(rows.data.rows.size());
    if (rows.data.empty())
        return;
    const int keyAt = rows.column(key);
    const QString nameColumn = rows.column(u(step.nameColumn)) >= 0 ? u(step.nameColumn) : key;

    // A key must name exactly one row: an empty key, or one that two rows of
    // the batch share, stays home with flag 0.
    QHash<QString, int> seen;
    for (const QVariantList &row : rows.data.rows)
        seen[key_as_sent(trimmed(row.at(keyAt)))] += 1;
    QVector<int> uploaded;
    Batch batch = takeRows(rows.data.rows, keyAt, [&](int r, const QString &k) {
        if (!k.isEmpty() && seen.value(k) == 1) {
            uploaded << r;
            return true;
        }
        s.result.doubles << doubleLine(trimmed(rows.value(r, nameColumn)));
        return false;
    });
    if (batch.rows.isEmpty())
        return;
    // Each row goes up as this branch's: the key is unique per branch, so no
    // other branch's row is ever overwritten.
    for (QVariantList &row : batch.rows)
        row << s.branch;
    QStringList columns = rows.data.columns;
    columns << branch;
    db::Transaction centralTx(s.central);
    // A row an older desk stored under a key the set no longer holds meets
    // its home row first: never a second row beside it. Such rows are few,
    // and a partial index holds them (central_schema).
    resolveCentral(s, step, homeKeys(s, step), branch + QStringLiteral("=?"), {s.branch}, false);
    s.result.written = upsert(s.centralSide(), table, columns, branch + QLatin1Char(',') + key,
                              columnsBut(rows.data.columns, {key}), batch.rows);
    centralTx.commit();
    markUploaded(s, step, rows, uploaded);
}

// Central purchase lines flagged 8 come down onto the local line of the same
// key (a line is never added); the local copy is written first, then the
// central flag becomes 0.
void downloadMarked(Sides &s, const ExchangeStep &step)
{
    const QString table = u(step.table), key = u(step.key), flag = u(kFlag);
    db::Transaction centralTx(s.central);
    // The branch's own lines only (row-level security says so too), without
    // the column that names the branch.
    const QStringList wanted = columnsBut(s.local.tableInfo(table).columns, home_only_columns(table));
    const QString marked = QStringLiteral("%1=? and %2=?").arg(flag, u(kBranchColumn));
    const QVariantList markedParams{kSendDown, s.branch};
    const QString select = QStringLiteral("select %1 from %2 where %3 for update").arg(wanted.join(QLatin1Char(',')), table, marked);
    db::QueryRows read = s.rawCentralRows(select, markedParams);
    s.result.selected = int(read.rows.size());
    // Lines an older desk stored unmended are made the set's where they lie,
    // so that the flag below finds them; one whose record has another line
    // stays marked and named.
    const auto keyColumn = std::find_if(read.columns.cbegin(), read.columns.cend(),
                                        [&](const QString &c) { return c.compare(key, Qt::CaseInsensitive) == 0; });
    const int readKey = int(keyColumn - read.columns.cbegin());
    const HomeKeys home = read.rows.isEmpty() ? HomeKeys{} : homeKeys(s, step);
    const QVariantList asIs = home.heldAsIs();
    const auto unresolved = [readKey, &asIs](const QVariantList &row) {
        return needsResolving(row, readKey) || asIs.contains(row.at(readKey));
    };
    if (std::any_of(read.rows.cbegin(), read.rows.cend(), unresolved)) {
        const QSet<QString> left = resolveCentral(s, step, home, marked, markedParams, true);
        read = s.rawCentralRows(select, markedParams);
        read.rows.removeIf([&](const QVariantList &row) {
            return needsResolving(row, readKey) || left.contains(row.at(readKey).toString());
        });
    }
    const Rows central(std::move(read));
    if (central.data.empty()) {
        centralTx.commit();
        return;
    }
    const int keyAt = central.column(key);
    QVariantList keys;
    for (const QVariantList &row : central.data.rows)
        keys << trimmed(row.at(keyAt));

    db::Transaction localTx(s.local);
    QSet<QString> present;
    const int per = maxParameters(s.local.backend());
    for (int start = 0; start < keys.size(); start += per) {
        const QVariantList part = keys.mid(start, per);
        const db::QueryRows found = s.localRows(QStringLiteral("select %1 from %2 where %1 in %3%4")
                                                    .arg(key, table, placeholders(int(part.size())),
                                                         db::dialect::lock_rows(s.local.backend())),
                                                part);
        for (const QVariantList &row : found.rows)
            present.insert(row.at(0).toString());
    }

    const Batch batch = takeRows(central.data.rows, keyAt, [&](int, const QString &k) {
        if (present.contains(k))
            return true;
        s.result.doubles << doubleLine(k);
        return false;
    });
    if (!batch.rows.isEmpty()) {
        s.result.written = upsert(s.localSide(), table, central.data.columns, key,
                                  columnsBut(central.data.columns, QStringList{key} + local_movement_columns()),
                                  batch.rows);
        localTx.commit();
        updateByKeys(s.centralSide(), QStringLiteral("update %1 set %2=? where %2=? and %3=?").arg(table, flag, u(kBranchColumn)),
                     key, batch.keys, {kDue, kSendDown, s.branch});
    } else {
        localTx.commit();
    }
    centralTx.commit();
}

// Every central product comes down: a local product of the same code takes
// its columns (the local identity stays), a missing one is added. A product
// that is already the same is not written; a name that another local product
// holds is reported and left alone, since product names are unique.
void downloadProducts(Sides &s, const ExchangeStep &step)
{
    const QString table = u(step.table), key = u(step.key), flag = u(kFlag);
    db::QueryRows read = s.rawCentralRows(QStringLiteral("select * from %1 order by %2").arg(table, key));
    // Each code as the central server stores it: one an older desk stored
    // unmended comes down as its home product's, and its flag is found
    // where it lies.
    QStringList storedCodes;
    for (int c = 0; c < read.columns.size(); ++c)
        if (read.columns.at(c).compare(key, Qt::CaseInsensitive) == 0)
            for (const QVariantList &row : read.rows)
                storedCodes << row.at(c).toString();
    db::mend_rows(read);
    const Rows central(std::move(read));
    s.result.selected = int(central.data.rows.size());
    if (central.data.empty())
        return;

    db::Transaction localTx(s.local);
    const Rows local(s.localRows(QStringLiteral("select * from %1%2").arg(table, db::dialect::lock_rows(s.local.backend()))));
    const QString id = local.data.columns.isEmpty() ? QStringLiteral("id") : local.data.columns.at(0);
    const int localId = local.column(id), localKey = local.column(key), localName = local.column(u("名称"));
    QHash<QString, QVector<int>> byCode;
    QHash<QString, QString> codeOfName;
    for (int r = 0; r < local.data.rows.size(); ++r) {
        byCode[trimmed(local.data.rows.at(r).at(localKey))] << r;
        codeOfName.insert(trimmed(local.data.rows.at(r).at(localName)), trimmed(local.data.rows.at(r).at(localKey)));
    }

    // The columns written: every one but the local identity, in the central
    // table's names; the flag is written as it stands after the download.
    const QStringList columns = columnsBut(central.data.columns, {id});
    const int centralName = central.column(u("名称"));

    const HomeKeys home = homeKeys(s, step);
    QVector<QVariantList> changes, additions;
    QVariantList flagKeys;
    QSet<QString> flagPlaces; // codes stored otherwise than the set holds them
    for (int r = 0; r < central.data.rows.size(); ++r) {
        const QVariantList &row = central.data.rows.at(r);
        const QString code = home.of(storedCodes.at(r));
        const QVector<int> matches = byCode.value(code);
        if (code.isEmpty() || matches.size() > 1) {
            s.result.doubles << doubleLine(matches.isEmpty() ? code : trimmed(local.data.rows.at(matches.first()).at(localId)));
            continue;
        }
        const QString name = trimmed(row.at(centralName));
        const auto owner = codeOfName.constFind(name);
        if (!name.isEmpty() && owner != codeOfName.constEnd() && *owner != code) {
            s.result.nameClashes << name;
            continue;
        }
        QVariantList values;
        for (const QString &c : columns) {
            if (c.compare(flag, Qt::CaseInsensitive) == 0)
                values << kExchanged;
            else if (c.compare(key, Qt::CaseInsensitive) == 0)
                values << code;
            else
                values << row.at(central.column(c));
        }
        if (matches.isEmpty()) {
            additions << values;
        } else {
            const int l = matches.first();
            bool same = true;
            for (int i = 0; i < columns.size() && same; ++i)
                same = sameValue(local.value(l, columns.at(i)), values.at(i));
            if (!same) {
                QVariantList withId{local.data.rows.at(l).at(localId)};
                withId += values;
                changes << withId;
            }
        }
        if (!sameValue(row.at(central.column(flag)), kExchanged)) {
            const QString &there = storedCodes.at(r);
            if (key_as_sent(there) == there)
                flagKeys << there;
            else
                flagPlaces.insert(there);
        }
    }
    QStringList withIdColumns{id};
    withIdColumns += columns;
    s.result.written = upsert(s.localSide(), table, withIdColumns, id, columns, changes);
    s.result.written += insertBatches(s.localSide(), table, columns, {}, additions);
    localTx.commit();

    if (!flagKeys.isEmpty() || !flagPlaces.isEmpty()) {
        db::Transaction centralTx(s.central);
        updateByKeys(s.centralSide(), QStringLiteral("update %1 set %2=? where (%2<>? or %2 is null)").arg(table, flag), key,
                     flagKeys, {kExchanged, kExchanged});
        // The branch may change a product's flag only: a code stored
        // unmended keeps its characters, and its row is found by them.
        if (!flagPlaces.isEmpty()) {
            const db::QueryRows placed = s.rawCentralRows(
                QStringLiteral("select ctid::text as place, '|' || %1 as stored from %2 where %3 and (%4<>? or %4 is null) for update")
                    .arg(key, table, key_to_mend_sql(key), flag),
                {kExchanged});
            for (const QVariantList &row : placed.rows)
                if (flagPlaces.contains(row.at(1).toString().mid(1)))
                    s.centralExecute(QStringLiteral("update %1 set %2=? where ctid = cast(? as tid)").arg(table, flag),
                                     {kExchanged, row.at(0)});
        }
        centralTx.commit();
    }
}

// Empty when the central login is this branch's: its organisation code is
// `orgCode` and no other account set has claimed it (the first run claims
// it). Otherwise what to change, and where. The code is compared before the
// claim, so a desk with another branch's login leaves that branch's claim as
// it was.
QString branchRefusal(db::Connection &local, db::Connection &central, const QString &orgCode)
{
    const QString login = central.database().userName();
    const QString code = central.scalar(QStringLiteral("select exchange_branch_code()")).toString();
    if (code.isEmpty())
        return u("中心服务器上没有登录名 %1 的分支。请总部用 trevanta-accountset central-create 为本分支（机构编码 %2）"
                 "建立登录名，写入 trevanta.conf 的 [central] uid 和 pwd。")
            .arg(login, orgCode);
    if (code != orgCode)
        return u("本次交换按登录人员的机构编码 %1 上传，而中心服务器上的登录名 %2 属于机构编码 %3。"
                 "请用本分支的人员登录，并在 trevanta.conf 的 [central] uid 中使用本分支的登录名。")
            .arg(orgCode, login, code);
    const QString id = account_set_id(local);
    db::Transaction tx(central);
    const db::QueryRows rows = db::query_rows(central, QStringLiteral("select code, holder from exchange_claim(?)"), {id});
    tx.commit();
    if (rows.rows.isEmpty() || rows.rows.at(0).at(1).toString() != id)
        return u("中心服务器上的机构编码 %1 已经由另一个帐套上传，本帐套不能用它上传。"
                 "每个分支的人员要属于本分支自己的机构（机构设置），并用本分支的登录名（trevanta.conf 的 [central] uid）。"
                 "如果机构编码 %1 是被别的帐套误占的，请总部用 trevanta-accountset central-release 释放它。")
            .arg(code);
    return {};
}

StepResult runChecked(db::Connection &local, db::Connection &central, const ExchangeStep &step,
                      const CentralTables &centralTables, int extraCentral, const QString &branch)
{
    StepResult result;
    result.step = step.number;
    result.table = u(step.table);
    result.centralStatements = extraCentral;
    const QStringList localCols = columnsBut(local.tableInfo(result.table).columns, home_only_columns(result.table));
    result.refusal = columnMismatch(step, localCols,
                                    columnsBut(centralTables.columns.value(result.table.toLower()), {u(kBranchColumn)}));
    if (result.refusal.isEmpty()) {
        const int before = result.centralStatements;
        db::retrying(central, [&] {
            StepResult attempt = result;
            attempt.centralStatements = before;
            Sides sides{local, central, attempt, branch, centralTables.texts.value(result.table.toLower())};
            switch (step.direction) {
            case Direction::Up:
                upload(sides, step);
                break;
            case Direction::DownMarked:
                downloadMarked(sides, step);
                break;
            case Direction::DownAll:
                downloadProducts(sides, step);
                break;
            }
            result = attempt;
        });
    }
    // Every step counts the rows it selected: the products every central
    // row, whether or not it changed anything at home.
    result.message = u(step.done) + QString::number(result.selected);
    return result;
}

// What a failed step says: the shared text when a disk had no room (the
// file's own code names the local set; the server's, the central one unless
// the local set is on a server too, whose disk it then is as likely), else
// the database's words.
QString step_words(const db::Error &e, db::Connection &local, db::Connection &central)
{
    // SQLSTATE 53100 is a server's full disk, never the file's.
    const bool fromServer = e.nativeCode() == QLatin1String("53100");
    if (local.backend() == db::Backend::SQLite && !fromServer && db::out_of_room(e, local.filePath()))
        return shell::disk_full_text(local);
    if (!e.diskFull())
        return e.text();
    if (local.backend() == db::Backend::SQLite)
        return shell::disk_full_text(central);
    return shell::disk_full_text(local) + QLatin1Char('\n') + shell::disk_full_text(central);
}

} // namespace

std::span<const ExchangeStep> exchange_steps()
{
    return kSteps;
}

QString key_as_sent(const QString &key)
{
    return common::storable_text(key.trimmed());
}

QString key_to_mend_sql(const QString &column)
{
    return QStringLiteral("%1 ~ '%2'").arg(column, keyToMendPattern());
}

QStringList home_only_columns(const QString &table)
{
    if (table.compare(QLatin1String("t_rybm"), Qt::CaseInsensitive) == 0)
        return {u("人员暗码"), u("系统权限")};
    // A line's own key is numbered by its account set; the centre knows a
    // line by its branch and line key.
    if (table.compare(QLatin1String("c_xs"), Qt::CaseInsensitive) == 0)
        return {u("流水号")};
    return {};
}

QString account_set_id(db::Connection &local)
{
    const QString item = u("帐套标识");
    const QVariant known = local.scalar(u("select 内容 from x_sys where 项目=? order by 内容"), {item});
    if (known.isValid() && !known.toString().trimmed().isEmpty())
        return known.toString().trimmed();
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    db::Transaction tx(local);
    local.execute(u("insert into x_sys (项目, 内容) values (?, ?)"), {item, made});
    tx.commit();
    return made;
}

QStringList local_movement_columns()
{
    return {u("当前库存"), u("当前件数"), u("已销数量"), u("移库数"), u("开平数"),
            u("溢亏数量"), u("标记"),     u("销卡日期"), u("销卡人")};
}

RunResult run_exchange(db::Connection &local, db::Connection &central, const QString &orgCode,
                       const Progress &progress)
{
    RunResult run;
    try {
        run.failure = branchRefusal(local, central, orgCode.trimmed());
    } catch (const db::Error &e) {
        run.failure = u("无法确认本分支在中心服务器上的身份：%1").arg(e.text());
        run.dbWords = e.logged();
    }
    if (!run.failure.isEmpty())
        return run; // refused before any step: no step failed
    CentralTables columns;
    int extra = 0;
    for (const ExchangeStep &step : kSteps) {
        if (progress)
            progress(step.number, u(step.title));
        try {
            if (step.number == kSteps[0].number) {
                StepResult counted;
                Sides sides{local, central, counted, orgCode, {}};
                columns = centralColumns(sides);
                extra = counted.centralStatements;
            }
            run.steps << runChecked(local, central, step, columns, extra, orgCode);
            extra = 0;
            run.text = run.steps.last().message;
        } catch (const db::Error &e) {
            run.failedStep = step.number;
            run.failure = u("第%1步（%2）失败，本步未完成：%3").arg(step.number).arg(u(step.title), step_words(e, local, central));
            run.dbWords = e.logged();
            return run;
        }
    }
    return run;
}

QString step_notice(const StepResult &result)
{
    if (!result.refusal.isEmpty())
        return result.refusal;
    QStringList lines = result.doubles + result.unmended;
    for (const QString &name : result.nameClashes)
        lines << u("产品名称已被本地另一产品使用，未下传：") + name;
    return lines.join(QLatin1Char('\n'));
}

} // namespace exchange
