#pragma once
// A one-sheet workbook written as an .xlsx file.
#include <QString>
#include <QVariant>
#include <map>
#include <utility>

namespace platform {

class Workbook {
public:
    explicit Workbook(const QString &path);

    // Text longer than a sheet cell holds keeps its start and ends in this mark.
    static constexpr int kMaxCellText = 32767;
    static QString cutMark() { return QStringLiteral("…（已截断）"); }

    // Row and column from 0. Numbers are stored as numbers, booleans as
    // booleans, dates (QDate, QDateTime, from 1900) as dates shown
    // "yyyy-mm-dd" (and "hh:mm:ss"), anything else as its text. An integer of
    // more than 15 digits, which a sheet would round, is stored as its exact
    // digits in text. An empty or invalid value leaves the cell empty.
    void setCell(int row, int col, const QVariant &v);
    // In the sheet's character units, or in pixels.
    void setColumnWidth(int col, double width);
    void setColumnWidthPixels(int col, int pixels);

    // Writes the file (sheet "Sheet1"). False with a readable reason when the
    // file cannot be written; never throws.
    bool save(QString *error = nullptr);

private:
    QString path_;
    std::map<std::pair<int, int>, QVariant> cells_;
    struct Width {
        double value = 0;
        bool pixels = false;
    };
    std::map<int, Width> widths_;
};

} // namespace platform
