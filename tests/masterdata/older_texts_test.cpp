// A set of the step before stored texts were mended, holding in its keys and
// names characters no typed text can be stored with (raw bytes, as an older
// program or an import left them), opened by the program: every text is
// mended alike, and the records are found, changed, grouped and deleted from
// their windows like any other.
#include "account_set_fixture.h"
#include "hostile_inputs.h"

#include "common/textlimit.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/upgrade/schema.h"
#include "db/upgrade/storedtexts.h"
#include "masterdata/counterparty.h"
#include "masterdata/forms/rkd_jz.h"
#include "masterdata/productlist.h"
#include "masterdata/staff.h"
#include "masterdata/yhdagroup.h"
#include "platform/gui/flexgrid.h"
#include "shell/sets/accountset.h"
#include "shell/appstate.h"
#include "shell/forms/frmLogin.h"
#include "shell/passwords.h"
#include "shell/rights.h"
#include "shell/signin.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

using namespace masterdata;
using testsupport::raw_text_sql;

namespace {

constexpr int kBeforeMending = 120;
// The step before the one that makes older renames typeable.
constexpr int kBeforeTypeableRenames = 125;

class OlderTexts : public testsupport::AccountSetTest {
protected:
    // The characters this database can hold as raw bytes.
    QList<testsupport::UnstorableCharacter> held()
    {
        QList<testsupport::UnstorableCharacter> out;
        for (const auto &c : testsupport::unstorable_characters())
            if (conn().backend() == db::Backend::SQLite || c.onServer)
                out << c;
        return out;
    }
    QString raw(const QByteArray &before, const QByteArray &bytes, const QByteArray &after = {})
    {
        return raw_text_sql(conn().backend(), before + bytes + after);
    }
    // A column's value exactly as stored.
    QByteArray stored(const QString &column, const QString &table, const QString &where, const QVariantList &params)
    {
        if (conn().backend() == db::Backend::SQLite)
            return conn()
                .scalar(QStringLiteral("select cast(%1 as blob) from %2 where %3").arg(column, table, where), params)
                .toByteArray();
        return conn()
            .scalar(QStringLiteral("select '|' || %1 from %2 where %3").arg(column, table, where), params)
            .toString()
            .mid(1)
            .toUtf8();
    }
    // The set back at an earlier step, opened as the program opens it.
    void reopenAsOlderSet(int version = kBeforeMending)
    {
        db::dialect::store_version(conn(), version);
        conn().close();
        shell::open_account_set(conn(), QStringLiteral("dsn=vq"), QStringLiteral("B"));
    }
};

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Every line the set's upgrades tell.
QStringList told_lines(db::Connection &conn)
{
    QStringList lines;
    for (const db::UpgradeNotes &notes : db::upgrade_notes(conn))
        lines << notes.lines;
    return lines;
}

// The value the line that begins so tells a clerk to type: the last quoted one.
QString told_value(const QStringList &lines, const QString &beginning)
{
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(beginning); });
    if (line == lines.end())
        return {};
    const qsizetype from = line->lastIndexOf(u("“")) + 1;
    return line->mid(from, line->lastIndexOf(u("”")) - from);
}

// On a plain keyboard: printable ASCII.
bool plainly_typed(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

// A staff member named after the password given, with a login stored as
// `login` (SQL) and the right to sign in.
void add_clerk(db::Connection &conn, const QString &login, const QString &password)
{
    conn.execute(QStringLiteral("insert into t_rybm (人员名称, login, 人员编码, 人员暗码, 机构名称, 机构编码, 系统权限) "
                                "values (?, %1, '30010001', ?, '总公司', '0001', '一般用户')")
                     .arg(login),
                 {QString(u("员") + password), shell::hash_password(password)});
    const qint64 id = conn.scalar(u("select max(ID) from t_rybm")).toLongLong();
    conn.execute(u("insert into x_ryquanxian (rybh, qx) values (?, ?)"),
                 {shell::format_user_number(id), shell::store_right_list(".2001/")});
}

TEST_F(OlderTexts, RecordsWhoseKeysAndNamesHeldThemAreListedChangedGroupedAndDeleted)
{
    const auto characters = held();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const QByteArray &b = characters.at(i).raw;
        const QByteArray n = QByteArray::number(i);
        conn().execute(QStringLiteral("insert into t_yhda (用户编码, 用户名称, 用户检索码, 用户简称, 单位法人, 性质, 备注, 联系电话) "
                                      "values (%1, %2, 'kh', '客户', '王五', '外', '旧', '1')")
                           .arg(raw("C" + n, b, "9"), raw(QByteArray("客户") + n, b)));
        conn().execute(QStringLiteral("insert into c_xs (销售调单, 购货单位, 购货单位编码) values (?, %1, %2)")
                           .arg(raw(QByteArray("客户") + n, b), raw("C" + n, b, "9")),
                       {QString(QStringLiteral("X") + QString::fromLatin1(n))});
        conn().execute(QStringLiteral("insert into pc_cp (编码, 名称, jc) values (%1, %2, 'g')")
                           .arg(raw("P" + n, b), raw(QByteArray("钢") + n, b)));
        conn().execute(QStringLiteral("insert into t_rybm (人员名称, login, 人员编码, 机构名称, 机构编码, 系统权限) "
                                      "values (%1, %2, '10010001', '总公司', '0001', '一般用户')")
                           .arg(raw(QByteArray("员") + n, b), raw("L" + n, b)));
    }
    reopenAsOlderSet();
    ASSERT_EQ(db::schema_version(conn()), db::latest_schema_version());

    const db::QueryRows listed = counterparty_list(conn(), CounterpartyView::All);
    const qsizetype nameAt = listed.columns.indexOf(QStringLiteral("用户名称"));
    QStringList names;
    for (const QVariantList &row : listed.rows)
        names << row.value(nameAt).toString();

    for (qsizetype i = 0; i < characters.size(); ++i) {
        const testsupport::UnstorableCharacter &c = characters.at(i);
        SCOPED_TRACE(c.what);
        const QString n = QString::number(i);
        // A code loses what no keyboard types; a name keeps it as U+FFFD.
        const QString code = u("C") + n + u("9"), name = u("客户") + n + c.typed;
        const QString mendedName = common::storable_text(name);
        const QVariantList line{QString(u("X") + n)};

        // Mended alike where it is held and where it is named.
        EXPECT_EQ(stored(u("用户名称"), u("t_yhda"), u("用户检索码 = 'kh' and 用户名称 = ?"), {name}), mendedName.toUtf8());
        EXPECT_EQ(stored(u("购货单位"), u("c_xs"), u("销售调单 = ?"), line), mendedName.toUtf8());
        EXPECT_TRUE(names.contains(mendedName));

        // 用户档案修改 with only the remark changed: the name stays as stored, the line still names it.
        const std::optional<CounterpartyCard> card = load_counterparty(conn(), code);
        ASSERT_TRUE(card.has_value());
        CounterpartyCard changed = *card;
        changed.remark = u("新");
        EXPECT_EQ(modify_counterparty(conn(), code, changed).kind, db::Outcome::Kind::Done);
        EXPECT_EQ(stored(u("用户名称"), u("t_yhda"), u("备注 = '新' and 用户编码 = ?"), {code}), mendedName.toUtf8());
        EXPECT_EQ(count(u("select * from c_xs where 购货单位 = ?"), {name}), 1);

        // yhda_group finds and saves the same card.
        const std::optional<Card> grouped = load_card(conn(), code);
        ASSERT_TRUE(grouped.has_value());
        EXPECT_EQ(modify_card(conn(), *grouped).text, u(kCardSaved));

        // 用户资料 删除: refused while the line names it, then done.
        const db::Outcome refused = delete_counterparty(conn(), code);
        EXPECT_EQ(refused.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(refused.text, in_use_message(mendedName, u("销售单"), 1));
        EXPECT_EQ(count(u("select * from t_yhda where 用户编码 = ?"), {code}), 1);
        conn().execute(u("delete from c_xs where 销售调单 = ?"), line);
        EXPECT_EQ(delete_counterparty(conn(), code).kind, db::Outcome::Kind::Done);
        EXPECT_EQ(count(u("select * from t_yhda where 用户编码 = ?"), {code}), 0);

        // The product list saves the product by its code, keeping its name.
        // The grid holds the code and name as stored.
        const QString productCode = u("P") + n;
        const QString product = common::storable_text(u("钢") + n + c.typed);
        const ProductSaveResult saved = save_product_rows(conn(), {{productCode, product, u("g2"), u("1"), u("0")}});
        EXPECT_EQ(saved.kind, db::Outcome::Kind::Done) << saved.text.toStdString();
        EXPECT_EQ(stored(u("名称"), u("pc_cp"), u("jc = 'g2' and 编码 = ?"), {productCode}),
                  product.toUtf8());

        // The staff member is changed and signs in with the login as it reads.
        const QString login = u("L") + n;
        const qint64 id = conn().scalar(u("select ID from t_rybm where login = ?"), {login}).toLongLong();
        ASSERT_GT(id, 0);
        EXPECT_EQ(modify_staff(conn(), QString::number(id),
                               {QString(u("员") + n + c.typed), u("10010001"), u("pw"), u("一般用户"), login, u("总公司"), u("0001")})
                      .kind,
                  db::Outcome::Kind::Done);
        conn().execute(u("insert into x_ryquanxian (rybh, qx) values (?, ?)"),
                       {shell::format_user_number(id), shell::store_right_list(".2001/")});
        EXPECT_EQ(shell::check_sign_in(conn(), login, u("pw")).outcome, shell::SignInOutcome::SignedIn);
    }
}

TEST_F(OlderTexts, RecordsWhoseValuesMeetOnceMendedAreRenamedNeverMergedAndTheRenamesAreToldOnce)
{
    const QByteArray fffe("\xEF\xBF\xBE"), ffff("\xEF\xBF\xBF"), nel("\xC2\x85");
    // Customers whose codes meet by U+0001/U+0002 and names by U+FFFE/U+FFFF, and a clean
    // name that one with U+0085 in front of it meets; sales lines name each of them.
    const char *lines[] = {"C1", "C2", "0002", "0003"};
    const QString codes[] = {raw("0001", "\x01"), raw("0001", "\x02"), u("'0002'"), u("'0003'")};
    const QString names[] = {raw("华东", fffe), raw("华东", ffff), u("'华南'"), raw("", nel, "华南")};
    for (int i = 0; i < 4; ++i) {
        conn().execute(QStringLiteral("insert into t_yhda (用户编码, 用户名称, 用户检索码, 性质) values (%1, %2, 'kh', '外')")
                           .arg(codes[i], names[i]));
        conn().execute(QStringLiteral("insert into c_xs (销售调单, 购货单位, 购货单位编码) values (?, %1, %2)").arg(names[i], codes[i]),
                       {u(lines[i])});
    }
    conn().execute(QStringLiteral("insert into pc_cp (编码, 名称, jc) values (%1, %2, 'g')").arg(raw("P", "\x01"), raw("钢", fffe)));
    conn().execute(QStringLiteral("insert into pc_cp (编码, 名称, jc) values (%1, %2, 'g')").arg(raw("P", "\x02"), raw("钢", ffff)));
    conn().execute(QStringLiteral("insert into qm_b_dw (单位名称) values (%1)").arg(raw("吨", "\x01")));
    conn().execute(QStringLiteral("insert into qm_b_dw (单位名称) values (%1)").arg(raw("吨", fffe)));
    conn().execute(QStringLiteral("insert into pc_fk (分库名称) values (%1)").arg(raw("一库", "\x01")));
    conn().execute(QStringLiteral("insert into pc_fk (分库名称) values (%1)").arg(raw("一库", "\x02")));
    conn().execute(QStringLiteral("insert into t_jgsz (机构编码, 机构名称) values ('0009', %1)").arg(raw("分部", ffff)));
    conn().execute(QStringLiteral("insert into t_jgsz (机构编码, 机构名称) values ('0010', %1)").arg(raw("分部", fffe)));
    // Two staff whose logins meet, each with a password of their own.
    for (const char *n : {"1", "2"}) {
        const QByteArray control(1, char(QByteArray(n).toInt()));
        conn().execute(QStringLiteral("insert into t_rybm (人员名称, login, 人员编码, 人员暗码, 机构名称, 机构编码, 系统权限) "
                                      "values (%1, %2, '1001000%3', ?, '总公司', '0001', '一般用户')")
                           .arg(raw("员", control), raw("clerk", control), u(n)),
                       {shell::hash_password(u("pw") + u(n))});
        const qint64 id = conn().scalar(u("select max(ID) from t_rybm")).toLongLong();
        conn().execute(u("insert into x_ryquanxian (rybh, qx) values (?, ?)"),
                       {shell::format_user_number(id), shell::store_right_list(".2001/")});
    }
    reopenAsOlderSet();
    ASSERT_EQ(db::schema_version(conn()), db::latest_schema_version());

    const QString r = QString(QChar(QChar::ReplacementCharacter));
    // Each record keeps a value of its own, and what named it names it still. Codes and logins lose
    // what no keyboard types; names keep it as U+FFFD.
    const struct {
        const char *query;
        QString expected;
    } cases[] = {
        {"select 用户编码 || '/' || 用户名称 from t_yhda where 用户检索码 = 'kh' order by ID",
         u("0001/华东") + r + u(" 0001~2/华东") + r + u("~2 0002/华南 0003/华南~2")},
        {"select 购货单位编码 || '/' || 购货单位 from c_xs where 销售调单 in ('C1', 'C2', '0002', '0003') order by 销售调单",
         u("0002/华南 0003/华南~2 0001/华东") + r + u(" 0001~2/华东") + r + u("~2")},
        {"select 编码 || '/' || 名称 from pc_cp where jc = 'g' order by id", u("P/钢") + r + u(" P~2/钢") + r + u("~2")},
        {"select 单位名称 from qm_b_dw where 单位名称 like '吨%' order by 序号", u("吨") + r + u(" 吨") + r + u("~2")},
        {"select 分库名称 from pc_fk order by id", u("一库") + r + u(" 一库") + r + u("~2")},
        {"select 机构名称 from t_jgsz where 机构编码 in ('0009', '0010') order by ID", u("分部") + r + u(" 分部") + r + u("~2")},
        {"select login || '/' || 人员名称 from t_rybm where 人员编码 in ('10010001', '10010002') order by ID",
         u("clerk/员") + r + u(" clerk~2/员") + r + u("~2")},
    };
    for (const auto &c : cases) {
        QStringList got;
        for (const QVariantList &row : db::query_rows(conn(), u(c.query)).rows)
            got << row.value(0).toString();
        EXPECT_EQ(got.join(u(" ")), c.expected) << c.query;
    }

    // Found by the new values, each its own card.
    const std::optional<CounterpartyCard> second = load_counterparty(conn(), u("0001~2"));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->name, u("华东") + r + u("~2"));
    const std::optional<CounterpartyCard> first = load_counterparty(conn(), u("0001"));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->name, u("华东") + r);

    // Both staff sign in, each by the login told, typed as it reads, and with their own password.
    const struct {
        QString login;
        const char *password;
        shell::SignInOutcome outcome;
    } signIns[] = {
        {u("clerk"), "pw1", shell::SignInOutcome::SignedIn},
        {u("clerk~2"), "pw2", shell::SignInOutcome::SignedIn},
        {u("clerk"), "pw2", shell::SignInOutcome::WrongPassword},
    };
    for (const auto &s : signIns)
        EXPECT_EQ(shell::check_sign_in(conn(), s.login, u(s.password)).outcome, s.outcome) << s.login.toStdString();

    // Told, naming each change a clerk must know in the words of its window: every code and login
    // that lost a character, the one kept included, and every name renamed.
    const QList<db::UpgradeNotes> notes = db::upgrade_notes(conn());
    ASSERT_EQ(notes.size(), 1);
    const QStringList told = notes.first().lines;
    for (const QString &line : QStringList{u("客户编码“0001<U+0001>”改为“0001”"), u("客户编码“0001<U+0002>”改为“0001~2”"),
                                           u("客户名称“华东<U+FFFF>”改为“华东") + r + u("~2”"), u("客户名称“<U+0085>华南”改为“华南~2”"),
                                           u("产品名称“钢<U+FFFF>”改为“钢") + r + u("~2”"), u("产品编码“P<U+0001>”改为“P”"),
                                           u("产品编码“P<U+0002>”改为“P~2”"), u("计量单位“吨<U+FFFE>”改为“吨") + r + u("~2”"),
                                           u("仓库名称“一库<U+0002>”改为“一库") + r + u("~2”"), u("机构名称“分部<U+FFFE>”改为“分部") + r + u("~2”"),
                                           u("登录名“clerk<U+0001>”改为“clerk”"), u("登录名“clerk<U+0002>”改为“clerk~2”"),
                                           u("人员名称“员<U+0002>”改为“员") + r + u("~2”")})
        EXPECT_TRUE(told.contains(line)) << told.join(QLatin1Char('\n')).toStdString() << " lacks " << line.toStdString();
    // A name that only lost what it cannot store, and one that kept its value, are not told.
    for (const QString &line : told)
        EXPECT_FALSE(line.startsWith(u("客户名称“华东<U+FFFE>”")) || line.contains(u("“华南”改为"))) << line.toStdString();
    // Read again, they are there again: each desk tells them once, at its own first start.
    EXPECT_EQ(db::upgrade_notes(conn()).size(), 1);
}

// Documents of every kind whose numbers differ only by a character no set
// stores stay two documents: each keeps its lines, and what names it (its
// lines' keys, their cards, freight records, invoices) names it still. The
// numbers read as a clerk types them, the line keys follow their note's
// number, and the clerk is told the note's number, not its line keys.
TEST_F(OlderTexts, DocumentsWhoseNumbersMeetOnceMendedStayApartWithAllThatNamesThem)
{
    const QByteArray note("X0001000000001"), card("K0001000000001-0"), settled("XH0001000000001"),
        receipt("S0001000000001"), expense("0001000000001"), serial("FJ0001000000001"), sold("FX0001000000001"),
        contract("HT2004-01");
    for (const char k : {'\x01', '\x02'}) {
        const QByteArray c(1, k);
        conn().execute(QStringLiteral("insert into c_jh (进货号, 原进货合同, 产品名称, 数量) values (%1, %2, '钢', 10)")
                           .arg(raw(card, c), raw(contract, c)));
        conn().execute(QStringLiteral("insert into cw_hsk_xs (销售核算卡号, 用户名称) values (%1, '客户')").arg(raw(settled, c)));
        conn().execute(QStringLiteral("insert into sksj (收款单号, 付款单位名称, 金额) values (%1, '客户', 100)").arg(raw(receipt, c)));
        conn().execute(QStringLiteral("insert into cw_yzf (费用登记号, 相关单据, 单据号) values (%1, '销售单', %2)")
                           .arg(raw(expense, c), raw(note, c)));
        conn().execute(QStringLiteral("insert into qm_cgfp (cgfpsqh, rkh, fph) values (%1, %2, 'FP1')").arg(raw(serial, c), raw(card, c)));
        // The first note has two lines, the second three.
        for (int line = 1; line <= (k == '\x01' ? 2 : 3); ++line)
            conn().execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 进货单号, 销售结算, 购货单位) "
                                          "values (%1, ?, %2, %3, %4, '客户')")
                               .arg(raw(note, c), raw(note, c, "-" + QByteArray::number(line)), raw(card, c), raw(settled, c)),
                           {line});
        conn().execute(QStringLiteral("insert into qm_xsfp (xsfpsqh, xsdh, jsh) values (%1, %2, %3)")
                           .arg(raw(sold, c), raw(note, c, "-1"), raw(settled, c)));
    }
    // What a clerk counts: documents, lines of each, and every join that names one.
    const char *measures[] = {
        "select count(distinct 销售调拨单号) from c_xs",
        "select count(*) from c_xs group by 销售调拨单号 order by 1",
        "select count(*) from c_xs x join c_jh j on j.进货号 = x.进货单号",
        "select count(*) from c_xs x join cw_hsk_xs h on h.销售核算卡号 = x.销售结算",
        "select count(*) from c_xs where substr(销售调单, 1, length(销售调拨单号) + 1) = 销售调拨单号 || '-'",
        "select count(*) from cw_yzf f join (select distinct 销售调拨单号 from c_xs) x on x.销售调拨单号 = f.单据号",
        "select count(*) from qm_xsfp f join c_xs x on x.销售调单 = f.xsdh and x.销售结算 = f.jsh",
        "select count(*) from qm_cgfp f join c_jh j on j.进货号 = f.rkh",
        "select count(distinct 进货号) from c_jh",
        "select count(distinct 原进货合同) from c_jh",
        "select count(distinct 销售核算卡号) from cw_hsk_xs",
        "select count(distinct 收款单号) from sksj",
        "select count(distinct 费用登记号) from cw_yzf",
        "select count(distinct cgfpsqh) from qm_cgfp",
        "select count(distinct xsfpsqh) from qm_xsfp",
    };
    const auto measure = [&] {
        QStringList all;
        for (const char *m : measures) {
            QStringList values;
            for (const QVariantList &row : db::query_rows(conn(), u(m)).rows)
                values << row.value(0).toString();
            all << u(m) + u(": ") + values.join(u(","));
        }
        return all;
    };
    const QStringList before = measure();
    reopenAsOlderSet();
    EXPECT_EQ(measure(), before);

    const auto values = [&](const char *query) {
        QStringList out;
        for (const QVariantList &row : db::query_rows(conn(), u(query)).rows)
            out << row.value(0).toString();
        return out;
    };
    EXPECT_EQ(values("select distinct 销售调拨单号 from c_xs order by 1"), QStringList({u("X0001000000001"), u("X0001000000001~2")}));
    EXPECT_EQ(values("select 销售调单 from c_xs order by 1"),
              QStringList({u("X0001000000001-1"), u("X0001000000001-2"), u("X0001000000001~2-1"), u("X0001000000001~2-2"),
                           u("X0001000000001~2-3")}));
    EXPECT_EQ(values("select 进货号 from c_jh where 产品名称 = '钢' order by 1"),
              QStringList({u("K0001000000001-0"), u("K0001000000001-0~2")}));
    const QStringList told = db::upgrade_notes(conn()).value(0).lines;
    EXPECT_TRUE(told.contains(u("销售单号“X0001000000001<U+0002>”改为“X0001000000001~2”"))) << told.join(QLatin1Char('\n')).toStdString();
    for (const QString &line : told)
        EXPECT_FALSE(line.startsWith(u("销售调单"))) << line.toStdString();
}

// Logins a rename would make longer than the login box of 人员管理 (10): the
// base is cut, never the mark, and each clerk signs in by the login told,
// typed as it reads, with the password of their own.
TEST_F(OlderTexts, RenamedLoginsFitTheLoginBoxAndSignInAsTold)
{
    const char *logins[] = {"clerk001", "clerk0001", "clerk00001"};
    for (const char *login : logins)
        for (const char k : {'\x01', '\x02'}) {
            conn().execute(QStringLiteral("insert into t_rybm (人员名称, login, 人员编码, 人员暗码, 机构名称, 机构编码, 系统权限) "
                                          "values (?, %1, '20010001', ?, '总公司', '0001', '一般用户')")
                               .arg(raw(login, QByteArray(1, k))),
                           {QString(u(login) + QString::number(int(k))), shell::hash_password(u(login) + QString::number(int(k)))});
            const qint64 id = conn().scalar(u("select max(ID) from t_rybm")).toLongLong();
            conn().execute(u("insert into x_ryquanxian (rybh, qx) values (?, ?)"),
                           {shell::format_user_number(id), shell::store_right_list(".2001/")});
        }
    reopenAsOlderSet();
    const QStringList expected{u("clerk001"), u("clerk001~2"), u("clerk0001"), u("clerk000~2"), u("clerk00001"), u("clerk000~3")};
    QStringList stored;
    for (const QVariantList &row : db::query_rows(conn(), u("select login from t_rybm where 人员编码 = '20010001' order by ID")).rows)
        stored << row.value(0).toString();
    EXPECT_EQ(stored, expected);
    const QStringList told = db::upgrade_notes(conn()).value(0).lines;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QString &login = stored.at(i);
        SCOPED_TRACE(login.toStdString());
        EXPECT_LE(common::stored_length(login), 10);
        EXPECT_FALSE(common::has_unstorable(login) || login.contains(QChar(QChar::ReplacementCharacter)));
        const QString name = u(logins[i / 2]);
        EXPECT_TRUE(told.contains(u("登录名“%1<U+000%2>”改为“%3”").arg(name).arg(i % 2 + 1).arg(login)))
            << told.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(shell::check_sign_in(conn(), login, name + QString::number(i % 2 + 1)).outcome,
                  shell::SignInOutcome::SignedIn);
    }
}

TEST_F(OlderTexts, ARenamedValueStaysWithinTheTypedLimitAndMeetsNoOtherValue)
{
    const QByteArray long_(common::kIndexedTextMax, 'a');
    conn().execute(QStringLiteral("insert into t_yhda (用户编码, 用户名称) values ('L1', %1)").arg(raw(long_, "\x01")));
    conn().execute(QStringLiteral("insert into t_yhda (用户编码, 用户名称) values ('L2', %1)").arg(raw(long_, "\x02")));
    // A value that already has the first mark is passed over.
    conn().execute(QStringLiteral("insert into pc_fk (分库名称) values (%1)").arg(raw("库", "\x01")));
    conn().execute(QStringLiteral("insert into pc_fk (分库名称) values (%1)").arg(raw("库", "\x02")));
    conn().execute(QStringLiteral("insert into pc_fk (分库名称) values (?)"), {QString(u("库") + QChar(QChar::ReplacementCharacter) + u("~2"))});
    reopenAsOlderSet();

    const QString second = conn().scalar(u("select 用户名称 from t_yhda where 用户编码 = 'L2'")).toString();
    EXPECT_EQ(common::stored_length(second), common::kIndexedTextMax);
    EXPECT_TRUE(second.endsWith(u("~2")));
    EXPECT_EQ(count(u("select * from t_yhda where 用户名称 = ?"), QVariantList{second}), 1);
    QStringList stores;
    for (const QVariantList &row : db::query_rows(conn(), u("select 分库名称 from pc_fk order by id")).rows)
        stores << row.value(0).toString();
    const QString r = QString(QChar(QChar::ReplacementCharacter));
    EXPECT_EQ(stores, QStringList({u("库") + r, u("库") + r + u("~3"), u("库") + r + u("~2")}));
}

TEST_F(OlderTexts, EveryDoorAndTheUpgradeMendACharacterAlike)
{
    const QString r = QString(QChar(QChar::ReplacementCharacter));
    const struct {
        const char *what;
        QString typed;
        QByteArray raw;
        QString stored;
        bool onServer;
    } cases[] = {
        {"U+0001 in front", u("\x01") + u("ab"), "\x01" "ab", r + u("ab"), true},
        {"U+0002 behind", u("ab\x02"), "ab\x02", u("ab") + r, true},
        {"U+0085 in front", QChar(0x85) + u("ab"), "\xC2\x85" "ab", u("ab"), true},
        {"U+0085 behind", u("ab") + QChar(0x85), "ab\xC2\x85", u("ab"), true},
        {"U+0085 inside", u("a") + QChar(0x85) + u("b"), "a\xC2\x85" "b", u("a") + r + u("b"), true},
        {"U+000B and U+000C at the ends", u("\x0B") + u("ab\x0C"), "\x0B" "ab\x0C", u("ab"), true},
        {"blanks around U+0085", u(" ") + QChar(0x85) + u(" ab\t") + QChar(0x85) + u("\n"), " \xC2\x85 ab\t\xC2\x85\n", u("ab"), true},
        {"an ideographic blank and U+0085", u("a") + QChar(0x3000) + QChar(0x85), "a\xE3\x80\x80\xC2\x85", u("a"), true},
        {"U+0085 alone", QString(QChar(0x85)), "\xC2\x85", QString(), true},
        {"U+0085 before U+0001", QChar(0x85) + u("\x01"), "\xC2\x85\x01", r, true},
        {"U+007F and U+009F", u("\x7F") + QChar(0x9F), "\x7F\xC2\x9F", r + r, true},
        {"U+FFFE", u("ab") + QChar(0xFFFE), "ab\xEF\xBF\xBE", u("ab") + r, true},
        {"U+FFFF", QChar(0xFFFF) + u("ab"), "\xEF\xBF\xBF" "ab", r + u("ab"), true},
        {"NUL", u("a") + QChar(u'\0') + u("b"), QByteArray("a\0b", 3), u("a") + r + u("b"), false},
        {"lone surrogate", u("a") + QChar(0xD800), "a\xED\xA0\x80", u("a") + r, false},
    };
    const bool server = conn().backend() == db::Backend::PostgreSQL;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Typed: trimmed by its box, then stored.
        EXPECT_EQ(common::storable_text(c.typed.trimmed()), c.stored);
        // Imported or exchanged: stored as it comes.
        EXPECT_EQ(common::storable_text(c.typed), c.stored);
        conn().execute(u("delete from qm_b_fyxm"));
        conn().execute(u("insert into qm_b_fyxm (费用名称) values (?)"), {c.typed});
        EXPECT_EQ(conn().scalar(u("select 费用名称 from qm_b_fyxm")).toString(), c.stored);
        // Stored by an older program and mended by the upgrade.
        if (server && !c.onServer)
            continue;
        EXPECT_EQ(conn().scalar(QStringLiteral("select storable_text(%1)").arg(raw_text_sql(conn().backend(), c.raw))).toString(),
                  c.stored);
    }
}

// Invoice numbers are numbers a clerk copies from the paper invoice: a
// character no keyboard types is left out, never put as U+FFFD, and a number
// that then meets another's gets the mark; each is told. A bank name is cut
// to its box (12) and told.
TEST_F(OlderTexts, InvoiceNumbersLoseWhatNoKeyboardTypesAndABankNameFitsItsBox)
{
    for (const char k : {'\x01', '\x02'}) {
        const QByteArray c(1, k);
        conn().execute(QStringLiteral("insert into qm_cgfp (cgfpsqh, fph) values (?, %1)").arg(raw("00012345", c)),
                       {QString(u("FJ") + QString::number(int(k)))});
        conn().execute(QStringLiteral("insert into qm_xsfp (xsfpsqh, fph) values (?, %1)").arg(raw("00012345", c)),
                       {QString(u("FX") + QString::number(int(k)))});
    }
    conn().execute(QStringLiteral("insert into qm_bank (bank, bh) values (%1, 'B1')").arg(raw("中国工商银行北京市分行营业部", "\x01")));
    reopenAsOlderSet();
    const QStringList told = told_lines(conn());
    const struct {
        const char *table;
        const char *serial;
        const char *what;
        const char *prefix;
    } invoices[] = {{"qm_cgfp", "cgfpsqh", "进货发票号", "FJ"}, {"qm_xsfp", "xsfpsqh", "销售发票号", "FX"}};
    for (const auto &invoice : invoices) {
        SCOPED_TRACE(invoice.what);
        QStringList numbers;
        for (const int k : {1, 2}) {
            const QString number = told_value(told, u("%1“00012345<U+000%2>”改为“").arg(u(invoice.what)).arg(k));
            EXPECT_TRUE(plainly_typed(number)) << number.toStdString() << "\n" << told.join(u'\n').toStdString();
            EXPECT_TRUE(number.startsWith(u("00012345"))) << number.toStdString();
            // The number told finds its invoice.
            EXPECT_EQ(conn()
                          .scalar(QStringLiteral("select %1 from %2 where fph = ?").arg(u(invoice.serial), u(invoice.table)), {number})
                          .toString(),
                      u(invoice.prefix) + QString::number(k));
            numbers << number;
        }
        EXPECT_EQ(numbers.first(), u("00012345"));
        EXPECT_NE(numbers.first(), numbers.last());
    }
    const QString bank = conn().scalar(u("select bank from qm_bank where bh = 'B1'")).toString();
    EXPECT_EQ(common::stored_length(bank), 12);
    EXPECT_TRUE(told.contains(u("银行“中国工商银行北京市分行营业部<U+0001>”改为“%1”").arg(bank))) << told.join(u'\n').toStdString();
}

// A set an older program upgraded, renaming with the full-width mark (which
// no plain keyboard types) and leaving U+FFFD in an invoice number: the next
// upgrade renames each as this one would, wherever it is stored, tells it
// once, and the values stored before find what they are now.
TEST_F(OlderTexts, RenamesWithTheFullWidthMarkAreRenamedAgainAndTold)
{
    const QString r(QChar(QChar::ReplacementCharacter));
    const QString mark = QString(QChar(0xFF5E)) + u("2");
    conn().execute(u("insert into t_yhda (用户编码, 用户名称, 用户检索码, 性质) values ('0001', ?, 'kh', '外'), (?, ?, 'kh', '外')"),
                   {QString(u("华东") + r), QString(u("0001") + mark), QString(u("华东") + r + mark)});
    conn().execute(u("insert into c_xs (销售调单, 购货单位, 购货单位编码) values ('C2', ?, ?)"),
                   {QString(u("华东") + r + mark), QString(u("0001") + mark)});
    add_clerk(conn(), u("'clerk'"), u("pw1"));
    add_clerk(conn(), u("'clerk") + mark + u("'"), u("pw2"));
    conn().execute(u("insert into qm_cgfp (cgfpsqh, fph) values ('FJ1', ?)"), {QString(u("00012345") + r)});
    // What the older upgrade noted and told.
    testsupport::note_older_rename(conn(), 1, u("t_yhda"), u("用户编码"), u("客户编码"), "0001\x02", u("0001") + mark);
    testsupport::note_older_rename(conn(), 2, u("t_yhda"), u("用户名称"), u("客户名称"), "华东\xEF\xBF\xBF", u("华东") + r + mark);
    testsupport::note_older_rename(conn(), 3, u("t_rybm"), u("login"), u("登录名"), "clerk\x02", u("clerk") + mark);
    reopenAsOlderSet(kBeforeTypeableRenames);
    ASSERT_EQ(db::schema_version(conn()), db::latest_schema_version());

    const auto values = [&](const char *query) {
        QStringList out;
        for (const QVariantList &row : db::query_rows(conn(), u(query)).rows)
            out << row.value(0).toString();
        return out;
    };
    EXPECT_EQ(values("select 用户编码 || '/' || 用户名称 from t_yhda where 用户检索码 = 'kh' order by ID"),
              QStringList({u("0001/华东") + r, u("0001~2/华东") + r + u("~2")}));
    EXPECT_EQ(values("select 购货单位编码 || '/' || 购货单位 from c_xs where 销售调单 = 'C2'"), QStringList({u("0001~2/华东") + r + u("~2")}));
    EXPECT_EQ(values("select login from t_rybm where 人员编码 = '30010001' order by ID"), QStringList({u("clerk"), u("clerk~2")}));
    EXPECT_EQ(values("select fph from qm_cgfp where cgfpsqh = 'FJ1'"), QStringList({u("00012345")}));
    EXPECT_EQ(shell::check_sign_in(conn(), u("clerk~2"), u("pw2")).outcome, shell::SignInOutcome::SignedIn);

    const QList<db::UpgradeNotes> notes = db::upgrade_notes(conn());
    ASSERT_EQ(notes.size(), 2);
    for (const QString &line : {QString(u("客户编码“0001") + mark + u("”改为“0001~2”")),
                                QString(u("客户名称“华东") + r + mark + u("”改为“华东") + r + u("~2”")),
                                QString(u("登录名“clerk") + mark + u("”改为“clerk~2”")), QString(u("进货发票号“00012345") + r + u("”改为“00012345”"))})
        EXPECT_TRUE(notes.last().lines.contains(line)) << notes.last().lines.join(u'\n').toStdString() << " lacks " << line.toStdString();
    EXPECT_EQ(notes.last().lines.size(), 4) << notes.last().lines.join(u'\n').toStdString();

    // The value stored before the older upgrade finds the record as it is now.
    EXPECT_EQ(db::value_after_upgrade(conn(), u("t_yhda"), u("用户编码"), "0001\x02"), std::optional<QString>(u("0001~2")));
    EXPECT_EQ(db::renamed_values(conn(), u("t_yhda"), u("用户编码")).value("0001\x02"), u("0001~2"));
}

// What a clerk is told is typed key by key on a plain keyboard and finds its
// record: the login signs in, the purchase number lists its pieces.
TEST_F(OlderTexts, AToldValueTypedKeyByKeyFindsItsRecord)
{
    for (const char k : {'\x01', '\x02'}) {
        const QByteArray c(1, k);
        add_clerk(conn(), raw("clerk", c), u("pw") + QString::number(int(k)));
        conn().execute(QStringLiteral("insert into c_jh (进货号, 产品名称, 数量) values (%1, '钢', 10)").arg(raw("K0001", c)));
        for (int piece = 0; piece < int(k); ++piece)
            conn().execute(QStringLiteral("insert into jzb (入库单号, 件号, 件重) values (%1, ?, 1.5)").arg(raw("K0001", c)),
                           {QString(QChar(u'A' + piece))});
    }
    reopenAsOlderSet();
    const QStringList told = told_lines(conn());
    const QString login = told_value(told, u("登录名“clerk<U+0002>”改为“")), lot = told_value(told, u("进货号“K0001<U+0002>”改为“"));
    ASSERT_TRUE(plainly_typed(login)) << told.join(u'\n').toStdString();
    ASSERT_TRUE(plainly_typed(lot)) << told.join(u'\n').toStdString();
    {
        int exits = 0;
        shell::frmLogin dialog(nullptr, [&exits](int) { ++exits; });
        dialog.show();
        for (const auto &[box, text] : {std::pair{"txtUserName", login}, std::pair{"txtPassword", u("pw2")}}) {
            auto *edit = dialog.findChild<QLineEdit *>(QString::fromLatin1(box));
            edit->clear();
            edit->setFocus();
            QTest::keyClicks(edit, text);
        }
        QTest::keyClick(dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword")), Qt::Key_Return);
        const QDeadlineTimer deadline(30000);
        while (dialog.checking() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(dialog.LoginSucceeded()) << login.toStdString();
        EXPECT_EQ(shell::app().login.userName, u("员pw2"));
        EXPECT_EQ(exits, 0);
    }
    masterdata::rkd_jz pieces;
    pieces.show();
    auto *box = pieces.findChild<QLineEdit *>(QStringLiteral("Text1"));
    box->clear();
    box->setFocus();
    QTest::keyClicks(box, lot);
    QTest::keyClick(box, Qt::Key_Return);
    auto *grid = pieces.findChild<platform::FlexGrid *>(QStringLiteral("M"));
    ASSERT_NE(grid, nullptr);
    // The heading, the lot's two pieces and their total.
    EXPECT_EQ(grid->rows(), 4) << lot.toStdString();
}

} // namespace
