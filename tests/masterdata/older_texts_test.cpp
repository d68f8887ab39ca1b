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
#include "db/schema.h"
#include "masterdata/counterparty.h"
#include "masterdata/productlist.h"
#include "masterdata/staff.h"
#include "masterdata/yhdagroup.h"
#include "shell/accountset.h"
#include "shell/rights.h"
#include "shell/signin.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace masterdata;
using testsupport::raw_text_sql;

namespace {

constexpr int kBeforeMending = 120;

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
    // The set back at the step before, opened as the program opens it.
    void reopenAsOlderSet()
    {
        db::dialect::store_version(conn(), kBeforeMending);
        conn().close();
        shell::open_account_set(conn(), QStringLiteral("dsn=vq"), QStringLiteral("B"));
    }
};

QString u(const char *s)
{
    return QString::fromUtf8(s);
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
        const QString code = u("C") + n + c.typed + u("9"), name = u("客户") + n + c.typed;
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
        const QString productCode = common::storable_text(u("P") + n + c.typed);
        const QString product = common::storable_text(u("钢") + n + c.typed);
        const ProductSaveResult saved = save_product_rows(conn(), {{productCode, product, u("g2"), u("1"), u("0")}});
        EXPECT_EQ(saved.kind, db::Outcome::Kind::Done) << saved.text.toStdString();
        EXPECT_EQ(stored(u("名称"), u("pc_cp"), u("jc = 'g2' and 编码 = ?"), {productCode}),
                  product.toUtf8());

        // The staff member is changed and signs in with the login typed as it was.
        const QString login = u("L") + n + c.typed;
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

TEST_F(OlderTexts, ASetWhereMendingWouldMakeTwoUniqueValuesEqualIsRefusedAndLeftAsItWas)
{
    conn().execute(QStringLiteral("insert into qm_b_dw (单位名称) values (%1)").arg(raw("吨", "\x01")));
    conn().execute(QStringLiteral("insert into qm_b_dw (单位名称) values (%1)").arg(raw("吨", "\xEF\xBF\xBE")));
    conn().execute(QStringLiteral("insert into t_yhda (用户编码, 用户名称) values (%1, 'x')").arg(raw("C", "\x02")));
    db::dialect::store_version(conn(), kBeforeMending);
    conn().close();
    const QString file = shell::default_account_set_path();
    QByteArray before;
    if (!testsupport::on_server()) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        before = f.readAll();
    }
    try {
        shell::open_account_set(conn(), QStringLiteral("dsn=vq"), QStringLiteral("B"));
        FAIL() << "the set was opened";
    } catch (const db::Error &e) {
        const QString said = e.text() + e.detail();
        for (const char *named : {"qm_b_dw", "单位名称", "吨<U+0001>", "吨<U+FFFE>"})
            EXPECT_TRUE(said.contains(u(named))) << said.toStdString() << " lacks " << named;
    }
    EXPECT_FALSE(conn().isOpen());
    if (!testsupport::on_server()) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll() == before);
    }
    conn().open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
    EXPECT_EQ(db::schema_version(conn()), kBeforeMending);
    EXPECT_EQ(stored(u("用户编码"), u("t_yhda"), u("用户名称 = 'x'"), {}), QByteArray("C\x02"));
    EXPECT_EQ(count(u("select * from qm_b_dw")), 2);
}

} // namespace
