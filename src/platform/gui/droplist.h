#pragma once
// The pick list that drops under an entry box: hidden until the window fills
// it from a search, then shown under its box with the focus. Enter on the
// selected entry hands the entry back through picked(); Enter with nothing
// selected does nothing; Escape closes it. A mouse click only selects and a
// double click picks, so the keyboard flow of the entry windows stays in
// one place.
#include <QListWidget>
#include <QStringList>

namespace platform {

class DropList : public QListWidget {
    Q_OBJECT
public:
    explicit DropList(QWidget *parent = nullptr);

    // Fills the list; when show is true, places it under the anchor box
    // (within the parent window), shows it and gives it the focus.
    void drop(QWidget *anchor, const QStringList &entries, bool show);

Q_SIGNALS:
    void picked(const QString &entry);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace platform
