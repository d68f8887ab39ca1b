#include "platform/inifile.h"

#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

bool write_ini_file(const QString &path, const QString &section, const IniLines &lines, QString *error)
{
    QByteArray text = "[" + section.toUtf8() + "]\r\n";
    for (const auto &[key, value] : lines)
        text += key.toUtf8() + "=" + value.toUtf8() + "\r\n";

    QDir().mkpath(QFileInfo(path).absolutePath());
    // Binary mode: the CR LF line ends are the format, not the platform's.
    QSaveFile file(path);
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
