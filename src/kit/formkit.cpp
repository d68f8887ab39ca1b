/*
 * Builds the controls and layouts of the windows, fills their grids, and tells the clerk how a
 * database step ended. The makers of single controls hand a new widget, owned by its Qt parent, to
 * placed for its name and place; combo boxes take both from make_choice instead. Rows reach a grid
 * by one path: read runs under guarded, an exception goes to report_error, and what was read is
 * bound and its columns widened, or the grid is cleared. Outcomes of writes and of right checks
 * both end in show_outcome, whose static commit count is shared by all windows. A toolbar must be
 * filled by make_toolbar before add_tool_menu can find its button by name.
 */
#include "kit/formkit.h"

#include "common/dates.h"
#include "db/error.h"
#include "ledger/ledger.h"
#include "platform/endrequest.h"
#include "platform/gui/flexgrid.h"
#include "platform/programicon.h"
#include "kit/boxroom.h"
#include "kit/keys.h"
#include "kit/pictures.h"
#include "kit/fromshell.h"
#include "kit/wraptoolbar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QDateEdit>
#include <QDialog>
#include <QCoreApplication>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace shell::kit {

namespace {

// The limit of limit_typing. Qt asks a validator about each change the
// clerk makes, and undoes one it refuses, and about a text the program sets,
// which it keeps whatever the answer. The program's text leaves the box
// unmodified; the clerk's changes mark it modified.
class TypedLength : public QValidator {
public:
    // A text already in the box that is longer than the limit raises m_allowed to its length, so
    // it stays editable. The initialiser of m_allowed reads m_limit, so m_limit must stay declared
    // before it.
    TypedLength(QLineEdit *box, int characters)
        : QValidator(box), m_box(box), m_limit(characters), m_allowed(std::max(m_limit, length(box->text()))),
          m_shown(box->text())
    {
    }

    int limit() const { return int(m_limit); }

    // With a limit of 10 and a stored text of 14 characters, m_allowed is 14: the clerk may delete
    // and retype up to 14, but once the box has been emptied only 10 fit.
    State validate(QString &input, int &pos) const override
    {
        const qsizetype n = length(input);
        if (!m_box->isModified())
            m_allowed = std::max(m_limit, n); // the program's: whole, and editable within its length
        else if (n == 0)
            m_allowed = m_limit; // emptied: what comes now is typed
        // fitInserted may shorten input and move pos; Qt then takes the changed text into the box.
        // Only when nothing fits is the whole change undone.
        if (n > m_allowed && !fitInserted(input, pos))
            return Invalid;
        // Recorded on acceptance only: after a refusal the box goes back to the text m_shown
        // already holds.
        m_shown = input;
        return Acceptable;
    }

private:
    // Counts code points, so a surrogate pair is one character where size() would give two.
    static qsizetype length(QStringView text) { return text.toUcs4().size(); }

    // What the clerk put in (typed, pasted) cut to the room left, as a box
    // of a maximum length takes it; false when nothing of it fits.
    bool fitInserted(QString &input, int &pos) const
    {
        // The insertion is what lies between the longest common start and the longest common end
        // of the old and new texts. Example with 6 allowed: "ABCDE" becomes "ABxyzCDE", before is
        // 2 and after is 3, the room is 6 - 2 - 3 = 1, so the box gets "ABxCDE" with the cursor at
        // 3.
        const qsizetype most = std::min(input.size(), m_shown.size());
        qsizetype before = 0, after = 0;
        while (before < most && input.at(before) == m_shown.at(before))
            ++before;
        // The bound most - before keeps the two ends from overlapping: for "aa" turned into "aaa"
        // the start takes both old letters and the end none.
        while (after < most - before && input.at(input.size() - 1 - after) == m_shown.at(m_shown.size() - 1 - after))
            ++after;
        // Two different characters can share one half of their surrogate pairs. The comparison
        // would then stop inside a pair, so the matched half is given back to the inserted part,
        // here at the start and below at the end.
        if (before > 0 && input.at(before - 1).isHighSurrogate())
            --before;
        if (after > 0 && input.at(input.size() - after).isLowSurrogate())
            --after;
        const QStringView head = QStringView(input).left(before), tail = QStringView(input).right(after);
        const QStringView inserted = QStringView(input).mid(before, input.size() - before - after);
        qsizetype room = m_allowed - length(head) - length(tail), units = 0;
        while (room > 0 && units < inserted.size()) {
            // A pair uses two units but one character of room, and is taken whole or not at all.
            units += inserted.at(units).isHighSurrogate() && units + 1 < inserted.size() ? 2 : 1;
            --room;
        }
        if (units == 0)
            return false;
        // The three views point into input, so the joined text has to be complete before it
        // replaces input.
        input = head.toString() + inserted.left(units) + tail;
        pos = int(before + units);
        return true;
    }

    QLineEdit *m_box;
    qsizetype m_limit;
    // Mutable, like m_shown, because QValidator::validate is const. Never below m_limit.
    mutable qsizetype m_allowed;
    mutable QString m_shown; // the text the box held before the change asked about
};

template <typename W>
W *placed(W *w, const QString &name, QRect at)
{
    watch_keys();
    if (!name.isEmpty())
        w->setObjectName(name);
    // QRect::isNull looks at the size alone, so a place of zero width and height is left to the
    // layout too, whatever its corner.
    if (!at.isNull())
        w->setGeometry(at);
    return w;
}

} // namespace

// Each number is divided by itself and loses its fraction: x = 100 and w = 100 give 6 and 6, a
// right edge at 12, though 200 / 15 is 13. Controls that touch in twips can therefore stand a
// pixel apart.
QRect twips(int x, int y, int w, int h)
{
    return {x / 15, y / 15, w / 15, h / 15};
}

QPushButton *make_button(QWidget *parent, const QString &name, const QString &caption, QRect at, AutoDefault enter)
{
    auto *b = placed(new QPushButton(caption, parent), name, at);
    if (enter == AutoDefault::Off)
        b->setAutoDefault(false);
    press_on_enter(b);
    return b;
}

QLineEdit *make_text(QWidget *parent, const QString &name, QRect at, bool locked)
{
    auto *t = placed(new QLineEdit(parent), name, at);
    tip_whole_text(t);
    // Read-only stops the clerk, not the program: setText still fills a locked box.
    if (locked) {
        t->setReadOnly(true);
        t->setStyleSheet(QStringLiteral("background-color: #C0C0C0;"));
    }
    return t;
}

QLabel *make_label(QWidget *parent, const QString &caption, QRect at, const QString &name)
{
    return placed(new QLabel(caption, parent), name, at);
}

QCheckBox *make_check(QWidget *parent, const QString &name, const QString &caption, QRect at)
{
    return placed(new QCheckBox(caption, parent), name, at);
}

// The whole-text tip is attached while the box is not yet editable. That does no harm, since
// combo_width looks for the line edit each time it measures.
QComboBox *make_combo(QWidget *parent, const QString &name, QRect at)
{
    auto *c = make_choice(parent, name, at);
    c->setEditable(true);
    return c;
}

// A box has one validator, so this replaces any set before, and one set later ends the limit. The
// box owns the new validator.
void limit_typing(QLineEdit *box, int characters)
{
    box->setValidator(new TypedLength(box, characters));
}

int typing_limit(const QLineEdit *box)
{
    // TypedLength has no Q_OBJECT, hence dynamic_cast. No validator, or one of another kind, gives
    // null and so the box's maxLength.
    const auto *limit = dynamic_cast<const TypedLength *>(box->validator());
    return limit ? limit->limit() : box->maxLength();
}

QDateEdit *make_date(QWidget *parent, const QString &name, QRect at)
{
    auto *d = new DatePicker(common::today(), parent);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return placed(d, name, at);
}

QIcon program_icon()
{
    // Drawn once, at the first call. QPixmap needs the application object, so that call must come
    // after it is constructed.
    static const QIcon icon = [] {
        QIcon drawn;
        for (int size : {16, 24, 32, 48, 64, 128})
            drawn.addPixmap(QPixmap::fromImage(platform::program_icon_image(size)));
        return drawn;
    }();
    return icon;
}

void use_program_icon()
{
    QApplication::setWindowIcon(program_icon());
}

QToolBar *make_toolbar(QWidget *parent, const QString &name, const QList<Tool> &tools,
                       const std::function<void(const QString &text)> &click)
{
    auto *bar = placed(new WrapToolBar(parent), name, {});
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const Tool &t : tools) {
        QAction *a = bar->addAction(picture(parent->style(), t.picture), t.text);
        a->setObjectName(t.text);
        // The lambda keeps copies of click and the text, as the caller's list may be gone by the
        // time of a click. With parent as context the connection ends when the window does; parent
        // must not be null, as its style supplies the pictures.
        QObject::connect(a, &QAction::triggered, parent, [click, text = t.text] { click(text); });
    }
    return bar;
}

void add_tool_menu(QToolBar *bar, const QString &tool, const QStringList &items,
                   const std::function<void(const QString &text)> &click)
{
    // The name is the text make_toolbar gave the action; a tool the bar lacks is passed over
    // without a word.
    QAction *owner = bar->findChild<QAction *>(tool);
    if (!owner)
        return;
    auto *menu = new QMenu(bar);
    for (const QString &item : items) {
        QAction *a = menu->addAction(item);
        a->setObjectName(item);
        QObject::connect(a, &QAction::triggered, bar, [click, item] { click(item); });
    }
    owner->setMenu(menu);
    // The default mode opens a menu only after the button is held down. With InstantPopup a press
    // opens it at once and does not trigger the button's own action, so click hears of the chosen
    // items only.
    if (QToolButton *button = tool_button(bar, owner))
        button->setPopupMode(QToolButton::InstantPopup);
}

platform::FlexGrid *list_grid(QWidget *parent, const QString &name, QRect at, Select select)
{
    auto *g = placed(new platform::FlexGrid(parent), name, at);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (select == Select::Rows)
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
    return g;
}

bool show_rows(platform::FlexGrid &grid, const db::QueryRows &rows)
{
    if (rows.empty()) {
        grid.clearGrid();
        return false;
    }
    grid.bindRows(rows.columns, rows.rows);
    // After the binding, because the widths are measured from the grid's own matrix.
    fit_columns_to_content(grid);
    return true;
}

void fit_columns_to_content(platform::FlexGrid &grid)
{
    constexpr int kFirstPage = 40; // rows a list shows at once
    constexpr int kWidest = 640;   // pixels: a remark does not take the whole screen
    constexpr int kCellMargins = 8;
    // Row 0 is the heading, so 40 rows of data mean 41 rows to measure. The cap also keeps a long
    // list quick to show.
    const int rows = std::min(grid.rows(), kFirstPage + 1);
    // Measured bold, as a list's number column and some headings are shown:
    // only the matrix and the widths are read, whatever the grid keeps.
    QFont bold = grid.font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    for (int c = 1; c < grid.cols(); ++c) {
        // Setting a width on a column of width zero would bring it into view.
        if (grid.isColumnHidden(c) || grid.columnWidth(c) <= 0)
            continue;
        int need = 0;
        QSet<QString> measured; // a text met again in the column is as wide
        for (int r = 0; r < rows; ++r) {
            const QString text = grid.textMatrix(r, c);
            if (!text.isEmpty() && !measured.contains(text)) {
                measured.insert(text);
                need = std::max(need, fm.horizontalAdvance(text));
            }
        }
        // A widest text of 100 pixels needs 108: a column of 64 grows to 108, one of 120 stays. A
        // text of 700 is held to 640, but a column already wider than that is not narrowed.
        need = std::min(need + kCellMargins, kWidest);
        if (need > grid.columnWidth(c))
            grid.setColumnWidth(c, need);
    }
}

bool show_rows(platform::FlexGrid &grid, const QStringList &headings,
               const std::function<QVector<QVariantList>()> &read, const ErrorBox &box)
{
    db::QueryRows rows{headings, {}};
    // If read throws, rows.rows is still empty, so the call below clears the grid. The result is
    // false for a failed read and for an empty one alike; only the failed one shows a box.
    guarded([&] { rows.rows = read(); }, box);
    return show_rows(grid, rows);
}

bool is_empty_grid(const platform::FlexGrid &grid)
{
    return grid.rows() == 2 && grid.cols() == 2;
}

void paint_list_look(platform::FlexGrid &grid)
{
    // rows() counts the heading too, so a grid of 3 rows passes 2. The number is taken now: call
    // this once the rows are bound.
    grid.setListLook(grid.rows() - 1);
}

void tell_failure(const QString &text, const ErrorBox &box)
{
    platform::msgbox(text, box.title, box.icon);
}

bool show_outcome(const db::Outcome &outcome)
{
    QString text = outcome.text;
    // The database's words are added only where the text does not already quote them, and without
    // a leading line break when they are all there is to show.
    if (outcome.kind == db::Outcome::Kind::Failed && !outcome.dbWords.isEmpty() && !text.contains(outcome.dbWords))
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + outcome.dbWords;
    // The driver's words are the log's: the clerk reads Chinese only.
    db::log_words(outcome.driverWords);
    // A write committed since the last outcome shown: what the window held
    // is saved, and Esc may close it again without a word. A check that
    // passed (a right, a date) saves nothing.
    static quint64 shownAfter = 0;
    const quint64 committed = from_shell().writesCommitted();
    // Done before any box below opens, as the box would take the focus and the window to mark
    // could no longer be found from it.
    if (outcome.ok() && committed != shownAfter)
        mark_saved(QApplication::focusWidget() ? QApplication::focusWidget()->window() : QApplication::activeWindow());
    // Moved on after a failure as well, so a commit is credited to the first outcome shown after
    // it and not to a later check. If the count goes from 4 to 5, the next good outcome marks the
    // window saved, and a check that still finds 5 does not.
    shownAfter = committed;
    // A save's note goes once the clerk has read its answer, not before:
    // a program ended with the box up tells it at the next start.
    const quint64 answered = ledger::answers_given();
    // What failed did not happen: a clerk keying the next document ahead
    // must not close that box unread.
    if (!text.isEmpty() && outcome.kind == db::Outcome::Kind::Failed)
        platform::prompt().mustRead(text, outcome.title, outcome.icon, {});
    else if (!text.isEmpty())
        platform::msgbox(text, outcome.title, outcome.icon);
    // answered was read before the box opened, so an answer given while the box stood open is not
    // taken as read.
    if (!platform::end_requested())
        ledger::answers_shown(answered);
    return outcome.ok();
}

bool report_error(const std::exception &ex, const ErrorBox &box)
{
    // Logged first, so the log has the error even if the program ends while the box is up.
    db::log_words(db::logged_text(ex));
    tell_failure(db::error_text(ex), box);
    return false;
}

// Return is the main key and Enter the keypad's. Modifiers are not looked at, so Shift+Enter
// counts too.
bool is_enter(QEvent *e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(e)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool activation_due(QEvent *e, bool &leftForBox)
{
    if (e->type() == QEvent::WindowDeactivate) {
        // Qt has already made the next window active when this event arrives. It is null when
        // another program takes over, so coming back from there does run the activation steps.
        const QWidget *to = QApplication::activeWindow();
        leftForBox = to && (to->inherits("QMessageBox") || to->inherits("QInputDialog"));
    } else if (e->type() == QEvent::WindowActivate) {
        const bool due = !leftForBox;
        // Cleared after one use, so an answered box holds back a single activation. The flag has
        // to outlive both events, one flag to each window.
        leftForBox = false;
        return due;
    }
    return false;
}

void make_fixed_dialog(QWidget *w, const QString &caption)
{
    w->setWindowTitle(caption);
    // Replaces all the flags, which leaves no minimise or maximise button. Qt hides a visible
    // window when its flags change, so call this before showing it.
    w->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

void add_field(QGridLayout *grid, QLabel *label, QWidget *field)
{
    // An empty QGridLayout already counts one row, so the first field goes to row 1, the next to
    // row 2.
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    name_by(label, field);
}

void lay_out_list_and_detail(QDialog *dialog, QGroupBox *frame, const QList<QPushButton *> &buttons,
                             platform::FlexGrid *grid)
{
    auto *row = new QHBoxLayout;
    for (QPushButton *b : buttons)
        row->addWidget(b);
    auto *left = new QVBoxLayout;
    left->addWidget(frame);
    left->addLayout(row);
    // The dialog must not have a layout yet. This one makes the frame, the buttons and the grid
    // children of the dialog.
    auto *layout = new QHBoxLayout(dialog);
    layout->addLayout(left);
    // Stretch 1 gives the grid whatever width the dialog gains.
    layout->addWidget(grid, 1);
}

TabbedEntry lay_out_tabbed_entry(QDialog *dialog, const QString &listTab, const QString &entryTab,
                                 const QList<FieldSpec> &fields, const QString &secondCaption)
{
    TabbedEntry e;
    auto *tabs = new QTabWidget(dialog);
    tabs->setObjectName(QStringLiteral("SSTab1"));
    e.grid = list_grid(tabs, QStringLiteral("M"), {}, Select::Rows);
    tabs->addTab(e.grid, listTab);

    auto *frame = new QGroupBox(tabs);
    auto *grid = new QGridLayout(frame);
    for (const FieldSpec &f : fields) {
        // The boxes are kept in the order of the specs, so a window finds a field by its position
        // there.
        e.fields << make_text(frame, f.editName);
        add_field(grid, make_label(frame, f.caption, {}, f.labelName), e.fields.back());
    }
    e.save = make_button(frame, QStringLiteral("Command(0)"), QStringLiteral("保存"));
    e.second = make_button(frame, QStringLiteral("Command1"), secondCaption);
    e.quit = make_button(frame, QStringLiteral("Command(1)"), QStringLiteral("退出"));
    // With three fields in rows 1 to 3 this is 4: save and second stand in row 4, quit in row 5,
    // and the empty row 6 takes the spare height. A field added later would land below that gap.
    const int row = grid->rowCount();
    grid->addWidget(e.save, row, 0);
    grid->addWidget(e.second, row, 1);
    grid->addWidget(e.quit, row + 1, 1);
    grid->setRowStretch(row + 2, 1);
    tabs->addTab(frame, entryTab);

    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(tabs);
    dialog->resize(360, 320);
    // Only quit is connected here; the window connects save and second itself.
    QObject::connect(e.quit, &QPushButton::clicked, dialog, &QDialog::close);
    return e;
}

} // namespace shell::kit

namespace shell {

// Ask before the write, not between a write and the showing of its outcome: this check also goes
// through show_outcome and would use up the change in the commit count.
bool check_right(const QString &code)
{
    return kit::show_outcome(kit::from_shell().requireRight(code));
}

} // namespace shell
