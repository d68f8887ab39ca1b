/*
 * Declares the one printing window and hands its entry to the shared form registry when
 * register_output_forms is called.
 */
#include "output/forms/register.h"

#include "output/forms/qm_printer.h"

namespace output {

namespace {

constexpr shell::FormEntry kForms[] = {
    {"qm_printer", "打印机设置", shell::make_form<qm_printer>, shell::OpenMode::Modal, "2616",
     "Printer settings: the default printer and its paper for direct printing."},
};

} // namespace

std::span<const shell::FormEntry> output_forms()
{
    // kForms has static storage, so the span stays valid.
    return kForms;
}

void register_output_forms()
{
    shell::FormRegistry::instance().add(output_forms());
}

} // namespace output
