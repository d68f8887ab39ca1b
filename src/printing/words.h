#pragma once
// The print server's states in the program's words. What the server reports
// as keywords and codes (printer-state-reasons, job-state-reasons, IPP and
// HTTP status, a connection that cannot be made) becomes Chinese; its free
// text, English as the server writes it, never reaches the clerk.
#include "printing/reply.h"

#include <QString>
#include <QStringList>

namespace printing::words {

// One keyword of printer-state-reasons or job-state-reasons, with or
// without its -error, -warning or -report ending ("media-jam-error"); empty
// for one that says nothing to the clerk ("none", "job-printing").
QString reason(const QString &keyword);
// Several, each told once, joined with "、"; empty when none says anything.
QString reasons(const QStringList &keywords);
// The status the server answered a request with (ipp_status_t; the HTTP
// failures libcups reports as IPP status too).
QString status(int ippStatus);
// Why no connection to the server could be made (an errno value;
// EADDRNOTAVAIL for a name that gives no address); empty when unknown.
QString connection(int error);
// The server's own message where an administrator wrote it in Chinese,
// else empty.
QString own_words(const QString &message);

// What the clerk is told of a print's look-up or job, naming the printer
// (or the server) and what to do; empty when there is nothing to say.
QString told(const Reply &r);
// Of a job that ended without being printed, or waits at the printer.
QString job_told(const Reply &r);
// Of a job its printer was still printing when the clerk moved on.
QString still_printing(const QString &queue);
// Of a job the clerk was told had not printed yet, or might have printed,
// that has printed since.
QString printed_later(const QString &queue);
// Of a job the server no longer knows: whether it printed cannot be read.
QString gone_told(const QString &queue);
// Of a print the program ended under, as its record has it ("nodocument",
// "cancelled", "cancelledstarted", "printed", "failed", "gone"), with what
// its caller left unmarked where it printed.
QString ended_told(const QString &ended, const QString &queue, const QString &notMarked);
// "这次没有打印。"
QString nothing_printed();

} // namespace printing::words
