#pragma once
// Files that stand where an account set should: another program's SQLite
// database, and what a test compares of a file it must leave untouched.
#include "db/connection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace testsupport {

// A SQLite database of another program: one table of its own, in the journal
// mode that program chose.
inline void write_other_programs_database(const QString &path, const QString &journalMode = QStringLiteral("delete"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    db::Connection c;
    c.createFile(path);
    c.execute(QStringLiteral("pragma journal_mode=") + journalMode);
    c.execute(QStringLiteral("create table orders (id integer primary key, item text)"));
    c.execute(QStringLiteral("insert into orders (item) values ('Mesa Fabrication')"));
    c.close();
}

// The file's SHA-256, or a mark that it could not be read.
inline QByteArray file_hash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// The files SQLite may make beside a database.
inline QStringList files_beside(const QString &path)
{
    QStringList found;
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        if (QFileInfo::exists(path + QLatin1String(suffix)))
            found << QLatin1String(suffix);
    return found;
}

} // namespace testsupport
