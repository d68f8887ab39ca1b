#pragma once
// 数据备份/恢复: backs the current account set up to a file and restores a
// backup into the work folder under today's name.
#include "kit/waitwindows.h"

#include <QDialog>

class QLineEdit;

namespace admin {

// The wait windows of the copies, load_bk "VQ系统正在备份..." and load_hf
// "VQ系统正在恢复...": one shape, the label in dark red.
class CopyWait : public shell::WaitWindow {
    Q_OBJECT
public:
    CopyWait(const QString &name, const QString &text, QWidget *parent = nullptr);
};

class b_backup : public QDialog {
    Q_OBJECT
public:
    explicit b_backup(QWidget *parent = nullptr);

    void backupClicked();       // Command3 备份
    void restoreClicked();      // Command4 恢复
    void compressClicked();     // Command1 压缩备份, hidden
    // "..." beside Text2 (Command2, a file to write) and Text1 (Command5, one to read).
    void chooseFile(QLineEdit *box, bool toWrite);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLineEdit *m_source = nullptr;  // Text3: the current account set
    QLineEdit *m_target = nullptr;  // Text2: the backup file
    QLineEdit *m_restore = nullptr; // Text1: the backup to restore
};

} // namespace admin
