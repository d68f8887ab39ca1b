#pragma once
// Tests that read what a print wrote into its stand-in PDF file run where
// the desk has no printing: no print server lists a printer, and none is
// meant to be there.
#include "printing/printer.h"

namespace testsupport {

inline bool prints_to_stand_in()
{
    const printing::PrinterList printers = printing::list_printers();
    return printers.names.isEmpty() && printers.why.isEmpty();
}

} // namespace testsupport
