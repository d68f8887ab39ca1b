#pragma once
// Small builders for the master-data windows: controls named as the form
// descriptions name them, and the one way a database failure is told.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <functional>

class QCheckBox;
class QDialog;
class QGroupBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace platform {
class FlexGrid;
}

namespace masterdata {

QLineEdit *named_edit(const QString &name, QWidget *parent);
QPushButton *named_button(const QString &name, const QString &caption, QWidget *parent);
QLabel *named_label(const QString &name, const QString &caption, QWidget *parent);
QCheckBox *named_check(const QString &name, const QString &caption, QWidget *parent);

// A read-only grid named `name` (no typing into cells).
platform::FlexGrid *named_grid(const QString &name, QWidget *parent);

// Label in column 0 and field in column 1 of the next row.
void add_field(QGridLayout *grid, QLabel *label, QWidget *field);

// Binds the rows that read() returns under the headings; no rows, or a
// failed read (told to the user), leave the empty 2 x 2 grid. True when
// rows are shown.
bool show_rows(platform::FlexGrid *grid, const QStringList &headings,
               const std::function<QVector<QVariantList>()> &read);

// The list-and-detail layout: the field frame over the button row on the
// left, the grid on the right.
void lay_out_list_and_detail(QDialog *dialog, QGroupBox *frame, const QList<QPushButton *> &buttons,
                             platform::FlexGrid *grid);

// The two-tab shape of the small list windows: the grid `M` on the first
// tab; the fields with their labels and the buttons Command(0) "保存",
// Command1 (caption given) and Command(1) "退出" on the second.
struct TabbedEntry {
    platform::FlexGrid *grid = nullptr;
    QList<QLineEdit *> fields;
    QPushButton *save = nullptr, *second = nullptr, *quit = nullptr;
};
struct FieldSpec {
    QString labelName, caption, editName;
};
TabbedEntry lay_out_tabbed_entry(QDialog *dialog, const QString &listTab, const QString &entryTab,
                                 const QList<FieldSpec> &fields, const QString &secondCaption);

// A database statement failed: the database's words, the window stays open.
void tell_failure(const QString &error);

// Dialog decorations shared by the fixed master-data windows.
void make_fixed_dialog(QWidget *w, const QString &caption);

} // namespace masterdata
