#include "platform/settings.h"

#include "platform/paths.h"

#include "program_defaults.h"

#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>

#include <QSet>

#include <mutex>
#include <optional>

namespace platform {

namespace {

constexpr auto kSettingsApp = "orbane";

QString settingsFile()
{
    return config_dir() + QLatin1Char('/') + QLatin1String(kSettingsApp) + QStringLiteral(".ini");
}

QString settingsKey(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

// Read by hand rather than through QSettings: its ini reader cuts values at
// ';' and splits them at ',', and the connection string and passwords hold
// both. A value may be wrapped in double quotes, which are dropped. Lines
// starting with ';' or '#' are comments, a setting shown commented out too.
struct IniEntry {
    QString key; // "group/name", or "name" outside any group
    QString value;
};

QList<IniEntry> iniEntries(const QString &text)
{
    QList<IniEntry> entries;
    QString group;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2).trimmed();
            if (group.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
                group.clear();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        const QString name = line.left(eq).trimmed();
        entries.append({group.isEmpty() ? name : group + QLatin1Char('/') + name, value});
    }
    return entries;
}

std::optional<QString> valueIn(const QList<IniEntry> &entries, const QString &key)
{
    std::optional<QString> found;
    for (const IniEntry &e : entries)
        if (e.key == key)
            found = e.value; // the last one wins, as in any ini reader
    return found;
}

std::optional<QString> iniValue(const QString &path, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    return valueIn(iniEntries(utf8(file.readAll())), key);
}

// The program's own defaults, read once from the built-in text.
const QList<IniEntry> &programDefaults()
{
    static const QList<IniEntry> entries = iniEntries(QString::fromUtf8(kProgramDefaults));
    return entries;
}

} // namespace

QString get_setting(const QString &section, const QString &key, const QString &defaultValue)
{
    QSettings store(settingsFile(), QSettings::IniFormat);
    return store.value(settingsKey(section, key), defaultValue).toString();
}

void save_setting(const QString &section, const QString &key, const QString &value)
{
    QSettings store(settingsFile(), QSettings::IniFormat);
    store.setValue(settingsKey(section, key), value);
    store.sync();
}

namespace {

// The user's overrides hold server passwords: whoever made the file, only its
// owner may read it. Checked once per file a run reads.
void keepOwnerOnly(const QString &path)
{
    static std::mutex guard;
    static QSet<QString> checked;
    const std::lock_guard<std::mutex> lock(guard);
    if (checked.contains(path))
        return;
    checked.insert(path);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (QFile::exists(path) && (QFile::permissions(path) & others))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// "name =" at the start of a line, after the ';' of a commented-out one.
bool namesSetting(QString line, const QString &name, bool commented)
{
    if (commented) {
        if (!line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1String(";;")))
            return false;
        line = line.mid(1).trimmed();
    } else if (line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) {
        return false;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq > 0 && line.left(eq).trimmed() == name;
}

} // namespace

QString desk_value(const QString &key)
{
    if (auto chosen = iniValue(desk_settings_file(), key))
        return *chosen;
    return program_default(key);
}

QString program_default(const QString &key)
{
    return valueIn(programDefaults(), key).value_or(QString());
}

QStringList program_setting_keys()
{
    QStringList keys;
    for (const IniEntry &e : programDefaults())
        if (!keys.contains(e.key))
            keys << e.key;
    return keys;
}

bool set_desk_value(const QString &key, const QString &value)
{
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    const QString wantedGroup = slash < 0 ? QString() : key.left(slash);
    const QString wantedName = slash < 0 ? key : key.mid(slash + 1);
    const QString line = wantedName + QStringLiteral("=\"") + value + QLatin1Char('"');

    const QString path = desk_settings_file();
    QString text;
    for (const QString &from : {path, desk_settings_template()}) {
        QFile file(from);
        if (file.open(QIODevice::ReadOnly)) {
            text = QString::fromUtf8(file.readAll());
            break;
        }
    }
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QString group;
    qsizetype groupEnd = -1; // the line after the wanted group's last line
    qsizetype chosen = -1;   // the wanted setting's line
    qsizetype shown = -1;    // its default's, commented out
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString t = lines.at(i).trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            group = t.mid(1, t.size() - 2).trimmed();
            if (group == wantedGroup)
                groupEnd = i + 1;
            continue;
        }
        if (group != wantedGroup)
            continue;
        if (!t.isEmpty())
            groupEnd = i + 1;
        if (namesSetting(t, wantedName, false))
            chosen = i;
        else if (shown < 0 && namesSetting(t, wantedName, true))
            shown = i;
    }
    if (chosen >= 0)
        lines[chosen] = line;
    else if (shown >= 0)
        lines[shown] = line;
    else if (groupEnd < 0)
        lines << QString() << QLatin1Char('[') + wantedGroup + QLatin1Char(']') << line;
    else
        lines.insert(groupEnd, line);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return out.commit();
}

QString config_value(const QString &key)
{
    // Read where it is: a desk without its settings folder has no own value,
    // and a lookup makes no folder.
    const QString own = config_dir_path() + QStringLiteral("/trevanta.conf");
    keepOwnerOnly(own);
    if (auto user = iniValue(own, key))
        return *user;
    return desk_value(key);
}

int config_number(const QString &key, int minimum, int fallback)
{
    for (const QString &text : {config_value(key), program_default(key)}) {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (ok && v >= minimum)
            return v;
    }
    return fallback;
}

} // namespace platform
