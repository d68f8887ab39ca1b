#pragma once
// The audit-log viewer: lists the log by event text and user, deletes by the
// same filter after a confirmation, and exports the list.
#include "output/forms/exportsequence.h"

#include <QDialog>

class QComboBox;

namespace platform {
class FlexGrid;
}

namespace shell {

class qm_rz : public QDialog {
    Q_OBJECT
public:
    explicit qm_rz(QWidget *parent = nullptr);

    // Toolbar buttons by caption: 查询, 删除, 导出.
    void toolbarClick(const QString &caption);
    platform::FlexGrid *grid() const { return m_grid; }

private:
    void form_ini();
    void deleteRows();

    QComboBox *m_event = nullptr;
    QComboBox *m_user = nullptr;
    platform::FlexGrid *m_grid = nullptr;
    output::GridExportSequence m_export;
};

} // namespace shell
