#include "platform/gui/printer.h"

#include "platform/paths.h"

#include <QDir>
#include <QPrinter>
#include <QPrinterInfo>

namespace platform {

namespace {

// The job name becomes a file name: keep it inside tmp/.
QString safeFileName(const QString &jobName)
{
    QString name = jobName.trimmed();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("print");
    return name;
}

} // namespace

QStringList printer_names()
{
    return QPrinterInfo::availablePrinterNames();
}

QString default_printer_name()
{
    return QPrinterInfo::defaultPrinterName();
}

bool has_printer()
{
    return !printer_names().isEmpty();
}

std::unique_ptr<QPrinter> make_printer(const QString &printerName, const QString &jobName)
{
    const QString wanted = printerName.isEmpty() ? default_printer_name() : printerName;
    const QPrinterInfo info = QPrinterInfo::printerInfo(wanted);
    if (!wanted.isEmpty() && !info.isNull()) {
        auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        printer->setDocName(jobName);
        return printer;
    }

    const QString dir = program_folder() + QStringLiteral("/tmp");
    QDir().mkpath(dir);
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(dir + QLatin1Char('/') + safeFileName(jobName) + QStringLiteral(".pdf"));
    return printer;
}

QString printer_output_file(const QPrinter &printer)
{
    return printer.outputFileName();
}

} // namespace platform
