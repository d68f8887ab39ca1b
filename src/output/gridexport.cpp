#include "output/gridexport.h"

#include "platform/spreadsheet.h"
#include "shell/appstate.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

#include <cmath>

namespace output {

QString export_file_type(const QString &fileTitle)
{
    const qsizetype dot = fileTitle.indexOf(QLatin1Char('.'));
    return dot < 0 ? fileTitle : fileTitle.mid(dot + 1);
}

QString workbook_file_name(const QString &chosen)
{
    if (chosen.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return chosen;
    if (chosen.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        return chosen + QLatin1Char('x');
    return chosen + QStringLiteral(".xlsx");
}

QVariant sheet_value(const QVariant &gridValue)
{
    if (gridValue.typeId() != QMetaType::QString)
        return gridValue;
    // Only the exact forms the grids show; other texts stay text.
    const QString text = gridValue.toString();
    // Most texts are not dates: look at the dashes before parsing.
    if ((text.size() != 10 && text.size() != 19) || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-'))
        return gridValue;
    if (text.size() == 10) {
        const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (date.isValid() && date.toString(QStringLiteral("yyyy-MM-dd")) == text)
            return date;
    } else if (text.size() == 19) {
        const QDateTime moment = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (moment.isValid() && moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) == text)
            return moment;
    }
    return gridValue;
}

ExportResult export_cells(const CellSource &cells, const QVector<int> &columnTwips, const RowProgress &progress)
{
    const QString fileName = shell::app().exportFileName;
    const QString type = shell::app().exportFileType.toLower();
    ExportResult result;
    if (fileName.isEmpty()) {
        result.error = QStringLiteral("没有指定导出文件名。");
        return result;
    }
    if (type.section(QLatin1Char('.'), -1) != QLatin1String("xlsx")) {
        result.error = QStringLiteral("不能导出为此类型的文件：%1").arg(type);
        return result;
    }

    platform::Workbook book(fileName);
    // A twip is a fifteenth of a screen pixel.
    for (int c = 0; c < columnTwips.size(); ++c)
        book.setColumnWidthPixels(c, int(std::lround(columnTwips.at(c) / 15.0)));
    for (int r = 0; r < cells.rows; ++r) {
        if (progress)
            progress(r);
        for (int c = 0; c < cells.cols; ++c)
            book.setCell(r, c, sheet_value(cells.value(r, c)));
    }
    QString why;
    if (!book.save(&why)) {
        result.error = why;
        return result;
    }
    result.ok = true;
    return result;
}

ExportResult export_grid(const CellMatrix &cells, const QVector<int> &columnTwips, const RowProgress &progress)
{
    int cols = 0;
    for (const QVector<QVariant> &row : cells)
        cols = std::max(cols, int(row.size()));
    return export_cells({int(cells.size()), cols,
                         [&cells](int r, int c) { return c < cells.at(r).size() ? cells.at(r).at(c) : QVariant(); }},
                        columnTwips, progress);
}

} // namespace output
