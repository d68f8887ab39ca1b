#pragma once
// The pick list that drops under an entry box: hidden until the window fills
// it from a search, then shown under its box with the focus and its first
// entry selected, so Enter alone picks it. Enter on the selected entry hands
// the entry back through picked() and moves the focus on from its box (or
// the button that dropped it), as Tab from there would; Enter with nothing
// selected does nothing; Escape closes it and gives that control the focus
// back. A mouse click only selects and a double click picks, so the
// keyboard flow of the entry windows stays in one place.
#include <QListWidget>
#include <QPointer>
#include <QStringList>

namespace platform {

class DropList : public QListWidget {
    Q_OBJECT
public:
    explicit DropList(QWidget *parent = nullptr);

    // Fills the list; when show is true, places it under the anchor box
    // (within the parent window), shows it and gives it the focus. The
    // list returns to the anchor, or to the button that dropped it.
    void drop(QWidget *anchor, const QStringList &entries, bool show);

Q_SIGNALS:
    void picked(const QString &entry);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Closes the list with the focus back where it dropped from, moved on
    // to the next control when an entry was picked.
    void close_to(bool onward);
    void pick(const QString &entry);

    QPointer<QWidget> m_from;
};

} // namespace platform
