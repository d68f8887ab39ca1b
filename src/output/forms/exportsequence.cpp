#include "output/forms/exportsequence.h"

#include "output/forms/ts.h"
#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "shell/forms/formkit.h"
#include "shell/rights.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressBar>

namespace output {

namespace {

struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

CellSource grid_cells(const platform::FlexGrid &grid)
{
    return {grid.rows(), grid.cols(), [&grid](int r, int c) { return grid.valueMatrix(r, c); }};
}

ExportResult export_grid(const platform::FlexGrid &grid, QProgressBar *bar)
{
    WaitCursor wait;
    if (bar) {
        bar->setVisible(true);
        bar->setRange(0, std::max(grid.rows() - 1, 0));
    }
    QVector<int> widths;
    for (int c = 0; c < grid.cols(); ++c)
        widths << grid.colWidthTwips(c);
    QElapsedTimer sincePaint;
    sincePaint.start();
    const ExportResult result = export_cells(grid_cells(grid), widths, [&](int row) {
        if (!bar || sincePaint.elapsed() < 50)
            return;
        bar->setValue(row);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        sincePaint.restart();
    });
    if (bar)
        bar->setVisible(false);
    return result;
}

bool GridExportSequence::run(QWidget *parent, platform::FlexGrid &grid)
{
    if (!rightCode.isEmpty() && !shell::check_right(rightCode))
        return false;
    if (emptyTest && grid.textMatrix(0, 1).isEmpty()) {
        platform::msgbox(emptyMessage);
        return false;
    }

    platform::FileDialogRequest request;
    request.filter = filter;
    request.defaultName = fileName;
    const QString chosen = platform::prompt().saveFile(request);
    if (chosen.isEmpty())
        return false;
    fileName = workbook_file_name(chosen);
    // The dialog asked about the name typed, not about the workbook's own name.
    if (fileName != chosen && QFileInfo::exists(fileName)
        && platform::msgbox(QStringLiteral("文件已存在：") + fileName + QStringLiteral("\n要替换它吗？"), {},
                            platform::Icon::Question, platform::Buttons::YesNo)
               != platform::Answer::Yes)
        return false;

    ts window(parent);
    window.setModal(false);
    window.show();
    QApplication::processEvents();

    shell::app().exportFileName = fileName;
    shell::app().exportFileType = export_file_type(QFileInfo(fileName).fileName());
    const ExportResult result = export_grid(grid, window.proBar());
    window.close();
    if (forgetFileName)
        fileName.clear();

    if (!result.ok) {
        platform::msgbox(QStringLiteral("数据导出失败！\n") + result.error, {}, platform::Icon::Critical);
        return false;
    }
    platform::msgbox(QStringLiteral("数据已成功导出！"), {}, platform::Icon::Information);
    return true;
}

} // namespace output
