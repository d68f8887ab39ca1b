/*
 * Answers which platform id the program acts on: a value set in the process first, then the
 * environment variable if it parses as a whole number, then 2.
 */
#include "platform/osversion.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace platform {

namespace {

std::optional<int> &testOverride()
{
    static std::optional<int> id;
    return id;
}

} // namespace

int os_platform_id()
{
    if (testOverride())
        return *testOverride();
    bool ok = false;
    const int fromEnv = qEnvironmentVariable("TREVANTA_OS_PLATFORM_ID").trimmed().toInt(&ok);
    return ok ? fromEnv : 2;
}

void set_os_platform_id_for_tests(int id)
{
    testOverride() = id;
}

void clear_os_platform_id_for_tests()
{
    testOverride().reset();
}

} // namespace platform
