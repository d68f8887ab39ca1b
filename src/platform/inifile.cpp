/*
 * Builds a one-section ini text in memory, then puts it on disk in a single replacement, so
 * another program reading the file finds the old text or the new one and not a mix. The section
 * name and the keys are checked while the text is built, before the folder or the file is touched,
 * so a refused name leaves the disk as it was. Values are cleaned instead of refused. The print
 * locator is one fixed use of the same writer.
 */
#include "platform/inifile.h"

#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace platform {

namespace {

// Characters that end or break a line for one reader or another.
bool breaks_line(QChar c)
{
    // Going by Unicode category catches more than CR and LF: NEL (U+0085) and tab are control
    // characters too, and U+2028 and U+2029 are the two separators.
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString without_line_breaks(QString value)
{
    value.removeIf(breaks_line);
    return value;
}

bool has_line_break(const QString &s)
{
    return std::any_of(s.begin(), s.end(), breaks_line);
}

} // namespace

bool write_ini_file(const QString &path, const QString &section, const IniLines &lines, QString *error)
{
    auto refuse = [&](const QString &what) {
        if (error)
            *error = QStringLiteral("Not written to %1: %2").arg(path, what);
        return false;
    };
    if (has_line_break(section) || section.contains(QLatin1Char(']')))
        return refuse(QStringLiteral("the section name holds a control character or \"]\"."));
    QByteArray text = "[" + section.toUtf8() + "]\r\n";
    for (const auto &[key, value] : lines) {
        if (key.isEmpty() || has_line_break(key) || key.contains(QLatin1Char('=')))
            return refuse(QStringLiteral("a key is empty or holds a control character or \"=\"."));
        text += key.toUtf8() + "=" + without_line_breaks(value).toUtf8() + "\r\n";
    }

    QDir().mkpath(QFileInfo(path).absolutePath());
    // Binary mode: the CR LF line ends are the format, not the platform's.
    QSaveFile file(path);
    // The order of the tests matters: after a failed open or a short write, commit() is not
    // reached, and QSaveFile drops its temporary file without touching the target.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool write_print_locator(QString *error)
{
    return write_ini_file(print_locator_file(), QStringLiteral("kqm"),
                          {{QStringLiteral("xpath"), program_folder() + QStringLiteral("/tmp/")}}, error);
}

} // namespace platform
