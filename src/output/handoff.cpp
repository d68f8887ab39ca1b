/*
 * Writes the locator file and then the request file that describes one document and the signed-in
 * user to the print program.
 */
#include "output/handoff.h"

#include "platform/paths.h"
#include "shell/appstate.h"


namespace output {

QString print_request_file()
{
    return platform::program_folder() + QStringLiteral("/tmp/tmp.ini");
}

bool write_print_handoff(const QString &documentKey, const QString &documentNumber, QString *error)
{
    // The request is written only after the locator succeeded; on failure an earlier request file
    // stays as it was. Both steps report through the same error pointer.
    if (!write_print_locator(error))
        return false;
    const auto &login = shell::app().login;
    return write_ini_file(print_request_file(), QStringLiteral("jfn"),
                          {{documentKey, documentNumber.trimmed()},
                           {QStringLiteral("DW"), login.orgName.trimmed()},
                           {QStringLiteral("WW"), QStringLiteral("vq")},
                           {QStringLiteral("RY"), login.userName.trimmed()}},
                          error);
}

} // namespace output
