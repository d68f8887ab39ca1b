#include "platform/gui/fonts.h"

#include <QFont>
#include <QFontInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// The test program registers the faces at start, as both programs do.
TEST(ChineseFaces, PdfTextReadsBackAsPrintedInSimplifiedChineseFonts)
{
    // Characters whose Noto CJK glyphs double as Kangxi or supplement radicals.
    const QString text = QStringLiteral("日期金额人行页黑长见门 ABC123 P000100000007-0");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("faces.pdf"));
    const QStringList faces{QStringLiteral("宋体"), QStringLiteral("黑体"), QStringLiteral("楷体_GB2312")};
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        int y = 400;
        for (const QString &face : faces) {
            const QStringList substitutes = platform::chinese_face_substitutes(face);
            ASSERT_FALSE(substitutes.isEmpty()) << face.toStdString();
            const QFont font(face, 12);
            // A face of the same style, not whatever the system falls back to.
            EXPECT_EQ(QFontInfo(font).family(), substitutes.first()) << face.toStdString();
            painter.setFont(font);
            painter.drawText(200, y, text);
            y += 400;
        }
    }
    const QStringList lines = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                  .filter(QStringLiteral("ABC"));
    ASSERT_EQ(lines.size(), faces.size());
    for (const QString &line : lines)
        EXPECT_EQ(line.trimmed(), text) << line.toStdString();

    // No face falls back to the Japanese, Korean or traditional forms.
    const QString fonts = run(QStringLiteral("pdffonts"), {pdf});
    ASSERT_FALSE(fonts.isEmpty());
    for (const char *form : {"jp", "JP", "kr", "KR", "tc", "TC", "hk", "HK"})
        EXPECT_FALSE(fonts.contains(QLatin1String(form))) << form << "\n" << fonts.toStdString();
}
