/*
 * Gives the exchange tests a fresh central database for each test, with two logins made in it, one
 * for organisation 0001 and one for 0002. SetUp builds these and opens `central` as the first role
 * and `owner` with the test server's own login. A test then writes rows with the add helpers,
 * calls run() for a branch, and checks the result through step(), centralCount() and countOn().
 * The second branch and its central connection are opened only when a test asks for them, and
 * TearDown closes and drops what was made.
 */
#pragma once
// A branch (the account set of the test) and a second branch, both reaching a
// central database of their own on the test server through a role made as
// trevanta-accountset central-create makes it.
#include "account_set_fixture.h"

#include "db/connection.h"
#include "exchange/central.h"
#include "exchange/datachange.h"
#include "shell/sets/accountset.h"

#include <QCoreApplication>
#include <QUrl>
#include <atomic>

namespace exchangetest {

// With the parenthesis this is an ordinary function call, not the u8 string prefix, so the
// literal's bytes must already be UTF-8.
inline QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

class ExchangeTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here before anything is created on the server.
        if (IsSkipped() || HasFailure())
            return;
        if (testsupport::server_url().isEmpty())
            GTEST_SKIP() << "no PostgreSQL server (TREVANTA_TEST_PG unset)";
        static std::atomic<int> counter{0};
        // Roles belong to the whole server, not to one database, so names must differ between
        // processes and between tests. Process 4711 in its second test gets the tag 4711_2 and the
        // database xc_central_4711_2.
        const QString tag = QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        centralName = QStringLiteral("xc_central_") + tag;
        role = QStringLiteral("xc_role_") + tag;
        admin.open(testsupport::server_url());
        admin.execute(QStringLiteral("create database ") + centralName);
        {
            db::Connection maker;
            maker.open(testsupport::server_url_of(centralName));
            exchange::create_central(maker, conn(), role, QStringLiteral("exchange-test"), QStringLiteral("0001"));
            // Both calls go to the same central database; only the role and the organisation code
            // differ.
            exchange::create_central(maker, conn(), roleB(), QStringLiteral("exchange-test"), QStringLiteral("0002"));
            maker.close();
        }
        centralUrl = urlAs(role);
        central.open(centralUrl);
        owner.open(testsupport::server_url_of(centralName));
    }

    void TearDown() override
    {
        // TearDown also runs after a skipped or half-finished SetUp, so a connection may never
        // have been opened. Closing comes first because the databases behind these connections are
        // dropped below.
        for (db::Connection *c : {&central, &centralB, &owner, &branchB})
            if (c->isOpen())
                c->close();
        if (!branchBDatabase.isEmpty())
            testsupport::drop_server_database(branchBDatabase);
        if (admin.isOpen()) {
            // The database goes before the roles, since PostgreSQL refuses to drop a role that
            // objects still depend on. Force ends sessions that are still connected, which would
            // otherwise block the drop.
            admin.execute(QStringLiteral("drop database if exists ") + centralName + QStringLiteral(" with (force)"));
            admin.execute(QStringLiteral("drop role if exists ") + role);
            admin.execute(QStringLiteral("drop role if exists ") + roleB());
            admin.close();
        }
        AccountSetTest::TearDown();
    }

    // A second branch: an account set of the same kind as the first.
    db::Connection &secondBranch()
    {
        // Repeated calls return the same branch with its rows intact.
        if (branchB.isOpen())
            return branchB;
        if (testsupport::on_server()) {
            branchBDatabase = testsupport::fresh_server_database();
            branchB.open(testsupport::server_url_of(branchBDatabase));
        } else {
            const QString path = home->path() + QStringLiteral("/branch-b.dat");
            testsupport::empty_account_set(path);
            branchB.openFile(path);
        }
        return branchB;
    }

    // Each branch with its own login and organisation code.
    exchange::RunResult run(db::Connection &branch)
    {
        // The branch is told apart by address, so only the reference from secondBranch() selects
        // 0002; any other connection runs as 0001.
        if (&branch == &branchB) {
            if (!centralB.isOpen())
                centralB.open(urlAs(roleB()));
            return exchange::run_exchange(branch, centralB, QStringLiteral("0002"));
        }
        return exchange::run_exchange(branch, central, QStringLiteral("0001"));
    }
    QString roleB() const { return role + QStringLiteral("_b"); }
    QString urlAs(const QString &login) const
    {
        // Host, port and database stay those of the test server; only the login and password are
        // replaced.
        QUrl asRole(testsupport::server_url_of(centralName));
        asRole.setUserName(login);
        asRole.setPassword(QStringLiteral("exchange-test"));
        return asRole.toString();
    }
    exchange::RunResult run() { return run(conn()); }

    static const exchange::StepResult &step(const exchange::RunResult &r, int number)
    {
        // The result is a reference into r.steps, so r must outlive it. A missing step records a
        // non-fatal failure and yields an empty result, which lets the test carry on.
        for (const auto &s : r.steps)
            if (s.step == number)
                return s;
        static const exchange::StepResult none;
        ADD_FAILURE() << "step " << number << " did not run";
        return none;
    }

    int centralCount(const QString &sql, const QVariantList &params = {})
    {
        // Counts with the owner's connection, so the check does not depend on what the branch
        // roles may read.
        return owner.scalar(sql, params).toInt();
    }
    static int countOn(db::Connection &c, const QString &sql, const QVariantList &params = {})
    {
        return c.scalar(sql, params).toInt();
    }

    // Rows the tests exchange, written as the owners' forms write them.
    static void addLot(db::Connection &c, const QString &number, double stock, int flag = 0)
    {
        // The stock fills both 数量 and 当前库存: a lot of 10 has 10 received, 10 in stock and 0 sold.
        c.execute(u8("insert into c_jh (进货号, 产品名称, 数量, 当前库存, 已销数量, 传送标记) values (?, ?, ?, ?, 0, ?)"),
                  {number, u8("热轧板"), stock, stock, flag});
    }
    static void addSale(db::Connection &c, const QString &line, const QString &lot)
    {
        // The sale number is the line number without its last two characters, so line X000101
        // belongs to sale X0001. The quantity is fixed at 2, and the lot's own stock figures are
        // not changed here.
        c.execute(u8("insert into c_xs (销售调拨单号, 分录id, 销售调单, 进货单号, 调拨数量, 传送标记) values (?, 1, ?, ?, 2, 0)"),
                  {line.left(line.size() - 2), line, lot});
    }
    static void addPartner(db::Connection &c, const QString &name, const QString &code)
    {
        // The name comes first in the parameters but the code is bound first; addProduct takes its
        // code first.
        c.execute(u8("insert into t_yhda (用户编码, 用户名称, 性质) values (?, ?, '外')"), {code, name});
    }
    static void addProduct(db::Connection &c, const QString &code, const QString &name)
    {
        c.execute(u8("insert into pc_cp (编码, 名称, 属性) values (?, ?, 1)"), {code, name});
    }

    // branchBDatabase stays empty when the second branch is a file, and TearDown then has no
    // server database to drop for it.
    QString centralName, role, centralUrl, branchBDatabase;
    db::Connection admin, owner, central, centralB, branchB;
};

} // namespace exchangetest
