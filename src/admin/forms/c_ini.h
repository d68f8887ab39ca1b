#pragma once
// 系统初始化: empties the ticked groups of tables of the current account set
// and imports rows from a backup account set.
#include <QDialog>
#include <QMap>

class QCheckBox;
class QLineEdit;

namespace admin {

class c_ini : public QDialog {
    Q_OBJECT
public:
    explicit c_ini(QWidget *parent = nullptr);

    void initialiseClicked();    // Command(0) 初始化
    void importClicked();        // Command2 导入
    void chooseBackupClicked();  // Command4 ..
    void selectAllClicked();     // Check19 全选
    void exportClicked();        // Command1 导出, hidden

private:
    QCheckBox *check(const QString &name) const { return m_checks.value(name); }

    QMap<QString, QCheckBox *> m_checks; // by control name
    QLineEdit *m_text = nullptr;         // Text: the backup file
};

} // namespace admin
