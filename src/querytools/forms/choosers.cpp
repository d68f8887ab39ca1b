/*
 * Creates the four choosers and watches them through an event filter. When one loses the focus,
 * its text is formatted by chooser_text and added to the end of the condition box. Picking 金额,
 * then ">", then entering 5 leaves "  金额  >  '5'" in an empty box.
 */
#include "querytools/forms/choosers.h"

#include "kit/formkit.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace querytools {

// The object is a child of the box and goes away with it, while the four widgets belong to parent.
ConditionChoosers::ConditionChoosers(QWidget *parent, QWidget *box, const ChooserSpec &spec)
    : QObject(box), m_column(shell::kit::make_combo(parent, QStringLiteral("t1"))),
      m_op(shell::kit::make_combo(parent, QStringLiteral("t2"))),
      m_connector(shell::kit::make_combo(parent, QStringLiteral("t4"))),
      m_value(shell::kit::make_text(parent, spec.valueName)), m_box(box), m_trimDates(spec.trimDates)
{
    // The column keeps the name of a label beside it where the window has one.
    m_op->setAccessibleName(QStringLiteral("比较符"));
    m_connector->setAccessibleName(QStringLiteral("连接词"));
    m_value->setAccessibleName(QStringLiteral("值"));
    m_op->addItems(spec.operators);
    m_connector->addItems(spec.connectors);
    // Starts with nothing selected, so tabbing through an untouched combo box adds blanks only.
    // Whoever fills the column list later has to reset its index again.
    for (QComboBox *c : {m_column, m_op, m_connector})
        c->setCurrentIndex(-1);
    for (QWidget *w : {static_cast<QWidget *>(m_column), static_cast<QWidget *>(m_op), static_cast<QWidget *>(m_value),
                       static_cast<QWidget *>(m_connector)})
        w->installEventFilter(this);
}

bool ConditionChoosers::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FocusOut)
        return false;
    // A chooser's own drop-down, or a switch to another window, is no leaving.
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
        return false;
    if (watched == m_column)
        append(chooser_text(Chooser::Column, m_column->currentText(), m_trimDates));
    else if (watched == m_op)
        append(chooser_text(Chooser::Operator, m_op->currentText(), m_trimDates));
    else if (watched == m_value)
        append(chooser_text(Chooser::Value, m_value->text(), m_trimDates));
    else if (watched == m_connector)
        append(chooser_text(Chooser::Connector, m_connector->currentText(), m_trimDates));
    // Returning false lets the widget handle its own loss of focus as usual.
    return false;
}

// Adds at the end wherever the cursor stands. A box of neither type is left unchanged.
void ConditionChoosers::append(const QString &added)
{
    if (auto *line = qobject_cast<QLineEdit *>(m_box))
        line->setText(line->text() + added);
    else if (auto *text = qobject_cast<QPlainTextEdit *>(m_box))
        text->setPlainText(text->toPlainText() + added);
}

} // namespace querytools
