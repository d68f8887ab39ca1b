/*
 * Works out where files live from the environment and from the place of the running executable.
 * The lookups for the program's own files take the first that applies of three: the home override,
 * an installed tree recognised by its folder layout, the executable's folder. The configuration
 * folder follows its own variables instead. Paths are worked out again at each call; the one thing
 * remembered is which user folders have been prepared. program_folder() and config_dir(), and
 * whatever calls them, can create folders, while their _path twins do not.
 */
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <mutex>

namespace platform {

namespace {

QString withoutTrailingSlash(QString path)
{
    // Stops at one character so that the root folder "/" survives; "/a//" becomes "/a".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// TREVANTA_INSTALL_BINDIR, _DATADIR, _PRINTDIR and _SYSCONFDIR: the
// package's layout below its prefix, set by the build from the variables its
// install rules use.

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Test executables run without an application object.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

QString homeOverride()
{
    return withoutTrailingSlash(qEnvironmentVariable("TREVANTA_HOME"));
}

// $XDG_DATA_HOME/trevanta; the variable counts only when it is absolute.
QString userDataFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // An empty path is not absolute, so an unset variable and a relative one take the same
    // fallback.
    if (!QDir::isAbsolutePath(base)) {
        QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty())
            home = QDir::homePath();
        base = home + QStringLiteral("/.local/share");
    }
    return withoutTrailingSlash(base) + QStringLiteral("/trevanta");
}

bool sameBytes(const QString &a, const QString &b)
{
    QFile left(a);
    QFile right(b);
    // A target that does not exist yet fails to open and counts as different, which is what makes
    // the caller copy it. Files of unequal size are told apart without reading them.
    if (!left.open(QIODevice::ReadOnly) || !right.open(QIODevice::ReadOnly) || left.size() != right.size())
        return false;
    return left.readAll() == right.readAll();
}

// The user's folder holds account sets: private to them. Its tmp/ gets the
// shipped pages and pictures, which the print program looks for beside its
// hand-off file; a newer package's copies replace older ones.
void prepareUserFolder(const QString &folder)
{
    static std::mutex guard;
    static QSet<QString> prepared;
    // Held until the copying is done, so a second thread asking for the same folder waits for a
    // filled one.
    const std::lock_guard<std::mutex> lock(guard);
    if (prepared.contains(folder))
        return;
    // Noted before the work: a folder gets one attempt per process, and later calls return early
    // even if a step failed.
    prepared.insert(folder);
    // Mode 700 is set only on a folder made here; one that already exists keeps the mode it has.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(folder + QStringLiteral("/work"));
    QDir().mkpath(folder + QStringLiteral("/tmp"));
    // This has to be shipped_folder(): program_folder() would come back into this function and
    // lock the same mutex again.
    const QDir shipped(shipped_folder() + QStringLiteral("/tmp"));
    for (const QString &name : shipped.entryList(QDir::Files)) {
        const QString target = folder + QStringLiteral("/tmp/") + name;
        if (sameBytes(shipped.filePath(name), target))
            continue;
        // QFile::copy() does not overwrite, so the old copy has to go first.
        QFile::remove(target);
        // The copy takes over the shipped file's mode, which may be read-only; mode 600 keeps it
        // private and lets its owner write it.
        if (QFile::copy(shipped.filePath(name), target))
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
}

} // namespace

QString installed_prefix()
{
    const QString folder = executableFolder();
    // The folder must end in the bin or the print folder, so the main program and the print
    // program find the same prefix. With "bin" as the first, /usr/bin leaves /usr. The data folder
    // must exist there as well, or a build folder that merely has a matching name would pass for
    // an installed tree.
    for (const char *below : {TREVANTA_INSTALL_BINDIR, TREVANTA_INSTALL_PRINTDIR}) {
        const QString suffix = QLatin1Char('/') + QLatin1String(below);
        if (!folder.endsWith(suffix))
            continue;
        const QString prefix = folder.left(folder.size() - suffix.size());
        if (QFileInfo(prefix + QLatin1Char('/') + QLatin1String(TREVANTA_INSTALL_DATADIR)).isDir())
            return prefix;
    }
    return {};
}

QString program_folder()
{
    const QString folder = program_folder_path();
    // Folders are prepared only for an installed tree without an override; in the other cases the
    // path goes back untouched.
    if (homeOverride().isEmpty() && !installed_prefix().isEmpty())
        prepareUserFolder(folder);
    return folder;
}

QString program_folder_path()
{
    if (const QString home = homeOverride(); !home.isEmpty())
        return home;
    if (!installed_prefix().isEmpty())
        return userDataFolder();
    return executableFolder();
}

QString shipped_folder()
{
    if (const QString home = homeOverride(); !home.isEmpty())
        return home;
    if (const QString prefix = installed_prefix(); !prefix.isEmpty())
        return prefix + QLatin1Char('/') + QLatin1String(TREVANTA_INSTALL_DATADIR);
    return executableFolder();
}

QString desk_settings_file()
{
    if (const QString home = homeOverride(); !home.isEmpty())
        return home + QStringLiteral("/defaults.ini");
    // cleanPath() resolves a ".." in the configured folder: /usr/../etc/trevanta/defaults.ini
    // becomes /etc/trevanta/defaults.ini.
    if (const QString prefix = installed_prefix(); !prefix.isEmpty())
        return QDir::cleanPath(prefix + QLatin1Char('/') + QLatin1String(TREVANTA_INSTALL_SYSCONFDIR)
                               + QStringLiteral("/defaults.ini"));
    return executableFolder() + QStringLiteral("/defaults.ini");
}

QString desk_settings_template()
{
    return shipped_folder() + QStringLiteral("/defaults.ini");
}

QString print_program_file()
{
    if (const QString home = homeOverride(); !home.isEmpty())
        return home + QStringLiteral("/print/print");
    if (const QString prefix = installed_prefix(); !prefix.isEmpty())
        return prefix + QLatin1Char('/') + QLatin1String(TREVANTA_INSTALL_PRINTDIR) + QStringLiteral("/print");
    return executableFolder() + QStringLiteral("/print/print");
}

QString config_dir()
{
    const QString dir = config_dir_path();
    QDir().mkpath(dir);
    return dir;
}

QString config_dir_path()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) {
        QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty())
            home = QDir::homePath();
        base = home + QStringLiteral("/.config");
    }
    return withoutTrailingSlash(base) + QStringLiteral("/trevanta");
}

QString registry_file()
{
    return registry_file(config_dir());
}

QString registry_file(const QString &folder)
{
    return folder + QStringLiteral("/registry.ini");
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
