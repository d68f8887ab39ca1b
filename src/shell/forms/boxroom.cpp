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

} // namespace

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

void keep_room_for(QComboBox *box, Holds what)
{
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = box->isEditable();
    opt.frame = box->hasFrame();
    const int text = box->lineEdit() ? text_width(box->lineEdit(), usual_text(what))
                                     : QFontMetrics(box->font()).horizontalAdvance(usual_text(what));
    const QSize contents(text, QFontMetrics(box->font()).height());
    box->setMinimumWidth(box->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, contents, box).width());
}

} // namespace shell::kit
