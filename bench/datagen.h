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

} // namespace bench
