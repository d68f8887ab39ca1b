/*
 * Checks that platform::write_ini_file turns down section and key names that would corrupt the
 * line-based syntax, sets an error text and leaves no file behind.
 */
#include "platform/inifile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(IniFile, SectionsAndKeysThatWouldBreakTheFormatAreRefused)
{
    QTemporaryDir dir;
    const struct {
        const char *name;
        QString section;
        QString key;
    } cases[] = {
        {"line end in the section", QStringLiteral("jfn\r\nWW=vx"), QStringLiteral("RY")},
        {"bracket in the section", QStringLiteral("jfn]x"), QStringLiteral("RY")},
        {"line end in a key", QStringLiteral("jfn"), QStringLiteral("RY\nWW")},
        {"equals sign in a key", QStringLiteral("jfn"), QStringLiteral("WW=vx")},
        {"empty key", QStringLiteral("jfn"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes to its own path, so a file left by one case cannot disturb the check of
        // the next.
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        QString error;
        EXPECT_FALSE(platform::write_ini_file(path, c.section, {{c.key, QStringLiteral("x")}}, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(path));
    }
}
