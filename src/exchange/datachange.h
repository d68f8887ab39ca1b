#pragma once
// The exchange with the central server: every row changed locally in ten
// tables goes up, purchase lines the head office marked (flag 8) and the
// product table come down. A step writes each side in transactions of its
// own, never one of the account set's open while the central server works;
// a step that fails is rolled back and named, and what it left undone is
// taken up by the next run.
#include "db/connection.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <span>

namespace exchange {

// Values of 传送标记.
inline constexpr int kDue = 0;       // changed locally, due for upload
inline constexpr int kExchanged = 1; // exchanged
inline constexpr int kOrdered = 2;   // purchase order not received: stays home
inline constexpr int kSendDown = 8;  // central purchase line waiting to come down

enum class Direction { Up, DownMarked, DownAll };

struct ExchangeStep {
    int number;
    const char *table;
    Direction direction;
    const char *key;        // the row's key on both sides, compared trimmed
    const char *nameColumn; // what a "double" message names the row by
    const char *done;       // the text box's message after the step
    const char *title;      // the step's name on the progress bar
};

// Steps 1 to 12, in the order a run performs them.
std::span<const ExchangeStep> exchange_steps();

// A key as it goes up and as the set holds it: trimmed, then as a bound text
// is stored (common::storable_text). A central row meets the home row whose
// key is its own as sent, or the one the upgrade renamed its record to.
QString key_as_sent(const QString &key);

// The server's test of a central key that key_as_sent changes, its pattern
// written out, so that a partial index of the rows it holds serves it.
QString key_to_mend_sql(const QString &column);

// The column of every central row (but the products) that names the branch
// whose row it is, by its organisation code.
inline constexpr const char *kBranchColumn = "分支";

// Columns that never leave a branch: password hashes, right lists and the
// keys a branch numbers its own rows with.
QStringList home_only_columns(const QString &table);

// The account set's own identity at the central server, made the first time
// it is asked for (x_sys item 帐套标识).
QString account_set_id(db::Connection &local);

// The lot columns that local stock movements (sales, transfers, processing,
// write-off) keep up to date: a lot that comes down keeps the branch's own.
QStringList local_movement_columns();

struct StepResult {
    int step = 0;
    QString table;
    int selected = 0;       // rows the step selected (doubles included)
    int written = 0;        // rows written on the receiving side
    QStringList doubles;    // "double" + the row's name, one per row left alone
    QStringList nameClashes;// products whose name another local product holds
    int mended = 0;         // central rows stored unmended, mended where they lie
    QStringList unmended;   // central rows left unmended: mended, their key would be another's
    QString message;        // the step's own message followed by its count
    QString refusal;        // set when the step was refused (column lists differ)
    int localStatements = 0;   // round trips to the account set
    int centralStatements = 0; // round trips to the central server
};

struct RunResult {
    QVector<StepResult> steps; // the steps run, in order
    int failedStep = 0;        // the step that failed (rolled back); 0 when none
    QString failure;           // what the user reads about it; with no failed
                               // step, the refusal before the first one
    QString dbWords;           // every word of the failure, the driver's included: for the log
    QString text;              // what the text box shows at the end
    bool ok() const { return failedStep == 0 && failure.isEmpty(); }
};

// Called before each step with its number and name (progress bar).
using Progress = std::function<void(int step, const QString &title)>;

// Runs steps 1 to 12 on the account set `local` and the central database as
// the branch of organisation code `orgCode`. First the central server is
// asked which branch its login is: a login of another code ends the run
// before anything is written there; only then does the account set claim the
// code, and a code that another account set has claimed ends the run. A
// refused step (column lists differ) is reported and the run goes on; a
// step the database fails is rolled back on both sides and ends the run.
RunResult run_exchange(db::Connection &local, db::Connection &central, const QString &orgCode,
                       const Progress &progress = {});

// The message box of a step: its refusal, or its "double", unmended and
// name-clash lines.
QString step_notice(const StepResult &result);

} // namespace exchange
