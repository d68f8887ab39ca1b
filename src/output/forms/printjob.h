#pragma once
// A print job on the program's printer, shared by the direct prints.
#include <QString>
#include <memory>

class QPrinter;

namespace output {

// The program's printer (the one chosen in the printer settings, else the
// system default; a PDF file in tmp/ when there is none) for one job.
std::unique_ptr<QPrinter> program_printer_for(const QString &jobName);

// The sheet's width and height in twips, as the printer's page layout has it.
double page_width_twips(const QPrinter &printer);
double page_height_twips(const QPrinter &printer);
// The printable area's width and height in twips: what a job can draw on.
double page_printable_width_twips(const QPrinter &printer);
double page_printable_height_twips(const QPrinter &printer);

// After a job on the PDF stand-in, tells the user where the file is.
void report_pdf_output(const QPrinter &printer);

} // namespace output
