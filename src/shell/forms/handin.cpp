/*
 * Links the shell with the form kit below it and runs an upgrade with its progress in view. The
 * worker stores its newest progress under a mutex and the tick copies it out to draw it, so
 * reports that follow each other quickly may be skipped.
 */
#include "shell/forms/handin.h"

#include "kit/background.h"
#include "kit/fromshell.h"
#include "kit/waitwindows.h"
#include "shell/appstate.h"
#include "shell/rights.h"
#include "shell/writes.h"

#include <mutex>
#include <optional>

namespace shell {

void hand_in_to_kit()
{
    // Callbacks, so the connection is fetched through app() at each use instead of being fixed
    // here.
    kit::hand_in({[]() -> db::Connection & { return app().mainConnection(); }, [] { return writes_committed(); },
                  [](const QString &code) { return require_right(code); }});
}

void run_upgrade_in_view(const UpgradeWork &work, bool server)
{
    UpgradeWindow window;
    window.show();
    std::mutex mutex;
    std::optional<db::UpgradeProgress> latest;
    const auto tick = [&] {
        std::optional<db::UpgradeProgress> progress;
        {
            // Held for the copy only, so drawing the window does not hold up the worker.
            const std::lock_guard<std::mutex> lock(mutex);
            progress = latest;
        }
        if (!progress)
            return;
        const UpgradeWords words = upgrade_words(*progress, server);
        if (progress->stage == db::UpgradeProgress::Stage::Waiting)
            window.standAside();
        window.showProgress(words.headline, words.detail, words.percent);
    };
    // Both lambdas refer to locals of this function, so the call must not return before the work
    // has ended.
    run_in_background(
        [&] {
            work([&](const db::UpgradeProgress &progress) {
                const std::lock_guard<std::mutex> lock(mutex);
                latest = progress;
            });
        },
        tick);
}

} // namespace shell

