// trevanta-accountset template FILE   make an empty account set (the build's Template/vq_data.dat)
// trevanta-accountset init-default    make the default account set when it is missing
//
// The administrator's password is never built in: init-default takes it from
// TREVANTA_ADMIN_PASSWORD or generates one and prints it once.
#include "db/connection.h"
#include "db/error.h"
#include "platform/paths.h"
#include "shell/accountset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: trevanta-accountset template FILE | init-default\n", stderr);
    return 2;
}

int makeDefault()
{
    const QString target = shell::default_account_set_path();
    if (QFileInfo::exists(target)) {
        std::printf("account set already present: %s\n", qPrintable(target));
        return 0;
    }
    const QString source = shell::template_account_set_path();
    if (!QFileInfo::exists(source)) {
        std::fprintf(stderr, "template missing: %s\n", qPrintable(source));
        return 1;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QString partial = target + QStringLiteral(".new");
    QFile::remove(partial);
    if (!QFile::copy(source, partial)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(partial));
        return 1;
    }
    platform::make_owner_only(partial);

    QString password = qEnvironmentVariable("TREVANTA_ADMIN_PASSWORD");
    const bool generated = password.isEmpty();
    if (generated)
        password = shell::generate_password();
    {
        db::Connection conn;
        conn.openFile(partial);
        if (!shell::set_admin_password(conn, password)) {
            std::fprintf(stderr, "the template has no administrator row\n");
            return 1;
        }
        conn.close();
    }
    if (!QFile::rename(partial, target)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
        return 1;
    }
    std::printf("made the default account set: %s\n", qPrintable(target));
    if (generated)
        std::printf("administrator login: %s   password (shown once): %s\n", shell::kAdminName, qPrintable(password));
    else
        std::printf("administrator login: %s   password: from TREVANTA_ADMIN_PASSWORD\n", shell::kAdminName);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() == 2 && args.at(0) == QLatin1String("template")) {
            shell::create_account_set(args.at(1));
            return 0;
        }
        if (args.size() == 1 && args.at(0) == QLatin1String("init-default"))
            return makeDefault();
    } catch (const db::Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return usage();
}
