#pragma once
// A desk with its default account set open through data source vq, the
// shipped connection string, a template to make sets from and the settings
// key: what the options' switch, the start and the account-set tool work on.
#include "account_set_fixture.h"
#include "staff_rows.h"

#include "db/connection.h"
#include "platform/paths.h"
#include "shell/sets/accountset.h"
#include "shell/options.h"
#include "shell/startup.h"

#include <QFile>

namespace shelltest {

class AccountSetsTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // The main connection is reopened with the shipped connection string.
        ASSERT_NO_FATAL_FAILURE(testsupport::shipped_program_folder());
    }

    QString previous() const { return shell::default_account_set_path(); }

    static QByteArray bytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A new account set holding one user who may sign in.
    QString newAccountSetWithUser()
    {
        const QString path = platform::program_folder() + QStringLiteral("/work/second.dat");
        shell::create_account_set_from_template(path, QStringLiteral("张三"));
        db::Connection other;
        other.openFile(path);
        testsupport::add_staff(other, 20, QStringLiteral("zhou"), QStringLiteral("周七"), QStringLiteral("pw"));
        testsupport::add_rights(other, QStringLiteral("020"), QStringLiteral(".2001/"));
        other.close();
        return path;
    }
};

} // namespace shelltest
