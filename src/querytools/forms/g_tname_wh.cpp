/*
 * Edits the table registry through four text boxes above a grid of its rows. A click on a data row
 * copies that row into the boxes. Either button hands the four texts to the registry functions on
 * the main connection, shows the outcome and reads the grid again. The boxes are what links a
 * click to a later save: the functions receive what stands in them, not the row selected in the
 * grid.
 */
#include "querytools/forms/g_tname_wh.h"

#include "querytools/registry.h"

#include "common/numbers.h"
#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QGridLayout>
#include <QLabel>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace querytools {

using namespace shell::kit;

g_tname_wh::g_tname_wh(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("g_tname_wh"));
    setWindowTitle(QStringLiteral("表维护"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto *fields = new QGridLayout(frame);
    const char *captions[] = {"id号", "名称", "表名", "字段"};
    for (int i = 0; i < 4; ++i) {
        m_text[i] = make_text(frame, QStringLiteral("Text(%1)").arg(i));
        // Two label and box pairs to a row: i = 3 puts its label at row 1, column 2 and its box at
        // column 3, which leaves column 4 for the buttons.
        fields->addWidget(make_label(frame, QString::fromUtf8(captions[i])), i / 2, (i % 2) * 2);
        fields->addWidget(m_text[i], i / 2, (i % 2) * 2 + 1);
    }
    QPushButton *save = make_button(frame, QStringLiteral("Command1"), QStringLiteral("save"));
    QPushButton *change = make_button(frame, QStringLiteral("Command2"), QStringLiteral("change"));
    fields->addWidget(save, 0, 4);
    fields->addWidget(change, 1, 4);
    connect(save, &QPushButton::clicked, this, &g_tname_wh::save);
    connect(change, &QPushButton::clicked, this, &g_tname_wh::change);

    m_grid = new output::ReportGrid(this, {.query = table_registry, .fixedTwips = 200});
    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this](int row, int) { pick(row); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(m_grid, 1);
    resize(twips(0, 0, 8000, 6000).size());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    list();
}

void g_tname_wh::list()
{
    m_grid->refresh();
}

void g_tname_wh::pick(int row)
{
    // A click outside the data rows leaves the boxes as they are, so typed text is not lost.
    if (!m_grid->isDataRow(row))
        return;
    // The number is taken from the front of the cell and written back in plain form. The other
    // boxes follow with an offset of one: box 3 reads grid column 4.
    m_text[0]->setText(common::plain_number(common::leading_number(m_grid->textMatrix(row, 1))));
    for (int i = 1; i < 4; ++i)
        m_text[i]->setText(m_grid->textMatrix(row, i + 1).trimmed());
}

void g_tname_wh::save()
{
    show_outcome(save_table(shell::app().mainConnection(),
                            {m_text[0]->text(), m_text[1]->text(), m_text[2]->text(), m_text[3]->text()}));
    // Read again whatever the outcome was, so the grid shows what the registry holds now.
    list();
}

void g_tname_wh::change()
{
    show_outcome(change_table(shell::app().mainConnection(),
                              {m_text[0]->text(), m_text[1]->text(), m_text[2]->text(), m_text[3]->text()}));
    list();
}

} // namespace querytools
