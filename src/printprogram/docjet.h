#pragma once
// The print program as a whole: the executable only calls run().
#include <QtGlobal>

namespace docjet {

// Opens the print window on the handed-over document and returns when it is
// closed; the connection is closed then.
Q_DECL_EXPORT int run(int argc, char **argv);

} // namespace docjet
