#pragma once
// The registry procedures, kept on a small text store (registry_file()) instead
// of an OS registry. Keys are full backslash paths whose first segment is the
// root's name; key and value names compare case-insensitively but keep their
// spelling. Every change is saved at once, and the file is read again when
// another process has changed it. Single thread, not re-entrant.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <optional>
#include <utility>

namespace platform {

using HKEY = quint32;

inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
inline constexpr HKEY HKEY_USERS = 0x80000003;
inline constexpr HKEY HKEY_PERFORMANCE_DATA = 0x80000004;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005;
inline constexpr HKEY HKEY_DYN_DATA = 0x80000006;

inline constexpr int REG_SZ = 1;
inline constexpr int REG_BINARY = 3;
inline constexpr int REG_DWORD = 4;

inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;
inline constexpr long ERROR_ACCESS_DENIED = 5;   // the store file could not be saved
inline constexpr long ERROR_INVALID_HANDLE = 6;
inline constexpr long ERROR_INVALID_DATA = 13;   // a REG_DWORD whose data is not 4 bytes
inline constexpr long ERROR_KEY_DELETED = 1018;  // key vanished from the file under an open handle

// --- Low level: what the OS offered -----------------------------------------
// root may be a root constant or an open handle. Handles are small integers,
// valid until closed.
long reg_open_key(HKEY root, const QString &subkey, HKEY &key);      // existing key only
long reg_create_key_ex(HKEY root, const QString &subkey, HKEY &key); // creates every missing level
long reg_close_key(HKEY key);
long reg_set_raw(HKEY key, const QString &name, int type, const QByteArray &data);
bool reg_key_exists(const QString &fullPath);
// (type, data) of a value, for tests and inspection.
std::optional<std::pair<int, QByteArray>> reg_raw_value(const QString &fullPath, const QString &name);

// --- Key-handle family ------------------------------------------------------
long reg_write_value(HKEY key, const QString &name, int type, const QVariant &value);
// QString for REG_SZ, qint32 for REG_DWORD; -1 and value unchanged for other types.
long reg_read_value(HKEY key, const QString &name, QVariant &value);
void reg_create_key(HKEY root, const QString &subkey);
// Writes only into an existing key.
void reg_save_setting(HKEY root, const QString &subkey, const QString &name,
                      const QVariant &value, int type);
// Invalid QVariant when the key or value is missing or of another type.
QVariant reg_get_setting(HKEY root, const QString &subkey, const QString &name);

// --- Full-path family ("HKEY_CURRENT_USER\Software\...") --------------------
HKEY root_key_of(const QString &name);
// false (after the "Incorrect Format:" message) when the path is rejected;
// root is 0 for an unknown root name.
bool split_key_path(const QString &path, HKEY &root, QString &subkey);
void reg_create_key_path(const QString &path);
void reg_set_string(const QString &path, const QString &name, const QString &text);
void reg_set_dword(const QString &path, const QString &name, qint32 value);

// --- Store ------------------------------------------------------------------
// Use another file than registry_file(); empty goes back to it.
void set_registry_file_for_tests(const QString &path);
// Forgets the loaded store and every open handle; the next call reads the file again.
void reset_registry_cache();

} // namespace platform
