#pragma once
// Builds throw-away account sets for the benchmarks: a temporary program
// folder, an account set from the schema steps (a SQLite file, or a database
// of its own on a PostgreSQL server), a signed-in user.
#include "purchasing/purchaseorder.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace bench {

enum class Where { File, Server };

// The server the server benchmarks use: TREVANTA_BENCH_PG, else the test
// server's TREVANTA_TEST_PG; empty when neither is set, and those benchmarks
// are then not registered.
QString server_url();

class BenchAccountSet {
public:
    explicit BenchAccountSet(Where where = Where::File);
    ~BenchAccountSet();
    QString path() const { return m_path; }
    // The program folder: writer processes share it (registry, data source vq).
    QString home() const { return m_dir.path(); }
    Where where() const { return m_where; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_database;
    Where m_where;
};

// Points this process at a program folder made by BenchAccountSet, opens the
// account set through data source vq and signs the bench user in.
void open_account_set_at(const QString &home);

// Fills c_jh with `count` stock cards of organisation 0001 (numbers from
// K0001000000000-0) as a working account set holds them: most received and
// printed, every `unprintedEvery`-th still unprinted, every
// `unreceivedEvery`-th not yet received; a sales line on every tenth card.
// Moves the organisation's purchase counter past them.
void fill_stock_cards(int count, int unprintedEvery = 500, int unreceivedEvery = 1000);

// The writer mode of the benchmark executable ("writer HOME ORDERS engine|bare"):
// one desk of the parallel-order benchmarks, a process of its own.
int run_writer(const QStringList &args);

// Line i of a purchase order as the order window fills it.
purchasing::OrderEntry order_line(int i);

} // namespace bench
