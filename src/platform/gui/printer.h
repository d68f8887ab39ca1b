#pragma once
// The system's printers, and a stand-in PDF file when there is none.
#include <QString>
#include <QStringList>
#include <memory>

class QPrinter;

namespace platform {

QStringList printer_names();
QString default_printer_name();
bool has_printer();

// A printer for one job: the named printer, the default one for an empty
// name, and otherwise (no printer installed, or a name the system does not
// know) a PDF file program_folder()/tmp/<jobName>.pdf.
std::unique_ptr<QPrinter> make_printer(const QString &printerName, const QString &jobName);

// Where a PDF stand-in printer writes; empty for a real printer.
QString printer_output_file(const QPrinter &printer);

} // namespace platform
