// A Qt plugin that works a desk from inside a program of the package, so
// the package test can run the packaged executables as they are: loaded
// through QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS=deskhand, it writes
// every message box to stderr as one line "box: TEXT" (line breaks as
// "\n") and answers it with OK; at the sign-in it types
// $DESKHAND_USER and $DESKHAND_PASSWORD and clicks 确认 (without them, 退出);
// at the main window it asks the program to end (SIGTERM); at the print
// program's window it writes what the window found and ends it. On an X
// server it first writes the class of the program's first window as the
// server holds it (xprop) and the desktop file the program names.
#include <QAbstractButton>
#include <QApplication>
#include <QGenericPlugin>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

void say(const QString &line)
{
    QString text = line;
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

class DeskHand : public QObject {
public:
    DeskHand()
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &DeskHand::look);
        timer->start(50);
    }

private:
    void look()
    {
        if (!m_identitySaid)
            sayIdentity();
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            say(QStringLiteral("box: ") + box->text());
            box->accept();
            return;
        }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (w->inherits("shell::frmLogin"))
                signIn(w);
            else if (w->inherits("shell::frmmain") && !m_ending) {
                m_ending = true;
                say(QStringLiteral("main window: ") + w->windowTitle());
                std::raise(SIGTERM);
            } else if (w->inherits("docjet::w_main") && !m_ending) {
                m_ending = true;
                const auto *number = w->findChild<QLineEdit *>(QStringLiteral("s_tj"));
                const auto *search = w->findChild<QAbstractButton *>(QStringLiteral("pb_search"));
                say(QStringLiteral("print window: number=%1 picture=%2 shown=%3")
                        .arg(number ? number->text() : QString(),
                             search ? search->property("picturename").toString() : QString(),
                             search && !search->icon().isNull() ? QStringLiteral("yes") : QStringLiteral("no")));
                QCoreApplication::exit(0);
            }
        }
    }

    void sayIdentity()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            m_identitySaid = true;
            return;
        }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            m_identitySaid = true;
            QProcess xprop;
            xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w->winId()), QStringLiteral("WM_CLASS")});
            xprop.waitForFinished(30000);
            say(QStringLiteral("window class: ") + QString::fromUtf8(xprop.readAllStandardOutput()).trimmed());
            say(QStringLiteral("desktop file: ") + QGuiApplication::desktopFileName());
            return;
        }
    }

    void signIn(QWidget *login)
    {
        const QString user = qEnvironmentVariable("DESKHAND_USER");
        auto *ok = login->findChild<QPushButton *>(QStringLiteral("cmdOK"));
        auto *cancel = login->findChild<QPushButton *>(QStringLiteral("cmdCancel"));
        if (m_signedIn || user.isEmpty()) {
            say(m_signedIn ? QStringLiteral("sign-in: again") : QStringLiteral("sign-in: shown"));
            if (cancel)
                cancel->click();
            return;
        }
        m_signedIn = true;
        say(QStringLiteral("sign-in: as ") + user);
        if (auto *name = login->findChild<QLineEdit *>(QStringLiteral("txtUserName")))
            name->setText(user);
        if (auto *password = login->findChild<QLineEdit *>(QStringLiteral("txtPassword")))
            password->setText(qEnvironmentVariable("DESKHAND_PASSWORD"));
        if (ok)
            ok->click();
    }

    bool m_signedIn = false;
    bool m_ending = false;
    bool m_identitySaid = false;
};

} // namespace

class DeskHandPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "deskhand.json")
public:
    QObject *create(const QString &, const QString &) override { return new DeskHand; }
};

#include "deskhand.moc"
