#pragma once
// A file opened through a layer of the program's over SQLite's own file
// layer: the layer's methods first, the lower layer's file right behind it.
// A layer acts on the calls it names and passes every other one down.
#include <sqlite3.h>

namespace db::filelayer {

struct File {
    sqlite3_file head; // its methods: the layer's
    sqlite3_file *real;
};

inline sqlite3_file *below(sqlite3_file *f)
{
    return reinterpret_cast<File *>(f)->real;
}

// Methods of `version` (1 to 3) that pass every call to the file below.
sqlite3_io_methods passing(int version);

} // namespace db::filelayer
