#pragma once
// What the funds windows build alike: the bank list that a "..." button
// drops under a locked box, boxes that drop a calendar or a list when
// clicked, and the counterparty pick lists' "no such counterparty" answer.
#include "kit/pickfield.h"

#include <QObject>
#include <QString>

class QCalendarWidget;
class QLineEdit;
class QPushButton;

namespace platform {
class DropList;
}

namespace funds {

// "无此用户!请从新选择!" with its title, told by every counterparty search
// that finds nothing.
shell::kit::PickSpec counterparty_pick(std::function<QStringList(db::Connection &, const QString &)> lookup,
                                       bool dropWhenEmpty);

// The button opens the stored banks under the box (or closes the list when
// it is open); a picked bank goes into the box.
void attach_bank_list(QPushButton *button, QLineEdit *box, const QString &listName);

// A click into the box shows the calendar under it; a date clicked there
// goes into the box as yyyy-MM-dd and the calendar hides. The box still
// takes a typed date.
class DateBox : public QObject {
    Q_OBJECT
public:
    DateBox(QLineEdit *box, const QString &calendarName);
    QCalendarWidget *calendar() const { return m_calendar; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_box;
    QCalendarWidget *m_calendar;
};

// A click into the box drops the list of entries under it; a picked entry
// goes into the box, trimmed. The box still takes typed text.
class ChoiceBox : public QObject {
    Q_OBJECT
public:
    ChoiceBox(QLineEdit *box, const QString &listName, QStringList entries);
    platform::DropList *list() const { return m_list; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_box;
    platform::DropList *m_list;
    QStringList m_entries;
};

} // namespace funds

#include "db/outcome.h"

namespace db {
class Connection;
}

namespace funds {

// Runs a rebuild under the wait window, which closes whatever the rebuild
// does, then shows its outcome (a failure says so; a plain success says
// nothing). True when it was done.
bool rebuild_with_wait(QWidget *parent, const std::function<db::Outcome(db::Connection &)> &rebuild);

} // namespace funds

namespace funds {

// Enter (or the keypad's Enter) in the box runs `enter` and goes no
// further; every other key reaches the box as typed.
void on_enter(QLineEdit *box, std::function<void()> enter);

} // namespace funds
