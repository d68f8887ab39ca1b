#pragma once
// The printer settings dialog: the installed printers, the choice of the
// program's default printer, and the print setup dialog.
#include <QDialog>
#include <QStringList>

class QListWidget;

namespace output {

class qm_printer : public QDialog {
    Q_OBJECT
public:
    explicit qm_printer(QWidget *parent = nullptr);

private:
    void setDefault();
    void printSetup();

    QListWidget *m_list;
    QStringList m_installed;
    QString m_serverDefault; // the server's or the user's own default
};

} // namespace output
