#pragma once
// Every message box, input box and common dialog of the program goes through
// this interface, so tests can script the answers and read what was shown.
#include <QString>
#include <QStringList>
#include <QColor>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

enum class Icon { None, Information, Question, Warning, Critical };
// YesNoDefaultNo: a question before something that cannot be undone; Enter
// (and closing the box) answers No.
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore, YesNoDefaultNo };
enum class Answer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// The application title that untitled message and input boxes carry.
inline constexpr const char *kAppTitle = "orbane";

struct FileDialogRequest {
    QString title;
    QString filter;       // "MS Excel Spreadsheet (*.xlsx)|*.xlsx" style: pairs joined by '|'
    QString initialDir;
    QString defaultName;
};

class Prompt {
public:
    virtual ~Prompt() = default;
    // title empty -> kAppTitle.
    virtual Answer message(const QString &text, const QString &title = {},
                           Icon icon = Icon::None, Buttons buttons = Buttons::Ok) = 0;
    // A box the clerk must have read, over whatever window is up: its one
    // button (确定(O)) takes nothing until the box has been up a second
    // with the keyboard still for a second (a key typed meanwhile goes
    // nowhere and starts that second again), then only a click or Alt+O;
    // no key a clerk types while writing (Space, Enter, Esc, letters,
    // digits) ever answers it, whatever the pause. `read` is called the moment that button is pressed, even
    // while a window opened over the box keeps its loop from returning;
    // closed any other way (its window closed, the program ending) it was
    // not read, and `read` is not called.
    virtual void mustRead(const QString &text, const QString &title, Icon icon,
                          const std::function<void()> &read) = 0;
    // nullopt when the user cancels.
    virtual std::optional<QString> input(const QString &text, const QString &title = {},
                                         const QString &defaultText = {}) = 0;
    // An input box whose typed text is masked (codes, passwords); nullopt when cancelled.
    virtual std::optional<QString> secretInput(const QString &text, const QString &title = {}) = 0;
    // Empty string when cancelled.
    virtual QString openFile(const FileDialogRequest &request) = 0;
    virtual QString saveFile(const FileDialogRequest &request) = 0;
    virtual std::optional<QColor> chooseColor(const QColor &initial) = 0;
    // Lets the user pick one of the printers given (current first chosen);
    // the chosen printer's name, or nullopt when cancelled or none is given.
    virtual std::optional<QString> choosePrinter(const QStringList &printers, const QString &current) = 0;
};

// The process-wide prompt. Until one is installed, a silent prompt answers
// every question with its default (Ok / Yes / cancel for dialogs).
Prompt &prompt();
// Installs a prompt and returns the one it replaces.
std::unique_ptr<Prompt> setPrompt(std::unique_ptr<Prompt> p);

// Shorthand for the common case.
inline Answer msgbox(const QString &text, const QString &title = {},
                     Icon icon = Icon::None, Buttons buttons = Buttons::Ok)
{
    return prompt().message(text, title, icon, buttons);
}

} // namespace platform
