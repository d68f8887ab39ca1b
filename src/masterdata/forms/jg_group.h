/*
 * Declares a dialog whose grid and entry boxes work as a pair: picking a row fills the boxes, and
 * add or modify writes the boxes to the database and reloads the grid.
 */
#pragma once
// "机构管理": organisation units.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace platform {
class FlexGrid;
}

namespace masterdata {

class jg_group : public QDialog {
    Q_OBJECT
public:
    explicit jg_group(QWidget *parent = nullptr);

    void List();
    void pickRow(int row);
    void proposeCode(const QString &kind);
    void add();
    void modify();
    void refresh();

private:
    void clearFields();

    QLineEdit *m_name, *m_code;
    QComboBox *m_kind;
    QPlainTextEdit *m_description;
    QPushButton *m_save, *m_modify;
    platform::FlexGrid *m_grid;
};

} // namespace masterdata
