#pragma once
// The print server's states in the program's words. What the server reports
// as keywords and codes (printer-state-reasons, job-state-reasons, IPP and
// HTTP status, a connection that cannot be made) becomes Chinese; its free
// text, English as the server writes it, never reaches the clerk.
#include "platform/gui/printreply.h"

#include <QString>
#include <QStringList>

namespace platform::printwords {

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
// Of a print given up on whose cancel the server answered only after the
// clerk was told it might have printed: whether it printed after all.
QString cancel_told(const Reply &r);
// Of a job its printer was still printing when the clerk moved on.
QString still_printing(const QString &queue);
// "这次没有打印。"
QString nothing_printed();

} // namespace platform::printwords
