#include "platform/spreadsheet.h"

#include <QDate>
#include <QDateTime>
#include <QFile>

#include <cmath>
#include <xlsxwriter.h>

namespace platform {

namespace {

// A sheet keeps 15 significant digits; a longer integer would change.
constexpr qulonglong kExactDigits = 999'999'999'999'999ULL;

enum class Kind { Number, Boolean, Date, Moment, Text };

bool isSigned(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return true;
    default:
        return false;
    }
}

bool isUnsigned(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

Kind kindOf(const QVariant &v)
{
    if (isSigned(v)) {
        const qlonglong n = v.toLongLong();
        return (n < 0 ? 0ULL - qulonglong(n) : qulonglong(n)) <= kExactDigits ? Kind::Number : Kind::Text;
    }
    if (isUnsigned(v))
        return v.toULongLong() <= kExactDigits ? Kind::Number : Kind::Text;
    switch (v.typeId()) {
    case QMetaType::Float:
    case QMetaType::Double:
        return std::isfinite(v.toDouble()) ? Kind::Number : Kind::Text; // the format has no NaN or infinity
    case QMetaType::Bool:
        return Kind::Boolean;
    case QMetaType::QDate:
        return v.toDate().isValid() && v.toDate().year() >= 1900 ? Kind::Date : Kind::Text;
    case QMetaType::QDateTime:
        return v.toDateTime().isValid() && v.toDateTime().date().year() >= 1900 ? Kind::Moment : Kind::Text;
    default:
        return Kind::Text;
    }
}

QString textOf(const QVariant &v)
{
    if (isSigned(v))
        return QString::number(v.toLongLong());
    if (isUnsigned(v))
        return QString::number(v.toULongLong());
    QString text = v.toString();
    if (text.size() > Workbook::kMaxCellText) {
        qsizetype keep = Workbook::kMaxCellText - Workbook::cutMark().size();
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text = text.left(keep) + Workbook::cutMark();
    }
    return text;
}

lxw_datetime datetimeOf(const QDateTime &moment)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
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
    if (!v.isValid() || v.isNull() || (kindOf(v) == Kind::Text && textOf(v).isEmpty())) {
        cells_.erase(at);
        return;
    }
    cells_[at] = v;
}

void Workbook::setColumnWidth(int col, double width)
{
    widths_[col] = {width, false};
}

void Workbook::setColumnWidthPixels(int col, int pixels)
{
    widths_[col] = {double(std::max(pixels, 0)), true};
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
    lxw_format *dateFormat = workbook_add_format(book);
    lxw_format *momentFormat = workbook_add_format(book);
    if (dateFormat && momentFormat) {
        format_set_num_format(dateFormat, "yyyy-mm-dd");
        format_set_num_format(momentFormat, "yyyy-mm-dd hh:mm:ss");
    }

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
            else if (width.pixels)
                note(worksheet_set_column_pixels(sheet, lxw_col_t(col), lxw_col_t(col), uint32_t(width.value), nullptr),
                     0, col);
            else
                note(worksheet_set_column(sheet, lxw_col_t(col), lxw_col_t(col), width.value, nullptr), 0, col);
        }
        for (const auto &[at, value] : cells_) {
            const auto [row, col] = at;
            if (row < 0 || row >= LXW_ROW_MAX || col < 0 || col >= LXW_COL_MAX) {
                note(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, row, col);
                continue;
            }
            const lxw_row_t r = lxw_row_t(row);
            const lxw_col_t c = lxw_col_t(col);
            switch (kindOf(value)) {
            case Kind::Number:
                note(worksheet_write_number(sheet, r, c, value.toDouble(), nullptr), row, col);
                break;
            case Kind::Boolean:
                note(worksheet_write_boolean(sheet, r, c, value.toBool() ? 1 : 0, nullptr), row, col);
                break;
            case Kind::Date:
            case Kind::Moment: {
                const bool date = kindOf(value) == Kind::Date;
                lxw_datetime when = datetimeOf(date ? value.toDate().startOfDay() : value.toDateTime());
                note(worksheet_write_datetime(sheet, r, c, &when, date ? dateFormat : momentFormat), row, col);
                break;
            }
            case Kind::Text: {
                const QByteArray text = textOf(value).toUtf8();
                note(worksheet_write_string(sheet, r, c, text.constData(), nullptr), row, col);
                break;
            }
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
