#include "output/forms/printjob.h"

#include "output/printerchoice.h"
#include "platform/gui/printer.h"
#include "platform/prompt.h"

#include <QPageLayout>
#include <QPrinter>

namespace output {

std::unique_ptr<QPrinter> program_printer_for(const QString &jobName)
{
    return platform::make_printer(program_printer(), jobName);
}

double page_width_twips(const QPrinter &printer)
{
    return printer.pageLayout().fullRect(QPageLayout::Point).width() * 20.0;
}

double page_height_twips(const QPrinter &printer)
{
    return printer.pageLayout().fullRect(QPageLayout::Point).height() * 20.0;
}

double page_printable_width_twips(const QPrinter &printer)
{
    return printer.pageLayout().paintRect(QPageLayout::Point).width() * 20.0;
}

double page_printable_height_twips(const QPrinter &printer)
{
    return printer.pageLayout().paintRect(QPageLayout::Point).height() * 20.0;
}

void report_pdf_output(const QPrinter &printer)
{
    const QString file = platform::printer_output_file(printer);
    if (!file.isEmpty())
        platform::msgbox(QStringLiteral("没有安装打印机，打印内容已保存到：\n") + file, {}, platform::Icon::Information);
}

} // namespace output
