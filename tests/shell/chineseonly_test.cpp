// The clerk reads Chinese only: whatever the database or its driver said,
// in whatever language, goes to the log and the error record, never into
// the box.
#include "account_set_fixture.h"
#include "scripted_prompt.h"

#include "db/connection.h"
#include "db/error.h"
#include "kit/formkit.h"
#include "shell/writes.h"

#include <QSqlError>

namespace {

// Words no Chinese text of the program holds.
const QString kDriverWords = QStringLiteral("could not receive data from server: Connection timed out");

bool holdsLatinWord(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{4,}"));
    return text.contains(word);
}

// Every kind of driver failure the layer tells: its own words in the box,
// the driver's in the log.
TEST(ChineseOnly, EveryDriverFailureIsToldInTheLayersWords)
{
    struct Case {
        const char *code;
        db::Cause cause;
    };
    const Case cases[] = {
        {"", db::Cause::Other},              // no code at all
        {"P0001", db::Cause::Other},         // a trigger's or function's refusal
        {"25006", db::Cause::Other},         // a read-only session
        {"53100", db::Cause::Other},         // the server's disk is full
        {"40001", db::Cause::Other},         // another writer in the way
        {"55P03", db::Cause::LockTimeout},   // a lock waited for too long
        {"11", db::Cause::Damaged},          // SQLite: a damaged page
        {"13", db::Cause::Other},            // SQLite: a full disk
    };
    for (const Case &c : cases) {
        const db::Error e(QStringLiteral("SQL 语句执行失败。"),
                          QSqlError(kDriverWords, QStringLiteral("QPSQL: Unable to create query"), QSqlError::StatementError,
                                    QString::fromLatin1(c.code)));
        EXPECT_EQ(e.cause(), c.cause) << c.code;
        EXPECT_FALSE(holdsLatinWord(e.text())) << c.code << ": " << e.text().toStdString();
        EXPECT_FALSE(holdsLatinWord(db::error_text(e))) << c.code;
        if (c.cause != db::Cause::LockTimeout) { // its words tell the clerk nothing, nor the log
            EXPECT_TRUE(e.logged().contains(kDriverWords)) << c.code;
        }
    }
    // The words of a failure told by its cause, and of an exception not the layer's.
    const db::Error lost(db::Cause::ConnectionLost, db::lost_connection_text(false), kDriverWords);
    EXPECT_FALSE(holdsLatinWord(lost.text()));
    EXPECT_TRUE(lost.logged().contains(kDriverWords));
    EXPECT_EQ(db::error_text(std::runtime_error("source stock card gone")), QString::fromUtf8(db::kProgramFault));
    EXPECT_EQ(db::logged_text(std::runtime_error("source stock card gone")), QStringLiteral("source stock card gone"));
}

class ChineseOnlyWrite : public testsupport::AccountSetTest {};

// A save the database refuses in English, with and without a "%1" for the
// database's words: the box holds the program's words, the error record
// and the outcome's log words the driver's.
TEST_F(ChineseOnlyWrite, ASaveRefusedInEnglishIsToldInChinese)
{
    signIn();
    refuse(QStringLiteral("before insert"), QStringLiteral("pc_cd"), kDriverWords);
    for (const QString &text : {QStringLiteral("产地没有保存，请重做！"), QStringLiteral("%1")}) {
        prompt->get().shown.clear();
        const db::Outcome r = shell::run_write(conn(), {text, {}, platform::Icon::Critical, QStringLiteral("产地保存")}, [&] {
            conn().execute(QStringLiteral("insert into pc_cd (产地, jc) values (?, ?)"),
                           {QStringLiteral("鞍山"), QStringLiteral("as")});
            return db::Outcome::done();
        });
        ASSERT_EQ(r.kind, db::Outcome::Kind::Failed);
        EXPECT_TRUE(r.driverWords.contains(kDriverWords)) << r.driverWords.toStdString();
        shell::kit::show_outcome(r);
        ASSERT_EQ(prompt->get().shown.size(), 1);
        const QString box = prompt->get().shown.first().text;
        EXPECT_FALSE(box.isEmpty());
        EXPECT_FALSE(holdsLatinWord(box)) << box.toStdString();
        EXPECT_EQ(count(QStringLiteral("select * from rz where 功能 = ? and 号码 like ?"),
                        {QStringLiteral("产地保存"), QStringLiteral("%Connection timed out%")}),
                  1)
            << text.toStdString();
        conn().execute(QStringLiteral("delete from rz"));
    }
}

} // namespace
