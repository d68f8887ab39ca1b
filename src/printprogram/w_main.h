#pragma once
// The print window: layout buttons, the number box with search, print and
// preview, and the report area.
#include <QWidget>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace docjet {

class ReportControl;

class w_main : public QWidget {
    Q_OBJECT
public:
    explicit w_main(QWidget *parent = nullptr);

    // The opening: reads the hand-off, connects, selects the requested
    // document's layout with heading and maker line, and retrieves it.
    void open();

    ReportControl *reportControl() const { return m_dw; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Loads a layout; a heading goes after the organisation name, centred;
    // a maker object gets "制单人：" and the user name.
    void selectLayout(const QString &layout, const QString &heading, const QString &makerObject);
    void search();
    void preview();
    void print();

    QRadioButton *m_rb_cg, *m_rb_rk, *m_rb_xs, *m_rb_jhhsk, *m_rb_xshsk, *m_rb_ykd, *m_rb_jgd;
    QButtonGroup *m_group;
    QLineEdit *m_s_tj;
    QPushButton *m_pb_next, *m_pb_search, *m_pb_dy;
    ReportControl *m_dw;
};

} // namespace docjet
