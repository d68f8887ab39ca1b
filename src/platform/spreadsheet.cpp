#include "platform/spreadsheet.h"

#include <QFile>

#include <cmath>
#include <xlsxwriter.h>

namespace platform {

namespace {

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
        return true;
    case QMetaType::Double:
        return std::isfinite(v.toDouble()); // the format has no NaN or infinity
    default:
        return false;
    }
}

QString reason(lxw_error e)
{
    return QString::fromUtf8(lxw_strerror(e));
}

} // namespace

Workbook::Workbook(const QString &path) : path_(path) {}

void Workbook::setCell(int row, int col, const QVariant &v)
{
    const auto at = std::make_pair(row, col);
    if (!v.isValid() || v.isNull() || (!isNumber(v) && v.toString().isEmpty())) {
        cells_.erase(at);
        return;
    }
    cells_[at] = v;
}

void Workbook::setColumnWidth(int col, double width)
{
    widths_[col] = width;
}

bool Workbook::save(QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (path_.isEmpty())
        return fail(QStringLiteral("No file name given for the workbook."));

    const QByteArray fileName = QFile::encodeName(path_);
    lxw_workbook *book = workbook_new(fileName.constData());
    if (!book)
        return fail(QStringLiteral("Cannot create the workbook %1: out of memory.").arg(path_));
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");

    lxw_error writeError = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    QString badCell;
    auto note = [&](lxw_error e, int row, int col) {
        if (e != LXW_NO_ERROR && writeError == LXW_NO_ERROR) {
            writeError = e;
            badCell = QStringLiteral(" (row %1, column %2)").arg(row).arg(col);
        }
    };
    if (sheet) {
        for (const auto &[col, width] : widths_) {
            if (col < 0 || col >= LXW_COL_MAX)
                note(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, 0, col);
            else
                note(worksheet_set_column(sheet, lxw_col_t(col), lxw_col_t(col), width, nullptr), 0, col);
        }
        for (const auto &[at, value] : cells_) {
            const auto [row, col] = at;
            if (row < 0 || row >= LXW_ROW_MAX || col < 0 || col >= LXW_COL_MAX) {
                note(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, row, col);
                continue;
            }
            if (isNumber(value)) {
                note(worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(col), value.toDouble(), nullptr),
                     row, col);
            } else {
                const QByteArray text = value.toString().toUtf8();
                note(worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col), text.constData(), nullptr),
                     row, col);
            }
        }
    }

    // Closing frees the workbook and is what writes the file.
    const lxw_error closeError = workbook_close(book);
    if (writeError != LXW_NO_ERROR) {
        if (closeError == LXW_NO_ERROR)
            QFile::remove(path_); // no half-filled workbook left behind
        return fail(QStringLiteral("Cannot write a cell%1 of %2: %3").arg(badCell, path_, reason(writeError)));
    }
    if (closeError != LXW_NO_ERROR)
        return fail(QStringLiteral("Cannot save %1: %2").arg(path_, reason(closeError)));
    return true;
}

} // namespace platform
