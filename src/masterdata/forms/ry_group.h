#pragma once
// "人员管理": staff members and their logins.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace platform {
class FlexGrid;
}

namespace masterdata {

class ry_group : public QDialog {
    Q_OBJECT
public:
    explicit ry_group(QWidget *parent = nullptr);

    void List1();
    void pickRow(int row);
    void proposeCode(const QString &orgName);
    void add();
    void modify();
    void refresh();

private:
    void clearFields();

    QLineEdit *m_text[6];
    QComboBox *m_org;
    QListWidget *m_classes;
    QPushButton *m_add, *m_modify;
    platform::FlexGrid *m_grid;
    QString m_orgCode; // the organisation of the box, written as 机构编码
};

} // namespace masterdata
