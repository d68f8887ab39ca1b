#pragma once
// Builds throw-away account sets for the benchmarks: a temporary program
// folder, an account set from the schema steps, a signed-in user.
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace bench {

class BenchAccountSet {
public:
    BenchAccountSet();
    ~BenchAccountSet();
    QString path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// Fills c_jh with `count` stock cards of organisation 0001 (numbers from
// K0001000000000-0) as a working account set holds them: most received and
// printed, every `unprintedEvery`-th still unprinted, every
// `unreceivedEvery`-th not yet received; a sales line on every tenth card.
// Moves the organisation's purchase counter past them.
void fill_stock_cards(int count, int unprintedEvery = 500, int unreceivedEvery = 1000);

} // namespace bench
