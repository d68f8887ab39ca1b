#include "kit/boxroom.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

namespace shell::kit {

namespace {

// QLineEdit keeps this much room either side of its text, inside its
// contents rectangle and text margins.
constexpr int kLineEditTextMargin = 2;

int text_width(const QLineEdit *edit, const QString &text)
{
    const QMargins tm = edit->textMargins(), cm = edit->contentsMargins();
    return QFontMetrics(edit->font()).horizontalAdvance(text) + 2 * kLineEditTextMargin + tm.left() + tm.right()
           + cm.left() + cm.right();
}

// The text that stands for what a box holds.
QString usual_text(Holds what)
{
    switch (what) {
    case Holds::Amount:
        return QStringLiteral("-99999999999.99");
    case Holds::Figure:
        return QStringLiteral("-12345.6780");
    case Holds::Name:
        return QString(20, QChar(0x56FD)); // 国: an ideograph is as wide as any other
    case Holds::Document:
        return QStringLiteral("K0001000000001-0");
    case Holds::Date:
        return QStringLiteral("2002-12-31");
    case Holds::Organisation:
        return QString(6, QChar(0x56FD));
    case Holds::Spec:
        return QStringLiteral("1.0*1250*2500");
    }
    return {};
}

int line_edit_width(const QLineEdit *box, const QString &text)
{
    QStyleOptionFrame opt;
    opt.initFrom(box);
    opt.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, box) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QSize contents(text_width(box, text), QFontMetrics(box->font()).height());
    return box->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, contents, box).width();
}

// A combo box's text stands in its edit field, a pixel in from each side
// (its line edit's room where it is editable); the style adds the frame and
// the arrow.
int combo_width(const QComboBox *box, const QString &text)
{
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = box->isEditable();
    opt.frame = box->hasFrame();
    opt.subControls = QStyle::SC_All;
    int contents = QFontMetrics(box->font()).horizontalAdvance(text) + 2;
    if (const QLineEdit *edit = box->lineEdit())
        contents = text_width(edit, text);
    const QSize size(contents, QFontMetrics(box->font()).height());
    return box->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, size, box).width();
}

const QString kTipKeeper = QStringLiteral("shell.wholetexttip");

// The tip a box shows now: the whole text when it is cut, else none.
QString whole_text_tip(const QWidget *box)
{
    if (const auto *lines = qobject_cast<const QPlainTextEdit *>(box)) {
        const bool scrolls = lines->verticalScrollBar()->maximum() > 0 || lines->horizontalScrollBar()->maximum() > 0;
        return scrolls ? lines->toPlainText() : QString();
    }
    QString text;
    if (const auto *combo = qobject_cast<const QComboBox *>(box))
        text = combo->currentText();
    else if (const auto *edit = qobject_cast<const QLineEdit *>(box); edit && edit->echoMode() == QLineEdit::Normal)
        text = edit->text();
    return shows_whole(box, text) ? QString() : text;
}

class WholeTextTip : public QObject {
public:
    explicit WholeTextTip(QWidget *box) : QObject(box), m_box(box)
    {
        setObjectName(kTipKeeper);
        box->installEventFilter(this);
        if (auto *combo = qobject_cast<QComboBox *>(box)) {
            connect(combo, &QComboBox::currentTextChanged, this, &WholeTextTip::follow);
        } else if (auto *edit = qobject_cast<QLineEdit *>(box)) {
            connect(edit, &QLineEdit::textChanged, this, &WholeTextTip::follow);
        } else if (auto *lines = qobject_cast<QPlainTextEdit *>(box)) {
            // Its lines are laid out after the text changes: the scroll range tells.
            connect(lines, &QPlainTextEdit::textChanged, this, &WholeTextTip::follow);
            connect(lines->verticalScrollBar(), &QScrollBar::rangeChanged, this, &WholeTextTip::follow);
        }
        follow();
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            follow();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void follow()
    {
        const QString present = m_box->toolTip();
        if (!present.isEmpty() && present != m_tip)
            return; // the window's own
        m_tip = whole_text_tip(m_box);
        if (m_tip != present)
            m_box->setToolTip(m_tip);
    }

    QWidget *m_box;
    QString m_tip;
};

} // namespace

bool shows_whole(const QWidget *box, const QString &text)
{
    if (text.isEmpty())
        return true;
    if (const auto *combo = qobject_cast<const QComboBox *>(box))
        return combo_width(combo, text) <= box->width();
    if (const auto *edit = qobject_cast<const QLineEdit *>(box))
        return line_edit_width(edit, text) <= box->width();
    return true;
}

void tip_whole_text(QWidget *box)
{
    if (!box->findChild<QObject *>(kTipKeeper, Qt::FindDirectChildrenOnly))
        new WholeTextTip(box);
}

QComboBox *make_choice(QWidget *parent, const QString &name, QRect at)
{
    auto *c = new QComboBox(parent);
    tip_whole_text(c);
    if (!name.isEmpty())
        c->setObjectName(name);
    if (!at.isNull())
        c->setGeometry(at);
    return c;
}

void keep_room_for(QWidget *box, Holds what)
{
    // A character to spare: a wider letter than the usual text's still shows.
    const QString text = usual_text(what) + QLatin1Char('W');
    if (const auto *combo = qobject_cast<QComboBox *>(box))
        box->setMinimumWidth(combo_width(combo, text));
    else if (const auto *edit = qobject_cast<QLineEdit *>(box))
        box->setMinimumWidth(line_edit_width(edit, text));
}

} // namespace shell::kit
