#include "kit/keys.h"

#include "platform/gui/droplist.h"
#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "kit/boxroom.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cstring>

namespace shell::kit {

namespace {

// Dynamic properties: on a widget whose changes are noted; on a window.
constexpr char kWatched[] = "trevanta_keys_watched";
constexpr char kUnsaved[] = "trevanta_keys_unsaved";
constexpr char kSavesNothing[] = "trevanta_keys_saves_nothing";
constexpr char kOwnEscape[] = "trevanta_keys_own_escape";
constexpr char kViewChoice[] = "trevanta_keys_view_choice"; // on a control

bool is_enter_key(const QKeyEvent *e)
{
    return (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
           && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A window of the program's own; Qt's message, input and file dialogs keep
// their own keys.
bool own_window(const QWidget *w)
{
    if (!w || !w->isWindow() || !std::strstr(w->metaObject()->className(), "::"))
        return false;
    for (const char *qt : {"QMessageBox", "QInputDialog", "QFileDialog", "QProgressDialog", "QColorDialog"})
        if (w->inherits(qt))
            return false;
    return true;
}

void note_change(QWidget *w)
{
    if (w->property(kViewChoice).toBool())
        return;
    QWidget *window = w->window();
    if (own_window(window) && !window->property(kSavesNothing).toBool())
        window->setProperty(kUnsaved, true);
}

// A change the window makes in a box that has the focus is rare; one the
// user makes in a box without it does not happen.
bool by_user(const QWidget *w)
{
    const QWidget *focus = QApplication::focusWidget();
    return QApplication::activePopupWidget() || (focus && (focus == w || w->isAncestorOf(focus)));
}

// Connects the signals by which a change of the user's shows, once per widget.
void watch(QWidget *w)
{
    if (w->property(kWatched).toBool())
        return;
    w->setProperty(kWatched, true);
    QPointer<QWidget> self(w);
    const auto noted = [self] {
        if (self)
            note_change(self);
    };
    const auto notedFromUser = [self] {
        if (self && by_user(self))
            note_change(self);
    };
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        QObject::connect(edit, &QLineEdit::textEdited, edit, noted);
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        QObject::connect(combo, &QComboBox::activated, combo, noted);
        if (combo->lineEdit())
            watch(combo->lineEdit());
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        if (button->isCheckable())
            QObject::connect(button, &QAbstractButton::clicked, button, noted);
    } else if (auto *date = qobject_cast<QDateTimeEdit *>(w)) {
        QObject::connect(date, &QDateTimeEdit::dateTimeChanged, date, notedFromUser);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
        if (!plain->isReadOnly())
            QObject::connect(plain, &QPlainTextEdit::textChanged, plain, notedFromUser);
    } else if (auto *rich = qobject_cast<QTextEdit *>(w)) {
        if (!rich->isReadOnly())
            QObject::connect(rich, &QTextEdit::textChanged, rich, notedFromUser);
    } else if (auto *drop = qobject_cast<platform::DropList *>(w)) {
        QObject::connect(drop, &platform::DropList::picked, drop, noted);
    } else if (auto *grid = qobject_cast<platform::FlexGrid *>(w)) {
        // A list the user only reads says nothing; a grid the user edits does.
        QObject::connect(grid, &platform::FlexGrid::cellChanged, grid, [self, grid] {
            if (self && grid->editTriggers() != QAbstractItemView::NoEditTriggers && by_user(grid))
                note_change(grid);
        });
    } else if (auto *list = qobject_cast<QListWidget *>(w)) {
        QObject::connect(list, &QListWidget::itemChanged, list, notedFromUser);
    }
}

// What a clerk reads beside a box: a label's text, a check box's or an
// option's caption.
QString caption_text(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w))
        return static_cast<const QAbstractButton *>(w)->text();
    return {};
}

bool entry_box(const QWidget *w)
{
    if (qobject_cast<const QLineEdit *>(w))
        return !qobject_cast<const QComboBox *>(w->parentWidget())
               && !qobject_cast<const QAbstractSpinBox *>(w->parentWidget());
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
           || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w);
}

// The label or caption nearest left of the box (or above it), none with
// another control between them.
const QWidget *caption_widget(const QWidget *box)
{
    const QWidget *parent = box->parentWidget();
    if (!parent)
        return nullptr;
    const QObjectList &siblings = parent->children();
    const QRect g = box->geometry();
    const QWidget *best = nullptr;
    int bestGap = 1 << 30;
    for (const QObject *o : siblings) {
        const auto *caption = qobject_cast<const QWidget *>(o);
        if (!caption || !caption->isVisibleTo(parent) || label_name(caption_text(caption)).isEmpty())
            continue;
        const QRect l = caption->geometry();
        const auto liesBetween = [&](const QObject *between) {
            const auto *other = qobject_cast<const QWidget *>(between);
            if (!other || other == box || !other->isVisibleTo(parent) || !caption_text(other).isEmpty())
                return false;
            const QRect r = other->geometry();
            return r.left() >= l.right() && r.right() <= g.left() && r.bottom() > g.top() && r.top() < g.bottom();
        };
        if (std::any_of(siblings.cbegin(), siblings.cend(), liesBetween))
            continue;
        int gap = 1 << 30;
        if (l.right() <= g.left() + 2 && l.bottom() > g.top() && l.top() < g.bottom())
            gap = g.left() - l.right();
        else if (l.bottom() <= g.top() + 2 && l.right() > g.left() && l.left() < g.right())
            gap = 2 * (g.top() - l.bottom()) + 200; // a caption above only where none stands left
        if (gap < bestGap) {
            bestGap = gap;
            best = caption;
        }
    }
    return bestGap < 400 ? best : nullptr;
}

// Each shown box gets the name of the label a clerk reads it by, unless the
// window gave it one; a label found beside its box becomes its buddy, so a
// screen reader that asks for the box's label finds it too.
void name_boxes(QWidget *window)
{
    for (QLabel *label : window->findChildren<QLabel *>()) {
        QWidget *box = label->buddy();
        if (box && box->accessibleName().isEmpty()) {
            const QString name = label_name(label->text());
            if (!name.isEmpty())
                box->setAccessibleName(name);
        }
    }
    for (QWidget *box : window->findChildren<QWidget *>()) {
        if (!entry_box(box) || !box->accessibleName().isEmpty() || !box->isVisible())
            continue;
        const QWidget *caption = caption_widget(box);
        if (!caption)
            continue;
        box->setAccessibleName(label_name(caption_text(caption)));
        if (auto *label = qobject_cast<QLabel *>(const_cast<QWidget *>(caption)); label && !label->buddy())
            label->setBuddy(box);
    }
}

// A combo box as a screen reader meets it. Qt on Linux gives a combo box
// its value as its name and leaves its label to a relation, so a box that
// holds a value is read by what it holds; here its name is its own (the
// label it is named by), its value what it holds, and the rest as Qt has
// it: the list and the line edit as its children, its list shown and
// hidden by its action.
class NamedCombo : public QAccessibleWidget {
public:
    explicit NamedCombo(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        const QString value = box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
        switch (t) {
        case QAccessible::Name:
            if (const QString name = QAccessibleWidget::text(t); !name.isEmpty())
                return name;
            return value;
        case QAccessible::Value:
            return value;
        case QAccessible::Accelerator:
            return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
        default:
            return QAccessibleWidget::text(t);
        }
    }
    int childCount() const override { return box()->isEditable() ? 2 : 1; }
    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->isEditable())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child->object() == box()->view())
            return 0;
        if (box()->isEditable() && child->object() == box()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (box()->isEditable() && box()->lineEdit()->rect().contains(box()->lineEdit()->mapFromGlobal(QPoint(x, y))))
            return child(1);
        return nullptr;
    }
    QAccessibleInterface *focusChild() const override { return box()->isEditable() ? child(1) : nullptr; }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view() && box()->view()->isVisible();
        s.editable = box()->isEditable();
        return s;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString &action) override
    {
        if (action != showMenuAction() && action != pressAction())
            return;
        if (box()->view() && box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QComboBox *box() const { return static_cast<QComboBox *>(widget()); }
};

QAccessibleInterface *named_combo(const QString &className, QObject *object)
{
    if (className == QLatin1String("QComboBox"))
        if (auto *box = qobject_cast<QComboBox *>(object))
            return new NamedCombo(box);
    return nullptr;
}

// Where boxes come to be shown: a window of the program's own, an MDI
// child's frame, a page of a tab or stack.
bool shows_boxes(const QWidget *w)
{
    return own_window(w) || qobject_cast<const QMdiSubWindow *>(w)
           || qobject_cast<const QStackedWidget *>(w->parentWidget());
}

// A toolbar's buttons are controls like any other: reached by Tab, pressed
// by Enter (or Space). QToolBar gives them no focus of their own.
void reach_toolbars(QWidget *window)
{
    for (QToolBar *bar : window->findChildren<QToolBar *>())
        for (QToolButton *button : bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
            if (button->objectName() == QLatin1String("qt_toolbar_ext_button"))
                continue;
            button->setFocusPolicy(Qt::TabFocus);
            press_on_enter(button);
        }
}

class KeyWatch : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (auto *w = qobject_cast<QWidget *>(watched); w && own_window(w->window()))
                for (QWidget *p = w; p && !p->isWindow(); p = p->parentWidget())
                    watch(p);
            break;
        case QEvent::Show:
            if (auto *w = qobject_cast<QWidget *>(watched); w && shows_boxes(w)) {
                name_boxes(w);
                // A layout shown just now places its boxes when its request
                // is handled: the boxes found beside their labels only then.
                QTimer::singleShot(0, w, [w] { name_boxes(w); });
                if (own_window(w))
                    reach_toolbars(w);
            }
            break;
        case QEvent::KeyPress:
            return escape(watched, static_cast<QKeyEvent *>(event));
        default:
            break;
        }
        return false;
    }

private:
    // Esc has come up to the window itself, which would close on it.
    static bool escape(QObject *watched, const QKeyEvent *e)
    {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (!dialog || e->key() != Qt::Key_Escape || e->modifiers() != Qt::NoModifier || !own_window(dialog)
            || dialog->property(kOwnEscape).toBool() || !holds_unsaved_input(dialog))
            return false;
        const platform::Answer answer = platform::msgbox(QString::fromUtf8(kCloseUnsaved), QStringLiteral("系统提示！"),
                                                         platform::Icon::Question, platform::Buttons::YesNoDefaultNo);
        return answer != platform::Answer::Yes;
    }
};

class ButtonEnter : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !is_enter_key(static_cast<QKeyEvent *>(event)))
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->isEnabled())
            return false;
        button->click();
        return true;
    }
};

} // namespace

QString label_name(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    text = text.trimmed();
    while (text.endsWith(QChar(0xFF1A)) || text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

QString caption_beside(const QWidget *box)
{
    if (const QWidget *window = box->window())
        for (const QLabel *label : window->findChildren<QLabel *>())
            if (label->buddy() == box)
                return label_name(label->text());
    const QWidget *caption = caption_widget(box);
    return caption ? label_name(caption_text(caption)) : QString();
}

void watch_keys()
{
    static QPointer<KeyWatch> installed;
    if (installed || !qApp)
        return;
    installed = new KeyWatch;
    installed->setParent(qApp);
    qApp->installEventFilter(installed);
    QAccessible::installFactory(named_combo);
}

void press_on_enter(QAbstractButton *button)
{
    static QPointer<ButtonEnter> filter;
    if (!filter) {
        filter = new ButtonEnter;
        filter->setParent(qApp);
    }
    button->installEventFilter(filter);
    watch_keys();
}

bool DatePicker::focusNextPrevChild(bool next)
{
    // Past the date's parts, not through them.
    return QWidget::focusNextPrevChild(next);
}

QPlainTextEdit *make_memo(QWidget *parent, const QString &name, QRect at)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    if (!at.isNull())
        memo->setGeometry(at);
    memo->setTabChangesFocus(true);
    tip_whole_text(memo);
    watch_keys();
    return memo;
}

void name_by(QLabel *label, QWidget *box)
{
    label->setBuddy(box);
    watch_keys();
}

void name_apart(QLabel *label, QWidget *box, const QString &which)
{
    name_by(label, box);
    box->setAccessibleName(QStringLiteral("%1（%2）").arg(label_name(label->text()), which));
}

void set_tab_order(const QList<QWidget *> &order)
{
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

bool holds_unsaved_input(const QWidget *window)
{
    return window && window->property(kUnsaved).toBool();
}

void mark_saved(QWidget *window)
{
    if (window)
        window->setProperty(kUnsaved, false);
}

void saves_nothing(QWidget *window)
{
    window->setProperty(kSavesNothing, true);
    window->setProperty(kUnsaved, false);
}

void view_choice(QWidget *control)
{
    control->setProperty(kViewChoice, true);
}

void keep_escape(QWidget *window)
{
    window->setProperty(kOwnEscape, true);
}

} // namespace shell::kit
