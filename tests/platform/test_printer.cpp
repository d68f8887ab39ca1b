/*
 * Checks that the default printer agrees with the printer list, and that a job without a usable
 * printer ends up as a PDF in the tmp directory of the test's home. The PDF is followed to its
 * end: a page is drawn, the file is opened, and pdftotext must find the text in it.
 */
#include "platform/gui/printer.h"
#include "support/account_set_fixture.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

class PrinterTest : public ::testing::Test {
protected:
    // Removing tmp first means that its later existence shows the printer code made it;
    // removeRecursively also succeeds when the directory is missing.
    void SetUp() override { ASSERT_TRUE(QDir(home_.path() + QStringLiteral("/tmp")).removeRecursively()); }
    testsupport::TempHome home_;
};

QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // A pdftotext that cannot start also ends here, and the empty result then fails the caller's
    // search for text.
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST_F(PrinterTest, DefaultNameAgreesWithTheList)
{
    const QStringList names = platform::printer_names();
    EXPECT_EQ(platform::has_printer(), !names.isEmpty());
    const QString def = platform::default_printer_name();
    if (!def.isEmpty()) {
        EXPECT_TRUE(names.contains(def));
    }
}

TEST_F(PrinterTest, WithoutAPrinterPagesGoToAPdfInTmp)
{
    const struct {
        QString printer;
        QString job;
        QString file;
    } cases[] = {
        {QString(), QStringLiteral("销售出库单"), QStringLiteral("销售出库单.pdf")},
        {QStringLiteral("No Such Printer"), QStringLiteral("report"), QStringLiteral("report.pdf")},
        {QString(), QStringLiteral("../a/b"), QStringLiteral(".._a_b.pdf")}, // stays inside tmp/
    };
    for (const auto &c : cases) {
        if (c.printer.isEmpty() && platform::has_printer())
            continue; // the default printer would take it
        const auto printer = platform::make_printer(c.printer, c.job);
        ASSERT_NE(printer, nullptr);
        const QString expected = home_.path() + QStringLiteral("/tmp/") + c.file;
        EXPECT_EQ(printer->outputFormat(), QPrinter::PdfFormat);
        EXPECT_EQ(platform::printer_output_file(*printer), expected);
        EXPECT_TRUE(QDir(home_.path() + QStringLiteral("/tmp")).exists());

        QPainter painter;
        ASSERT_TRUE(painter.begin(printer.get()));
        painter.drawText(QPointF(100, 100), QStringLiteral("page one"));
        // The PDF is complete only once the painter has ended, so this must come before the file
        // is read.
        painter.end();
        QFile pdf(expected);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        EXPECT_TRUE(pdf.read(5) == "%PDF-");
        EXPECT_TRUE(pdfText(expected).contains(QStringLiteral("page one")));
    }
}
