/*
 * Builds the navigation map from three fixed tables and opens a form when a picture is clicked.
 * kNodes says what a picture opens, kPlaces where it stands and kLinks which pictures are joined;
 * the image name is the key that ties them together. The constructor makes one region per business
 * area and puts a picture and a caption in it for each node, while each region paints its own
 * background and connectors from the pictures it finds among its children. A click passes the
 * image name to nodeClick, which tests the right before the registry opens the form.
 */
#include "shell/forms/b_explorer1.h"

#include "kit/formkit.h"
#include "kit/navicons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineF>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>

namespace shell {

namespace {

// A twip is 1/1440 inch, so at 96 dots per inch a pixel is 15 twips. Sizes written as twips are
// divided by this in integers.
constexpr int kTwipsPerPixel = 15;
// 480 / 15 gives pictures of 32 by 32 pixels.
constexpr int kIcon = 480 / kTwipsPerPixel;

// The image name must be unique, since nodeClick stops at the first match, and the region must be
// 1 to 5, since the constructor uses it as an index without a check. Several pictures may share a
// form and a right: kc_zgs with 2304 appears in regions 1, 2 and 3. Captions are read as UTF-8,
// the other strings as Latin-1.
const QList<MapNode> kNodes = {
    {"Image1", 0, "采购单", "2001", "c_cgd", OpenMode::Modeless, 1, false},
    {"Image2", 1, "入库单", "2002", "c_rkd", OpenMode::Modeless, 1, false},
    {"Image6", 5, "库存", "2304", "kc_zgs", OpenMode::Modeless, 1, false},
    {"Image40", 39, "付款", "2402", "zj_fkd", OpenMode::Modeless, 1, false},
    {"Image4", 3, "入库单打印", "2003", "c_rkd_dy", OpenMode::Modeless, 1, false},
    {"Image37", 36, "进货月报", "2509", "qm_month_jh_bb", OpenMode::Modeless, 1, false},
    {"Image3", 2, "本月进货/修改", "2008", "qm_month_jh", OpenMode::Modeless, 1, false},
    {"Image18", 17, "价格管理", "2401", "x_jggl", OpenMode::Modal, 1, false},
    {"Image42", 41, "采购核算单", "2201", "hsk_jh_new", OpenMode::Modeless, 1, false},
    {"Image9", 8, "销售打印", "2102", "c_xs_dy", OpenMode::Modal, 2, false},
    {"Image8", 6, "库存", "2304", "kc_zgs", OpenMode::Modeless, 2, false},
    {"Image7", 7, "销售开单", "2101", "c_xs", OpenMode::Modal, 2, false},
    {"Image41", 40, "销售收款", "2402", "zj_fkd", OpenMode::Modeless, 2, false},
    {"Image43", 42, "销售核算单", "2202", "hsk_xs_new", OpenMode::Modeless, 2, false},
    {"Image11", 10, "销售删除", "2104", "c_xs_xg", OpenMode::Modeless, 2, false},
    {"Image34", 33, "本月销售/修改", "2106", "qm_month_xs", OpenMode::Modeless, 2, false},
    {"Image5", 4, "销售组合查询", "2105", "qm_xs_cx", OpenMode::Modeless, 2, false},
    {"Image10", 9, "销售审核", "2103", "c_xs_sh", OpenMode::Modal, 2, false},
    {"Image35", 34, "销售日报", "2506", "xs_bb", OpenMode::Modeless, 2, false},
    {"Image13", 12, "库存日报", "2505", "kc_rbb", OpenMode::Modeless, 3, false},
    {"Image12", 11, "库存", "2304", "kc_zgs", OpenMode::Modeless, 3, false},
    {"Image14", 13, "库存销卡", "2301", "x_kkxh", OpenMode::Modal, 3, false},
    {"Image15", 14, "库存盈亏", "2302", "zj_yk", OpenMode::Modeless, 3, false},
    {"Image16", 15, "库存报表", "2303", "c_kc", OpenMode::Modeless, 3, false},
    {"Image17", 16, "销售报表", "2305", "c_xs_z", OpenMode::Modeless, 3, false},
    {"Image36", 35, "进销存报表", "2308", "qm_jxc", OpenMode::Modeless, 3, false},
    {"Image38", 37, "用户台帐", "2403", "zj_cx", OpenMode::Modeless, 3, false},
    {"Image19", 18, "资金录入", "2402", "zj_fkd", OpenMode::Modeless, 4, false},
    {"Image21", 20, "资金查询", "2507", "zj_jzcx", OpenMode::Modeless, 4, false},
    {"Image20", 19, "费用录入", "2404", "zj_yzf", OpenMode::Modeless, 4, false},
    {"Image22", 21, "费用月表", "2513", "qm_fybb", OpenMode::Modeless, 4, false},
    {"Image39", 38, "银行日计帐", "2514", "qm_bank", OpenMode::Modeless, 4, false},
    {"Image29", 28, "应收帐款", "2405", "qm_cw_yszk", OpenMode::Modeless, 4, true},
    {"Image30", 29, "应付帐款", "2406", "qm_cw_yfzk", OpenMode::Modeless, 4, true},
    {"Image23", 22, "采购核算单", "2201", "hsk_jh_new", OpenMode::Modeless, 5, true},
    {"Image25", 24, "采购发票录入", "2204", "hsk_jh_t", OpenMode::Modeless, 5, true},
    {"Image27", 26, "采购发票查询", "2208", "qm_cw_cg_fpcx", OpenMode::Modeless, 5, true},
    {"Image31", 30, "未开发票查询", "2206", "qm_cw_kp", OpenMode::Modeless, 5, true},
    {"Image33", 32, "结算单打印", "2203", "hsk_dy", OpenMode::Modeless, 5, true},
    {"Image24", 23, "销售核算单", "2202", "hsk_xs_new", OpenMode::Modeless, 5, true},
    {"Image26", 25, "销售发票录入", "2205", "hsk_xs_fp", OpenMode::Modeless, 5, true},
    {"Image28", 27, "销售发票查询", "2207", "hsk_xs_fp_cx", OpenMode::Modal, 5, true},
    {"Image32", 31, "未开发票查询", "2206", "qm_cw_kp_", OpenMode::Modeless, 5, true},
};

// Where each picture stands in its region (pixels) and what it shows.
struct Place {
    const char *image;
    // Top left corner of the picture. The caption is placed from it, 45 pixels either side of the
    // picture's middle, so neighbours in a row need at least 90 pixels between their x values.
    int x, y;
    NavSign sign;
};

const Place kPlaces[] = {
    {"Image1", 34, 28, NavSign::Document},   {"Image2", 164, 28, NavSign::Inbox},
    {"Image6", 294, 28, NavSign::Stock},     {"Image40", 424, 28, NavSign::Coin},
    {"Image4", 99, 108, NavSign::Printer},   {"Image37", 34, 196, NavSign::Chart},
    {"Image3", 164, 196, NavSign::Pencil},   {"Image18", 294, 196, NavSign::Tag},
    {"Image42", 424, 196, NavSign::Card},

    {"Image9", 164, 4, NavSign::Printer},   {"Image8", 34, 70, NavSign::Stock},
    {"Image7", 164, 70, NavSign::Document},  {"Image41", 294, 70, NavSign::Coin},
    {"Image43", 424, 70, NavSign::Card},     {"Image11", 294, 134, NavSign::Cross},
    {"Image34", 424, 134, NavSign::Pencil},  {"Image5", 34, 196, NavSign::Search},
    {"Image10", 164, 196, NavSign::Check},   {"Image35", 294, 196, NavSign::Chart},

    {"Image12", 40, 70, NavSign::Stock},     {"Image13", 220, 8, NavSign::Chart},
    {"Image14", 220, 72, NavSign::Cross},    {"Image15", 220, 136, NavSign::Check},
    {"Image16", 34, 196, NavSign::Chart},    {"Image17", 164, 196, NavSign::Chart},
    {"Image36", 294, 196, NavSign::Chart},   {"Image38", 424, 196, NavSign::Document},

    {"Image19", 60, 40, NavSign::Coin},      {"Image21", 220, 40, NavSign::Search},
    {"Image20", 60, 176, NavSign::Document}, {"Image22", 220, 176, NavSign::Chart},
    {"Image39", 400, 110, NavSign::Bank},    {"Image29", 330, 10, NavSign::Document},
    {"Image30", 330, 70, NavSign::Document},

    {"Image23", 34, 30, NavSign::Card},      {"Image25", 164, 30, NavSign::Document},
    {"Image27", 294, 30, NavSign::Search},   {"Image31", 424, 30, NavSign::Search},
    {"Image33", 99, 110, NavSign::Printer},  {"Image24", 34, 190, NavSign::Card},
    {"Image26", 164, 190, NavSign::Document}, {"Image28", 294, 190, NavSign::Search},
    {"Image32", 424, 190, NavSign::Search},
};

// Connectors of the flow: arrows give its main direction, lines only tie.
struct Link {
    const char *from;
    const char *to;
    bool arrow;
};

const Link kLinks[] = {
    {"Image1", "Image2", true},   {"Image2", "Image6", true},   {"Image6", "Image40", true},
    {"Image6", "Image18", true},  {"Image1", "Image4", false},  {"Image4", "Image2", false},
    {"Image8", "Image7", true},   {"Image7", "Image41", true},  {"Image41", "Image43", true},
    {"Image9", "Image7", false},  {"Image7", "Image10", true},
    {"Image12", "Image13", false}, {"Image12", "Image14", false}, {"Image12", "Image15", false},
    {"Image19", "Image21", true}, {"Image20", "Image22", true},  {"Image19", "Image20", false},
    {"Image21", "Image39", false}, {"Image22", "Image39", false},
    {"Image23", "Image25", true}, {"Image24", "Image26", true},
};

// Gives nullptr for an image without a place; the constructor then uses the corner 0, 0 and the
// Document sign.
const Place *place_of(const QString &image)
{
    for (const Place &p : kPlaces)
        if (image == QLatin1String(p.image))
            return &p;
    return nullptr;
}

class NavRegion : public QWidget {
public:
    NavRegion(const QString &name, int area, QWidget *parent) : QWidget(parent), m_area(area)
    {
        setObjectName(name);
        // 7575 / 15 by 4095 / 15 makes each region 505 by 273 pixels, the space the coordinates in
        // kPlaces have to fit.
        setFixedSize(7575 / kTwipsPerPixel, 4095 / kTwipsPerPixel);
        // The purchasing region sets the pointer back to the arrow.
        setMouseTracking(area == 1);
    }

protected:
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Override cursors form a stack, so a single restore could uncover another one; the loop
        // runs until none is left. Mouse tracking is what brings moves here without a pressed
        // button.
        if (m_area == 1)
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
        QWidget::mouseMoveEvent(event);
    }

    // The pictures and captions are child widgets and are painted after this, so they lie on top
    // of the background and the connectors.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The same colour index as the constructor uses for the pictures of this region.
        const QColor tint = nav_colour(m_area - 1);
        QLinearGradient back(0, 0, 0, height());
        back.setColorAt(0, QColor(250, 251, 253));
        back.setColorAt(1, QColor(234, 239, 245));
        p.fillRect(rect(), back);
        // A light dotted texture.
        QColor dot = tint;
        dot.setAlpha(28);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        // Every second row is shifted by half a step: the row at y = 8 starts at x = 8, the row at
        // y = 22 at x = 15.
        for (int y = 8; y < height(); y += 14)
            for (int x = 8 + (y / 14 % 2) * 7; x < width(); x += 14)
                p.drawEllipse(QPointF(x, y), 1, 1);

        QColor line = tint.darker(115);
        line.setAlpha(170);
        for (const Link &link : kLinks) {
            // Relies on each picture carrying its image name as object name. Links of the other
            // regions give null here, which is how one table serves them all.
            auto *a = findChild<QWidget *>(QString::fromLatin1(link.from));
            auto *b = findChild<QWidget *>(QString::fromLatin1(link.to));
            // isHidden tells whether a picture was hidden itself, as the constructor does for
            // nodes marked hidden, so no connector leads to an empty spot.
            if (!a || !b || a->isHidden() || b->isHidden())
                continue;
            QLineF l(QRectF(a->geometry()).center(), QRectF(b->geometry()).center());
            // Keep clear of the pictures and of the captions under them.
            const QPointF unit = (l.p2() - l.p1()) / l.length();
            // Half a picture plus 8 pixels of air is 24; a line leaving downwards gets up to 22
            // more to pass the caption. From Image6 to Image18 the centres are (310, 44) and (310,
            // 212), the direction is (0, 1), so the line starts 46 below the first centre, at y =
            // 90, and ends 24 above the second, at y = 188.
            const qreal from = kIcon / 2.0 + 8 + std::max(0.0, unit.y()) * 22;
            // The mirror case: a line that runs upwards reaches its target from below, where that
            // picture's caption is.
            const qreal to = kIcon / 2.0 + 8 + std::max(0.0, -unit.y()) * 22;
            // With no length left between the two margins, the shortened line would turn round and
            // point backwards.
            if (l.length() <= from + to)
                continue;
            l = QLineF(l.p1() + unit * from, l.p2() - unit * to);
            p.setPen(QPen(line, link.arrow ? 2.0 : 1.2, link.arrow ? Qt::SolidLine : Qt::DashLine, Qt::RoundCap));
            p.drawLine(l);
            if (link.arrow) {
                // The direction turned by a right angle, used to spread the arrow head. For Image1
                // to Image2 the tip is (156, 44) and the back corners are (147, 48.5) and (147,
                // 39.5).
                const QPointF normal(-unit.y(), unit.x());
                const QPointF tip = l.p2();
                // Without a pen the head keeps its exact size; the next link sets its own pen
                // again.
                p.setPen(Qt::NoPen);
                p.setBrush(line);
                p.drawPolygon(QPolygonF({tip, tip - unit * 9 + normal * 4.5, tip - unit * 9 - normal * 4.5}));
            }
        }
    }

private:
    int m_area;
};

} // namespace

const QList<MapNode> &b_explorer1::nodes()
{
    return kNodes;
}

b_explorer1::b_explorer1(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("b_explorer1"));
    setWindowTitle(QStringLiteral("导航图-标准版"));
    // 539 by 292 pixels, fixed, because everything inside stands at absolute positions.
    setFixedSize(8085 / kTwipsPerPixel, 4380 / kTwipsPerPixel);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("SSTab1"));
    m_tabs->setGeometry(0, 0, 8055 / kTwipsPerPixel, 4335 / kTwipsPerPixel);
    const char *tabNames[] = {"采购管理", "销售管理", "库存管理", "资金管理"};
    QList<NavRegion *> regions;
    for (int i = 0; i < 4; ++i) {
        auto *page = new QWidget(m_tabs);
        // Regions count from 1, the list from 0; the tabs must therefore be made in the order of
        // the region numbers.
        auto *region = new NavRegion(QStringLiteral("Picture%1").arg(i + 1), i + 1, page);
        region->move(4, 4);
        m_tabs->addTab(page, QString::fromUtf8(tabNames[i]));
        regions << region;
    }
    // The settlement region stands on the window itself and is never shown.
    auto *settlement = new NavRegion(QStringLiteral("Picture5"), 5, this);
    // An explicit hide is needed, as a child widget would otherwise be shown together with its
    // window.
    settlement->hide();
    // Comes fifth in the list so that region 5 finds it at index 4; its pictures are built like
    // the others.
    regions << settlement;

    QFont captionFont = font();
    captionFont.setPointSizeF(9);
    for (const MapNode &node : kNodes) {
        NavRegion *region = regions[node.region - 1];
        const QString image = QString::fromLatin1(node.image);
        const Place *place = place_of(image);
        auto *picture = new PictureButton(image, region);
        // The name is captured by value, because the local string is gone by the time of the
        // click.
        connect(picture, &PictureButton::clicked, this, [this, image] { nodeClick(image); });
        picture->setPixmap(nav_picture(place ? place->sign : NavSign::Document, nav_colour(node.region - 1), kIcon));
        picture->setGeometry(place ? place->x : 0, place ? place->y : 0, kIcon, kIcon);
        picture->setToolTip(QString::fromUtf8(node.caption));

        auto *caption = new QLabel(QString::fromUtf8(node.caption), region);
        caption->setObjectName(QStringLiteral("Label1(%1)").arg(node.label));
        caption->setFont(captionFont);
        caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Centred under the picture: for Image1 at (34, 28) the caption starts at x = 34 + 16 - 45
        // = 5 and y = 28 + 32 + 3 = 63.
        caption->setGeometry(picture->x() + kIcon / 2 - 45, picture->y() + kIcon + 3, 90, 18);
        // The caption is a separate widget beside the picture, so both have to be hidden.
        if (node.hidden) {
            picture->hide();
            caption->hide();
        }
    }
}

// An image name that is not in the table does nothing. The right is tested at each click, and a
// refusal ends the call before the registry is reached.
void b_explorer1::nodeClick(const QString &image)
{
    for (const MapNode &node : kNodes) {
        if (image != QLatin1String(node.image))
            continue;
        if (!check_right(QString::fromLatin1(node.right)))
            return;
        FormRegistry::instance().open(QString::fromLatin1(node.form), node.mode);
        return;
    }
}

bool b_explorer1::event(QEvent *event)
{
    // This event arrives after the change, so parentWidget is already the new MDI frame.
    if (event->type() == QEvent::ParentChange) {
        // Inside the main window: a fixed frame without any window button.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
            // CustomizeWindowHint drops the default decorations, and only the title is asked for
            // again.
            sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
            sub->setOption(QMdiSubWindow::RubberBandResize, false);
        }
    }
    return QWidget::event(event);
}

// Ignoring the event makes close() fail and leaves the widget as it is. hide() sends no close
// event, so hiding the map still works.
void b_explorer1::closeEvent(QCloseEvent *event)
{
    // Only 导航图 hides the map; the program's end destroys it.
    event->ignore();
}

} // namespace shell
