#pragma once
// A box the clerk must have read: its one button waits until the box could
// have been read, and only a deliberate answer gives it.
#include <QString>

#include <functional>

class QAbstractButton;
class QDialog;
class QPlainTextEdit;
class QWidget;

namespace platform {

// Guards `box` for as long as it lives. `text` is what holds the box's text
// (a label, or a field that scrolls: `scrolled`, else null); `tell` shows a
// line under it. `read` is called the moment the button is pressed.
void guard_reading(QDialog &box, QAbstractButton &button, QWidget &text, QPlainTextEdit *scrolled,
                   const std::function<void(const QString &)> &tell, const std::function<void()> &read);

// What the box says when Alt+O comes before it could have been read.
QString read_first_text(bool toTheEnd);
// What the text's holder tells a screen reader of the one answer.
QString read_key_text();

} // namespace platform
