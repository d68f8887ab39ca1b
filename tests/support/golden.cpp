/*
 * Turns a grid into CSV text and compares it with a file kept under tests/. With
 * TREVANTA_GOLDEN_UPDATE=1 it writes that file instead and succeeds without comparing.
 */
#include "golden.h"

#include "platform/gui/flexgrid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

namespace {

// Quotes a field only when it holds a comma, quote or line break, or has outer white space that
// would be hard to see in the file. Inner quotes are doubled: 5" pipe becomes "5"" pipe".
QString csv_field(const QString &text)
{
    static const QString special = QStringLiteral(",\"\r\n");
    const bool quoted = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return special.contains(c); })
                        || text != text.trimmed();
    if (!quoted)
        return text;
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

QString grid_csv(const platform::FlexGrid &grid)
{
    QString out;
    for (int r = 0; r < grid.rows(); ++r) {
        QStringList fields;
        // Starts at 1, so column 0 is left out of the text, while rows are taken from 0.
        for (int c = 1; c < grid.cols(); ++c)
            fields << csv_field(grid.textMatrix(r, c));
        out += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return out;
}

::testing::AssertionResult matches_golden(const platform::FlexGrid &grid, const QString &goldenFile)
{
    const QString path = QStringLiteral(TREVANTA_SOURCE_DIR "/tests/") + goldenFile;
    const QString actual = grid_csv(grid);
    if (qEnvironmentVariable("TREVANTA_GOLDEN_UPDATE") == QLatin1String("1")) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(actual.toUtf8()) < 0)
            return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
        return ::testing::AssertionSuccess() << "written " << path.toStdString();
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure() << "no golden file " << path.toStdString()
                                             << " (TREVANTA_GOLDEN_UPDATE=1 writes it)";
    const QString expected = QString::fromUtf8(f.readAll());
    if (expected == actual)
        return ::testing::AssertionSuccess();
    const QStringList want = expected.split(QLatin1Char('\n'));
    const QStringList got = actual.split(QLatin1Char('\n'));
    qsizetype line = 0;
    while (line < want.size() && line < got.size() && want.at(line) == got.at(line))
        ++line;
    // value() gives an empty string past the end of a list, so a text that ran out first needs no
    // case of its own.
    return ::testing::AssertionFailure() << goldenFile.toStdString() << " differs at line " << line + 1
                                         << "\n  expected: " << want.value(line).toStdString()
                                         << "\n  actual:   " << got.value(line).toStdString()
                                         << "\n(TREVANTA_GOLDEN_UPDATE=1 rewrites it; review the diff)";
}

} // namespace testsupport
