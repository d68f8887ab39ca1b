#pragma once
// A one-sheet workbook written as an .xlsx file, row after row: each row
// goes to the file's temporary storage as soon as a later one starts, so a
// sheet of any length costs the memory of one row.
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

namespace platform {

class Workbook {
public:
    explicit Workbook(const QString &path);
    ~Workbook(); // without save(): no file is left, a file of that name stays as it was
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // Text longer than a sheet cell holds keeps its start and ends in this mark.
    static constexpr int kMaxCellText = 32767;
    static QString cutMark() { return QStringLiteral("…（已截断）"); }

    // Row and column from 0. Numbers are stored as numbers, booleans as
    // booleans, dates (QDate, QDateTime, from 1900) as dates shown
    // "yyyy-mm-dd" (and "hh:mm:ss"), anything else as its text. An integer of
    // more than 15 digits, which a sheet would round, is stored as its exact
    // digits in text. An empty or invalid value leaves the cell empty.
    // Rows come in order: within the row being written any cell may be set
    // again, a cell of an earlier row is an error that save() reports.
    void setCell(int row, int col, QVariant v);
    // In the sheet's character units, or in pixels.
    void setColumnWidth(int col, double width);
    void setColumnWidthPixels(int col, int pixels);

    // Writes the file (sheet "Sheet1"), whole or not at all: it replaces a file
    // of that name only once written. False with a readable reason when the
    // file cannot be written, or was already; never throws. Any thread may
    // save, one workbook on one thread at a time.
    bool save(QString *error = nullptr);
    // After a failed save: the disk had no room left for it (ENOSPC, or no
    // room beside the part written, looked at before that part was removed).
    bool outOfRoom() const { return outOfRoom_; }

private:
    struct Book;
    void flushRow();

    QString path_;
    QString partPath_; // where it is written until whole
    std::unique_ptr<Book> book_;
    int row_ = -1;             // the row being gathered
    QVector<QVariant> cells_;  // its cells by column
    bool closed_ = false;
    bool outOfRoom_ = false;
};

} // namespace platform
