/*
 * Answers dialogs from queues instead of showing them. Each dialog call first appends a record to
 * `shown`, so even a cancelled one is logged and the list keeps the order of asking; it then takes
 * the next entry of a first-in, first-out queue, or a default when that is empty. Plain and
 * must-read messages share one answer queue, plain and secret inputs another, open and save
 * dialogs a third. ScopedPrompt puts such a prompt in place of the current one and later hands
 * that back.
 */
#include "scripted_prompt.h"

#include <algorithm>

using platform::Answer;
using platform::Buttons;

bool ScriptedPrompt::sawMessage(const QString &text) const
{
    for (const Shown &s : shown) {
        if (s.kind == Shown::Message && s.text == text)
            return true;
    }
    return false;
}

QString ScriptedPrompt::lastMessage() const
{
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        if (it->kind == Shown::Message)
            return it->text;
    }
    return {};
}

QStringList ScriptedPrompt::messagesFrom(qsizetype from) const
{
    QStringList texts;
    // A negative start counts as 0 and one past the end gives an empty list, so a test can pass
    // the size `shown` had before an action.
    for (qsizetype i = std::max<qsizetype>(from, 0); i < shown.size(); ++i)
        if (shown.at(i).kind == Shown::Message)
            texts << shown.at(i).text;
    return texts;
}

Answer ScriptedPrompt::message(const QString &text, const QString &title, platform::Icon icon,
                               Buttons buttons)
{
    shown.append({Shown::Message, text, title, icon, buttons, {}});
    if (onMessage)
        onMessage(shown.last());
    // Looked at only after onMessage has run, so that callback can still queue the answer to its
    // own box. The answer is returned without a check against `buttons`.
    if (!answers_.isEmpty())
        return answers_.dequeue();
    if (buttons == Buttons::YesNoDefaultNo)
        return Answer::No; // Enter on such a question
    return buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel ? Answer::Yes : Answer::Ok;
}

void ScriptedPrompt::mustRead(const QString &text, const QString &title, platform::Icon icon,
                              const std::function<void()> &read)
{
    Shown box{Shown::Message, text, title, icon, Buttons::Ok, {}};
    box.mustRead = true;
    shown.append(box);
    if (onMessage)
        onMessage(shown.last());
    // The queue is asked before `read` is tested, so a box with no callback still uses up an
    // answer.
    if ((answers_.isEmpty() || answers_.dequeue() == Answer::Ok) && read)
        read();
}

std::optional<QString> ScriptedPrompt::input(const QString &text, const QString &title,
                                             const QString &defaultText)
{
    shown.append({Shown::Input, text, title, platform::Icon::None, Buttons::OkCancel, defaultText});
    // An entry may itself be nullopt, which scripts a cancel between two answered boxes.
    return inputs_.isEmpty() ? std::nullopt : inputs_.dequeue();
}

std::optional<QString> ScriptedPrompt::secretInput(const QString &text, const QString &title)
{
    shown.append({Shown::SecretInput, text, title, platform::Icon::None, Buttons::OkCancel, {}});
    return inputs_.isEmpty() ? std::nullopt : inputs_.dequeue();
}

QString ScriptedPrompt::nextFile()
{
    return files_.isEmpty() ? QString() : files_.dequeue();
}

QString ScriptedPrompt::openFile(const platform::FileDialogRequest &request)
{
    shown.append({Shown::OpenFile, request.filter, request.title, platform::Icon::None, Buttons::OkCancel,
                  request.defaultName});
    return nextFile();
}

QString ScriptedPrompt::saveFile(const platform::FileDialogRequest &request)
{
    shown.append({Shown::SaveFile, request.filter, request.title, platform::Icon::None, Buttons::OkCancel,
                  request.defaultName});
    return nextFile();
}

std::optional<QColor> ScriptedPrompt::chooseColor(const QColor &initial)
{
    shown.append({Shown::Color, {}, {}, platform::Icon::None, Buttons::OkCancel, initial.name()});
    return colors_.isEmpty() ? std::nullopt : colors_.dequeue();
}

std::optional<QString> ScriptedPrompt::choosePrinter(const QStringList &, const QString &current)
{
    shown.append({Shown::Printer, {}, {}, platform::Icon::None, Buttons::OkCancel, current});
    return printers_.isEmpty() ? std::nullopt : printers_.dequeue();
}

ScopedPrompt::ScopedPrompt()
{
    auto scripted = std::make_unique<ScriptedPrompt>();
    // Taken before the move, which empties `scripted`; current_ does not own the prompt.
    current_ = scripted.get();
    previous_ = platform::setPrompt(std::move(scripted));
}

ScopedPrompt::~ScopedPrompt()
{
    // Hands back the previous prompt; the scripted one dies with the result.
    platform::setPrompt(std::move(previous_));
}
