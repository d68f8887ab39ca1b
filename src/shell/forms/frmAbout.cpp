/*
 * Builds the About dialog and handles its two links. The constructor stacks the product texts as
 * labels, and the mail and web labels get the dialog as their event filter; a mouse release on
 * either comes to eventFilter, which tells them apart by object name and opens the address. When
 * shown, the dialog centres itself over its owner. A separate routine, wired to a button that
 * stays hidden, writes an ODBC data source to the registry.
 */
#include "shell/forms/frmAbout.h"

#include "platform/desktop.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "kit/pictures.h"
#include "shell/productinfo.h"
#include "kit/keys.h"

#include "build_version.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace shell {

namespace {

// The object name matters to the links: eventFilter recognises them as Label1 and Label5, so a
// rename has to be made in both places.
QLabel *addLabel(QVBoxLayout *layout, const char *name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

QFrame *etchedLine(const char *name, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// CustomizeWindowHint drops the default title-bar hints, so the title and the close button have to
// be asked for by name.
frmAbout::frmAbout(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    const QString product = QString::fromUtf8(kProductName);
    setWindowTitle(QStringLiteral("关于 ") + product);
    setModal(true);

    auto *image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image2"));
    kit::show_picture(image, kit::picture(style(), QStyle::SP_ComputerIcon), QSize(48, 48));
    image->setAlignment(Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    QLabel *title = addLabel(texts, "lblTitle", product + QString::fromUtf8(kProductLine), this);
    // The product's name on one line: the dialog widens to it.
    title->setWordWrap(false);
    // If this family is not installed, the cursive hint guides the choice of a substitute.
    QFont titleFont(QStringLiteral("华文行楷"));
    titleFont.setStyleHint(QFont::Cursive);
    titleFont.setPointSize(16);
    title->setFont(titleFont);
    addLabel(texts, "lblVersion", QString::fromUtf8(kVersionText), this);
    // The build under the product's version, so an office can tell which build a desk runs;
    // the same text as `trevanta --version` and the package's version.
    addLabel(texts, "lblBuild", QStringLiteral("程序版本 ") + QString::fromLatin1(trevanta::kBuildVersion), this);
    addLabel(texts, "Label4", QStringLiteral("商贸企业经营管理系列"), this);
    addLabel(texts, "lblDescription", QStringLiteral("适用于金属材料等商贸企业的采购、销售、库存、结算与财务资金管理。"),
             this);
    addLabel(texts, "Label3", QStringLiteral("提供系统实施、培训与升级服务。"), this);

    QLabel *mail = addLabel(texts, "Label1", QString::fromUtf8(kSupportMail), this);
    mail->setToolTip(QStringLiteral("有问题可以发信交流。"));
    QLabel *web = addLabel(texts, "Label5", QString::fromUtf8(kProductWeb), this);
    // A QLabel has no clicked signal, so the dialog watches the two labels' events instead.
    for (QLabel *link : {mail, web}) {
        link->setCursor(Qt::PointingHandCursor);
        QPalette pal = link->palette();
        pal.setColor(QPalette::WindowText, Qt::blue);
        link->setPalette(pal);
        link->installEventFilter(this);
    }
    addLabel(texts, "Label2", QStringLiteral("版权所有，未经许可不得复制或传播本软件。"), this);

    auto *top = new QHBoxLayout;
    top->addWidget(image);
    top->addLayout(texts, 1);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    kit::keep_escape(this);

    // Never shown: no code makes them visible.
    auto *odbc = new QPushButton(QStringLiteral("odbc注册"), this);
    odbc->setObjectName(QStringLiteral("Command1"));
    odbc->setVisible(false);
    // `this` ends the connection with the dialog; the lambda captures nothing, as the routine
    // needs no object.
    connect(odbc, &QPushButton::clicked, this, [] { register_ex1_data_source(); });
    auto *test = new QPushButton(QStringLiteral("test"), this);
    test->setObjectName(QStringLiteral("Command2"));
    test->setVisible(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(odbc);
    buttons->addWidget(test);
    buttons->addWidget(ok);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(etchedLine("Line1(0)", this));
    layout->addWidget(etchedLine("Line1(1)", this));
    layout->setSpacing(4);
    layout->addLayout(buttons);
    // Keeps the dialog at its layout's size hint, so the unwrapped title can widen it and the user
    // cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void frmAbout::register_ex1_data_source()
{
    const QString odbcIni = QStringLiteral("HKEY_USERS\\.DEFAULT\\Software\\ODBC\\ODBC.INI");
    const QString key = odbcIni + QStringLiteral("\\ex1");
    platform::reg_create_key_path(key);
    platform::reg_set_string(key, QStringLiteral("DBQ"), platform::program_folder() + QStringLiteral("/Rirudaz.mdb"));
    platform::reg_set_string(key, QStringLiteral("Driver"), QStringLiteral("C:\\WINDOWS\\SYSTEM\\odbcjt32.dll"));
    platform::reg_set_string(key, QStringLiteral("FIL"), QStringLiteral("MS Access;"));
    platform::reg_set_string(key, QStringLiteral("UID"), QString());
    platform::reg_set_dword(key, QStringLiteral("DriverID"), 25);
    platform::reg_set_dword(key, QStringLiteral("SafeTransactions"), 0);
    // ODBC lists data sources by name apart from their settings, so ex1 gets an entry here as well
    // as its own key.
    platform::reg_set_string(odbcIni + QStringLiteral("\\ODBC Data Sources"), QStringLiteral("ex1"),
                             QStringLiteral("Microsoft Access Driver (*.mdb)"));
}

bool frmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        // Neither link reports a failure.
        if (watched->objectName() == QLatin1String("Label1"))
            platform::open_url(QStringLiteral("mailto:") + QString::fromUtf8(kSupportMail));
        else if (watched->objectName() == QLatin1String("Label5"))
            platform::open_url(QString::fromUtf8(kProductWeb));
    }
    // The event goes on to the base class, so the label still receives it after the link opens.
    return QDialog::eventFilter(watched, event);
}

// Uses the owner's top-level window, since the parent may be a widget inside it. With a frame at
// (100, 100) of 800 by 600 the centre is (499, 399); a 400 by 300 dialog has its own at (199, 149)
// and moves to (300, 250). Without a parent the position is left alone.
void frmAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QWidget *owner = parentWidget()) {
        const QRect area = owner->window()->frameGeometry();
        move(area.center() - rect().center());
    }
}

} // namespace shell
