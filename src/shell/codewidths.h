#pragma once
// The segment widths of the two code schemes, read from x_sys at the main
// window's load into the program-wide values.
#include <QString>
#include <array>
#include <optional>

namespace db {
class Connection;
}

namespace shell {

class AppState;

// "2.2.3.4" (blanks around it ignored) -> {2,2,3,4}; nullopt for anything
// that is not four one-digit widths joined by ".".
std::optional<std::array<qint16, 4>> parse_code_widths(const QString &content);

// Reads '用户' twice (both copies) and then '产品', in that order, storing
// each as soon as it is read. Stops at the first setting that is not exactly
// one well-formed row and returns false; what was read before stays set.
bool load_code_widths(db::Connection &conn, AppState &state);

} // namespace shell
