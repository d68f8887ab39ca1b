/*
 * Walks the command line in order and returns the first argument that is not one of the Qt options
 * in the three tables. The tables differ in what may follow a name: a separate value, nothing, or
 * '=' with a value.
 */
#include "platform/gui/qtarguments.h"

#include <cstring>

namespace platform {

namespace {

// Qt's options, with one dash or two: those followed by a value, those
// that stand alone, those that carry their value after '='.
constexpr const char *kWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                      "qwindowicon", "qwindowtitle", "session", "style", "stylesheet", "display",
                                      "geometry", "name", "title", "visual"};
constexpr const char *kAlone[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
constexpr const char *kJoined[] = {"style", "stylesheet", "qmljsdebugger"};

// Takes a length because the name in "-style=fusion" ends at '=', not at a null; equal lengths
// keep "style" from matching "stylesheet".
template <std::size_t N>
bool listed(const char *const (&names)[N], const char *name, std::size_t length)
{
    for (const char *known : names)
        if (std::strlen(known) == length && std::strncmp(name, known, length) == 0)
            return true;
    return false;
}

} // namespace

const char *stray_argument(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // An empty argument and a lone "-" are strays too.
        if (arg[0] != '-' || arg[1] == '\0')
            return arg;
        const char *name = arg + (arg[1] == '-' ? 2 : 1);
        if (const char *equals = std::strchr(name, '=')) {
            if (!listed(kJoined, name, std::size_t(equals - name)))
                return arg;
        } else if (listed(kWithValue, name, std::strlen(name))) {
            if (i + 1 >= argc)
                return arg;
            // Steps over the value, so "xcb" after "-platform" is not judged as an argument.
            ++i;
        } else if (!listed(kAlone, name, std::strlen(name))) {
            return arg;
        }
    }
    return nullptr;
}

} // namespace platform
