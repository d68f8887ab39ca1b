/*
 * Offers the exchange window to the shell as a table of one entry; the span returned points into
 * static storage and stays valid.
 */
#include "exchange/forms/register.h"

#include "exchange/forms/b_datachange.h"

namespace exchange {

namespace {

constexpr shell::FormEntry kForms[] = {
    {"b_datachange", "数据交换", shell::make_form<b_datachange>, shell::OpenMode::Modeless, nullptr,
     "Central data exchange: uploads the rows changed locally, brings marked purchase lines and the products down."},
};

} // namespace

std::span<const shell::FormEntry> exchange_forms()
{
    return kForms;
}

} // namespace exchange
