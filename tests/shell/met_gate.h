#pragma once
// A set's file opened at each of its doors while the test acts at a moment
// when another program of this computer may remove what this one just met.
#include "db/connection.h"
#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "db/fileguard/recordfile.h"
#include "shell/sets/accountset.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace shelltest {

using Door = std::pair<const char *, std::function<void(db::Connection &)>>;

// The program's start, the print program's and a connection's own.
inline std::vector<Door> set_doors(const QString &path)
{
    return {{"the start's", [path](db::Connection &c) { shell::open_account_set_file(c, path); }},
            {"the print program's", [path](db::Connection &c) { db::open_account_set_to_read(c, path); }},
            {"a connection's own", [path](db::Connection &c) { c.openFile(path); }}};
}

// Opens `c` at `door` with `gate` told each moment; a refusal fails the test.
inline void open_at_gate(db::Connection &c, const Door &door, std::function<void(db::recordfile::Met)> gate)
{
    db::recordfile::set_record_gate_for_tests(std::move(gate));
    try {
        door.second(c);
    } catch (const db::Error &e) {
        ADD_FAILURE() << e.message().toStdString();
    }
    db::recordfile::set_record_gate_for_tests(nullptr);
}

} // namespace shelltest
