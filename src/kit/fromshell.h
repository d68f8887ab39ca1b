#pragma once
// What the kit asks of the shell, which stands above it: the shell hands it
// in once at the start (shell::hand_in_to_kit, src/shell/forms), before any
// window opens, so the kit reads the program's state without including it.
#include "db/outcome.h"

#include <QString>

#include <functional>

namespace db {
class Connection;
}

namespace shell::kit {

struct FromShell {
    // The connection the windows work in (shell::app().mainConnection()).
    std::function<db::Connection &()> mainConnection;
    // How many writes have committed in this program (shell::writes_committed).
    std::function<quint64()> writesCommitted;
    // The signed-in clerk's right to an operation: Done, or the refusal
    // (shell::require_right).
    std::function<db::Outcome(const QString &code)> requireRight;
};

void hand_in(FromShell shell);
// What was handed in; the program stops, saying so, when nothing was.
const FromShell &from_shell();

} // namespace shell::kit
