#pragma once
// The small pictures of the navigation map and the function tree, drawn
// rather than shipped: a rounded tile in the area's colour with a white sign.
#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPixmap>

namespace shell {

enum class NavSign {
    Document, // orders, notes
    Inbox,    // receipts
    Stock,    // stock, warehouses
    Coin,     // receipts and payments, funds
    Printer,
    Chart,    // reports
    Search,   // queries
    Check,    // audit, confirmation
    Pencil,   // changes of the month
    Tag,      // prices
    Card,     // settlement cards
    Bank,
    Cross,    // deletion, write-off
    Folder,   // tree groups
    Home,     // tree root
    Dot,      // tree sub-entries
};

// Area colours of the four tabs (and of the tree), from cool to warm.
QColor nav_colour(int area);

QPixmap nav_picture(NavSign sign, const QColor &colour, int size);
// Normal and selected pictures of a tree node.
QIcon nav_icon(NavSign sign, const QColor &colour, int size = 16);

// A picture that answers a left click, as the pictures of the map do.
class PictureButton : public QLabel {
    Q_OBJECT
public:
    explicit PictureButton(const QString &name, QWidget *parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace shell
