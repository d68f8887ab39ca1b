#pragma once
// Export of a grid's cells into a new workbook file.
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

namespace platform {
class Workbook;
}

namespace output {

// Grid cells by row and column, the heading row 0 and fixed column 0 included.
// A number is written as a number, a boolean as a boolean, a date or moment
// (also as the text "yyyy-MM-dd" or "yyyy-MM-dd hh:mm:ss") as a date, anything
// else as its text.
using CellMatrix = QVector<QVector<QVariant>>;

// The value a sheet cell gets for a grid value: ISO date texts become dates.
QVariant sheet_value(QVariant gridValue);

struct ExportResult {
    bool ok = false;
    QString error;     // why nothing (or no complete file) was written, in the user's words
    QString detail = {}; // the workbook library's own words, where they add anything
    bool told = false; // the reason was shown already (the rows could not be read)
    bool outOfRoom = false; // the disk had no room for the file
};

// Called with each row index before the row is written.
using RowProgress = std::function<void(int row)>;

// The export file type the save dialog's file title gives: the text after its
// first "."; a title without "." is the whole title.
QString export_file_type(const QString &fileTitle);

// The chosen name with the workbook extension: ".xlsx" is appended unless the
// name already ends in it (any case); a trailing ".xls" is widened.
QString workbook_file_name(const QString &chosen);

// The cells an export reads one at a time, row after row, from where they
// are (a grid, a query's rows): nothing is copied first.
struct CellSource {
    int rows = 0;
    int cols = 0;
    std::function<QVariant(int row, int col)> value;
};

// Where an export writes: the program-wide export file name and type.
struct ExportTarget {
    QString fileName;
    QString fileType;
};
ExportTarget export_target();

// An export written a batch of rows at a time, in order, as the rows come,
// and saved whole at the end; one thread at a time may drive it, any thread.
// Dropped unsaved, it leaves no file.
class SheetWriter {
public:
    SheetWriter(const ExportTarget &target, const QVector<int> &columnTwips);
    ~SheetWriter();
    SheetWriter(const SheetWriter &) = delete;
    SheetWriter &operator=(const SheetWriter &) = delete;

    // Why nothing can be written (no file name, not a workbook type); empty when it can.
    const QString &refusal() const { return m_refusal; }
    // Rows firstRow to cells.rows - 1 of the cells.
    void write(const CellSource &cells, int firstRow, const RowProgress &progress = {});
    ExportResult save();

private:
    QString m_refusal;
    QString m_path;
    std::unique_ptr<platform::Workbook> m_book;
};

// Writes cell (r, c) to sheet cell (r + 1, c + 1), that is row r, column c
// counted from 0, under the target's file name; its file type, in lower case,
// must name a workbook (its last part "xlsx"). Column c gets the width
// columnTwips[c] (the grid's, in twips) where given. Touches nothing of the
// program's but the target, so it may run on a thread of its own.
ExportResult export_cells(const ExportTarget &target, const CellSource &cells, const QVector<int> &columnTwips,
                          const RowProgress &progress = {});
// The same under the program-wide export file name and type.
ExportResult export_cells(const CellSource &cells, const QVector<int> &columnTwips, const RowProgress &progress = {});
ExportResult export_grid(const CellMatrix &cells, const QVector<int> &columnTwips, const RowProgress &progress = {});

} // namespace output
