/*
 * Builds the controls and layouts of the small master-data dialogs and reports their database
 * failures. Two whole layouts are offered, list beside detail and list and entry on tabs, both put
 * together from the named controls. The controls belong to their Qt parents, so the returned
 * pointers are valid only as long as the dialog lives.
 */
#include "masterdata/forms/formparts.h"

#include "db/error.h"
#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace masterdata {

QLineEdit *named_edit(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QPushButton *named_button(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Without this, Enter in a field of a dialog could press the button.
    b->setAutoDefault(false);
    return b;
}

QLabel *named_label(const QString &name, const QString &caption, QWidget *parent)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(name);
    return l;
}

QCheckBox *named_check(const QString &name, const QString &caption, QWidget *parent)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    return c;
}

platform::FlexGrid *named_grid(const QString &name, QWidget *parent)
{
    auto *g = new platform::FlexGrid(parent);
    g->setObjectName(name);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A click on any cell marks the whole row.
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    return g;
}

void add_field(QGridLayout *grid, QLabel *label, QWidget *field)
{
    // An empty QGridLayout already counts one row, so the first field lands in row 1 and the next
    // in row 2.
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
}

bool show_rows(platform::FlexGrid *grid, const QStringList &headings,
               const std::function<QVector<QVariantList>()> &read)
{
    QVector<QVariantList> rows;
    try {
        // If read() throws, the assignment does not happen and rows stays empty, so a failure
        // takes the same path as an empty result.
        rows = read();
    } catch (const db::Error &e) {
        tell_failure(e.text());
    }
    if (rows.isEmpty()) {
        grid->clearGrid();
        return false;
    }
    grid->bindRows(headings, rows);
    return true;
}

// The dialog must not have a layout yet, since Qt accepts only one per widget. The stretch of 1
// gives spare width to the grid.
void lay_out_list_and_detail(QDialog *dialog, QGroupBox *frame, const QList<QPushButton *> &buttons,
                             platform::FlexGrid *grid)
{
    auto *row = new QHBoxLayout;
    for (QPushButton *b : buttons)
        row->addWidget(b);
    auto *left = new QVBoxLayout;
    left->addWidget(frame);
    left->addLayout(row);
    auto *layout = new QHBoxLayout(dialog);
    layout->addLayout(left);
    layout->addWidget(grid, 1);
}

// Builds both tabs and returns the controls. Only the quit button is connected here; save and
// second are left for the caller to connect.
TabbedEntry lay_out_tabbed_entry(QDialog *dialog, const QString &listTab, const QString &entryTab,
                                 const QList<FieldSpec> &fields, const QString &secondCaption)
{
    TabbedEntry e;
    auto *tabs = new QTabWidget(dialog);
    tabs->setObjectName(QStringLiteral("SSTab1"));
    e.grid = named_grid(QStringLiteral("M"), tabs);
    tabs->addTab(e.grid, listTab);

    auto *frame = new QGroupBox(tabs);
    auto *grid = new QGridLayout(frame);
    for (const FieldSpec &f : fields) {
        // Edits are stored in the order of the specs, so the caller can pick them by index.
        e.fields << named_edit(f.editName, frame);
        add_field(grid, named_label(f.labelName, f.caption, frame), e.fields.back());
    }
    e.save = named_button(QStringLiteral("Command(0)"), QStringLiteral("保存"), frame);
    e.second = named_button(QStringLiteral("Command1"), secondCaption, frame);
    e.quit = named_button(QStringLiteral("Command(1)"), QStringLiteral("退出"), frame);
    // With three fields in rows 1 to 3, save and second go to row 4, quit to row 5, and the empty
    // row 6 takes the spare height.
    const int row = grid->rowCount();
    grid->addWidget(e.save, row, 0);
    grid->addWidget(e.second, row, 1);
    grid->addWidget(e.quit, row + 1, 1);
    grid->setRowStretch(row + 2, 1);
    tabs->addTab(frame, entryTab);

    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(tabs);
    dialog->resize(360, 320);
    QObject::connect(e.quit, &QPushButton::clicked, dialog, &QDialog::close);
    return e;
}

void tell_failure(const QString &error)
{
    platform::msgbox(error, QStringLiteral("系统提示！"), platform::Icon::Critical);
}

void make_fixed_dialog(QWidget *w, const QString &caption)
{
    w->setWindowTitle(caption);
    // This replaces all window flags, so extra ones have to be added afterwards. Call it before
    // the window is shown, because changing the flags hides a visible widget.
    w->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

} // namespace masterdata
