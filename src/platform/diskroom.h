#pragma once
// The room left on the file system that holds a file or folder: a write
// that cannot fit is told as a full disk, before it begins where its size is
// known, and after a failure, before its half-written file is removed (the
// removal gives the room back and hides why it failed). And whether a
// folder takes new files at all, and whether its file system takes writes.
#include <QString>

namespace platform {

// Below this a disk counts as full: SQLite's pages and journal headers, a
// file's own blocks need more.
inline constexpr long long kNoRoomBytes = 64 * 1024;

// Bytes free to this user where `path` lies (the nearest folder of it that
// exists); -1 when the file system cannot be asked.
long long free_bytes_at(const QString &path);

// Whether `bytes` more, and kNoRoomBytes beside them, fit where `path` lies.
// True when the file system cannot be asked.
bool room_for(const QString &path, long long bytes);

// Whether this process may make and remove files in `folder`, asked with the
// rights its own opens get (its effective user and capabilities).
bool may_make_files_in(const QString &folder);

// Whether the file system holding `path` is mounted read-only: no right
// would let anyone write there.
bool read_only_at(const QString &path);

} // namespace platform
