#pragma once
// The two small files through which a print form hands one document to the
// print program: the locator file naming the tmp/ folder, and tmp/tmp.ini
// naming the document, the organisation, the data source and the user.
#include "platform/inifile.h"

#include <QString>

namespace output {

using platform::IniLines;
using platform::write_ini_file;
using platform::write_print_locator;

// The locator file, then tmp/tmp.ini: "[jfn]", key + "=" + the trimmed
// document number, "DW=" + organisation name, "WW=vq", "RY=" + user name
// (both of the signed-in user, trimmed). The key is written as given
// ("cgDH", "RKDH", "XSDH", ...).
bool write_print_handoff(const QString &documentKey, const QString &documentNumber, QString *error = nullptr);

// program folder + "/tmp/tmp.ini".
QString print_request_file();

} // namespace output
