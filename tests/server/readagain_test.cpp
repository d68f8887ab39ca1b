// The windows a clerk opens after the server restarted read their lists
// without a box: the read that meets the ended session connects again and
// runs once more, whichever list, report or lookup it is.
#include "server_desk.h"

#include "scripted_prompt.h"

#include "inventory/forms/register.h"
#include "purchasing/forms/register.h"
#include "reports/forms/register.h"
#include "sales/forms/register.h"
#include "kit/formregistry.h"

#include <QApplication>

namespace servertest {
namespace {

class ReadAgain : public ServerDesk {
protected:
    void SetUp() override
    {
        ServerDesk::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        shell::FormRegistry::instance().clear();
        purchasing::register_purchasing_forms();
        sales::register_sales_forms();
        reports::register_reports_forms();
        inventory::register_inventory_forms();
        shell::app().login.rightsList = QStringLiteral("2001/2008/2103/2104/2106/2310/1005/");
    }
    void TearDown() override
    {
        shell::FormRegistry::instance().closeAll();
        shell::FormRegistry::instance().clear();
        ServerDesk::TearDown();
    }
};

TEST_F(ReadAgain, ListWindowsOpenedAfterARestartReadWithoutABox)
{
    // 本月进货, 销售单维护, 本月销售, 销售单审核, then windows that read so already.
    const char *const forms[] = {"qm_month_jh", "c_xs_xg", "qm_month_xs", "c_xs_sh", "c_cgd", "c_rkd"};
    for (const char *name : forms) {
        SCOPED_TRACE(name);
        const int losses = conn().losses();
        server.stop("fast");
        ASSERT_TRUE(server.startAgain());
        ScopedPrompt prompt;
        QWidget *w = shell::FormRegistry::instance().open(QString::fromLatin1(name), shell::OpenMode::Modeless);
        ASSERT_NE(w, nullptr);
        QCoreApplication::processEvents();
        for (const ScriptedPrompt::Shown &box : prompt->shown)
            ADD_FAILURE() << box.text.toStdString();
        EXPECT_EQ(conn().losses(), losses + 1) << "the window read nothing from the restarted server";
        EXPECT_FALSE(conn().lost());
        shell::FormRegistry::instance().closeAll();
    }
}

} // namespace
} // namespace servertest
