// Test entry point: a QApplication (offscreen in ctest) so that widgets,
// event loops and the SQL drivers behave as in the program.
#include "common/dates.h"
#include "lifeline.h"
#include "platform/gui/fonts.h"
#include "shell/forms/handin.h"
#include "test_clock.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// What ctest reads as "skipped" (SKIP_RETURN_CODE in tests/CMakeLists.txt).
constexpr int kSkippedExitCode = 77;

// A run meant for the server (TREVANTA_TEST_BACKEND=postgresql) with no
// server given: no fixture may start, since a derived fixture's SetUp would
// carry on after its base skipped and work on a closed connection.
bool server_run_without_server()
{
    return qEnvironmentVariable("TREVANTA_TEST_BACKEND") == QLatin1String("postgresql")
           && qEnvironmentVariableIsEmpty("TREVANTA_TEST_PG");
}

} // namespace

int main(int argc, char **argv)
{
    // Listing the tests (ctest's discovery, at build time) starts nothing.
    if (std::none_of(argv + 1, argv + argc, [](const char *arg) { return std::strcmp(arg, "--gtest_list_tests") == 0; }))
        testsupport::take_lifeline(argv[0]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::use_chinese_faces();
    shell::hand_in_to_kit();
    common::fix_today(testsupport::test_today());
    ::testing::InitGoogleTest(&argc, argv);
    if (server_run_without_server() && !GTEST_FLAG_GET(list_tests)) {
        if (qEnvironmentVariable("CI") == QLatin1String("true")) {
            std::fprintf(stderr, "TREVANTA_TEST_PG is not set: the PostgreSQL server did not start\n");
            return 1;
        }
        std::printf("[  SKIPPED ] no PostgreSQL server (TREVANTA_TEST_PG unset)\n");
        return kSkippedExitCode;
    }
    return RUN_ALL_TESTS();
}
