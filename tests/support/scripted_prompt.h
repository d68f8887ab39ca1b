#pragma once
// A prompt for tests: records every dialog the code shows and answers from
// queues the test fills beforehand.
#include "platform/prompt.h"

#include <QList>
#include <QQueue>

#include <functional>

class ScriptedPrompt : public platform::Prompt {
public:
    struct Shown {
        enum Kind { Message, Input, OpenFile, SaveFile, Color, Printer, SecretInput };
        Kind kind = Message;
        QString text;  // message or input text; the filter of a file dialog
        QString title; // as passed: empty means the application title
        platform::Icon icon = platform::Icon::None;
        platform::Buttons buttons = platform::Buttons::Ok;
        QString value; // input default, file dialog's default name, current printer
        bool mustRead = false; // a box the clerk must have read (Prompt::mustRead)
    };

    QList<Shown> shown;
    // Called as each message box comes up, to look at the windows behind it.
    std::function<void(const Shown &)> onMessage;

    // With an empty queue a message answers Ok (Yes for Yes/No boxes, No for
    // YesNoDefaultNo, as Enter would) and every other dialog is cancelled.
    // A box that must be read takes Ok as read (its button pressed) and any
    // other answer as closed unread; with an empty queue it was read.
    void expectAnswer(platform::Answer answer) { answers_.enqueue(answer); }
    // Answers of input boxes, masked or not, in the order they are asked.
    void expectInput(std::optional<QString> text) { inputs_.enqueue(std::move(text)); }
    void expectFile(QString path) { files_.enqueue(std::move(path)); } // "" = cancel
    void expectColor(std::optional<QColor> color) { colors_.enqueue(std::move(color)); }
    void expectPrinter(std::optional<QString> name) { printers_.enqueue(std::move(name)); }

    bool sawMessage(const QString &text) const;
    QString lastMessage() const; // text of the last message box, "" when none
    // The texts of the message boxes among those shown from `from` on.
    QStringList messagesFrom(qsizetype from = 0) const;

    platform::Answer message(const QString &text, const QString &title = {},
                             platform::Icon icon = platform::Icon::None,
                             platform::Buttons buttons = platform::Buttons::Ok) override;
    void mustRead(const QString &text, const QString &title, platform::Icon icon,
                  const std::function<void()> &read) override;
    std::optional<QString> input(const QString &text, const QString &title = {},
                                 const QString &defaultText = {}) override;
    std::optional<QString> secretInput(const QString &text, const QString &title = {}) override;
    QString openFile(const platform::FileDialogRequest &request) override;
    QString saveFile(const platform::FileDialogRequest &request) override;
    std::optional<QColor> chooseColor(const QColor &initial) override;
    std::optional<QString> choosePrinter(const QStringList &printers, const QString &current) override;

private:
    QString nextFile();

    QQueue<platform::Answer> answers_;
    QQueue<std::optional<QString>> inputs_;
    QQueue<QString> files_;
    QQueue<std::optional<QColor>> colors_;
    QQueue<std::optional<QString>> printers_;
};

// Installs a fresh ScriptedPrompt for a scope and puts back the one before.
class ScopedPrompt {
public:
    ScopedPrompt();
    ~ScopedPrompt();
    ScopedPrompt(const ScopedPrompt &) = delete;
    ScopedPrompt &operator=(const ScopedPrompt &) = delete;

    ScriptedPrompt &operator*() const { return *current_; }
    ScriptedPrompt *operator->() const { return current_; }
    ScriptedPrompt &get() const { return *current_; }

private:
    ScriptedPrompt *current_;
    std::unique_ptr<platform::Prompt> previous_;
};
