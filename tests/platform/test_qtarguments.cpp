// What a windowed program that takes no arguments refuses before its
// application is made: whatever Qt's application does not take.
#include "platform/gui/qtarguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(QtArguments, OnlyQtsOwnOptionsWithTheirValuesPass)
{
    const struct {
        std::vector<std::string> args;
        const char *stray; // the first one refused, or null
    } cases[] = {
        {{}, nullptr},
        {{"-platform", "offscreen"}, nullptr},
        {{"--style", "fusion", "-reverse"}, nullptr},
        {{"-style=fusion", "-qmljsdebugger=port:3768"}, nullptr},
        {{"-display", ":1", "-geometry", "800x600", "-sync"}, nullptr},
        // A value is taken by the option before it, and only by one that takes one.
        {{"-platform", "offscreen", "stray"}, "stray"},
        {{"-reverse", "stray"}, "stray"},
        {{"stray"}, "stray"},
        {{"--versoin"}, "--versoin"},
        {{"-platform=offscreen"}, "-platform=offscreen"},
        {{"-platform"}, "-platform"},
        {{"-"}, "-"},
        {{"--"}, "--"},
        {{"--", "-platform", "x"}, "--"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> line{"trevanta"};
        line.insert(line.end(), c.args.begin(), c.args.end());
        std::vector<char *> argv;
        for (std::string &arg : line)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const char *stray = platform::stray_argument(int(line.size()), argv.data());
        std::string joined;
        for (const std::string &arg : c.args)
            joined += arg + ' ';
        EXPECT_EQ(stray ? std::string(stray) : std::string("(none)"), c.stray ? std::string(c.stray) : std::string("(none)")) << joined;
    }
}

} // namespace
