#pragma once
// The small window that shows the progress of a grid export. It has no code
// of its own: the exporting form shows and closes it, the export moves the bar.
#include <QDialog>

class QLabel;
class QProgressBar;

namespace output {

class ts : public QDialog {
    Q_OBJECT
public:
    explicit ts(QWidget *parent = nullptr);
    QProgressBar *proBar() const { return m_bar; }

private:
    QLabel *m_label;
    QProgressBar *m_bar;
};

} // namespace output
