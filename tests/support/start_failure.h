#pragma once
// The error the opening of the main connection ends in, as the start meets it.
#include "db/error.h"
#include "shell/startup.h"

#include <optional>

namespace testsupport {

// None when the connection opens.
inline std::optional<db::Error> main_connection_failure()
{
    try {
        shell::open_main_connection();
    } catch (const db::Error &e) {
        return e;
    }
    return std::nullopt;
}

} // namespace testsupport
