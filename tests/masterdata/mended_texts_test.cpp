// Texts neither database can store as typed are stored mended, and every
// statement compares what it is given as it would be stored: a login that
// can be created signs in as typed, and a name or code equal to a stored one
// once mended is that one, refused with the window's own duplicate text.
#include "account_set_fixture.h"
#include "hostile_inputs.h"

#include "db/connection.h"
#include "masterdata/counterparty.h"
#include "masterdata/namelists.h"
#include "masterdata/staff.h"
#include "masterdata/warehouses.h"
#include "shell/rights.h"
#include "shell/signin.h"

#include <gtest/gtest.h>

#include <functional>

using namespace masterdata;

namespace {

class MendedTexts : public testsupport::AccountSetTest {
protected:
    shell::SignInOutcome signInAs(const QString &login, const QString &password)
    {
        const qint64 id = conn().scalar("select ID from t_rybm where login=?", {login}).toLongLong();
        if (id > 0 && count("select * from x_ryquanxian where rybh=?", {shell::format_user_number(id)}) == 0)
            conn().execute("insert into x_ryquanxian (rybh, qx) values (?, ?)",
                           {shell::format_user_number(id), shell::store_right_list(".2001/")});
        return shell::check_sign_in(conn(), login, password).outcome;
    }
};

// A box that stores a text unique in its table: how a text is added, and the
// window's text for one already there.
struct UniqueBox {
    const char *what;
    std::function<db::Outcome(db::Connection &, const QString &)> add;
    QString duplicate;
    QString table, column; // where the text is stored
};

QList<UniqueBox> unique_boxes()
{
    QList<UniqueBox> boxes{
        {"login",
         [](db::Connection &c, const QString &t) {
             return add_staff(c, {QStringLiteral("王五"), QStringLiteral("10010001"), QStringLiteral("pw"),
                                  QStringLiteral("一般用户"), t, QStringLiteral("销售一部"), QStringLiteral("1001")});
         },
         QString::fromUtf8(kStaffDuplicateLogin), QStringLiteral("t_rybm"), QStringLiteral("login")},
        {"warehouse", [](db::Connection &c, const QString &t) { return add_warehouse(c, t, QStringLiteral("1")); },
         QString::fromUtf8(kWarehouseExists), QStringLiteral("pc_fk"), QStringLiteral("分库名称")},
        {"counterparty code",
         [](db::Connection &c, const QString &t) {
             CounterpartyCard card;
             card.code = t;
             card.name = QStringLiteral("华东钢铁") + t;
             card.searchCode = QStringLiteral("hdgt");
             card.shortName = QStringLiteral("华东");
             card.legalPerson = QStringLiteral("王五");
             card.kind = QString::fromUtf8(kKindSupplier);
             card.branch = QStringLiteral("总公司");
             return add_counterparty(c, card);
         },
         QString::fromUtf8(kCodeTaken), QStringLiteral("t_yhda"), QStringLiteral("用户编码")},
    };
    for (const NameList list : {NameList::Units, NameList::CostItems, NameList::BillKinds})
        boxes.append({name_list_spec(list).form,
                      [list](db::Connection &c, const QString &t) { return add_name(c, list, t); },
                      QString::fromUtf8(name_list_spec(list).duplicate), QString::fromUtf8(name_list_spec(list).table),
                      QString::fromUtf8(name_list_spec(list).column)});
    return boxes;
}

TEST_F(MendedTexts, ATextEqualOnceMendedIsADuplicateAndALoginSignsInAsTyped)
{
    const QList<testsupport::UnstorableCharacter> characters = testsupport::unstorable_characters();
    for (const UniqueBox &box : unique_boxes()) {
        SCOPED_TRACE(box.what);
        for (qsizetype i = 0; i < characters.size(); ++i) {
            const testsupport::UnstorableCharacter &c = characters.at(i);
            // The same place, another character that is stored the same.
            const testsupport::UnstorableCharacter &twin = characters.at((i + 1) % characters.size());
            SCOPED_TRACE(std::string(c.what) + " then " + twin.what);
            const QString typed = QStringLiteral("k%1").arg(i) + c.typed + QStringLiteral("z");
            const QString other = QStringLiteral("k%1").arg(i) + twin.typed + QStringLiteral("z");
            const db::Outcome added = box.add(conn(), typed);
            EXPECT_EQ(added.kind, db::Outcome::Kind::Done) << added.text.toStdString() << added.dbWords.toStdString();
            const db::Outcome again = box.add(conn(), other);
            EXPECT_EQ(again.kind, db::Outcome::Kind::Refused);
            EXPECT_EQ(again.text, box.duplicate);
            EXPECT_EQ(again.dbWords, QString());
            if (QLatin1String(box.what) == QLatin1String("login")) {
                EXPECT_EQ(signInAs(typed, QStringLiteral("pw")), shell::SignInOutcome::SignedIn);
                EXPECT_EQ(signInAs(other, QStringLiteral("pw")), shell::SignInOutcome::SignedIn);
            }
        }
        // One row for each text, each holding U+FFFD where the character was.
        for (qsizetype i = 0; i < characters.size(); ++i)
            EXPECT_EQ(count(QStringLiteral("select * from %1 where %2 = ?").arg(box.table, box.column),
                            {QString(QStringLiteral("k%1\uFFFDz").arg(i))}),
                      1);
        EXPECT_EQ(count(QStringLiteral("select * from %1 where %2 like 'k%'").arg(box.table, box.column)), characters.size());
    }
    EXPECT_EQ(count(QStringLiteral("select * from rz where 标记 = 1")), 0); // no failed write recorded
}

} // namespace
