#pragma once
// The keys a clerk works every window with, kept here once for every window
// the kit builds:
// - Tab and Shift+Tab go from control to control and leave every grid and
//   box of several lines; a date box is one stop, not one per part.
// - Enter on a button (a push button or a toolbar's) does what a click does.
// - Esc never loses typed work: a window that holds input typed or picked
//   since it opened or last saved asks before Esc closes it. The kit notes
//   every change the user makes in a box, a list, a check box or a grid cell
//   of the window; a done write (show_outcome) counts as saved.
// - Every box is named, for a screen reader, by the label a clerk reads it
//   by (the label's buddy, else the caption beside it), unless the window
//   named it itself.
#include <QDateEdit>
#include <QList>
#include <QRect>
#include <QString>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QWidget;

namespace shell::kit {

// Installs the kit's key handling for the whole program, once; every maker
// of the kit calls it, so a window built with the kit has it.
void watch_keys();

// Enter (either key) on the button, while it has the focus, clicks it.
void press_on_enter(QAbstractButton *button);

// A date box: Tab leaves it whole; the arrows move between its parts.
class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override;
};

// A box of several lines: Tab moves on to the next control, Enter starts a
// new line.
QPlainTextEdit *make_memo(QWidget *parent, const QString &name, QRect at = {});

// The label names the box: the clerk reads the box by it (QLabel::setBuddy).
void name_by(QLabel *label, QWidget *box);
// The label names the box, and `which` tells it from another box shown with
// it under a label that reads the same: "规格（查询）".
void name_apart(QLabel *label, QWidget *box, const QString &which);
// The name a label gives its box: its text without the access key's & and
// the closing colon.
QString label_name(QString text);
// The caption a clerk reads a box by, as label_name gives it: its buddy
// label's, else the one that stands left of it in the same parent (or
// above it, where none stands left) with no other control between, a
// label's or a check box's or option's that switches the box's condition
// on. Empty where none does.
QString caption_beside(const QWidget *box);

// Tab goes through the controls in this order (the reading order, or the
// one the window's design gives), then on to the window's other controls.
void set_tab_order(const QList<QWidget *> &order);

// Whether the window holds input the user typed or picked since it opened or
// last saved.
bool holds_unsaved_input(const QWidget *window);
// The window's input is saved (or given up): Esc closes it without a word
// until the user changes something again.
void mark_saved(QWidget *window);
// Input the user changes in this window (a list's search boxes) is never
// work to keep: Esc closes it as it is.
void saves_nothing(QWidget *window);
// A check box or option that chooses what the window shows or how it works
// (a filter, a view, a way kept from one save to the next), not what a
// document holds: ticking it is no input to keep.
void view_choice(QWidget *control);
// Esc in this window does what the window itself gives it (the sign-in's
// 退出, the About box's OK).
void keep_escape(QWidget *window);

// The question Esc asks over unsaved input.
inline constexpr const char *kCloseUnsaved = "输入的内容还没有保存，确定要关闭窗口吗？";

} // namespace shell::kit
