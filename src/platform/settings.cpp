#include "platform/settings.h"

#include "platform/paths.h"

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
// both. A value may be wrapped in double quotes, which are dropped.
std::optional<QString> iniValue(const QString &path, const QString &key)
{
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    const QString wantedGroup = slash < 0 ? QString() : key.left(slash);
    const QString wantedName = slash < 0 ? key : key.mid(slash + 1);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(file.readAll());

    QString group;
    std::optional<QString> found;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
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
        if (eq <= 0 || group != wantedGroup || line.left(eq).trimmed() != wantedName)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        found = value; // the last one wins, as in any ini reader
    }
    return found;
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

QString shippedFile()
{
    return shipped_settings_file();
}

} // namespace

QString shipped_value(const QString &key)
{
    return iniValue(shippedFile(), key).value_or(QString());
}

bool set_shipped_value(const QString &key, const QString &value)
{
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    const QString wantedGroup = slash < 0 ? QString() : key.left(slash);
    const QString wantedName = slash < 0 ? key : key.mid(slash + 1);
    const QString line = wantedName + QStringLiteral("=\"") + value + QLatin1Char('"');

    QString text;
    {
        QFile file(shippedFile());
        if (file.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(file.readAll());
    }
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QString group;
    qsizetype groupEnd = -1; // the line after the wanted group's last line
    bool replaced = false;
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
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        if (eq > 0 && !t.startsWith(QLatin1Char(';')) && !t.startsWith(QLatin1Char('#'))
            && t.left(eq).trimmed() == wantedName) {
            lines[i] = line;
            replaced = true;
        }
    }
    if (!replaced) {
        if (groupEnd < 0) {
            lines << QString() << QLatin1Char('[') + wantedGroup + QLatin1Char(']') << line;
        } else {
            lines.insert(groupEnd, line);
        }
    }
    QSaveFile out(shippedFile());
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
    if (auto shipped = iniValue(shippedFile(), key))
        return *shipped;
    return {};
}

} // namespace platform
