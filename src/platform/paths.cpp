#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QString program_folder()
{
    const QString home = qEnvironmentVariable("TREVANTA_HOME");
    if (!home.isEmpty())
        return withoutTrailingSlash(home);
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Test executables run without an application object.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

QString config_dir()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) {
        QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty())
            home = QDir::homePath();
        base = home + QStringLiteral("/.config");
    }
    const QString dir = withoutTrailingSlash(base) + QStringLiteral("/trevanta");
    QDir().mkpath(dir);
    return dir;
}

QString registry_file()
{
    return config_dir() + QStringLiteral("/registry.ini");
}

QString print_locator_file()
{
    return config_dir() + QStringLiteral("/kqm.ini");
}

QString native_path(QString windowsStylePath)
{
    return windowsStylePath.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool make_owner_only(const QString &path)
{
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace platform
