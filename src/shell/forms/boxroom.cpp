#include "shell/forms/boxroom.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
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
        return QStringLiteral("-1234567.8900");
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

} // namespace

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
