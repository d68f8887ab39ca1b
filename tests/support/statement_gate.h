#pragma once
// A program the test starts, held at a statement of its work: the statement
// gate (support/statementgate/statement_gate.cpp) is loaded into it and holds
// its thread at the first SQLite statement whose text holds what the test
// names, until the test lets it go on. The test acts meanwhile: it starts
// another program, sends a signal, or kills it, always while that work is
// under way.
#include <QProcess>
#include <QString>

namespace testsupport {

// To be called before the process starts.
void hold_at_statement(QProcess &process, const QString &sql);
// Reads the process's standard output until it says it is held ("gate"),
// keeping what it said before in `said`; false when it ended or the wide
// guard ran out first.
bool held_at_gate(QProcess &process, QString &said, int guardMs = 120000);
// The held statement runs on.
void open_gate(QProcess &process);

} // namespace testsupport
