/*
 * Gives plain line edits their pick lists, calendar and Enter handling, and runs long rebuilds
 * behind a wait window. The pop-ups are created in the box's window and open from button clicks or
 * from event filters on the box. The helper objects are children of the box, so Qt deletes them
 * with it. Since window() is asked at construction, a box must already sit in its final window
 * when a helper is attached.
 */
#include "funds/forms/fundskit.h"

#include "platform/gui/droplist.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "shell/lookups.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

namespace funds {

using namespace shell::kit;

PickSpec counterparty_pick(std::function<QStringList(db::Connection &, const QString &)> lookup, bool dropWhenEmpty)
{
    PickSpec spec;
    spec.lookup = std::move(lookup);
    spec.dropWhenEmpty = dropWhenEmpty;
    spec.errors = {QStringLiteral("提示!")};
    spec.emptyMessage = QStringLiteral("无此用户!请从新选择!");
    return spec;
}

void attach_bank_list(QPushButton *button, QLineEdit *box, const QString &listName)
{
    auto *list = new platform::DropList(box->window());
    list->setObjectName(listName);
    // Measured once, from the text the button has now; a longer caption set later would not widen
    // it.
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 16);
    QObject::connect(button, &QPushButton::clicked, list, [list, box] {
        // A second click on the button closes the open list.
        if (list->isVisible()) {
            list->hide();
            return;
        }
        QStringList banks;
        // The names are read at every click, so new banks appear without reopening the window;
        // after a failed read the list stays closed.
        if (guarded([&] { banks = shell::lookup::bank_names(shell::app().mainConnection()); }))
            list->drop(box, banks, true);
    });
    QObject::connect(list, &platform::DropList::picked, box, [list, box](const QString &bank) {
        box->setText(bank);
        list->hide();
    });
}

DateBox::DateBox(QLineEdit *box, const QString &calendarName)
    : QObject(box), m_box(box), m_calendar(new QCalendarWidget(box->window()))
{
    m_calendar->setObjectName(calendarName);
    m_calendar->hide();
    m_box->installEventFilter(this);
    const auto take = [this](QDate d) {
        m_box->setText(d.toString(QStringLiteral("yyyy-MM-dd")));
        m_calendar->hide();
    };
    // Both signals are needed: clicked covers the mouse, activated covers choosing a date with the
    // Enter key.
    connect(m_calendar, &QCalendarWidget::clicked, this, take);
    connect(m_calendar, &QCalendarWidget::activated, this, take);
}

bool DateBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box && event->type() == QEvent::MouseButtonPress && !m_calendar->isVisible()) {
        QWidget *parent = m_calendar->parentWidget();
        const QPoint below = m_box->mapTo(parent, QPoint(0, m_box->height()));
        // Sized first, because the placement below uses its width.
        m_calendar->adjustSize();
        // Keeps the calendar inside the right edge: in a window 600 wide, a calendar 250 wide
        // starts at 350 at most, so a box at 400 gets it at 350. In a window narrower than the
        // calendar it starts at 0.
        m_calendar->move(std::min(below.x(), std::max(0, parent->width() - m_calendar->width())), below.y());
        m_calendar->raise();
        m_calendar->show();
    }
    // The press is passed on, so the box still takes focus and places its cursor.
    return QObject::eventFilter(watched, event);
}

// The entries are fixed at construction, unlike the bank list, which is read at each click.
ChoiceBox::ChoiceBox(QLineEdit *box, const QString &listName, QStringList entries)
    : QObject(box), m_box(box), m_list(new platform::DropList(box->window())), m_entries(std::move(entries))
{
    m_list->setObjectName(listName);
    m_box->installEventFilter(this);
    connect(m_list, &platform::DropList::picked, this, [this](const QString &entry) {
        m_box->setText(entry.trimmed());
        m_list->hide();
    });
}

bool ChoiceBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box && event->type() == QEvent::MouseButtonPress && !m_list->isVisible())
        m_list->drop(m_box, m_entries, true);
    return QObject::eventFilter(watched, event);
}

} // namespace funds

#include "kit/background.h"
#include "kit/waitwindows.h"

namespace funds {

// Returns what show_outcome or report_error gives, and callers list again only on true. An
// exception from the rebuild ends here and does not reach the event loop.
bool rebuild_with_wait(QWidget *parent, const std::function<db::Outcome(db::Connection &)> &rebuild)
{
    db::Outcome r = db::Outcome::done();
    {
        shell::load_ts wait(parent);
        wait.show();
        try {
            r = shell::under_wait(wait, shell::app().mainConnection(), rebuild);
        } catch (const std::exception &ex) {
            // Closed before the error is reported, so the wait window does not stand in front of
            // the message.
            wait.close();
            return report_error(ex);
        }
        wait.close();
    }
    return show_outcome(r);
}

} // namespace funds

#include <QKeyEvent>

namespace funds {

namespace {

class EnterFilter : public QObject {
public:
    EnterFilter(QObject *parent, std::function<void()> enter) : QObject(parent), m_enter(std::move(enter)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            // Qt has separate codes for the main Enter key and the one on the keypad.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_enter();
                // The key stops here: the line edit emits no returnPressed, and a dialog's default
                // button is not triggered.
                return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> m_enter;
};

} // namespace

void on_enter(QLineEdit *box, std::function<void()> enter)
{
    // The box owns the filter. Qt runs the filter installed last first, so a second call on the
    // same box would replace the first action in effect.
    box->installEventFilter(new EnterFilter(box, std::move(enter)));
}

} // namespace funds
