#pragma once
// A box the design gives several lines: its text wraps within the box's
// width instead of running on behind its right edge, and where it needs
// more lines than the box has, it scrolls and its tooltip is the whole text.
// It holds one line of text as a one-line box does: Enter adds no line
// break (the window sees the key), a pasted line break becomes a blank, and
// Tab moves on to the next control.
#include <QPlainTextEdit>
#include <QRect>

namespace shell::kit {

class WrapText : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit WrapText(QWidget *parent = nullptr);

    QString text() const;
    // Shows the text from its start.
    void setText(const QString &text);
    // Gives the box the largest font no larger than its own in which
    // `lines` lines fit its height, so a text the design gives that many
    // lines shows whole at the box's designed size. Call it once the box
    // has its size.
    void fitLines(int lines);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void insertFromMimeData(const QMimeData *source) override;
};

// A null `at` leaves the place to a layout.
WrapText *make_wrap_text(QWidget *parent, const QString &name, QRect at = {});

} // namespace shell::kit
