#pragma once
// The one kit every window builds its controls with: controls at their
// designed places (the designs are in twips, 15 to the pixel) and named as
// the form itself names them, query results shown in a grid, and
// the one way a failed database step or an engine's outcome is told.
#include "db/outcome.h"
#include "db/lists/queryrows.h"
#include "platform/prompt.h"
#include "kit/keys.h"

#include <QIcon>
#include <QList>
#include <QRect>
#include <QString>
#include <QStyle>
#include <exception>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDialog;
class QEvent;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class QWidget;

namespace platform {
class FlexGrid;
}

namespace shell::kit {

// A text constant of the engines as a QString.
inline QString u(const char *text)
{
    return QString::fromUtf8(text);
}

QRect twips(int x, int y, int w, int h);

// Enter on a button that has the focus clicks it either way (keys.h). Off:
// only then. Qt: Qt's rule besides (a button of a dialog becomes the Enter
// button of the dialog's boxes when it takes focus).
enum class AutoDefault { Off, Qt };

// A null `at` leaves the place to a layout.
QPushButton *make_button(QWidget *parent, const QString &name, const QString &caption, QRect at = {},
                         AutoDefault enter = AutoDefault::Off);
// A locked box is read-only and grey.
QLineEdit *make_text(QWidget *parent, const QString &name, QRect at = {}, bool locked = false);
QLabel *make_label(QWidget *parent, const QString &caption, QRect at = {}, const QString &name = {});
QCheckBox *make_check(QWidget *parent, const QString &name, const QString &caption, QRect at = {});
// An editable drop-down.
QComboBox *make_combo(QWidget *parent, const QString &name, QRect at = {});

// Lets the clerk type at most `characters` into the box (a character beyond
// the basic plane counts once), and never cuts what the program puts there:
// a stored value longer than the limit (an older set, an import, a rename)
// shows whole and reads back unchanged, and typing may shorten or correct it
// but not lengthen it. In place of QLineEdit::setMaxLength, which cuts the
// text setText gives it.
void limit_typing(QLineEdit *box, int characters);
// What the clerk may type into the box: its limit_typing, else its maxLength.
int typing_limit(const QLineEdit *box);
// A date picker with its calendar, showing today.
QDateEdit *make_date(QWidget *parent, const QString &name, QRect at = {});

// The program's own icon, drawn here so that it needs no file: every window
// without one of its own (MDI children included, whose maximised menu
// button shows it) takes it once use_program_icon has run at start-up.
QIcon program_icon();
void use_program_icon();

// A toolbar of buttons with their text under the picture. A click calls
// click with the button's text, which also names its action, so windows
// dispatch on the text the button shows.
struct Tool {
    QString text;
    QStyle::StandardPixmap picture;
};
QToolBar *make_toolbar(QWidget *parent, const QString &name, const QList<Tool> &tools,
                       const std::function<void(const QString &text)> &click);
// Gives a toolbar button the drop-down of items that opens when it is
// pressed; a chosen item calls click with its text.
void add_tool_menu(QToolBar *bar, const QString &tool, const QStringList &items,
                   const std::function<void(const QString &text)> &click);

// A read-only grid with the fixed first row and column; a click selects a
// cell or its whole row.
enum class Select { Cells, Rows };
platform::FlexGrid *list_grid(QWidget *parent, const QString &name, QRect at = {}, Select select = Select::Cells);

// Binds the rows, or leaves the 2 x 2 empty grid of a query without rows.
// False when there were no rows.
bool show_rows(platform::FlexGrid &grid, const db::QueryRows &rows);

// Widens each data column (1 onward) that is narrower than its heading or a
// value of the first page of rows, up to a third of a wide screen; a window
// sets the widths its description gives afterwards. Only the screen width
// changes: a print takes it as the column's width.
void fit_columns_to_content(platform::FlexGrid &grid);

// The grid shows no query result (two rows and two columns).
bool is_empty_grid(const platform::FlexGrid &grid);

// The look of the purchasing lists: heading row silver and centred, the
// number column (1) light grey and bold.
void paint_list_look(platform::FlexGrid &grid);

// How a window tells a failure: the information icon without a title,
// unless the window says otherwise.
struct ErrorBox {
    QString title;
    platform::Icon icon = platform::Icon::Information;
};
// The master-data windows' box.
inline const ErrorBox kSystemPrompt{QStringLiteral("系统提示！"), platform::Icon::Critical};

void tell_failure(const QString &text, const ErrorBox &box = {});

// Shows what an engine write returned, after its transaction has ended: its
// text (nothing when empty) with its title and icon; a failure that does not
// quote the database's words yet gets them on a line of their own. A failure
// (nothing was saved) is a box the clerk must read (platform::Prompt::mustRead),
// which no key typed ahead closes. True when the write was done.
bool show_outcome(const db::Outcome &outcome);
// The database's words (or the exception's); always false.
bool report_error(const std::exception &ex, const ErrorBox &box = {});

// Runs a database step of a window; on an error shows its words and
// returns false, so the window stays usable.
template <typename F>
bool guarded(F &&step, const ErrorBox &box = {})
{
    try {
        step();
        return true;
    } catch (const std::exception &ex) {
        return report_error(ex, box);
    }
}

// Binds the rows that read() returns under the headings; a failed read is
// told in the box and leaves the empty grid. True when rows are shown.
bool show_rows(platform::FlexGrid &grid, const QStringList &headings,
               const std::function<QVector<QVariantList>()> &read, const ErrorBox &box);

// For a window's event(): true when a WindowActivate should run the
// window's activation steps, false when the window is only coming back from
// one of its own message or input boxes (an answer must not reset the
// window). `leftForBox` is the window's own flag, set at WindowDeactivate.
bool activation_due(QEvent *e, bool &leftForBox);

// A press of Enter (either key).
bool is_enter(QEvent *e);

// Dialog decorations of the fixed windows.
void make_fixed_dialog(QWidget *w, const QString &caption);

// Label in column 0 and field in column 1 of the next row; the label names the field.
void add_field(QGridLayout *grid, QLabel *label, QWidget *field);

// The list-and-detail layout: the field frame over the button row on the
// left, the grid on the right.
void lay_out_list_and_detail(QDialog *dialog, QGroupBox *frame, const QList<QPushButton *> &buttons,
                             platform::FlexGrid *grid);

// The two-tab shape of the small list windows: the grid `M` on the first
// tab; the fields with their labels and the buttons Command(0) "保存",
// Command1 (caption given) and Command(1) "退出" on the second.
struct TabbedEntry {
    platform::FlexGrid *grid = nullptr;
    QList<QLineEdit *> fields;
    QPushButton *save = nullptr, *second = nullptr, *quit = nullptr;
};
struct FieldSpec {
    QString labelName, caption, editName;
};
TabbedEntry lay_out_tabbed_entry(QDialog *dialog, const QString &listTab, const QString &entryTab,
                                 const QList<FieldSpec> &fields, const QString &secondCaption);

} // namespace shell::kit

namespace shell {

// A window's guard of an operation: shows the refusal of require_right and
// returns false when the signed-in user lacks the right.
bool check_right(const QString &code);

} // namespace shell
