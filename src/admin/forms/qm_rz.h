#pragma once
// The audit-log viewer: lists the log by event text and user, deletes by the
// same filter after a confirmation, and exports the list.
#include "output/forms/reportwindow.h"

class QComboBox;

namespace shell {

class qm_rz : public output::ReportWindow {
    Q_OBJECT
public:
    explicit qm_rz(QWidget *parent = nullptr);

    // Toolbar buttons by caption: 查询, 删除, 导出.
    void toolbarClick(const QString &caption);

private:
    void deleteRows();

    QComboBox *m_event = nullptr;
    QComboBox *m_user = nullptr;
};

} // namespace shell
