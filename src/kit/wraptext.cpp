#include "kit/wraptext.h"

#include "kit/boxroom.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextLayout>
#include <QtMath>

namespace shell::kit {

namespace {

QString one_line(QString text)
{
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}]"));
    return text.replace(breaks, QStringLiteral(" "));
}

} // namespace

WrapText::WrapText(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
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
    moveCursor(QTextCursor::Start);
    verticalScrollBar()->setValue(0);
}

void WrapText::fitLines(int lines)
{
    // A line is as tall as its tallest glyph's font (an ideograph comes from
    // a fallback face whose line may be taller than the box's own face's),
    // its leading included, in whole pixels as the box lays it.
    const auto lineHeight = [](const QFont &font) {
        QTextLayout layout(QStringLiteral("国Ag"), font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        return qRound(line.height() + line.leading());
    };
    // QPlainTextEdit counts its last line as shown only with the block's two
    // margins, a third and a pixel within its height.
    const int room = contentsRect().height() - 3 * qCeil(document()->documentMargin()) - 1;
    QFont face = font();
    constexpr qreal kSmallest = 6; // points: below it a clause is no longer read
    for (qreal size = face.pointSizeF(); size > kSmallest; size -= 0.5) {
        face.setPointSizeF(size);
        if (lines * lineHeight(face) <= room)
            break;
    }
    setFont(face);
}

void WrapText::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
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
    if (!at.isNull())
        box->setGeometry(at);
    tip_whole_text(box);
    return box;
}

} // namespace shell::kit
