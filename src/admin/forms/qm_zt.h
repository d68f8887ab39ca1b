#pragma once
// The account-set chooser: the list of sys.mdb, and a double click names the
// chosen file in data source orbane. No command opens it.
#include <QDialog>

namespace platform {
class FlexGrid;
}

namespace shell {

class qm_zt : public QDialog {
    Q_OBJECT
public:
    explicit qm_zt(QWidget *parent = nullptr);

    void M_DblClick();
    platform::FlexGrid *grid() const { return m_grid; }

private:
    platform::FlexGrid *m_grid = nullptr;
};

} // namespace shell
