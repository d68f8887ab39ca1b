#include "platform/prompt.h"

namespace platform {

namespace {

// Answers like a user who presses Enter on everything: the program must not
// block on a dialog before the GUI has installed its own prompt.
class SilentPrompt final : public Prompt {
public:
    Answer message(const QString &, const QString &, Icon, Buttons buttons) override
    {
        switch (buttons) {
        case Buttons::YesNo:
        case Buttons::YesNoCancel:
            return Answer::Yes;
        case Buttons::RetryCancel:
            return Answer::Cancel; // Retry would spin a retry loop forever
        case Buttons::AbortRetryIgnore:
            return Answer::Abort;
        case Buttons::YesNoDefaultNo:
            return Answer::No;
        case Buttons::Ok:
        case Buttons::OkCancel:
            break;
        }
        return Answer::Ok;
    }
    // Nothing is shown, so nothing was read.
    void mustRead(const QString &, const QString &, Icon, const std::function<void()> &) override {}
    std::optional<QString> input(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    std::optional<QString> secretInput(const QString &, const QString &) override { return std::nullopt; }
    QString openFile(const FileDialogRequest &) override { return {}; }
    QString saveFile(const FileDialogRequest &) override { return {}; }
    std::optional<QColor> chooseColor(const QColor &) override { return std::nullopt; }
    std::optional<QString> choosePrinter(const QStringList &, const QString &) override { return std::nullopt; }
};

SilentPrompt &silentPrompt()
{
    static SilentPrompt silent;
    return silent;
}

std::unique_ptr<Prompt> &installedPrompt()
{
    static std::unique_ptr<Prompt> installed;
    return installed;
}

} // namespace

Prompt &prompt()
{
    auto &installed = installedPrompt();
    if (installed)
        return *installed;
    return silentPrompt();
}

std::unique_ptr<Prompt> setPrompt(std::unique_ptr<Prompt> p)
{
    auto previous = std::move(installedPrompt());
    installedPrompt() = std::move(p);
    return previous;
}

} // namespace platform
