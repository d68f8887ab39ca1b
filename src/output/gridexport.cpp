#include "output/gridexport.h"

#include "platform/spreadsheet.h"
#include "shell/appstate.h"

#include <QFileInfo>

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

ExportResult export_grid(const CellMatrix &cells, const RowProgress &progress)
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
    for (int r = 0; r < cells.size(); ++r) {
        if (progress)
            progress(r);
        const QVector<QVariant> &row = cells.at(r);
        for (int c = 0; c < row.size(); ++c)
            book.setCell(r, c, row.at(c));
    }
    QString why;
    if (!book.save(&why)) {
        result.error = why;
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace output
