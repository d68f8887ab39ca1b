#pragma once
// The command line of a windowed program that takes no arguments of its
// own: Qt's application takes its options (-style fusion, -platform xcb,
// ...) and drops them; anything else is the caller's to refuse, with its
// usage, before the application is made (which, without a display, would
// end the process in Qt's words instead).
namespace platform {

// The first argument neither the program nor Qt's application takes, or
// null when every one is Qt's. An option of Qt's that takes a value takes
// the next argument (or its value after '=', where Qt reads it so); one at
// the end without its value is not taken.
const char *stray_argument(int argc, char **argv);

} // namespace platform
