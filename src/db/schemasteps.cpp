/*
 * Builds the ordered list of schema steps from the program's resources and reads the version a set
 * has stored. schema_steps pairs schema and seed scripts by the number that starts their file
 * names; the latest version and the newer-set error are derived from that list. Only the name
 * pattern is kept between calls, so asking for the latest version reads the scripts again.
 */
#include "db/schemasteps.h"

#include "db/dialect.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

namespace db {

namespace {

QString readResource(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace

QList<SchemaStep> schema_steps()
{
    static const QRegularExpression numbered(QStringLiteral(R"(^(\d+)-.*\.sql$)"));
    // Keyed by number, so the steps come out in numeric order even where names sort otherwise
    // ("10-b.sql" before "9-a.sql"); latest_schema_version takes the last.
    QMap<int, SchemaStep> steps;
    const QString schemaDir = QStringLiteral(":/accountset/schema");
    for (const QString &file : QDir(schemaDir).entryList(QDir::Files, QDir::Name)) {
        const auto m = numbered.match(file);
        if (!m.hasMatch())
            continue;
        SchemaStep s;
        s.number = m.captured(1).toInt();
        s.name = file.left(file.size() - 4);
        s.schemaSql = readResource(schemaDir + QLatin1Char('/') + file);
        steps.insert(s.number, s);
    }
    const QString seedDir = QStringLiteral(":/accountset/seed");
    for (const QString &file : QDir(seedDir).entryList(QDir::Files, QDir::Name)) {
        const auto m = numbered.match(file);
        if (!m.hasMatch())
            continue;
        const int n = m.captured(1).toInt();
        // Checked first because steps[n] would create a step numbered 0 for a seed that has no
        // schema script.
        if (steps.contains(n))
            steps[n].seedSql = readResource(seedDir + QLatin1Char('/') + file);
    }
    return steps.values();
}

Error newer_set_error(int version)
{
    return Error(Cause::TooNew, QStringLiteral("帐套的版本（%1）比本程序新（%2），请使用新版本的程序。")
                                    .arg(version)
                                    .arg(latest_schema_version()));
}

int latest_schema_version()
{
    const auto steps = schema_steps();
    return steps.isEmpty() ? 0 : steps.last().number;
}

int schema_version(Connection &conn)
{
    return dialect::stored_version(conn);
}

} // namespace db
