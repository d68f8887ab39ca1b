#pragma once
// What the package suites share: the package scripts/package made of this
// build, and programs run as processes.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace packagetest {

inline const QString kBuild = QStringLiteral(TREVANTA_BUILD_DIR);
inline const QString kSource = QStringLiteral(TREVANTA_SOURCE_DIR);

struct Ran {
    int status = -1;
    QString out;
    QString err;
};

// Standard input is closed: a program that asks reads the end of it, as
// one started by a script or a management tool without a terminal does.
inline Ran run(const QString &program, const QStringList &args,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(), int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Ran r;
    if (!p.waitForStarted(10000)) {
        r.err = QStringLiteral("could not start ") + program;
        return r;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The package ctest made of this build (package.Make, into package-made/ of
// the build folder), or the one in `folder`; empty when there is none as new
// as the build's program.
inline QString package_file(const QString &folder = kBuild + QStringLiteral("/package-made"))
{
    const QFileInfoList found = QDir(folder).entryInfoList({QStringLiteral("trevanta_*_amd64.deb")}, QDir::Files, QDir::Time);
    if (found.isEmpty())
        return {};
    if (found.first().lastModified() < QFileInfo(kBuild + QStringLiteral("/trevanta")).lastModified())
        return {};
    return found.first().absoluteFilePath();
}

} // namespace packagetest
