#pragma once
// Start of the print program and the wait for its end.
#include "db/outcome.h"

#include <QString>

namespace output {

// program folder + "/print/print".
QString print_program_path();

// Starts the print program and returns when its process has ended; window
// events keep being handled meanwhile, so a second print started during the
// wait nests inside it. False at once, without waiting, when it cannot start.
bool run_print_program();

// True while the process of that id still exists. The id is taken as a
// 32-bit integer; 0 and ended processes give false.
bool process_alive(double processId);

inline constexpr const char *kPrintContactAdmin = "请和系统管理员联系！";

// What every print form does for a previewed print: the hand-off files, then
// the print program. Any failure gives Failed with kPrintContactAdmin
// (information icon) and the given title (empty: the program title), which
// the print form shows.
db::Outcome print_through_program(const QString &documentKey, const QString &documentNumber,
                                  const QString &failureTitle = {});

} // namespace output
