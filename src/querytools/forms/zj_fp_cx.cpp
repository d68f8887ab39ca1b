/*
 * Looks up rows of the invoice register and shows them in the grid inherited from ReportWindow. It
 * opens with the invoices of the signed-in organisation; after that the button searches by the
 * beginnings of both boxes, and Enter in the number box searches for one exact number. Each search
 * replaces the grid's query with a new function that is given the connection.
 */
#include "querytools/forms/zj_fp_cx.h"

#include "querytools/invoicelookup.h"

#include "db/like.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/pickfield.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace querytools {

using namespace shell::kit;

zj_fp_cx::zj_fp_cx(QWidget *parent)
    : output::ReportWindow(parent, QStringLiteral("zj_fp_cx"), QStringLiteral("发票查询"), {.fixedTwips = 2})
{
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowState(Qt::WindowMaximized);
    QFont labelFont(QStringLiteral("宋体"));
    labelFont.setPointSizeF(9.75);
    const char *captions[] = {"发票号", "用户名称"};
    for (int i = 0; i < 2; ++i) {
        QLabel *label = make_label(filterFrame(), QString::fromUtf8(captions[i]), {}, QStringLiteral("Label(%1)").arg(i));
        label->setFont(labelFont);
        m_text[i] = make_text(filterFrame(), QStringLiteral("Text(%1)").arg(i));
        limit_typing(m_text[i], db::kSearchMaxLength);
        // Label and box alternate along row 0: i = 1 uses columns 2 and 3, and the button follows
        // in column 4.
        filters()->addWidget(label, 0, 2 * i);
        filters()->addWidget(m_text[i], 0, 2 * i + 1);
    }
    QPushButton *find = make_button(filterFrame(), QStringLiteral("Command"), QStringLiteral("查询"));
    filters()->addWidget(find, 0, 4);
    connect(find, &QPushButton::clicked, this, &zj_fp_cx::search);
    connect(m_text[0], &QLineEdit::returnPressed, this, &zj_fp_cx::searchNumber);

    // The pick list hangs on the name box and gets its entries from counterparty_names; picking
    // one only fills the box, and the search still has to be started.
    m_names = new PickField(m_text[1], QStringLiteral("List"),
                            {.lookup = counterparty_names, .dropWhenEmpty = true, .errors = {}, .enterCloses = false});
    connect(m_names, &PickField::picked, this, [this](const QString &name) { m_text[1]->setText(name.trimmed()); });

    const QString organisation = shell::app().login.orgName;
    // The organisation is captured by value, so the function does not depend on a local of this
    // constructor. The width is set only when the refresh succeeds.
    if (grid()->refresh([organisation](db::Connection &c) { return organisation_invoices(c, organisation); }))
        grid()->setColWidthTwips(1, 1500);
}

void zj_fp_cx::search()
{
    const QString number = m_text[0]->text(), name = m_text[1]->text();
    if (grid()->refresh([&](db::Connection &c) { return invoices_beginning(c, number, name); }))
        grid()->setMergeCol(2, true);
}

void zj_fp_cx::searchNumber()
{
    // The name box is ignored here, so text left in it does not narrow the result.
    const QString number = m_text[0]->text();
    grid()->refresh([&](db::Connection &c) { return invoices_numbered(c, number); });
}

} // namespace querytools
