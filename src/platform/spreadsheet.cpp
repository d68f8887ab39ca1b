#include "platform/spreadsheet.h"

#include "platform/diskroom.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTemporaryFile>

#include <cmath>
#include <cerrno>
#include <filesystem>
#include <system_error>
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

// Whether a code unit may begin a character XML 1.0 cannot hold (a control
// character but tab and line breaks, U+FFFE, U+FFFF or a surrogate, which is
// looked at with its neighbour).
bool suspect(char16_t u)
{
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || (u >= 0xD800 && u <= 0xDFFF) || u >= 0xFFFE;
}

// The text as UTF-8 a sheet's XML can hold: each character XML 1.0 cannot
// hold is U+FFFD, so that no spreadsheet program finds the file damaged.
QByteArray xmlText(const QString &text)
{
    const char16_t *u = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && !suspect(u[i]))
        ++i;
    if (i == n)
        return text.toUtf8();
    QString safe = text;
    for (; i < n; ++i) {
        const char16_t c = u[i];
        if (!suspect(c))
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
            ++i;
            continue;
        }
        safe[i] = QChar(QChar::ReplacementCharacter);
    }
    return safe.toUtf8();
}

lxw_datetime datetimeOf(const QDateTime &moment)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
}

lxw_datetime dateOf(const QDate &d)
{
    return {d.year(), d.month(), d.day(), 0, 0, 0};
}

QString reason(lxw_error e)
{
    return QString::fromUtf8(lxw_strerror(e));
}

} // namespace

struct Workbook::Book {
    lxw_workbook *book = nullptr;
    lxw_worksheet *sheet = nullptr;
    lxw_format *dateFormat = nullptr;
    lxw_format *momentFormat = nullptr;
    lxw_error error = LXW_NO_ERROR;
    QString badCell;
    QString why; // an error of this class's own (rows out of order)

    void note(lxw_error e, int row, int col)
    {
        if (e != LXW_NO_ERROR && error == LXW_NO_ERROR) {
            error = e;
            badCell = QStringLiteral(" (row %1, column %2)").arg(row).arg(col);
        }
    }
    bool failed() const { return error != LXW_NO_ERROR || !why.isEmpty(); }
};

Workbook::Workbook(const QString &path) : path_(path), book_(std::make_unique<Book>())
{
    if (path_.isEmpty())
        return;
    // The workbook is written under a name of its own beside the chosen one
    // and takes that name only when it is whole: a failed or unfinished save
    // leaves the chosen file as it was.
    {
        QTemporaryFile part(path_ + QStringLiteral(".XXXXXX.part"));
        part.setAutoRemove(false);
        if (!part.open()) {
            book_->why = QStringLiteral("cannot create a file beside it: %1").arg(part.errorString());
            return;
        }
        partPath_ = part.fileName();
    }
    // Only the name was wanted: the writer makes the file with the usual rights.
    QFile::remove(partPath_);
    const QByteArray fileName = QFile::encodeName(partPath_);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    book_->book = workbook_new_opt(fileName.constData(), &options);
    if (!book_->book)
        return;
    book_->sheet = workbook_add_worksheet(book_->book, "Sheet1");
    book_->dateFormat = workbook_add_format(book_->book);
    book_->momentFormat = workbook_add_format(book_->book);
    if (book_->dateFormat && book_->momentFormat) {
        format_set_num_format(book_->dateFormat, "yyyy-mm-dd");
        format_set_num_format(book_->momentFormat, "yyyy-mm-dd hh:mm:ss");
    }
    if (!book_->sheet)
        book_->note(LXW_ERROR_MEMORY_MALLOC_FAILED, 0, 0);
}

Workbook::~Workbook()
{
    if (book_->book && !closed_)
        workbook_close(book_->book);
    if (!partPath_.isEmpty() && !closed_)
        QFile::remove(partPath_);
}

void Workbook::setCell(int row, int col, QVariant v)
{
    if (closed_)
        return;
    if (row < 0 || row >= int(LXW_ROW_MAX) || col < 0 || col >= LXW_COL_MAX) {
        book_->note(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, row, col);
        return;
    }
    if (row < row_) {
        if (book_->why.isEmpty())
            book_->why = QStringLiteral("row %1 came after row %2").arg(row).arg(row_);
        return;
    }
    if (row > row_) {
        flushRow();
        row_ = row;
    }
    // Only a text can be empty among valid values (a long one is cut, never emptied).
    const bool text = v.typeId() == QMetaType::QString;
    const bool empty = !v.isValid() || v.isNull() || (text && static_cast<const QString *>(v.constData())->isEmpty())
                       || (!text && kindOf(v) == Kind::Text && textOf(v).isEmpty());
    if (col >= cells_.size()) {
        if (empty)
            return;
        cells_.resize(col + 1);
    }
    if (empty)
        cells_[col] = QVariant();
    else
        cells_[col] = std::move(v);
}

void Workbook::flushRow()
{
    lxw_worksheet *sheet = book_->sheet;
    if (!sheet || row_ < 0) {
        cells_.clear();
        return;
    }
    const lxw_row_t r = lxw_row_t(row_);
    for (int col = 0; col < cells_.size(); ++col) {
        const QVariant &value = cells_.at(col);
        if (!value.isValid())
            continue;
        const lxw_col_t c = lxw_col_t(col);
        const Kind kind = kindOf(value);
        switch (kind) {
        case Kind::Number:
            book_->note(worksheet_write_number(sheet, r, c, value.toDouble(), nullptr), row_, col);
            break;
        case Kind::Boolean:
            book_->note(worksheet_write_boolean(sheet, r, c, value.toBool() ? 1 : 0, nullptr), row_, col);
            break;
        case Kind::Date:
        case Kind::Moment: {
            const bool date = kind == Kind::Date;
            // A date needs no moment of a time zone (whose look-up costs a file check a cell).
            lxw_datetime when = date ? dateOf(value.toDate()) : datetimeOf(value.toDateTime());
            book_->note(worksheet_write_datetime(sheet, r, c, &when, date ? book_->dateFormat : book_->momentFormat),
                        row_, col);
            break;
        }
        case Kind::Text: {
            // A text that fits is written as it is held, not copied first.
            const QString *held =
                value.typeId() == QMetaType::QString ? static_cast<const QString *>(value.constData()) : nullptr;
            const QByteArray text = xmlText(held && held->size() <= Workbook::kMaxCellText ? *held : textOf(value));
            book_->note(worksheet_write_string(sheet, r, c, text.constData(), nullptr), row_, col);
            break;
        }
        }
    }
    cells_.clear();
}

void Workbook::setColumnWidth(int col, double width)
{
    if (col < 0 || col >= LXW_COL_MAX) {
        book_->note(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, 0, col);
        return;
    }
    if (book_->sheet && !closed_)
        book_->note(worksheet_set_column(book_->sheet, lxw_col_t(col), lxw_col_t(col), width, nullptr), 0, col);
}

void Workbook::setColumnWidthPixels(int col, int pixels)
{
    if (col < 0 || col >= LXW_COL_MAX) {
        book_->note(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, 0, col);
        return;
    }
    if (book_->sheet && !closed_)
        book_->note(worksheet_set_column_pixels(book_->sheet, lxw_col_t(col), lxw_col_t(col), uint32_t(std::max(pixels, 0)),
                                                nullptr),
                    0, col);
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
    if (closed_)
        return fail(QStringLiteral("The workbook %1 was already written.").arg(path_));
    closed_ = true;
    if (!book_->book) {
        outOfRoom_ = !room_for(path_, 0);
        QFile::remove(partPath_);
        if (!book_->why.isEmpty())
            return fail(QStringLiteral("Cannot write %1: %2").arg(path_, book_->why));
        return fail(QStringLiteral("Cannot create the workbook %1: out of memory.").arg(path_));
    }
    flushRow();
    // Closing frees the workbook and is what writes the file.
    errno = 0;
    const lxw_error closeError = workbook_close(book_->book);
    if (book_->failed() || closeError != LXW_NO_ERROR) {
        outOfRoom_ = errno == ENOSPC || !room_for(partPath_, 0);
        QFile::remove(partPath_); // no half-filled workbook left behind
        if (!book_->why.isEmpty())
            return fail(QStringLiteral("Cannot write %1: %2").arg(path_, book_->why));
        if (book_->error != LXW_NO_ERROR)
            return fail(
                QStringLiteral("Cannot write a cell%1 of %2: %3").arg(book_->badCell, path_, reason(book_->error)));
        return fail(QStringLiteral("Cannot save %1: %2").arg(path_, reason(closeError)));
    }
    // Replaces a file of that name in one step (the user agreed to replace it).
    std::error_code renamed;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(partPath_).toStdString()),
                            std::filesystem::path(QFile::encodeName(path_).toStdString()), renamed);
    if (renamed) {
        QFile::remove(partPath_);
        return fail(QStringLiteral("Cannot save %1: %2").arg(path_, QString::fromStdString(renamed.message())));
    }
    return true;
}

} // namespace platform
