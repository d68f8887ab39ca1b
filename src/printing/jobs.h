#pragma once
// A print's job at the print server, as the program asks after it: made
// under a name no other print shares (Create-Job), given its document
// (Send-Document), followed by its number, found by its name where its
// number never came back, and cancelled. Every question is about that job
// alone, never one found by its title, its user or its time. Inside the
// print's way to the server only (printer.cpp, later.cpp).
#include "printing/conversation.h"

#include <QString>

#include <optional>

namespace printing::ipp {

// Which job is a print's own, and how far its hand-over came.
struct JobRef {
    QString queue;
    QString name; // the job's name at the server: its title and a mark no other print has
    int id = 0;   // once the server told it
    bool asked = false;        // its request may have reached the server: the job may exist
    bool documentSent = false; // the last of its document went: it may print
};

// A mark no other print shares: twelve hexadecimal digits of the system's
// randomness. The job's name is what the clerk looks for in the queue, the
// document (its kind and number), then " #" and the mark's first six
// digits: among prints of one document at one moment they are its own.
QString unique_mark();
constexpr int kShownMark = 6;
QString job_name(const QString &document, const QString &mark);

// Makes the job, hands it the document read from `file` (the page size as
// `media`) and follows it for `followMs`. The job exists without its
// document until the last of it went, and such a job never prints.
Reply hand_over(const JobRef &job, const QString &file, const QString &media, int followMs, Watch &watch);

// Looks at r.jobId, one question a look, until it has ended, waits at the
// printer, or `followMs` has passed with it still under way (r.underWay).
void follow(Server &server, Reply &r, int followMs, const QString &name);

// The job found: by its number, else by its name among this user's jobs not
// completed (a job whose number never came back never got its document, so
// it has not completed). Ok with jobId 0: the server holds no job of that
// name. Then, as `follow` does, followed for `followMs`.
Reply look_at(const JobRef &job, int followMs, Watch &watch);

// Cancels the job (by its number, or found by its name) and reads what
// became of it: r.cancelled, and r.job as the server tells it after.
Reply cancel(const JobRef &job, Watch &watch);

// Where a job stands for the clerk.
enum class JobEnd { Printed, Failed, Waiting, NoDocument, UnderWay, Gone };
JobEnd end_of(const JobState &s);

} // namespace printing::ipp
