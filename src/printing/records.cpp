#include "printing/records.h"

#include "platform/paths.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>

namespace printing::records {

namespace {

constexpr qint64 kMostBytes = 64 * 1024;
const QByteArray kOwnerEnding = ".owner";
const QByteArray kRecordEnding = ".job";

// The folder, opened once without following a link, and this program's
// lock in it, made under a name of its own, locked, then given its name:
// nobody sees it unlocked.
struct Folder {
    std::mutex mutex;
    int fd = -1;
    int lock = -1;
    QByteArray owner;
    bool tried = false;

    bool open()
    {
        if (tried)
            return fd >= 0 && lock >= 0;
        tried = true;
        const QByteArray path = QFile::encodeName(platform::program_folder() + QStringLiteral("/printjobs"));
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        owner = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        const QByteArray making = owner + ".making";
        lock = ::openat(fd, making.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lock < 0)
            return false;
        if (::flock(lock, LOCK_EX) != 0 || ::renameat(fd, making.constData(), fd, QByteArray(owner + kOwnerEnding).constData()) != 0) {
            ::unlinkat(fd, making.constData(), 0);
            ::close(lock);
            lock = -1;
            return false;
        }
        return true;
    }
};

Folder &folder()
{
    static auto *f = new Folder; // followers left running at the end may still reach it
    return *f;
}

QByteArray file_of(const QByteArray &owner, const QString &key, const QByteArray &ending)
{
    return owner + '-' + key.toLatin1() + ending;
}

QByteArray text_of(const Record &r)
{
    QByteArray text;
    const auto line = [&](const char *name, const QString &value) {
        text += QByteArray(name) + '=' + QUrl::toPercentEncoding(value) + '\n';
    };
    line("key", r.key);
    line("server", r.server);
    line("queue", r.queue);
    line("name", r.name);
    line("document", r.document);
    line("notMarked", r.notMarked);
    line("id", QString::number(r.id));
    line("documentSent", r.documentSent ? QStringLiteral("1") : QStringLiteral("0"));
    line("toldUnsure", r.toldUnsure ? QStringLiteral("1") : QStringLiteral("0"));
    line("cancel", r.cancel ? QStringLiteral("1") : QStringLiteral("0"));
    line("ended", r.ended);
    return text;
}

std::optional<Record> record_of(const QByteArray &text)
{
    Record r;
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype at = line.indexOf('=');
        if (at <= 0)
            continue;
        const QByteArray name = line.left(at);
        const QString value = QUrl::fromPercentEncoding(line.mid(at + 1));
        if (name == "key")
            r.key = value;
        else if (name == "server")
            r.server = value;
        else if (name == "queue")
            r.queue = value;
        else if (name == "name")
            r.name = value;
        else if (name == "document")
            r.document = value;
        else if (name == "notMarked")
            r.notMarked = value;
        else if (name == "id")
            r.id = value.toInt();
        else if (name == "documentSent")
            r.documentSent = value == QLatin1String("1");
        else if (name == "toldUnsure")
            r.toldUnsure = value == QLatin1String("1");
        else if (name == "cancel")
            r.cancel = value == QLatin1String("1");
        else if (name == "ended")
            r.ended = value;
    }
    // A key names a file: hexadecimal digits only.
    static const QByteArray hex = "0123456789abcdef";
    if (r.key.isEmpty() || r.key.size() > 32 || r.queue.isEmpty() || r.name.isEmpty())
        return std::nullopt;
    for (const QChar c : std::as_const(r.key))
        if (!hex.contains(char(c.unicode() < 128 ? c.unicode() : 0)))
            return std::nullopt;
    return r;
}

// A regular file of the folder, read whole, never through a link.
std::optional<QByteArray> read_at(int dir, const QByteArray &name)
{
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st = {};
    QByteArray text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMostBytes) {
        text.resize(qsizetype(st.st_size));
        const ssize_t n = ::read(fd, text.data(), size_t(text.size()));
        text.resize(n < 0 ? 0 : qsizetype(n));
    }
    ::close(fd);
    return text;
}

} // namespace

bool keep(const Record &record)
{
    Folder &f = folder();
    const std::lock_guard<std::mutex> lock(f.mutex);
    if (!f.open())
        return false;
    const QByteArray making = file_of(f.owner, record.key, ".new");
    ::unlinkat(f.fd, making.constData(), 0);
    const int fd = ::openat(f.fd, making.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray text = text_of(record);
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
    ::close(fd);
    if (!written || ::renameat(f.fd, making.constData(), f.fd, file_of(f.owner, record.key, kRecordEnding).constData()) != 0) {
        ::unlinkat(f.fd, making.constData(), 0);
        return false;
    }
    return true;
}

void forget(const QString &key)
{
    Folder &f = folder();
    const std::lock_guard<std::mutex> lock(f.mutex);
    if (f.open())
        ::unlinkat(f.fd, file_of(f.owner, key, kRecordEnding).constData(), 0);
}

std::vector<Record> take_over()
{
    std::vector<Record> taken;
    Folder &f = folder();
    const std::lock_guard<std::mutex> lock(f.mutex);
    if (!f.open())
        return taken;
    const int listed = ::dup(f.fd);
    DIR *dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return taken;
    }
    QList<QByteArray> names;
    ::rewinddir(dir);
    while (const dirent *e = ::readdir(dir))
        names << QByteArray(e->d_name);
    ::closedir(dir);

    // Owners whose lock is free have ended; each is taken by one program.
    QSet<QByteArray> alive, ended;
    QList<int> held;
    for (const QByteArray &name : std::as_const(names)) {
        if (!name.endsWith(kOwnerEnding))
            continue;
        const QByteArray owner = name.chopped(kOwnerEnding.size());
        if (owner == f.owner)
            continue;
        const int fd = ::openat(f.fd, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st = {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ended << owner;
            held << fd;
            continue;
        }
        alive << owner;
        if (fd >= 0)
            ::close(fd);
    }
    for (const QByteArray &name : std::as_const(names)) {
        const qsizetype dash = name.indexOf('-');
        if (dash <= 0 || !(name.endsWith(kRecordEnding) || name.endsWith(".new")))
            continue;
        const QByteArray owner = name.left(dash);
        // A record whose owner's lock is gone was left by a program that
        // ended while another took it over, or before it kept a lock.
        if (owner == f.owner || alive.contains(owner)
            || (!ended.contains(owner) && names.contains(owner + kOwnerEnding)))
            continue;
        if (name.endsWith(".new")) {
            ::unlinkat(f.fd, name.constData(), 0);
            continue;
        }
        const std::optional<QByteArray> text = read_at(f.fd, name);
        const std::optional<Record> r = text ? record_of(*text) : std::nullopt;
        if (!r) {
            ::unlinkat(f.fd, name.constData(), 0);
            continue;
        }
        if (::renameat(f.fd, name.constData(), f.fd, file_of(f.owner, r->key, kRecordEnding).constData()) == 0)
            taken.push_back(*r);
    }
    for (const QByteArray &owner : std::as_const(ended))
        ::unlinkat(f.fd, QByteArray(owner + kOwnerEnding).constData(), 0);
    for (int fd : std::as_const(held))
        ::close(fd);
    return taken;
}

} // namespace printing::records
