#pragma once
// The on-screen pages of a receipt or payment (qm_sfk, "收款、付款单") and of
// an expense (qm_fy, "费用单"): one fixed layout of boxes and a goods grid,
// the two differing only in caption and title. Nothing fills them.
#include <QDialog>

namespace funds {

class DocumentLayout : public QDialog {
    Q_OBJECT
public:
    DocumentLayout(const QString &name, const QString &caption, const QString &title, QWidget *parent);

    void done(int result) override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class qm_sfk : public DocumentLayout {
    Q_OBJECT
public:
    explicit qm_sfk(QWidget *parent = nullptr);
};

class qm_fy : public DocumentLayout {
    Q_OBJECT
public:
    explicit qm_fy(QWidget *parent = nullptr);
};

} // namespace funds
