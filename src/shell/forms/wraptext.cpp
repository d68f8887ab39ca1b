/*
 * A text box that wraps long text over several visible lines while its content stays a single
 * line. Set, pasted and dropped text passes through one_line, and the Return keys are not taken as
 * input.
 */
#include "shell/forms/wraptext.h"

#include "shell/forms/boxroom.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextCursor>

namespace shell::kit {

namespace {

QString one_line(QString text)
{
    // The pair \r\n stands first, so a Windows line end becomes one space and not two.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}]"));
    return text.replace(breaks, QStringLiteral(" "));
}

} // namespace

WrapText::WrapText(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A word wider than the box is broken inside, since there is no horizontal scroll bar to reach
    // its end.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A one-line box keeps its text this near its frame too.
    document()->setDocumentMargin(1);
}

QString WrapText::text() const
{
    return toPlainText();
}

void WrapText::setText(const QString &text)
{
    setPlainText(one_line(text));
    // A long text is shown from its beginning.
    moveCursor(QTextCursor::Start);
    verticalScrollBar()->setValue(0);
}

void WrapText::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // An ignored key event goes on to the parent, so Return can still press a dialog's default
        // button.
        e->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void WrapText::insertFromMimeData(const QMimeData *source)
{
    if (source->hasText())
        insertPlainText(one_line(source->text()));
}

WrapText *make_wrap_text(QWidget *parent, const QString &name, QRect at)
{
    auto *box = new WrapText(parent);
    if (!name.isEmpty())
        box->setObjectName(name);
    // A null rectangle leaves the geometry to a layout or the caller.
    if (!at.isNull())
        box->setGeometry(at);
    tip_whole_text(box);
    return box;
}

} // namespace shell::kit
