#pragma once
// The splash window behind the login dialog at start-up.
#include <QWidget>

namespace shell {

class qm_splash : public QWidget {
    Q_OBJECT
public:
    explicit qm_splash(QWidget *parent = nullptr);
};

} // namespace shell
