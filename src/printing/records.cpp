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
#include <cstdlib>
#include <mutex>
#include <optional>

namespace printing::records {

namespace {

constexpr qint64 kMostBytes = 64 * 1024;
const QByteArray kOwnerEnding = ".owner";
const QByteArray kRecordEnding = ".job";
const QByteArray kMakingEnding = ".making";

QByteArray new_owner()
{
    return QByteArray::number(QRandomGenerator::system()->generate64(), 16);
}

// The owner's lock made, locked and only then given its name, so nobody
// sees it unlocked: a file without a name where the file system makes one,
// else one under a name of its own first.
int made_lock(int dir, const QByteArray &owner)
{
    const QByteArray name = owner + kOwnerEnding;
    int lock = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (lock >= 0) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(lock);
        if (::flock(lock, LOCK_EX) == 0
            && ::linkat(AT_FDCWD, self.constData(), dir, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return lock;
        ::close(lock);
    }
    const QByteArray making = owner + kMakingEnding;
    lock = ::openat(dir, making.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0)
        return -1;
    if (::flock(lock, LOCK_EX) != 0 || ::renameat(dir, making.constData(), dir, name.constData()) != 0) {
        ::unlinkat(dir, making.constData(), 0);
        ::close(lock);
        return -1;
    }
    return lock;
}

// The folder, opened once without following a link, and this program's
// lock in it, which it gives up at a normal end; a program that dies
// leaves it to whoever takes its records over.
struct Folder {
    std::mutex mutex;
    int fd = -1;
    int lock = -1;
    QByteArray owner;
    QString place; // the program folder it lies in
    bool tried = false;
    bool closed = false; // the program is ending: nothing more is written

    bool open()
    {
        // A program folder of its own for each test, where tests change it.
        const QString where = platform::program_folder_path();
        if (tried && where == place)
            return fd >= 0 && lock >= 0 && !closed;
        if (tried)
            give_up_lock();
        tried = true;
        place = where;
        const QString programFolder = platform::program_folder();
        const QByteArray path = QFile::encodeName(programFolder + QStringLiteral("/printjobs"));
        if (::mkdir(path.constData(), 0700) == 0) {
            // The folder's name lasts as its records do.
            const int parent = ::open(QFile::encodeName(programFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (parent >= 0) {
                ::fsync(parent);
                ::close(parent);
            }
        } else if (errno != EEXIST) {
            return false;
        }
        fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        owner = new_owner();
        lock = made_lock(fd, owner);
        if (lock < 0)
            return false;
        static const bool leaving = std::atexit([] { Folder::folder().leave(); }) == 0;
        Q_UNUSED(leaving);
        return true;
    }

    // At a normal end: the lock's file goes, and nothing more is written, so
    // a program that takes the records over meanwhile reads them whole.
    void leave()
    {
        const std::lock_guard<std::mutex> held(mutex);
        if (closed)
            return;
        closed = true;
        if (fd >= 0 && lock >= 0)
            ::unlinkat(fd, QByteArray(owner + kOwnerEnding).constData(), 0);
    }

    void give_up_lock()
    {
        if (fd >= 0 && lock >= 0)
            ::unlinkat(fd, QByteArray(owner + kOwnerEnding).constData(), 0);
        for (int *f : {&lock, &fd})
            if (*f >= 0) {
                ::close(*f);
                *f = -1;
            }
    }

    static Folder &folder();
};

Folder &Folder::folder()
{
    static auto *f = new Folder; // followers left running at the end may still reach it
    return *f;
}

Folder &folder()
{
    return Folder::folder();
}

QByteArray file_of(const QByteArray &owner, const QString &key, const QByteArray &ending)
{
    return owner + '-' + key.toLatin1() + ending;
}

const char *told_word(Told told)
{
    switch (told) {
    case Told::Waiting:
        return "waiting";
    case Told::Nothing:
        return "nothing";
    case Told::Unsure:
        return "unsure";
    case Told::NotPrinted:
        return "notprinted";
    }
    return "waiting";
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
    line("told", QString::fromLatin1(told_word(r.told)));
    line("cancel", r.cancel ? QStringLiteral("1") : QStringLiteral("0"));
    line("ended", r.ended);
    return text;
}

std::optional<Record> record_of(const QByteArray &text)
{
    Record r;
    bool toldSaid = false;
    bool toldUnsure = false;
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
            toldUnsure = value == QLatin1String("1");
        else if (name == "cancel")
            r.cancel = value == QLatin1String("1");
        else if (name == "ended")
            r.ended = value;
        else if (name == "told") {
            toldSaid = true;
            for (const Told t : {Told::Waiting, Told::Nothing, Told::Unsure, Told::NotPrinted})
                if (value == QLatin1String(told_word(t)))
                    r.told = t;
        }
    }
    // A record of an older program was written before the job existed and
    // once more only when its following ended: it proves nothing of the
    // document, which may have gone.
    if (!toldSaid) {
        r.told = toldUnsure ? Told::Unsure : Told::Waiting;
        r.documentSent = r.documentSent || r.ended.isEmpty();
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

// Writes `name` whole and durably under a name of its own first, then
// gives it its name: the file is synced before the rename and the folder
// after it, so the disk holds the one or the other, whole.
bool write_durably(int dir, const QByteArray &name, const QByteArray &making, const QByteArray &text)
{
    ::unlinkat(dir, making.constData(), 0);
    const int fd = ::openat(dir, making.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::renameat(dir, making.constData(), dir, name.constData()) != 0) {
        ::unlinkat(dir, making.constData(), 0);
        return false;
    }
    return ::fsync(dir) == 0;
}

QList<QByteArray> names_in(int dir)
{
    QList<QByteArray> names;
    const int listed = ::dup(dir);
    DIR *d = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!d) {
        if (listed >= 0)
            ::close(listed);
        return names;
    }
    ::rewinddir(d);
    while (const dirent *e = ::readdir(d))
        names << QByteArray(e->d_name);
    ::closedir(d);
    return names;
}

} // namespace

bool keep(const Record &record)
{
    Folder &f = folder();
    const std::lock_guard<std::mutex> lock(f.mutex);
    if (!f.open())
        return false;
    const QByteArray name = file_of(f.owner, record.key, kRecordEnding);
    if (write_durably(f.fd, name, file_of(f.owner, record.key, ".new"), text_of(record)))
        return true;
    // An earlier record says less than may have happened now.
    ::unlinkat(f.fd, name.constData(), 0);
    ::fsync(f.fd);
    return false;
}

void forget(const QString &key)
{
    Folder &f = folder();
    const std::lock_guard<std::mutex> lock(f.mutex);
    if (f.open() && ::unlinkat(f.fd, file_of(f.owner, key, kRecordEnding).constData(), 0) == 0)
        ::fsync(f.fd);
}

std::vector<Record> own()
{
    std::vector<Record> kept;
    Folder &f = folder();
    const std::lock_guard<std::mutex> lock(f.mutex);
    if (!f.open())
        return kept;
    for (const QByteArray &name : names_in(f.fd)) {
        if (!name.startsWith(QByteArray(f.owner + '-')) || !name.endsWith(kRecordEnding))
            continue;
        const std::optional<QByteArray> text = read_at(f.fd, name);
        if (const std::optional<Record> r = text ? record_of(*text) : std::nullopt)
            kept.push_back(*r);
    }
    return kept;
}

bool leave_as_dead_program_for_tests(const Record &record)
{
    Folder &f = folder();
    const std::lock_guard<std::mutex> lock(f.mutex);
    if (!f.open())
        return false;
    const QByteArray dead = new_owner();
    return write_durably(f.fd, file_of(dead, record.key, kRecordEnding), file_of(dead, record.key, ".new"),
                         text_of(record));
}

std::vector<Record> take_over()
{
    std::vector<Record> taken;
    Folder &f = folder();
    const std::lock_guard<std::mutex> lock(f.mutex);
    if (!f.open())
        return taken;
    const QList<QByteArray> names = names_in(f.fd);

    // Owners whose lock is free have ended; each is taken by one program. A
    // lock left half made by a program that died making it goes too.
    QSet<QByteArray> alive, ended;
    QList<int> held;
    QList<QByteArray> halfMade;
    for (const QByteArray &name : names) {
        const bool making = name.endsWith(kMakingEnding);
        if (!name.endsWith(kOwnerEnding) && !making)
            continue;
        const QByteArray owner = name.chopped(making ? kMakingEnding.size() : kOwnerEnding.size());
        if (owner == f.owner)
            continue;
        const int fd = ::openat(f.fd, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st = {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (making)
                halfMade << name;
            else
                ended << owner;
            held << fd;
            continue;
        }
        if (!making)
            alive << owner;
        if (fd >= 0)
            ::close(fd);
    }
    for (const QByteArray &name : names) {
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
    for (const QByteArray &name : std::as_const(halfMade))
        ::unlinkat(f.fd, name.constData(), 0);
    for (int fd : std::as_const(held))
        ::close(fd);
    if (!taken.empty() || !ended.isEmpty())
        ::fsync(f.fd);
    return taken;
}

} // namespace printing::records
