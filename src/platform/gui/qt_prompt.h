#pragma once
// The prompt that shows real dialogs; the GUI program installs it at start.
#include "platform/prompt.h"

namespace platform {

class QtPrompt : public Prompt {
public:
    Answer message(const QString &text, const QString &title = {},
                   Icon icon = Icon::None, Buttons buttons = Buttons::Ok) override;
    void mustRead(const QString &text, const QString &title, Icon icon,
                  const std::function<void()> &read) override;
    std::optional<QString> input(const QString &text, const QString &title = {},
                                 const QString &defaultText = {}) override;
    std::optional<QString> secretInput(const QString &text, const QString &title = {}) override;
    QString openFile(const FileDialogRequest &request) override;
    QString saveFile(const FileDialogRequest &request) override;
    std::optional<QColor> chooseColor(const QColor &initial) override;
    std::optional<QString> choosePrinter(const QStringList &printers, const QString &current) override;
};

// "Desc (*.x)|*.x|All|*.*" -> "Desc (*.x);;All (*.*)": the pattern after each
// '|' is the one that counts, so it is what Qt gets to see in parentheses.
QString qt_file_filter(const QString &filter);

} // namespace platform
