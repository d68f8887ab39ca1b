/*
 * Keeps a registry-like tree of keys and values in a text file and serves it through key handles
 * and through full paths. Calls that look up a key first run sync(), which reads the file again
 * when its stamp has changed, then find the key by its case-folded path in one map in memory.
 * Changes are made in that map and save() writes the whole file; when that fails, the map is put
 * back from a copy. Handles stand for paths, not for entries, so they outlive a reload. The one
 * process-wide Store has no lock.
 */
#include "platform/registry.h"

#include "platform/paths.h"
#include "platform/prompt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QtEndian>

#include <cmath>
#include <map>
#include <vector>

#include <sys/stat.h>

// Store file format (UTF-8, one line per entry):
//   [HKEY_CURRENT_USER\Software\ODBC\ODBC.INI\vq]     a key; segments %-escaped
//   "DBQ"=sz:"C:\\work\\vq_datax.dat"                 text value, C-style escapes
//   "DriverID"=dword:25                               32-bit signed
//   "Blob"=hex(3):01,ff                               anything else
// Lines starting with '#' or ';' are comments.

namespace platform {

namespace {

struct RootName {
    const char *name;
    HKEY handle;
};

// These handles need no opening: resolve() turns them into a path without the handle table, and
// newHandle() steps over their numbers.
constexpr RootName kRoots[] = {
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKEY_USERS", HKEY_USERS},
    {"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
    {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    {"HKEY_DYN_DATA", HKEY_DYN_DATA},
};

struct Value {
    QString name;
    int type = 0;
    // UTF-8 for REG_SZ and four little-endian bytes for REG_DWORD when written by
    // reg_write_value(). reg_set_raw() takes other lengths and types unchecked, so readers have to
    // test the size.
    QByteArray data;
};

// The tree is flat: a key is tied to its parent by the path text alone, and createPath() gives
// each missing level an entry of its own.
struct Key {
    QString path;                // as first spelled
    std::vector<Value> values;   // in the order first written
};

using KeyMap = std::map<QString, Key>;  // by case-folded path

// Tells one state of the file from another without reading it. The inode is part of it because
// save() replaces the file by a rename, so two versions of equal size and time can still differ.
struct FileStamp {
    bool exists = false;
    qint64 device = 0, inode = 0, size = 0, mtimeNs = 0;
    bool operator==(const FileStamp &) const = default;
};

struct Store {
    // Needed beside the stamp: a missing file has the same stamp as a fresh Store, and without
    // this flag the first sync() could take the empty map, which lacks even the roots, for a
    // loaded one.
    bool loaded = false;
    QString file;
    FileStamp stamp;
    KeyMap keys;
    std::map<HKEY, QString> handles;  // open handle -> case-folded key path
    HKEY nextHandle = 1;
    QString fileOverride;
};

Store &store()
{
    static Store s;
    return s;
}

// Map keys and the paths behind handles both pass through here, so names that differ in case alone
// meet at one entry and plain comparison is enough afterwards.
QString fold(const QString &s)
{
    return s.toCaseFolded();
}

const RootName *rootByHandle(HKEY h)
{
    for (const RootName &r : kRoots)
        if (r.handle == h)
            return &r;
    return nullptr;
}

const RootName *rootByNameAnyCase(const QString &name)
{
    for (const RootName &r : kRoots)
        if (name.compare(QLatin1String(r.name), Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

FileStamp stampOf(const QString &file)
{
    FileStamp st;
    struct stat sb;
    // A file that stat() cannot examine gets the default stamp, the same as one that does not
    // exist.
    if (::stat(QFile::encodeName(file).constData(), &sb) != 0)
        return st;
    st.exists = true;
    st.device = static_cast<qint64>(sb.st_dev);
    st.inode = static_cast<qint64>(sb.st_ino);
    st.size = static_cast<qint64>(sb.st_size);
    // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005.
    st.mtimeNs = static_cast<qint64>(sb.st_mtim.tv_sec) * 1000000000LL + sb.st_mtim.tv_nsec;
    return st;
}

// --- text escaping ---------------------------------------------------------

QString hex2(uint v)
{
    // Pads to two digits but does not cut to two, so it is meant for values up to ff, which is
    // what its callers pass; 7 gives "07".
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
}

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

// The store is read line by line, so a raw line break would split an entry in two. Backslash and
// quote are escaped so that unquote() finds the true closing quote.
QString quote(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '"': out += QStringLiteral("\\\""); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (isControl(c))
                out += QStringLiteral("\\x") + hex2(c.unicode());
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Reads a quoted string starting at line[pos] == '"'; pos ends after the closing quote.
std::optional<QString> unquote(const QString &line, qsizetype &pos)
{
    // The result is nullopt for a missing opening or closing quote and for an unknown or
    // incomplete escape; pos is then of no use to the caller.
    if (pos >= line.size() || line[pos] != QLatin1Char('"'))
        return std::nullopt;
    QString out;
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == QLatin1Char('"')) {
            // Stepping past the quote lets the caller check what follows: "=" after a name, the
            // end of the line after a text.
            ++pos;
            return out;
        }
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (++pos >= line.size())
            return std::nullopt;
        switch (line[pos].unicode()) {
        case '\\': out += QLatin1Char('\\'); break;
        case '"': out += QLatin1Char('"'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'x': {
            bool ok = false;
            const uint v = line.mid(pos + 1, 2).toUInt(&ok, 16);
            // pos stands on the x and the digits are the two characters after it. The length test
            // is needed because mid() would hand over a lone digit at the end of the line and
            // toUInt() would accept it.
            if (!ok || pos + 2 >= line.size())
                return std::nullopt;
            out += QChar(v);
            pos += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Key segments never hold a backslash, so the section line keeps the separators
// readable and escapes only '%' and control characters.
QString escapeSegment(const QString &s)
{
    // The percent sign must be escaped too, or a key named "%41" would come back as "A".
    QString out;
    for (QChar c : s) {
        if (c == QLatin1Char('%') || isControl(c))
            out += QLatin1Char('%') + hex2(c.unicode());
        else
            out += c;
    }
    return out;
}

QString unescapeSegment(const QString &s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        bool ok = false;
        const uint v = s.mid(i + 1, 2).toUInt(&ok, 16);
        // A percent sign without two hex digits after it stays as it is, so "50%" is read as
        // written. The loop's own step moves past the sign, and the 2 added here moves past the
        // digits.
        if (s[i] == QLatin1Char('%') && i + 2 < s.size() && ok) {
            out += QChar(v);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// --- keys ------------------------------------------------------------------

void addRoots(KeyMap &keys)
{
    // The roots exist even when the file is missing or empty; createPath() and parse() look them
    // up with at(), which throws for an absent key.
    for (const RootName &r : kRoots) {
        const QString name = QLatin1String(r.name);
        keys.try_emplace(fold(name), Key{name, {}});
    }
}

// Creates base\segments... level by level; returns the folded path of the last one.
QString createPath(KeyMap &keys, const QString &baseFolded, const QStringList &segments, bool &created)
{
    // Two paths grow side by side: the folded one for finding, the spelled one for the file. At a
    // level that exists, the stored spelling wins: with "Software" present, a request for
    // "SOFTWARE\New" creates "Software\New".
    QString folded = baseFolded;
    // The base has to be in the map already, as at() throws otherwise; reg_create_key_ex() checks
    // this before it calls.
    QString spelled = keys.at(baseFolded).path;
    for (const QString &seg : segments) {
        folded += QLatin1Char('\\') + fold(seg);
        auto it = keys.find(folded);
        if (it == keys.end()) {
            spelled += QLatin1Char('\\') + seg;
            keys.emplace(folded, Key{spelled, {}});
            // Set but not cleared here, so the caller starts it at false.
            created = true;
        } else {
            spelled = it->second.path;
        }
    }
    return folded;
}

QStringList segmentsOf(const QString &subkey)
{
    // Empty parts are dropped, so "\a\\b\" and "a\b" name the same key and an empty subkey names
    // the base itself.
    return subkey.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// Folded path of a full path "ROOT\a\b", or empty when its first segment is no root.
QString foldedFullPath(const QString &fullPath)
{
    QStringList segs = segmentsOf(fullPath);
    if (segs.isEmpty() || !rootByNameAnyCase(segs.first()))
        return {};
    return fold(segs.join(QLatin1Char('\\')));
}

Value *findValue(Key &key, const QString &name)
{
    // The pointer returned points into key.values and goes stale when a value is added, so it is
    // used before that.
    const QString f = fold(name);
    for (Value &v : key.values)
        if (fold(v.name) == f)
            return &v;
    return nullptr;
}

// --- file ------------------------------------------------------------------

QString storeFile()
{
    Store &s = store();
    // Without an override, registry_file() makes the configuration folder when it is missing, even
    // if the caller just reads.
    return s.fileOverride.isEmpty() ? registry_file() : s.fileOverride;
}

void parseValueLine(Key &key, const QString &line)
{
    // A line that does not parse to its end is skipped and the lines around it still count. The
    // key is changed at the very end, so half a value cannot get in.
    qsizetype pos = 0;
    const std::optional<QString> name = unquote(line, pos);
    if (!name || pos >= line.size() || line[pos] != QLatin1Char('='))
        return;
    const QString rest = line.mid(pos + 1);
    Value v{*name, 0, {}};
    if (rest.startsWith(QLatin1String("sz:"))) {
        // Position 3 is the opening quote after "sz:". The closing quote must end the line; text
        // behind it makes the entry invalid.
        qsizetype p = 3;
        const std::optional<QString> text = unquote(rest, p);
        if (!text || p != rest.size())
            return;
        v.type = REG_SZ;
        v.data = text->toUtf8();
    } else if (rest.startsWith(QLatin1String("dword:"))) {
        bool ok = false;
        const qint32 n = rest.mid(6).toInt(&ok);
        if (!ok)
            return;
        v.type = REG_DWORD;
        v.data.resize(4);
        // A fixed byte order keeps the data the same on different machines: 25 becomes the bytes
        // 19 00 00 00.
        qToLittleEndian(n, v.data.data());
    } else if (rest.startsWith(QLatin1String("hex("))) {
        // In "hex(3):01,ff" close is 5, so the type is the one character from position 4 and the
        // bytes start at position 7.
        const qsizetype close = rest.indexOf(QLatin1String("):"));
        bool ok = false;
        v.type = rest.mid(4, close - 4).toInt(&ok);
        if (close < 0 || !ok)
            return;
        const QString bytes = rest.mid(close + 2);
        // No bytes at all is a valid, empty value. It needs its own case because splitting an
        // empty string gives one empty part, which is not a number.
        if (!bytes.isEmpty()) {
            for (const QString &b : bytes.split(QLatin1Char(','))) {
                const uint x = b.toUInt(&ok, 16);
                if (!ok || x > 0xff)
                    return;
                v.data.append(static_cast<char>(x));
            }
        }
    } else {
        return;
    }
    // A name that comes twice keeps its first place and takes the later value.
    if (Value *existing = findValue(key, v.name))
        *existing = v;
    else
        key.values.push_back(v);
}

KeyMap parse(const QByteArray &bytes)
{
    KeyMap keys;
    addRoots(keys);
    // Null while no usable section is open, which makes value lines count for nothing. The pointer
    // stays good while further keys are added, since a std::map does not move its entries.
    Key *current = nullptr;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && line.size() >= 2) {
            // Cleared before the section is examined, so values under an unknown root are skipped
            // instead of landing in the key before it.
            current = nullptr;
            QStringList segs = segmentsOf(line.mid(1, line.size() - 2));
            if (segs.isEmpty())
                continue;
            const RootName *root = rootByNameAnyCase(unescapeSegment(segs.takeFirst()));
            if (!root)
                continue;
            for (QString &seg : segs)
                seg = unescapeSegment(seg);
            // createPath() wants the flag, but it is not looked at: reading the file is no change
            // to save.
            bool created = false;
            current = &keys.at(createPath(keys, fold(QLatin1String(root->name)), segs, created));
        } else if (line.startsWith(QLatin1Char('"')) && current) {
            parseValueLine(*current, line);
        }
    }
    return keys;
}

QByteArray serialise(const KeyMap &keys)
{
    // The file is built from the map alone, so comments and lines that parse() skipped are gone
    // after the next save.
    QString out = QStringLiteral("# trevanta registry store\n");
    // The map is sorted by folded path, so a parent comes before its children and unchanged
    // content keeps its order.
    for (const auto &[folded, key] : keys) {
        // addRoots() brings the roots back at each reading, so an empty one needs no line. Another
        // empty key has to be written, or it would be lost.
        const bool isRoot = !folded.contains(QLatin1Char('\\'));
        if (isRoot && key.values.empty())
            continue;
        QStringList segs = key.path.split(QLatin1Char('\\'));
        for (QString &seg : segs)
            seg = escapeSegment(seg);
        out += QLatin1Char('[') + segs.join(QLatin1Char('\\')) + QStringLiteral("]\n");
        for (const Value &v : key.values) {
            out += quote(v.name) + QLatin1Char('=');
            const QString text = QString::fromUtf8(v.data);
            // Written as text only if the bytes survive decoding and encoding again. Bytes that
            // are not valid UTF-8 go out as hex below, which keeps them exactly, and so does a
            // DWORD that is not four bytes long.
            if (v.type == REG_SZ && text.toUtf8() == v.data) {
                out += QStringLiteral("sz:") + quote(text);
            } else if (v.type == REG_DWORD && v.data.size() == 4) {
                out += QStringLiteral("dword:") + QString::number(qFromLittleEndian<qint32>(v.data.constData()));
            } else {
                QStringList bytes;
                // A plain char may be signed; the cast to uchar keeps the byte ff at two digits
                // instead of a sign-extended ffffffff.
                for (char b : v.data)
                    bytes << hex2(static_cast<uchar>(b));
                out += QStringLiteral("hex(%1):").arg(v.type) + bytes.join(QLatin1Char(','));
            }
            out += QLatin1Char('\n');
        }
        out += QLatin1Char('\n');
    }
    return out.toUtf8();
}

// Makes the in-memory store match the file, reading it again when it was
// switched or changed on disk since we last saw it.
void sync()
{
    Store &s = store();
    const QString file = storeFile();
    // Taken before the reading. If another process replaces the file in between, the new content
    // is kept with the old stamp, so the next call sees a difference and reads again.
    const FileStamp st = stampOf(file);
    if (s.loaded && file == s.file && st == s.stamp)
        return;
    QByteArray bytes;
    if (st.exists) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
    }
    // This replaces the whole map, so pointers and iterators from before a sync() are dead and
    // callers look keys up after it. The handles are left alone because they hold paths.
    s.keys = parse(bytes);
    s.file = file;
    s.stamp = st;
    s.loaded = true;
}

bool save()
{
    Store &s = store();
    // s.file is the path that the last sync() settled on, so a sync() has to come before a save.
    QDir().mkpath(QFileInfo(s.file).absolutePath());
    QSaveFile f(s.file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The result is not tested here because QSaveFile remembers a failed write and commit() then
    // returns false.
    f.write(serialise(s.keys));
    if (!f.commit())
        return false;
    // Without the new stamp the next sync() would take this very write for a change from outside
    // and read the file again.
    s.stamp = stampOf(s.file);
    return true;
}

// Folded key path behind a root constant or an open handle.
std::optional<QString> resolve(HKEY h)
{
    if (const RootName *r = rootByHandle(h))
        return fold(QLatin1String(r->name));
    const Store &s = store();
    // Finding the handle does not prove that its key still exists, since a reload may have removed
    // it; callers look the path up in keys themselves.
    auto it = s.handles.find(h);
    if (it == s.handles.end())
        return std::nullopt;
    return it->second;
}

HKEY newHandle(const QString &folded)
{
    Store &s = store();
    // 0 stands for no handle with the callers, so it is skipped, as are the root constants and the
    // numbers still open.
    while (s.nextHandle == 0 || rootByHandle(s.nextHandle) || s.handles.count(s.nextHandle))
        ++s.nextHandle;
    const HKEY h = s.nextHandle++;
    s.handles.emplace(h, folded);
    return h;
}

qint32 toDword(const QVariant &value)
{
    const int id = value.metaType().id();
    double d = 0;
    // Reals are sorted out by type first, because toLongLong() would accept them and round in its
    // own way.
    bool isReal = id == QMetaType::Double || id == QMetaType::Float;
    if (isReal) {
        d = value.toDouble();
    } else {
        bool ok = false;
        // Whole numbers are kept modulo 2^32, so 4294967295 is stored as -1 with the same bits.
        const qint64 n = value.toLongLong(&ok);
        if (ok)
            return static_cast<qint32>(static_cast<quint32>(n));
        // Text such as "2.5" is no whole number and is tried again as a real, giving 2; "abc"
        // fails both ways and gives 0.
        d = value.toDouble(&ok);
        if (!ok)
            return 0;
    }
    // A fraction becomes a DWORD by rounding half to even (2.5 -> 2, 3.5 -> 4).
    return static_cast<qint32>(static_cast<quint32>(static_cast<qint64>(std::nearbyint(d))));
}

} // namespace

// --- low level ---------------------------------------------------------------

long reg_open_key(HKEY root, const QString &subkey, HKEY &key)
{
    // Cleared first, so after a failure the caller holds 0, which later calls refuse as an invalid
    // handle.
    key = 0;
    sync();
    const std::optional<QString> base = resolve(root);
    if (!base)
        return ERROR_INVALID_HANDLE;
    QString folded = *base;
    for (const QString &seg : segmentsOf(subkey))
        folded += QLatin1Char('\\') + fold(seg);
    if (!store().keys.count(folded))
        return ERROR_FILE_NOT_FOUND;
    // Opening makes a new handle even for a key that is already open, so each successful open
    // needs its own reg_close_key().
    key = newHandle(folded);
    return ERROR_SUCCESS;
}

long reg_create_key_ex(HKEY root, const QString &subkey, HKEY &key)
{
    key = 0;
    sync();
    const std::optional<QString> base = resolve(root);
    if (!base)
        return ERROR_INVALID_HANDLE;
    Store &s = store();
    if (!s.keys.count(*base))
        return ERROR_KEY_DELETED;
    // createPath() may add several levels, so the whole map is copied to undo them. Left in place
    // after a failed save they would stay, since the file's stamp has not changed and sync() would
    // see nothing to read.
    const KeyMap backup = s.keys;
    bool created = false;
    const QString folded = createPath(s.keys, *base, segmentsOf(subkey), created);
    // A key that exists already costs no write to disk.
    if (created && !save()) {
        s.keys = backup;
        return ERROR_ACCESS_DENIED;
    }
    key = newHandle(folded);
    return ERROR_SUCCESS;
}

long reg_close_key(HKEY key)
{
    // Closing a root constant succeeds without doing anything, as these are not in the handle
    // table.
    if (rootByHandle(key))
        return ERROR_SUCCESS;
    return store().handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

long reg_set_raw(HKEY key, const QString &name, int type, const QByteArray &data)
{
    sync();
    const std::optional<QString> folded = resolve(key);
    if (!folded)
        return ERROR_INVALID_HANDLE;
    Store &s = store();
    auto it = s.keys.find(*folded);
    if (it == s.keys.end())
        return ERROR_KEY_DELETED;
    // Same undo as in reg_create_key_ex(): memory must not hold a value that the file did not get.
    const KeyMap backup = s.keys;
    // An existing value keeps its place and the spelling of its name; just its type and data
    // change.
    if (Value *v = findValue(it->second, name)) {
        v->type = type;
        v->data = data;
    } else {
        it->second.values.push_back(Value{name, type, data});
    }
    if (!save()) {
        s.keys = backup;
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

bool reg_key_exists(const QString &fullPath)
{
    sync();
    const QString folded = foldedFullPath(fullPath);
    return !folded.isEmpty() && store().keys.count(folded);
}

std::optional<std::pair<int, QByteArray>> reg_raw_value(const QString &fullPath, const QString &name)
{
    sync();
    const QString folded = foldedFullPath(fullPath);
    auto it = store().keys.find(folded);
    if (folded.isEmpty() || it == store().keys.end())
        return std::nullopt;
    const Value *v = findValue(it->second, name);
    if (!v)
        return std::nullopt;
    // A copy, so the caller's result does not depend on the map, which the next sync() may
    // replace.
    return std::make_pair(v->type, v->data);
}

// --- key-handle family -----------------------------------------------------

long reg_write_value(HKEY key, const QString &name, int type, const QVariant &value)
{
    switch (type) {
    case REG_SZ:
        return reg_set_raw(key, name, REG_SZ, value.toString().toUtf8());
    case REG_DWORD: {
        QByteArray data(4, '\0');
        qToLittleEndian(toDword(value), data.data());
        return reg_set_raw(key, name, REG_DWORD, data);
    }
    default:
        return ERROR_SUCCESS;
    }
}

long reg_read_value(HKEY key, const QString &name, QVariant &value)
{
    // The caller's value is assigned only on the two success paths; reg_get_setting() relies on
    // this to return an invalid QVariant for a failed reading.
    sync();
    const std::optional<QString> folded = resolve(key);
    if (!folded)
        return ERROR_INVALID_HANDLE;
    auto it = store().keys.find(*folded);
    if (it == store().keys.end())
        return ERROR_KEY_DELETED;
    const Value *v = findValue(it->second, name);
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    switch (v->type) {
    case REG_SZ:
        value = QString::fromUtf8(v->data);
        return ERROR_SUCCESS;
    case REG_DWORD:
        // reg_set_raw() and a hex line in the file can both store a DWORD of another length, and
        // decoding four bytes would then run past the data.
        if (v->data.size() != 4)
            return ERROR_INVALID_DATA;
        value = qFromLittleEndian<qint32>(v->data.constData());
        return ERROR_SUCCESS;
    default:
        return -1;
    }
}

void reg_create_key(HKEY root, const QString &subkey)
{
    HKEY key = 0;
    // The handle is closed at once because nobody else knows it; it would otherwise stay in the
    // table until a reset.
    if (reg_create_key_ex(root, subkey, key) == ERROR_SUCCESS)
        reg_close_key(key);
}

void reg_save_setting(HKEY root, const QString &subkey, const QString &name,
                      const QVariant &value, int type)
{
    HKEY key = 0;
    reg_open_key(root, subkey, key);
    // A failed open leaves key 0, so the write below lands nowhere.
    reg_write_value(key, name, type, value);
    reg_close_key(key);
}

QVariant reg_get_setting(HKEY root, const QString &subkey, const QString &name)
{
    // Stays invalid when the key or the value is missing, which is the caller's one sign of
    // failure. After a failed open key is 0, and the reading and the closing both turn that away.
    QVariant result;
    HKEY key = 0;
    reg_open_key(root, subkey, key);
    reg_read_value(key, name, result);
    reg_close_key(key);
    return result;
}

// --- full-path family ------------------------------------------------------

HKEY root_key_of(const QString &name)
{
    // Case counts here, unlike in reg_key_exists() and in the section lines of the file:
    // "hkey_users" gives 0.
    for (const RootName &r : kRoots)
        if (name == QLatin1String(r.name))
            return r.handle;
    return 0;
}

bool split_key_path(const QString &path, HKEY &root, QString &subkey)
{
    root = 0;
    subkey.clear();
    // A bad format is shown to the user and is the one case that returns false. An unknown root
    // such as "HKEY_FOO\a" passes with root 0, so callers test both the result and the root.
    if (!path.startsWith(QLatin1String("HKEY_")) || path.endsWith(QLatin1Char('\\'))) {
        prompt().message(QStringLiteral("Incorrect Format:\n\n") + path, {}, Icon::None, Buttons::Ok);
        return false;
    }
    // For "HKEY_CURRENT_USER\Software\vq" this is 17, so the root name is the 17 characters before
    // it and the subkey is "Software\vq".
    const qsizetype slash = path.indexOf(QLatin1Char('\\'));
    if (slash < 0) {
        root = root_key_of(path);
    } else {
        root = root_key_of(path.left(slash));
        subkey = path.mid(slash + 1);
    }
    return true;
}

void reg_create_key_path(const QString &path)
{
    HKEY root = 0;
    QString subkey;
    if (!split_key_path(path, root, subkey) || root == 0)
        return;
    HKEY key = 0;
    if (reg_create_key_ex(root, subkey, key) == ERROR_SUCCESS)
        reg_close_key(key);
}

namespace {

void setFullPathValue(const QString &path, const QString &name, int type, const QByteArray &data)
{
    HKEY root = 0;
    QString subkey;
    if (!split_key_path(path, root, subkey) || root == 0)
        return;
    HKEY key = 0;
    // Opens and does not create: a value for a missing key is dropped without a message, so
    // reg_create_key_path() has to come first.
    if (reg_open_key(root, subkey, key) != ERROR_SUCCESS)
        return;
    reg_set_raw(key, name, type, data);
    reg_close_key(key);
}

} // namespace

void reg_set_string(const QString &path, const QString &name, const QString &text)
{
    setFullPathValue(path, name, REG_SZ, text.toUtf8());
}

void reg_set_dword(const QString &path, const QString &name, qint32 value)
{
    QByteArray data(4, '\0');
    qToLittleEndian(value, data.data());
    setFullPathValue(path, name, REG_DWORD, data);
}

// --- store ---------------------------------------------------------------------

void set_registry_file_for_tests(const QString &path)
{
    store().fileOverride = path;
    // Drops the old file's keys and handles, so the next call loads from the new path. An empty
    // path goes back to the usual file.
    reset_registry_cache();
}

void reset_registry_cache()
{
    // The override is kept, so a test stays on its own file. Handles from before must not be used
    // again: numbering restarts at 1, and an old number may come to stand for another key.
    Store &s = store();
    s.loaded = false;
    s.file.clear();
    s.stamp = {};
    s.keys.clear();
    s.handles.clear();
    s.nextHandle = 1;
}

} // namespace platform
