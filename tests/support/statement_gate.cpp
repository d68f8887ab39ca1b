/*
 * Drives a child process from the test's side through its environment, output and input. The order
 * is hold_at_statement, start the process, held_at_gate, act, open_gate.
 */
#include "statement_gate.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

namespace testsupport {

void hold_at_statement(QProcess &process, const QString &sql)
{
    // An empty environment here means none was set; building on it would leave the child with just
    // the two variables below.
    QProcessEnvironment environment = process.processEnvironment().isEmpty() ? QProcessEnvironment::systemEnvironment()
                                                                            : process.processEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TREVANTA_BUILD_DIR "/tests/statement_gate.so"));
    environment.insert(QStringLiteral("TREVANTA_GATE_SQL"), sql);
    process.setProcessEnvironment(environment);
}

bool held_at_gate(QProcess &process, QString &said, int guardMs)
{
    const QDeadlineTimer guard(guardMs);
    QByteArray out;
    while (!guard.hasExpired()) {
        // An ended process is still read until its output is used up.
        if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0)
            break;
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
        const qsizetype at = out.indexOf("gate\n");
        if (at >= 0 && (at == 0 || out.at(at - 1) == '\n')) {
            // If the program printed a line "ok" before the gate line, `at` is 3 and `said`
            // becomes that line with its newline.
            said = QString::fromUtf8(out.left(at));
            return true;
        }
    }
    said = QString::fromUtf8(out);
    return false;
}

void open_gate(QProcess &process)
{
    process.write("go\n");
    process.waitForBytesWritten(10000);
}

} // namespace testsupport
