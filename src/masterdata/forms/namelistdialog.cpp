/*
 * Runs one small dialog for several stored name lists; the list given to the constructor decides
 * the caption, the delete question and the names shown. Clicking a name copies it into the entry
 * box, and add and remove both act on the text of that box. Each checks the user's right first,
 * and after a successful write calls fill to read the names again.
 */
#include "masterdata/forms/namelistdialog.h"

#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "shell/rights.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace masterdata {

using namespace shell::kit;

NameListDialog::NameListDialog(NameList list, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::CustomizeWindowHint),
      m_list(list)
{
    const NameListSpec &spec = name_list_spec(list);
    setObjectName(QString::fromUtf8(spec.form));
    setWindowTitle(QString::fromUtf8(spec.caption));
    const bool note = list == NameList::BillKinds;
    // The bill kinds need 400 twips more height: their note starts at 3360 and ends at 3780,
    // beyond the 3500 of the other lists.
    setFixedSize(twips(0, 0, 4200, note ? 3900 : 3500).size());

    m_text = make_text(this, QStringLiteral("Text"), twips(120, 120, 2520, 330));
    // Has to follow setWindowTitle, because it reads the caption back from the window.
    m_text->setAccessibleName(windowTitle());
    m_names = new QListWidget(this);
    m_names->setObjectName(QStringLiteral("List"));
    m_names->setGeometry(twips(120, 540, 2520, 2760));
    connect(m_names, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { m_text->setText(item->text()); });

    const char *captions[] = {"添加", "删除", "退出"};
    for (int i = 0; i < 3; ++i) {
        QPushButton *b = make_button(this, QStringLiteral("Command1(%1)").arg(i), QString::fromUtf8(captions[i]),
                                     twips(2880, 120 + i * 540, 1095, 420));
        // i is captured by value, since the loop variable is gone when a button is clicked; the
        // branches below have to match the order of captions.
        connect(b, &QPushButton::clicked, this, [this, i] {
            if (i == 0)
                add();
            else if (i == 1)
                remove();
            else
                close();
        });
    }
    if (note) {
        QLabel *l = make_label(this, QString::fromUtf8(kBillKindNote), twips(120, 3360, 3900, 420),
                               QStringLiteral("Label1"));
        l->setStyleSheet(QStringLiteral("color: blue"));
    }
    fill();
}

void NameListDialog::fill()
{
    // Cleared before the read, so a failed read leaves an empty list and not old names.
    m_names->clear();
    guarded([this] { m_names->addItems(list_names(shell::app().mainConnection(), m_list)); });
}

void NameListDialog::add()
{
    if (!shell::check_right(QString::fromUtf8(kRightNameLists)))
        return;
    const db::Outcome r = add_name(shell::app().mainConnection(), m_list, m_text->text());
    show_outcome(r);
    // An empty box is passed over in silence; a failure keeps what was typed.
    if (r.kind == db::Outcome::Kind::Failed || r.text.isEmpty())
        return;
    m_text->clear();
    fill();
}

void NameListDialog::remove()
{
    if (!shell::check_right(QString::fromUtf8(kRightNameLists)))
        return;
    const NameListSpec &spec = name_list_spec(m_list);
    const QString title = QString::fromUtf8(kNameListTitle);
    if (platform::msgbox(QString::fromUtf8(spec.deleteQuestion), title, platform::Icon::Question,
                         platform::Buttons::YesNo)
        != platform::Answer::Yes)
        return;
    if (m_text->text().trimmed().isEmpty()) {
        platform::msgbox(QString::fromUtf8(kNameListEmpty), title);
        return;
    }
    // The name comes from the box, not from the selected entry, so text edited after a click
    // decides what is deleted.
    const db::Outcome r = delete_name(shell::app().mainConnection(), m_list, m_text->text());
    show_outcome(r);
    if (r.kind == db::Outcome::Kind::Failed)
        return;
    if (!spec.keepTextAfterDelete)
        m_text->clear();
    fill();
}

} // namespace masterdata
