#pragma once
// What the program keeps of a print whose job may be at the print server
// while nobody has been told what became of it: one small file per print in
// printjobs/ of the program folder, written before each step of the print
// is taken and saying what may have happened by then, so that a program
// that dies at any moment (a kill, a crash, a power cut) leaves the next
// program of this user, the main program or the print program, the truth
// to read. Each program holds a lock of its own while it lives; the records
// of a program whose lock is free are taken over. Nothing is written
// through a link: the folder is opened without following one and every
// file in it is made, read and renamed relative to it.
#include <QString>

#include <vector>

namespace printing::records {

// What the clerk has been told of the print so far.
enum class Told {
    Waiting,    // nothing yet: the clerk still waits for the print
    Nothing,    // nothing: a job still printing, for a caller that marks nothing
    Unsure,     // that it is not printed yet (waiting, printing) or may have printed
    NotPrinted, // that it was not printed: its job never got its document
};

struct Record {
    QString key;       // the print's own mark, the file's name
    QString server;    // the print server the job went to, as the program reaches it
    QString queue;
    QString name;      // the job's name at the server
    QString document;  // what the clerk calls the document
    QString notMarked; // what its caller left unmarked while the job was not printed
    // Each written before the step it names is taken: the job may exist
    // (the record itself, before Create-Job goes), its number (as soon as
    // the server told it), the last of its document may have gone (before
    // it goes). A record whose document has not gone proves the job never
    // had it.
    int id = 0;
    bool documentSent = false;
    Told told = Told::Waiting;
    bool cancel = false; // the program ended under it: its cancel was sent
    QString ended;       // what became of it, once known where no server is needed to tell it
};

// Writes the record durably (the file synced, and its folder), replacing
// this program's earlier one of the same key. Where the folder cannot take
// it, the earlier one goes too, so that no record says less than may have
// happened, and false: the print goes on unrecorded.
bool keep(const Record &record);
// The print has been told what became of it.
void forget(const QString &key);
// The records of programs of this user that have ended, now this one's;
// the ended programs' locks go with them.
std::vector<Record> take_over();
// This program's records as they lie on the disk: what it would leave if it
// died now.
std::vector<Record> own();

// For tests: writes the record as a program that died leaves it.
bool leave_as_dead_program_for_tests(const Record &record);

} // namespace printing::records
