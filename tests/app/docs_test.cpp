// The project's notes point at files and at sections of other notes; a
// pointer that leads nowhere sends a reader looking for what is not there.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

const QString kSource = QStringLiteral(TREVANTA_SOURCE_DIR);

QStringList notes()
{
    QStringList files;
    QDirIterator it(kSource, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(kSource).relativeFilePath(path);
        if (relative.startsWith(QLatin1String("build")) || relative.startsWith(QLatin1Char('.')))
            continue;
        files << relative;
    }
    files.sort();
    return files;
}

QString read(const QString &relative)
{
    QFile file(kSource + QLatin1Char('/') + relative);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A path as the notes write it: from the top of the tree, from src/ (an
// include path), or from the note's own folder.
QStringList bases(const QString &note)
{
    return {QString(), QStringLiteral("src/"), QFileInfo(note).path() + QLatin1Char('/')};
}

// `money.*` names a stem: some file of the folder begins with it. NNN
// stands for a step's number.
bool leadsSomewhere(const QString &note, const QString &path)
{
    if (path.contains(QLatin1String("NNN")))
        return true;
    for (const QString &base : bases(note)) {
        const QFileInfo info(kSource + QLatin1Char('/') + base + path);
        if (info.exists())
            return true;
        if (!QDir(info.path()).entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

// A section is a heading, or a bullet that opens with its name.
bool hasSection(const QString &text, const QString &section)
{
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString plain = line.trimmed();
        if ((plain.startsWith(QLatin1Char('#')) || plain.startsWith(QLatin1String("- ")))
            && plain.mid(plain.indexOf(QLatin1Char(' ')) + 1).startsWith(section))
            return true;
    }
    return false;
}

TEST(Notes, EveryPathTheyNameIsThere)
{
    static const QRegularExpression path(
        QStringLiteral(R"((?<![\w/.$~-])((?:src|tests|bench|docs|db|scripts|packaging|config)/[\w./-]*[\w]))"));
    QStringList missing;
    for (const QString &note : notes()) {
        auto it = path.globalMatch(read(note));
        while (it.hasNext()) {
            const QString p = it.next().captured(1);
            if (!leadsSomewhere(note, p))
                missing << note + QStringLiteral(": ") + p;
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

TEST(Notes, EverySectionTheyNameIsThere)
{
    // `some/README.md, "Section"` or `some/README.md ("Section")`.
    static const QRegularExpression pointer(QStringLiteral(R"re(([\w./-]+\.md)\)?,?\s*\(?"([^"\n]{2,60})")re"));
    QStringList missing;
    for (const QString &note : notes()) {
        auto it = pointer.globalMatch(read(note));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const QString target = m.captured(1);
            QString text;
            for (const QString &base : bases(note))
                if (text.isEmpty())
                    text = read(base + target);
            if (text.isEmpty())
                missing << note + QStringLiteral(": ") + target;
            else if (!hasSection(text, m.captured(2)))
                missing << note + QStringLiteral(": ") + target + QStringLiteral(", \"") + m.captured(2) + QLatin1Char('"');
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

} // namespace
