/*
 * Turns grid cells into a workbook file. export_grid wraps a cell matrix as a CellSource,
 * export_cells builds a SheetWriter for the target, and the writer passes the cells through
 * sheet_value into the book and saves it at the end. A target that is refused leaves the writer
 * with a refusal text and no book, which write and save both test for. A caller may also drive
 * SheetWriter itself, batch by batch, with save as the last step.
 */
#include "output/gridexport.h"

#include "platform/diskroom.h"
#include "platform/spreadsheet.h"
#include "shell/appstate.h"
#include "shell/writes.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

#include <cmath>

namespace output {

QString export_file_type(const QString &fileTitle)
{
    // The first dot counts, so "stock.v2.xlsx" gives "v2.xlsx"; SheetWriter still takes that,
    // since it looks at the last part only.
    const qsizetype dot = fileTitle.indexOf(QLatin1Char('.'));
    return dot < 0 ? fileTitle : fileTitle.mid(dot + 1);
}

QString workbook_file_name(const QString &chosen)
{
    if (chosen.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return chosen;
    // Adding one letter is enough to widen the old extension: "a.xls" becomes "a.xlsx", and the
    // case of what was typed stays.
    if (chosen.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        return chosen + QLatin1Char('x');
    return chosen + QStringLiteral(".xlsx");
}

namespace {

// The number written with `count` digits from `at`, or -1 when one is not a digit.
int digits(const QString &text, int at, int count)
{
    int n = 0;
    // The caller must have checked the length, as at() needs an index inside the text.
    for (int i = at; i < at + count; ++i) {
        const char16_t ch = text.at(i).unicode();
        if (ch < u'0' || ch > u'9')
            return -1;
        n = n * 10 + (ch - u'0');
    }
    return n;
}

} // namespace

QVariant sheet_value(QVariant gridValue)
{
    // Past this test the variant surely holds a QString, which the cast of constData below relies
    // on.
    if (gridValue.typeId() != QMetaType::QString)
        return gridValue;
    // Only the exact forms the grids show ("yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss");
    // other texts stay text. Read by hand, where it is held: an export meets every cell.
    const QString &text = *static_cast<const QString *>(gridValue.constData());
    // The length is tested first, so that positions 4 and 7 exist when they are read.
    if ((text.size() != 10 && text.size() != 19) || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-'))
        return gridValue;
    const QDate date(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2));
    // The sign tests are needed beside isValid: QDate accepts negative years, so "abcd-01-01"
    // would otherwise pass as a date in the year -1.
    if (digits(text, 0, 4) < 0 || digits(text, 5, 2) < 0 || digits(text, 8, 2) < 0 || !date.isValid())
        return gridValue;
    if (text.size() == 10)
        return date;
    if (text.at(10) != QLatin1Char(' ') || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':'))
        return gridValue;
    const int h = digits(text, 11, 2), m = digits(text, 14, 2), sec = digits(text, 17, 2);
    const QTime time(h, m, sec);
    // A text with a good date but an impossible time, such as "2024-03-05 25:00:00", stays text as
    // a whole.
    if (h < 0 || m < 0 || sec < 0 || !time.isValid())
        return gridValue;
    // The wall-clock moment as shown; no time zone is asked about it.
    return QDateTime(date, time, Qt::UTC);
}

namespace {

// Why the workbook at `path` could not be written, in the user's words: the
// library's own say only how it noticed.
QString unwrittenCause(const QString &path, bool outOfRoom)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (outOfRoom)
        return shell::disk_full_text(folder);
    // The causes go from the particular to the general: a missing folder is told before missing
    // rights, and the plain "cannot be written" is left for when neither applies.
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("文件夹 %1 不存在。").arg(folder);
    if (!platform::may_make_files_in(folder))
        return QStringLiteral("没有在文件夹 %1 中写入文件的权限。").arg(folder);
    return QStringLiteral("文件 %1 无法写入。").arg(path);
}

} // namespace

ExportTarget export_target()
{
    return {shell::app().exportFileName, shell::app().exportFileType};
}

ExportResult export_cells(const CellSource &cells, const QVector<int> &columnTwips, const RowProgress &progress)
{
    return export_cells(export_target(), cells, columnTwips, progress);
}

SheetWriter::SheetWriter(const ExportTarget &target, const QVector<int> &columnTwips)
{
    const QString type = target.fileType.toLower();
    if (target.fileName.isEmpty()) {
        m_refusal = QStringLiteral("没有指定导出文件名。");
        return;
    }
    // Only the part after the last dot decides, already in lower case: "v2.XLSX" passes as "xlsx",
    // while "xls" is refused.
    if (type.section(QLatin1Char('.'), -1) != QLatin1String("xlsx")) {
        m_refusal = QStringLiteral("不能导出为此类型的文件：%1").arg(type);
        return;
    }
    m_path = target.fileName;
    // Reached only when both tests passed, so a null m_book and a filled m_refusal go together.
    // Widths are rounded to whole pixels: 1000 twips / 15 = 66.67 gives 67.
    m_book = std::make_unique<platform::Workbook>(target.fileName);
    // A twip is a fifteenth of a screen pixel.
    for (int c = 0; c < columnTwips.size(); ++c)
        m_book->setColumnWidthPixels(c, int(std::lround(columnTwips.at(c) / 15.0)));
}

// Defined here, where platform::Workbook is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
SheetWriter::~SheetWriter() = default;

void SheetWriter::write(const CellSource &cells, int firstRow, const RowProgress &progress)
{
    if (!m_book)
        return;
    // cells.rows is an end, not a count of rows to write: firstRow 100 with rows 200 writes 100 to
    // 199. The same r asks the source and addresses the sheet, so a batch must answer to row
    // numbers of the whole sheet.
    for (int r = firstRow; r < cells.rows; ++r) {
        if (progress)
            progress(r);
        for (int c = 0; c < cells.cols; ++c)
            m_book->setCell(r, c, sheet_value(cells.value(r, c)));
    }
}

ExportResult SheetWriter::save()
{
    ExportResult result;
    // A refused target comes out here as the error, so a caller that never asked refusal() still
    // learns the reason.
    if (!m_book) {
        result.error = m_refusal;
        return result;
    }
    QString why;
    if (!m_book->save(&why)) {
        result.outOfRoom = m_book->outOfRoom();
        result.error = unwrittenCause(m_path, result.outOfRoom);
        // A full disk is all there is to say.
        if (!result.outOfRoom)
            result.detail = why;
        return result;
    }
    result.ok = true;
    return result;
}

ExportResult export_cells(const ExportTarget &target, const CellSource &cells, const QVector<int> &columnTwips,
                          const RowProgress &progress)
{
    SheetWriter sheet(target, columnTwips);
    // Leaving here means no cell is read and progress is never called for a target that is
    // refused.
    if (!sheet.refusal().isEmpty())
        return {false, sheet.refusal()};
    sheet.write(cells, 0, progress);
    return sheet.save();
}

ExportResult export_grid(const CellMatrix &cells, const QVector<int> &columnTwips, const RowProgress &progress)
{
    int cols = 0;
    // Rows may differ in length: the widest sets the column count, and the cells a shorter row
    // lacks are read as empty variants. The source below refers to the matrix without copying it,
    // which holds because the export ends before this call returns.
    for (const QVector<QVariant> &row : cells)
        cols = std::max(cols, int(row.size()));
    return export_cells({int(cells.size()), cols,
                         [&cells](int r, int c) { return c < cells.at(r).size() ? cells.at(r).at(c) : QVariant(); }},
                        columnTwips, progress);
}

} // namespace output
