/*
 * Prints one page per job name without a printer and checks that it lands as a PDF in tmp under a
 * temporary home. Each case goes through begin, painting and finish in that order, then compares
 * the reported fate, path and message and reads the file back.
 */
#include "printing/printer.h"
#include "support/account_set_fixture.h"
#include "support/print/printing.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

class PrinterTest : public ::testing::Test {
protected:
    // Each test starts without the tmp folder, so printing has to work when it does not exist yet.
    void SetUp() override { ASSERT_TRUE(QDir(home_.path() + QStringLiteral("/tmp")).removeRecursively()); }
    testsupport::TempHome home_;
};

// Gives an empty string if pdftotext cannot start or finish, so the caller's search for the text
// fails.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST_F(PrinterTest, WithoutAPrinterPagesGoToAPdfInTmp)
{
    if (!testsupport::prints_to_stand_in())
        GTEST_SKIP() << "this desk prints";
    const struct {
        QString job;
        QString file;
    } cases[] = {
        {QStringLiteral("销售出库单"), QStringLiteral("销售出库单.pdf")},
        {QStringLiteral("../a/b"), QStringLiteral(".._a_b.pdf")}, // stays inside tmp/
    };
    for (const auto &c : cases) {
        printing::PrintRun run(c.job, {});
        ASSERT_TRUE(run.begin());
        const QString expected = home_.path() + QStringLiteral("/tmp/") + c.file;
        {
            // The painter's destructor ends painting at the closing brace, before finish() is
            // called on the run.
            QPainter painter;
            ASSERT_TRUE(painter.begin(&run.pages()));
            painter.drawText(QPointF(100, 100), QStringLiteral("page one"));
        }
        ASSERT_TRUE(run.finish());
        EXPECT_EQ(run.fate(), printing::PrintRun::Fate::StandIn);
        EXPECT_EQ(run.standInFile(), expected);
        EXPECT_EQ(run.message(), QStringLiteral("没有安装打印机，打印内容已保存到：\n") + expected);
        QFile pdf(expected);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        EXPECT_TRUE(pdf.read(5) == "%PDF-");
        EXPECT_TRUE(pdfText(expected).contains(QStringLiteral("page one")));
    }
}
