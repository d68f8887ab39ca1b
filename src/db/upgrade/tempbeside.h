#pragma once
// SQLite's temporary files (sorts of a big insert or an index being built,
// temporary tables, statement journals) go to the system's temporary folder,
// a disk the room check of an account set's upgrade does not see. A
// connection opened under a TempFilesBeside keeps them in the set's own
// folder instead, where that check counts them: the engine's own file
// system layer, with only the opening of a nameless file given a name there
// (SQLite names and removes them; removed at once, they hold the disk until
// closed). Other connections keep the system's folder.
// The layer also sees each read of the set: once the program is asked to end
// (db::stopping() on the reading thread) such a read fails, so a statement
// that is one long step of the engine, and looks at no interrupt (the DROP
// of a big table reads every page it frees), stops at its next page and its
// transaction rolls back.
#include <QString>

#include <memory>

namespace db {

class TempFilesBeside {
public:
    explicit TempFilesBeside(const QString &folder);
    // Every connection opened under it must be closed first.
    ~TempFilesBeside();
    TempFilesBeside(const TempFilesBeside &) = delete;
    TempFilesBeside &operator=(const TempFilesBeside &) = delete;

    // The name a file connection opens under (Connection::openFile's vfs).
    QString vfs() const;

    struct Layer;

private:
    std::unique_ptr<Layer> m_layer;
};

} // namespace db
