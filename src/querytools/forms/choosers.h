#pragma once
// The four choosers beside a condition box (column, operator, value,
// connector): each time one of them loses the focus to another control, its
// text is added to the box, as often as the user passes through it; the
// user corrects the box by hand.
#include "querytools/condition.h"

#include <QObject>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QWidget;

namespace querytools {

struct ChooserSpec {
    QString valueName;      // the value box's name ("t3", "T3")
    QStringList operators;  // t2's items
    QStringList connectors; // t4's items
    bool trimDates = false; // a date column goes in as trim(column)
};

class ConditionChoosers : public QObject {
    Q_OBJECT
public:
    // Makes t1, t2, the value box and t4 on parent; `box` is the condition
    // box, a QLineEdit or a QPlainTextEdit.
    ConditionChoosers(QWidget *parent, QWidget *box, const ChooserSpec &spec);

    QComboBox *column() const { return m_column; }
    QComboBox *op() const { return m_op; }
    QLineEdit *value() const { return m_value; }
    QComboBox *connector() const { return m_connector; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void append(const QString &added);

    QComboBox *m_column, *m_op, *m_connector;
    QLineEdit *m_value;
    QWidget *m_box;
    bool m_trimDates;
};

} // namespace querytools
