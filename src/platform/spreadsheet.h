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

    // Row and column from 0. Numbers are stored as numbers, anything else as
    // its text; an empty or invalid value leaves the cell empty.
    void setCell(int row, int col, const QVariant &v);
    void setColumnWidth(int col, double width);

    // Writes the file (sheet "Sheet1"). False with a readable reason when the
    // file cannot be written; never throws.
    bool save(QString *error = nullptr);

private:
    QString path_;
    std::map<std::pair<int, int>, QVariant> cells_;
    std::map<int, double> widths_;
};

} // namespace platform
