#include "kit/pictures.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOption>
#include <QtMath>

namespace shell::kit {

namespace {

// Large enough for a 48-pixel toolbar picture at 200 %, shrunk for smaller ones.
constexpr int kLargeSource = 128;

// Qt's own files of a picture that the style offers only small.
const char *resource_base(QStyle::StandardPixmap which)
{
    switch (which) {
    case QStyle::SP_DriveHDIcon:
        return "harddrive";
    case QStyle::SP_DriveNetIcon:
        return "networkdrive";
    case QStyle::SP_DriveFDIcon:
        return "floppy";
    case QStyle::SP_DirLinkIcon:
        return "dirlink";
    case QStyle::SP_DirOpenIcon:
        return "diropen";
    default:
        return nullptr;
    }
}

bool drawn_here(QStyle::StandardPixmap which)
{
    return which == QStyle::SP_BrowserReload || which == QStyle::SP_MediaPlay || which == QStyle::SP_ComputerIcon;
}

// The two arrows chasing each other round a circle, blue with a darker
// edge, as the style's small refresh picture; drawn on a 32 x 32 grid.
void draw_refresh(QPainter &p)
{
    const QPointF centre(16, 16);
    const auto at = [&](qreal degrees, qreal radius) {
        const qreal a = qDegreesToRadians(degrees);
        return QPointF(centre.x() + radius * qCos(a), centre.y() - radius * qSin(a));
    };
    QPainterPath half;
    half.arcMoveTo(QRectF(5, 5, 22, 22), 170);
    half.arcTo(QRectF(5, 5, 22, 22), 170, -140);
    half.lineTo(at(30, 14.5));
    half.lineTo(at(-12, 8.5));
    half.lineTo(at(30, 2.5));
    half.lineTo(at(30, 5.5));
    half.arcTo(QRectF(10.5, 10.5, 11, 11), 30, 140);
    half.closeSubpath();
    QTransform turn;
    turn.translate(16, 16).rotate(180).translate(-16, -16);
    QLinearGradient fill(0, 4, 0, 28);
    fill.setColorAt(0, QColor(0x9c, 0xcb, 0xf5));
    fill.setColorAt(0.5, QColor(0x3d, 0x8b, 0xdc));
    fill.setColorAt(1, QColor(0x1f, 0x5f, 0xb4));
    p.setPen(QPen(QColor(0x1a, 0x47, 0x85), 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(half);
    p.drawPath(turn.map(half));
}

// A dark triangle pointing right, as the style's small play picture.
void draw_play(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x23, 0x23, 0x23));
    p.drawPolygon(QPolygonF({{8, 4.5}, {8, 25.5}, {25.5, 15}}));
}

// A grey monitor on its stand with a blue screen, as the style's small
// computer picture.
void draw_computer(QPainter &p)
{
    const QColor edge(0x4a, 0x4a, 0x4a);
    QLinearGradient body(0, 4, 0, 23);
    body.setColorAt(0, QColor(0xee, 0xee, 0xee));
    body.setColorAt(1, QColor(0xa4, 0xa4, 0xa4));
    p.setPen(QPen(edge, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(body);
    p.drawRect(QRectF(12.5, 22.5, 7, 3.5));
    p.drawRoundedRect(QRectF(7.5, 25.5, 17, 3.5), 1.2, 1.2);
    p.drawRoundedRect(QRectF(2.5, 3.5, 27, 19.5), 2, 2);
    QLinearGradient screen(0, 6, 0, 20);
    screen.setColorAt(0, QColor(0x9c, 0xcb, 0xf5));
    screen.setColorAt(1, QColor(0x1f, 0x5f, 0xb4));
    p.setPen(QPen(QColor(0x1a, 0x47, 0x85), 0.8));
    p.setBrush(screen);
    p.drawRect(QRectF(5, 6, 22, 14.5));
    // A gleam across the upper left of the glass.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawPolygon(QPolygonF({{5.5, 6.5}, {17, 6.5}, {5.5, 15}}));
}

// A picture drawn at the size asked for, in device pixels.
class DrawnPicture : public QIconEngine {
public:
    explicit DrawnPicture(QStyle::StandardPixmap which) : m_which(which) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap drawn = scaledPixmap(rect.size() * ratio, mode, state, ratio);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, drawn);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal) override
    {
        QPixmap drawn(size);
        drawn.fill(Qt::transparent);
        {
            QPainter p(&drawn);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(size.width() / 32.0, size.height() / 32.0);
            switch (m_which) {
            case QStyle::SP_BrowserReload:
                draw_refresh(p);
                break;
            case QStyle::SP_ComputerIcon:
                draw_computer(p);
                break;
            default:
                draw_play(p);
                break;
            }
        }
        if (mode == QIcon::Normal || !qobject_cast<QApplication *>(QCoreApplication::instance()))
            return drawn;
        QStyleOption option(0);
        option.palette = QApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, drawn, &option);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {kLargeSource, kLargeSource}};
    }

    QString key() const override { return QStringLiteral("shell.drawn"); }
    QIconEngine *clone() const override { return new DrawnPicture(m_which); }

private:
    QStyle::StandardPixmap m_which;
};

int largest_source(const QIcon &icon)
{
    int largest = 0;
    for (const QSize &size : icon.availableSizes())
        largest = std::max(largest, std::min(size.width(), size.height()));
    return largest;
}

QIcon made_picture(QStyle *style, QStyle::StandardPixmap which)
{
    QIcon icon = style->standardIcon(which);
    // A theme's scalable picture lists no sizes.
    const int largest = largest_source(icon);
    if (icon.availableSizes().isEmpty() && !icon.isNull())
        return icon;
    if (largest >= kLargeSource)
        return icon;
    if (drawn_here(which))
        return QIcon(new DrawnPicture(which));
    if (const char *base = resource_base(which)) {
        QIcon files;
        for (int size : {16, 32, kLargeSource}) {
            const QString file = QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png")
                                     .arg(QString::fromLatin1(base))
                                     .arg(size);
            if (QFile::exists(file))
                files.addFile(file, QSize(size, size));
        }
        if (largest_source(files) > largest)
            return files;
    }
    return icon;
}

const QString kPictureKeeper = QStringLiteral("shell.picture");

// Keeps a label's pixmap taken at the label's present device pixel ratio.
class PictureKeeper : public QObject {
public:
    PictureKeeper(QLabel *label, const QIcon &picture, QSize size)
        : QObject(label), m_label(label), m_picture(picture), m_size(size)
    {
        setObjectName(kPictureKeeper);
        take();
        label->installEventFilter(this);
    }

    void take()
    {
        const qreal ratio = m_label->devicePixelRatioF();
        if (qFuzzyCompare(ratio, m_ratio))
            return;
        m_ratio = ratio;
        m_label->setPixmap(m_picture.pixmap(m_size, ratio));
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::ScreenChangeInternal:
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
        case QEvent::DevicePixelRatioChange:
#endif
            take();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QLabel *m_label;
    QIcon m_picture;
    QSize m_size;
    qreal m_ratio = 0;
};

} // namespace

void show_picture(QLabel *label, const QIcon &picture, QSize size)
{
    delete label->findChild<QObject *>(kPictureKeeper, Qt::FindDirectChildrenOnly);
    new PictureKeeper(label, picture, size);
}

// The style makes a standard picture afresh on every call, decoding its image
// files; every list window's toolbar asks for the same few as it opens.
QIcon picture(QStyle *style, QStyle::StandardPixmap which)
{
    static QPointer<QStyle> madeBy;
    static QPointer<QCoreApplication> madeIn;
    static QHash<int, QIcon> made;
    if (madeBy != style) {
        made.clear();
        madeBy = style;
    }
    if (madeIn != QCoreApplication::instance()) {
        madeIn = QCoreApplication::instance();
        // Pictures are let go with the application, not after it; once per application,
        // however often windows of other styles come and go.
        qAddPostRoutine([] { made.clear(); });
    }
    auto it = made.find(int(which));
    if (it == made.end())
        it = made.insert(int(which), made_picture(style, which));
    return *it;
}

} // namespace shell::kit
