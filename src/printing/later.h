#pragma once
// What becomes of a print after the clerk was told of it: its job followed
// behind the clerk's back by its number (or, without one, its name) and
// what became of it told once; a print the program ends under cancelled
// within a short bound, or left for the next program to tell; the prints an
// earlier program of this user left behind, taken over and told. Inside the
// print's way to the server only (printer.cpp, progress.cpp).
#include "printing/printer.h"
#include "printing/records.h"

#include <QString>
#include <QStringList>

namespace printing::later {

// Whether prints are followed behind the clerk's back (print/late_follow_ms).
bool follows();

// Follows the print's job on a thread of its own until what became of it
// is known, and tells that once, as the record's `told` has it: a job the
// clerk was told nothing of only where it ended badly, one he was told had
// not printed yet or might have printed whatever became of it (with
// `markLater` made first, on the window's thread, where it printed); a job
// that never got its document is cancelled, and told only where the clerk
// had not been told it was not printed. A job that comes to wait at the
// printer is told so once, unless `waitingTold` (the clerk was told it
// waits). The record is kept until then, so that a program ended meanwhile
// leaves it to the next. `earlier`: the print of a program that has ended,
// whose job may also be found holding no document (never given it whole):
// it is cancelled and told as not printed.
void follow(records::Record record, MarkLater markLater = {}, bool waitingTold = false, bool earlier = false);

// A print the program ends under (its end request came during the
// hand-over): the job cancelled, on a connection of its own, within a short
// bound; what became of it, or that it may print, is left in its record for
// the next program to tell.
void settle_at_end(records::Record record);

// The prints of this user's programs that have ended while nobody had been
// told what became of them: taken over, each followed and told once.
void take_over_earlier();

// What became of prints the clerk moved on from, each told once: taken
// from the list, each with the mark that goes with it made first.
QStringList take_words();

// On the window's thread: the words are shown as they come, while no other
// window waits for an answer; `earlierToo`: and the prints of programs that
// have ended are taken over (the programs' start).
void start_telling(bool earlierToo = false);

} // namespace printing::later
