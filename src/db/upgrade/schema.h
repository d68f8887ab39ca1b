#pragma once
// Account-set schema steps applied in order (db/schemasteps.h), each in its
// own transaction, with what SQL cannot say done in code after its script.
#include "db/error.h"
#include "db/schemasteps.h"

#include <QList>
#include <QString>

#include <functional>
#include <limits>

namespace db {

class Connection;

// How far an upgrade has come, told as it goes (on the upgrade's thread):
// what it does now, the version it brings the set to, its place among the
// steps this upgrade applies, and within a long piece of work the part done
// (statements of a step, bytes of the copy; total 0 when unknown).
struct UpgradeProgress {
    enum class Stage {
        Waiting, // another program upgrades the set: this one waits for it
        Copying, // the copy before the first step
        Step,    // a schema step
        Tidying, // the set is up to date: its planner's statistics are gathered
    };
    Stage stage = Stage::Step;
    int version = 0;
    int index = 0;
    int count = 0;
    qint64 done = 0;
    qint64 total = 0;
};
using UpgradeListener = std::function<void(const UpgradeProgress &)>;

// Applies every step above the file's version, up to step `last`; returns
// how many ran. A file newer than this program is refused rather than touched.
// On a server the whole upgrade holds the set's upgrade lock, so one session
// at a time upgrades it; one that finds it held tells Waiting and waits.
// A stop (db/stop.h) rolls back the step under way. A step that fails is
// told by the version it was to bring the set to; a full disk in its own
// words.
int upgrade_schema(Connection &conn, int last = std::numeric_limits<int>::max(),
                   const UpgradeListener &told = {});
// The same over the steps given, in order of their numbers.
int upgrade_schema(Connection &conn, const QList<SchemaStep> &steps, int last = std::numeric_limits<int>::max(),
                   const UpgradeListener &told = {});

} // namespace db
