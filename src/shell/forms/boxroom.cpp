#include "shell/forms/boxroom.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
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
    case Holds::Name:
        return QString(20, QChar(0x56FD)); // 国: an ideograph is as wide as any other
    case Holds::Document:
        return QStringLiteral("K0001000000001-0");
    }
    return {};
}

} // namespace

void keep_room_for(QLineEdit *box, Holds what)
{
    QStyleOptionFrame opt;
    opt.initFrom(box);
    opt.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, box) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QSize contents(text_width(box, usual_text(what)), QFontMetrics(box->font()).height());
    box->setMinimumWidth(box->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, contents, box).width());
}

} // namespace shell::kit
