#pragma once
// The ledger's edges: a desk that saves as an engine does, stops as a kill
// or a power cut stops it, and starts again; what the next start is told.
#include "account_set_fixture.h"
#include "ledger_tellings.h"

#include "db/connection.h"
#include "ledger/ledger.h"
#include "ledger/marks.h"
#include "platform/endrequest.h"
#include "shell/writes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace ledgertest {

inline QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

class LedgerEdges : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        conn().useSaveMarks();
        ledger::open_set(conn());
    }
    void TearDown() override
    {
        platform::forget_end_request();
        ledger::close();
        AccountSetTest::TearDown();
    }

public:
    // The steps the cases' table takes.
    using AccountSetTest::conn;
    // A save as an engine makes one, storing document `number`; `stored`
    // false: the engine refuses and nothing is stored.
    db::Outcome save(const QString &number, bool stored = true)
    {
        return shell::run_write(conn(), {u8("进货单没有能够保存，请重做！%1")}, [&] {
            conn().execute(u8("insert into pc_fk (分库名称, ccf) values (?, 1)"), {number});
            if (!stored)
                return db::Outcome::refused(u8("不保存"));
            db::Outcome saved = db::Outcome::done();
            saved.numbered(number);
            return saved;
        });
    }
    // The clerk read every answer given so far.
    static void read() { ledger::answers_shown(ledger::answers_given()); }
    QByteArray disk()
    {
        QFile f(ledger::own_record(conn()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The program stops and the disk holds `bytes` as its record: a kill
    // (the record as it is) or a power cut (as it was before the last notes).
    void stop(const QByteArray &bytes)
    {
        const QString path = ledger::own_record(conn());
        ASSERT_FALSE(path.isEmpty());
        ledger::close();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void startAgain()
    {
        ledger::close();
        conn().close();
        conn().open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
        conn().useSaveMarks();
        ledger::open_set(conn());
    }
    QStringList tellings() { return testsupport::ledger_tellings(conn()); }
    // Saved `daysAgo` by the database's own clock.
    void ageMarks(int daysAgo)
    {
        conn().execute(QStringLiteral("update 保存标记 set 保存时间 = ?"),
                       {QDateTime::currentDateTimeUtc().addDays(-daysAgo).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))});
    }
    // Another program's run: the process draws a series of its own.
    void anotherRun()
    {
        ledger::close();
        ledger::draw_series_for_tests();
        startAgain();
    }
    // Rows of the set's table of marks whose code matches `like`.
    int marks(const QString &like) { return count(QStringLiteral("select 标记码 from 保存标记 where 标记码 like ?"), {like}); }
    void forgetAll()
    {
        ledger::close();
        conn().execute(QStringLiteral("delete from 保存标记"));
        QDir(ledger::records_folder()).removeRecursively();
    }
};

} // namespace ledgertest
