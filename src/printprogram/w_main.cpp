/*
 * Shows a document in a report layout and prints it, driven by a request file at the opening and
 * by hand afterwards. The constructor builds the controls and needs no connection; open, called
 * after it, connects, takes the names and the document from the request and retrieves. From then
 * on a layout button swaps the layout, and search fills it by the number in the box. The
 * connection and the names live in the shared session, and the buttons act on the one report
 * control.
 */
#include "printprogram/w_main.h"

#include "db/error.h"
#include "printprogram/handoff.h"
#include "printprogram/reportcontrol.h"
#include "printprogram/session.h"
#include "platform/prompt.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

namespace docjet {

namespace {

// The window is laid out in layout units, 384 to the inch: a quarter pixel
// at 96 dpi.
QRect units(int x, int y, int w, int h)
{
    // Integer division drops the remainder: 457 units become 114 pixels and 146 become 36.
    return {x / 4, y / 4, w / 4, h / 4};
}

// Dividing a QSize rounds instead: 2999 / 4 gives 750 and 1652 / 4 gives 413, the window's
// starting size.
const QSize kWindowUnits(2999, 1652);
const QRect kReportUnits(18, 204, 2921, 1328);

QRadioButton *radio(QWidget *parent, const char *name, const QString &caption, QRect at)
{
    auto *b = new QRadioButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(at);
    b->setFont(QFont(QStringLiteral("Arial"), 12));
    // A click leaves the keyboard focus where it was, for instance in the number box, and Tab
    // passes these buttons by.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QPushButton *pictureButton(QWidget *parent, const char *name, const QString &caption, int points, QRect at)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(at);
    b->setFont(QFont(QStringLiteral("Arial"), points));
    return b;
}

// The picture file, and beside it the same picture drawn at twice the size
// (FIND@2x.BMP) for scaled desktops: the button takes the smallest that is
// large enough, so neither is enlarged. Both are taken at their pixel sizes,
// whatever scale a name suggests, for the choice to go by size alone.
QIcon pictureOf(const QString &file)
{
    QIcon icon;
    const QFileInfo info(file);
    const QString twice = info.path() + QStringLiteral("/") + info.completeBaseName() + QStringLiteral("@2x.") + info.suffix();
    for (const QString &path : {file, twice}) {
        QImage image(path);
        // A missing or unreadable picture is skipped, so the icon holds whichever of the two could
        // be read.
        if (image.isNull())
            continue;
        image.setDevicePixelRatio(1);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// A missing picture file leaves the button without a picture.
void setPicture(QPushButton *button, const QString &file)
{
    button->setProperty("picturename", file);
    button->setIcon(QFileInfo::exists(file) ? pictureOf(file) : QIcon());
    // Taken from the button's size, so its geometry must be set first: the search button's 35 by
    // 36 pixels leave 27 by 28.
    button->setIconSize(button->size() - QSize(8, 8));
}

} // namespace

w_main::w_main(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("w_main"));
    setWindowTitle(QStringLiteral("打印集合"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    // m_dw does not exist yet, but Qt delivers a hidden widget's resize event only when it is
    // shown, so resizeEvent finds it set.
    resize(kWindowUnits / 4);

    m_rb_ykd = radio(this, "rb_ykd", QStringLiteral("移库单"), units(576, 156, 457, 92));
    m_pb_dy = pictureButton(this, "pb_dy", {}, 12, units(2734, 4, 146, 140));
    m_rb_xshsk = radio(this, "rb_xshsk", QStringLiteral("销核算卡"), units(1239, 68, 411, 92));
    m_rb_jhhsk = radio(this, "rb_jhhsk", QStringLiteral("进核算卡"), units(837, 64, 402, 92));
    m_pb_search = pictureButton(this, "pb_search", {}, 12, units(2565, 0, 142, 144));
    m_s_tj = new QLineEdit(this);
    m_s_tj->setObjectName(QStringLiteral("s_tj"));
    m_s_tj->setGeometry(units(1682, 60, 581, 88));
    m_s_tj->setFont(QFont(QStringLiteral("宋体"), 9));
    m_rb_xs = radio(this, "rb_xs", QStringLiteral("销售"), units(576, 68, 247, 92));
    m_rb_rk = radio(this, "rb_rk", QStringLiteral("入库"), units(306, 68, 279, 92));
    m_rb_cg = radio(this, "rb_cg", QStringLiteral("采购"), units(50, 64, 247, 92));
    m_dw = new ReportControl(this);
    m_dw->setObjectName(QStringLiteral("dw_xs"));
    m_dw->setGeometry(units(kReportUnits.x(), kReportUnits.y(), kReportUnits.width(), kReportUnits.height()));
    m_dw->setDataObject(QStringLiteral("dw_cg"));
    m_rb_jgd = radio(this, "rb_jgd", QStringLiteral("加工单"), units(50, 268, 457, 92));
    m_pb_next = pictureButton(this, "pb_next", QStringLiteral("预缆"), 8, units(2350, 4, 169, 140));

    // Only the opening marks these two.
    m_rb_ykd->setVisible(false);
    m_rb_jgd->setEnabled(false);
    // The button's top at 268 lies inside the report area, which starts at 204, so it has to be
    // above the report to be seen.
    m_rb_jgd->raise();

    // The hidden and the disabled button belong to the group too, so marking one of them at the
    // opening clears the others.
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (QRadioButton *b : {m_rb_cg, m_rb_rk, m_rb_xs, m_rb_jhhsk, m_rb_xshsk, m_rb_ykd, m_rb_jgd})
        m_group->addButton(b);

    // The layout buttons load their layout without rows; search fills it.
    const struct {
        QRadioButton *button;
        const char *key;
    } layoutButtons[] = {{m_rb_cg, "cgdh"}, {m_rb_rk, "RKDH"}, {m_rb_xs, "XSDH"}, {m_rb_jhhsk, "jhhskh"},
                         {m_rb_xshsk, "xshskh"}};
    for (const auto &entry : layoutButtons) {
        for (const DocumentKind &kind : document_kinds()) {
            // The comparison heeds case, so a key must be spelled exactly as in document_kinds or
            // its button loads nothing.
            if (kind.key != QLatin1String(entry.key))
                continue;
            // setChecked does not emit clicked, so open can mark a button and choose the layout
            // itself, with the opening heading. The kind is captured by copy because the lambda
            // outlives the loop. No maker object is passed, so a click writes no maker line.
            connect(entry.button, &QRadioButton::clicked, this,
                    [this, kind] { selectLayout(kind.layout, kind.buttonHeading, {}); });
        }
    }

    connect(m_pb_search, &QPushButton::clicked, this, &w_main::search);
    connect(m_pb_dy, &QPushButton::clicked, this, &w_main::print);
    connect(m_pb_next, &QPushButton::clicked, this, &w_main::preview);
    // The search button is the window's cancel button: Esc anywhere searches.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, m_pb_search, &QPushButton::click);

    setTabOrder(m_s_tj, m_pb_search);
    setTabOrder(m_pb_search, m_pb_dy);
    setTabOrder(m_pb_dy, m_pb_next);
}

void w_main::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The report area keeps its margins to the window's edges.
    const QRect at = units(kReportUnits.x(), kReportUnits.y(), kReportUnits.width(), kReportUnits.height());
    const QSize base = kWindowUnits / 4;
    // The report grows by as many pixels as the window: at 850 by 513, 100 more each way than 750
    // by 413, it measures 830 by 432.
    m_dw->setGeometry(at.x(), at.y(), std::max(80, at.width() + width() - base.width()),
                      std::max(60, at.height() + height() - base.height()));
}

// If connecting fails, the rest is skipped: no pictures, no names, and the starting layout stays
// without rows.
void w_main::open()
{
    Session &s = session();
    const QString requestFile = request_file();
    try {
        connect_data_source(s.sqlca, ini_value(requestFile, QStringLiteral("jfn"), QStringLiteral("WW")));
    } catch (const db::Error &e) {
        platform::msgbox(QStringLiteral("Cannot connect to database ") + e.text(), QStringLiteral("Connect Failed"),
                         platform::Icon::Information, platform::Buttons::Ok);
        return;
    }

    const QString folder = handoff_folder();
    setPicture(m_pb_search, folder + QStringLiteral("FIND.BMP"));
    setPicture(m_pb_dy, folder + QStringLiteral("PRINT.BMP"));

    // Both names are read before the loop, since selectLayout builds the heading and the maker
    // line from them.
    s.ls_dw = ini_value(requestFile, QStringLiteral("jfn"), QStringLiteral("DW"));
    s.ls_ry = ini_value(requestFile, QStringLiteral("jfn"), QStringLiteral("RY"));

    // Every present key is applied in turn: the last one decides.
    for (const RequestedDocument &doc : requested_documents(requestFile)) {
        if (auto *button = findChild<QRadioButton *>(doc.kind.radio))
            button->setChecked(true);
        m_s_tj->setText(doc.number);
        // A kind without a layout only marks its button and sets the number; the layout chosen
        // before it stays.
        if (!doc.kind.layout.isEmpty())
            selectLayout(doc.kind.layout, doc.kind.openingHeading, doc.kind.makerObject);
    }

    // selectLayout does not attach the connection, so this comes after the last layout change, and
    // search repeats it before retrieving.
    m_dw->setTransObject(&s.sqlca);
    m_dw->retrieve(m_s_tj->text());
}

void w_main::selectLayout(const QString &layout, const QString &heading, const QString &makerObject)
{
    m_dw->setDataObject(layout);
    Report *report = m_dw->report();
    if (!report)
        return;
    if (!heading.isEmpty()) {
        report->setObjectText(QStringLiteral("t_1"), session().ls_dw + heading);
        report->setObjectAlignment(QStringLiteral("t_1"), Align::Center);
    }
    if (!makerObject.isEmpty())
        report->setObjectText(makerObject, QStringLiteral("制单人：") + session().ls_ry);
    m_dw->refresh();
}

void w_main::search()
{
    m_dw->setTransObject(&session().sqlca);
    m_dw->retrieve(m_s_tj->text());
}

void w_main::preview()
{
    m_dw->modify(QStringLiteral("datawindow.print.preview=yes datawindow.print.preview.rulers=yes"));
}

void w_main::print()
{
    m_dw->print();
}

} // namespace docjet
