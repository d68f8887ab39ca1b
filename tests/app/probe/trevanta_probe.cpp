// The main program's run, driven as a user would: sign in with the user and
// password given on the command line, then 退出 on the main window's toolbar,
// or, with a third argument "term", ask the program to end from outside.
// The exit status is the program's own. A message box that nobody expects
// ends the run with status 70 and its text on stderr.
// With "term-at WHERE [FILE]" the program is asked to end from outside while
// a modal window is up: "signin" (the first sign-in, while it checks the
// password), "box" (a message box), "form" (a modal entry window), "lock"
// (the lock screen, while it checks), "switch" (the lock screen after the
// options switched to FILE, while it checks) or "wait" (work behind a wait
// window).
// With "gate WHERE [FILE]" a thread of the program's work is held at a point
// of it until the program is asked to end from outside: "gate" on standard
// output says it is held, and the test sends the signal. WHERE: "export"
// (可供资源明细表 exported to FILE, held once the rest of the list has read
// 6,000 rows), "generate" (the 进销存报表 month generated again, held at its
// first change to qm_jxc), "backup" (数据备份 to FILE, held as the copy is
// made) or "print" (a grid printed while the print server does not answer:
// "gate" once the print window looks for the printer; "handover": once it
// hands the pages to the printer). Questions are answered 是 until the
// request comes.
// With "ready" the run says "ready" on standard output once the main window
// is up and waits; with "save-on-go" it then saves a warehouse on the main
// connection when a line comes on standard input ("order-on-go": a purchase
// order), says "saving" on stderr as it begins and writes the outcome on
// stderr as "outcome: TEXT"; "save-then-exit" says "ready" once the ledger's
// settler has ended a round, answers each box as "answer-ready" does below,
// and leaves through 退出 after the save. With
// TREVANTA_PROBE_COMPUTER=NAME in its environment the run claims to be
// computer NAME, renewing its hold of the set every 0.1 s, a record believed
// 0.6 s. With "answer-ready" it says "ready" too, and each
// message box the start shows is answered with OK and its text written to
// stderr as "message box: TEXT" (a box that must be read, once its button
// takes a press).
// With the one argument "start", the run is a start that is expected to
// fail before the sign-in, or to end as it is shown ("start-gate-drop": its
// upgrade held as a step's DROP TABLE c_xs begins, as "gate" holds work, and
// the pages the DROP read once let go said on stderr as "drop read N pages"): each message box is
// answered with OK and its text written to stderr, and the status is the
// program's own. With "start-end-at-box" the first box's text is written and
// the run is asked to end from outside while the box is up.
#include "program.h"

#include "masterdata/warehouses.h"
#include "output/forms/printgrid.h"
#include "platform/gui/flexgrid.h"
#include "purchasing/purchaseorder.h"
#include "platform/endrequest.h"
#include "platform/gui/qt_prompt.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/background.h"
#include "kit/formregistry.h"
#include "shell/forms/frmLogin.h"
#include "shell/forms/frmmain.h"
#include "kit/waitwindows.h"
#include "ledger/ledger.h"
#include "db/fileguard/filehold.h"
#include "db/fileguard/thiscomputer.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include <sqlite3.h>
#include <unistd.h>

namespace {

bool g_answerBoxes = false;
// The start is asked to end at its first box instead.
bool g_endAtBox = false;
// Boxes the run itself opens or answers: not a failure.
bool g_boxesExpected = false;

void askToEnd()
{
    std::raise(SIGTERM);
}

// Runs `act` once, when the window the program has up is `name`.
void whenModal(const QString &name, std::function<void(QWidget &)> act)
{
    auto *watch = new QTimer(QCoreApplication::instance());
    QObject::connect(watch, &QTimer::timeout, [watch, name, act] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->objectName() != name)
            return;
        watch->stop();
        watch->deleteLater();
        act(*modal);
    });
    watch->start(20);
}

void signInAndAskToEnd(QWidget &login, const QString &user, const QString &password)
{
    QTest::keyClicks(login.findChild<QLineEdit *>(QStringLiteral("txtUserName")), user);
    QTest::keyClicks(login.findChild<QLineEdit *>(QStringLiteral("txtPassword")), password);
    QTest::mouseClick(login.findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::LeftButton);
    // The password is being checked off the window's thread now.
    askToEnd();
}

// The modal point where the run is asked to end, from the main window.
void endAt(const QString &where, const QString &file, shell::frmmain &window, const QString &user,
           const QString &password)
{
    g_boxesExpected = true;
    if (where == QLatin1String("box")) {
        auto *box = new QTimer(QCoreApplication::instance());
        QObject::connect(box, &QTimer::timeout, [box] {
            if (qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                box->stop();
                askToEnd();
            }
        });
        box->start(20);
        platform::msgbox(QStringLiteral("确定要删除吗？"), QStringLiteral("系统提示！"), platform::Icon::Question,
                         platform::Buttons::YesNo);
    } else if (where == QLatin1String("form")) {
        whenModal(QStringLiteral("c_cgd"), [](QWidget &) { askToEnd(); });
        shell::FormRegistry::instance().open(QStringLiteral("c_cgd"));
    } else if (where == QLatin1String("lock")) {
        whenModal(QStringLiteral("frmLogin"),
                  [user, password](QWidget &login) { signInAndAskToEnd(login, user, password); });
        // The menu rights, as the window's activation applies them.
        window.activate();
        QAction *lock = window.menuAction(QStringLiteral("yxtsd"));
        if (!lock || !lock->isEnabled()) {
            std::fputs("no enabled 系统锁定 in the menu\n", stderr);
            std::_Exit(71);
        }
        lock->trigger();
    } else if (where == QLatin1String("switch")) {
        whenModal(QStringLiteral("qm_option"), [file, user, password](QWidget &options) {
            // "新帐套已选择，请重新登录！！", then the lock screen.
            auto *told = new QTimer(QCoreApplication::instance());
            QObject::connect(told, &QTimer::timeout, [told] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    told->stop();
                    std::fprintf(stderr, "message box: %s\n", qPrintable(box->text()));
                    box->accept();
                }
            });
            told->start(20);
            whenModal(QStringLiteral("frmLogin"),
                      [user, password](QWidget &login) { signInAndAskToEnd(login, user, password); });
            options.findChild<QLineEdit *>(QStringLiteral("Text"))->setText(file);
            options.findChild<QPushButton *>(QStringLiteral("Command2"))->click();
        });
        shell::FormRegistry::instance().open(QStringLiteral("qm_option"));
    } else if (where == QLatin1String("wait")) {
        shell::load_ts wait;
        wait.show();
        shell::run_in_background([] {
            askToEnd();
            QThread::msleep(300);
        });
    } else {
        std::fprintf(stderr, "unknown place to end at: %s\n", qPrintable(where));
        std::_Exit(64);
    }
}

// Where the work is held.
enum class Gate { None, ListRest, Generation, BackupCopy, DropLines };
std::atomic<Gate> g_gate{Gate::None};
std::atomic<bool> g_held{false};

bool offTheWindowsThread()
{
    return QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread();
}

// Once: says so, then holds the calling thread until the program is asked to
// end (a wide guard keeps a broken run from hanging).
void holdUntilAskedToEnd()
{
    if (g_held.exchange(true))
        return;
    std::fputs("gate\n", stdout);
    std::fflush(stdout);
    const QDeadlineTimer guard(60000);
    while (!platform::end_requested() && !guard.hasExpired())
        QThread::msleep(5);
}

// The pages a connection has read from its files.
int pagesRead(sqlite3_stmt *statement)
{
    int read = 0, highest = 0;
    sqlite3_db_status(sqlite3_db_handle(statement), SQLITE_DBSTATUS_CACHE_MISS, &read, &highest, 0);
    return read;
}

int onStatementEvent(unsigned type, void *, void *statement, void *text)
{
    // The DROP held, and the pages it has read when let go.
    thread_local const void *drop = nullptr;
    thread_local int readBefore = 0;
    if (type == SQLITE_TRACE_STMT) {
        const char *sql = static_cast<const char *>(text);
        if (g_gate == Gate::DropLines && offTheWindowsThread() && std::strncmp(sql, "DROP TABLE c_xs", 15) == 0
            && (sql[15] == '\0' || sql[15] == ';' || sql[15] == ' ')) {
            holdUntilAskedToEnd();
            drop = statement;
            readBefore = pagesRead(static_cast<sqlite3_stmt *>(statement));
        }
        return 0;
    }
    if (type == SQLITE_TRACE_PROFILE) {
        if (statement == drop) {
            drop = nullptr;
            std::fprintf(stderr, "drop read %d pages\n", pagesRead(static_cast<sqlite3_stmt *>(statement)) - readBefore);
        }
        return 0;
    }
    // Rows of one statement on a thread of work, counted as they come.
    thread_local const void *counted = nullptr;
    thread_local int rows = 0;
    if (type != SQLITE_TRACE_ROW || g_gate != Gate::ListRest || !offTheWindowsThread())
        return 0;
    if (statement != counted) {
        counted = statement;
        rows = 0;
    }
    if (++rows == 6000)
        holdUntilAskedToEnd();
    return 0;
}

void onChange(void *, int, const char *, const char *table, sqlite3_int64)
{
    if (g_gate == Gate::Generation && offTheWindowsThread() && std::strcmp(table, "qm_jxc") == 0)
        holdUntilAskedToEnd();
}

// Every SQLite handle the program opens, the driver's and its own.
int watchHandle(sqlite3 *handle, const char **, const struct sqlite3_api_routines *)
{
    const char *file = sqlite3_db_filename(handle, "main");
    if (g_gate == Gate::BackupCopy && file && std::strstr(file, ".partial-") && offTheWindowsThread())
        holdUntilAskedToEnd();
    sqlite3_trace_v2(handle, SQLITE_TRACE_ROW | SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, onStatementEvent, nullptr);
    sqlite3_update_hook(handle, onChange, nullptr);
    return SQLITE_OK;
}

// The program's prompt, with the save dialog answered by FILE and every
// question by 是 until the program is asked to end.
class GatePrompt : public platform::QtPrompt {
public:
    explicit GatePrompt(QString file) : m_file(std::move(file)) {}
    platform::Answer message(const QString &text, const QString &title, platform::Icon icon,
                             platform::Buttons buttons) override
    {
        if (!platform::end_requested() && (buttons == platform::Buttons::YesNo || buttons == platform::Buttons::YesNoDefaultNo))
            return platform::Answer::Yes;
        return QtPrompt::message(text, title, icon, buttons);
    }
    QString saveFile(const platform::FileDialogRequest &) override { return m_file; }

private:
    QString m_file;
};

[[noreturn]] void missing(const char *what, const char *form)
{
    std::fprintf(stderr, "no %s on %s\n", what, form);
    std::_Exit(71);
}

// The window `form`, opened as its menu item opens it (once: it is modeless).
QWidget &opened(const char *form)
{
    QWidget *window = shell::FormRegistry::instance().open(QString::fromLatin1(form));
    if (!window)
        missing("window", form);
    return *window;
}

template <typename T>
T &childOf(const char *form, const char *name)
{
    T *child = opened(form).findChild<T *>(QString::fromLatin1(name));
    if (!child)
        missing(name, form);
    return *child;
}

QAction &actionOf(const char *form, const QString &text)
{
    for (QAction *action : opened(form).findChildren<QAction *>())
        if (action->text() == text)
            return *action;
    missing("action", form);
}

// Drives the program to WHERE, where its work is held.
void startHeldWork(const QString &where, const QString &file)
{
    g_boxesExpected = true;
    platform::setPrompt(std::make_unique<GatePrompt>(file));
    if (where == QLatin1String("export")) {
        g_gate = Gate::ListRest;
        actionOf("c_rkd_cx", QStringLiteral("导出")).trigger();
    } else if (where == QLatin1String("generate")) {
        g_gate = Gate::Generation;
        childOf<QPushButton>("qm_jxc_", "Command1").click();
    } else if (where == QLatin1String("backup")) {
        g_gate = Gate::BackupCopy;
        childOf<QLineEdit>("b_backup", "Text2").setText(file);
        childOf<QPushButton>("b_backup", "Command3").click();
    } else if (where == QLatin1String("print") || where == QLatin1String("handover")) {
        // The print server holds the print: the look-up waits for its
        // answer, or the hand-over for its.
        const QString step = where == QLatin1String("print") ? QStringLiteral("正在查找打印机") : QStringLiteral("正在送往打印机");
        auto *watch = new QTimer(QCoreApplication::instance());
        QObject::connect(watch, &QTimer::timeout, [watch, step] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QProgressDialog *>(w);
                    d && d->objectName() == QLatin1String("PrintProgress") && d->isVisible()
                    && d->labelText().startsWith(step)) {
                    watch->stop();
                    std::fputs("gate\n", stdout);
                    std::fflush(stdout);
                    return;
                }
        });
        watch->start(20);
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            platform::FlexGrid grid;
            grid.setRows(200);
            grid.setCols(3);
            for (int r = 0; r < 200; ++r)
                for (int c = 0; c < 3; ++c)
                    grid.setTextMatrix(r, c, QStringLiteral("行%1").arg(r));
            const bool printed = output::print_grid(grid, QStringLiteral("held print"));
            std::fprintf(stderr, "printed: %d\n", int(printed));
        });
    } else {
        std::fprintf(stderr, "unknown work to hold: %s\n", qPrintable(where));
        std::_Exit(64);
    }
}

// Runs `step` from the window's own loop, as a click would, never inside the
// wait of a statement still under way.
void whenIdle(const std::function<void()> &step)
{
    if (shell::work_under_way()) {
        QTimer::singleShot(10, QCoreApplication::instance(), [step] { whenIdle(step); });
        return;
    }
    step();
}

void sayReady()
{
    g_boxesExpected = true;
    whenIdle([] {
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
    });
}

// Ready once what the start said has been answered: a box the start shows
// over the main window is up before the main window's steps run.
void readyWhenNoBox()
{
    // What past runs left is told after the settler's first round.
    if (QApplication::activeModalWidget() || ledger::settler_rounds() == 0 || ledger::next_telling(shell::app().mainConnection())) {
        QTimer::singleShot(10, QCoreApplication::instance(), [] { readyWhenNoBox(); });
        return;
    }
    sayReady();
}

// Once ready, a save on the main connection as a window makes it when a line
// comes on standard input.
// With `order`, the save is a purchase order's; `then` runs after its outcome.
void saveOnGo(bool order, const std::function<void()> &then = {}, void (*ready)() = sayReady)
{
    auto *line = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(line, &QSocketNotifier::activated, [line, order, then] {
        line->setEnabled(false);
        char buffer[64];
        [[maybe_unused]] const auto n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        whenIdle([order, then] {
            std::fputs("saving\n", stderr);
            std::fflush(stderr);
            db::Connection &conn = shell::app().mainConnection();
            db::Outcome outcome;
            if (order) {
                purchasing::OrderEntry e = purchasing::new_entry(QDate(2026, 3, 5));
                for (int box : purchasing::kRequiredBoxes)
                    e.text[box] = QStringLiteral("1");
                outcome = purchasing::save_order(conn, e);
            } else {
                outcome = masterdata::add_warehouse(conn, QStringLiteral("北仓"), QStringLiteral("1"));
            }
            std::fprintf(stderr, "outcome: %s\n", qPrintable(outcome.text));
            if (then)
                then();
        });
    });
    ready();
}

// 退出 on the main window's toolbar.
void leaveThroughExit(shell::frmmain &window)
{
    QAction *exit = window.toolAction(QStringLiteral("exit"));
    if (!exit || !exit->isEnabled()) {
        std::fputs("no enabled 退出 on the toolbar\n", stderr);
        std::_Exit(71);
    }
    exit->trigger();
}

// The text of the message box the program has up: a plain one, or one whose
// long text scrolls.
std::optional<QString> boxText(QWidget *modal)
{
    if (auto *box = qobject_cast<QMessageBox *>(modal))
        return box->text();
    if (modal && modal->objectName() == QLatin1String("LongMessage"))
        if (auto *field = modal->findChild<QPlainTextEdit *>())
            return field->toPlainText();
    return std::nullopt;
}

// From the application object's birth, before the program shows anything.
void answerBoxes()
{
    if (!g_answerBoxes)
        return;
    auto *watch = new QTimer(QCoreApplication::instance());
    QObject::connect(watch, &QTimer::timeout, [watch] {
        QWidget *modal = QApplication::activeModalWidget();
        const std::optional<QString> text = boxText(modal);
        if (!text)
            return;
        // A box that must be read is answered by its button, once it takes it.
        QPushButton *read = modal->property("mustRead").toBool() ? modal->findChild<QPushButton *>() : nullptr;
        if (modal->property("mustRead").toBool() && (!read || !read->isEnabled())) {
            // A long one takes its button once its end has been shown, as a clerk reads it.
            if (auto *field = modal->findChild<QPlainTextEdit *>())
                QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
            return;
        }
        std::fprintf(stderr, "message box: %s\n", qPrintable(*text));
        if (g_endAtBox) {
            // Asked to end while the box is up, as a desk that is shut down.
            watch->stop();
            askToEnd();
            return;
        }
        if (read)
            read->click();
        else
            static_cast<QDialog *>(modal)->accept();
    });
    watch->start(100);
}
Q_COREAPP_STARTUP_FUNCTION(answerBoxes)

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && (QByteArray(argv[1]) == "start" || QByteArray(argv[1]) == "start-end-at-box"
                      || QByteArray(argv[1]) == "start-gate-drop")) {
        g_answerBoxes = true;
        g_endAtBox = QByteArray(argv[1]) == "start-end-at-box";
        if (QByteArray(argv[1]) == "start-gate-drop") {
            g_gate = Gate::DropLines;
            sqlite3_auto_extension(reinterpret_cast<void (*)()>(watchHandle));
        }
        app::ProgramSteps steps;
        steps.signIn = [](shell::frmLogin &) {
            std::fputs("the sign-in was shown\n", stderr);
            std::_Exit(72);
        };
        return app::run_program(argc, argv, steps);
    }
    if (argc < 3) {
        std::fputs("usage: trevanta_probe USER PASSWORD [term | term-at WHERE [FILE] | gate WHERE [FILE] | ready | "
                   "save-on-go | order-on-go | save-then-exit | answer-ready] | trevanta_probe start\n",
                   stderr);
        return 64;
    }
    const QString user = QString::fromLocal8Bit(argv[1]);
    const QString password = QString::fromLocal8Bit(argv[2]);
    const QByteArray how = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    const bool fromOutside = how == "term";
    // What the program says at its start is answered and written out.
    if (how == "answer-ready" || how == "save-then-exit")
        g_answerBoxes = true;
    const bool endAtModal = argc > 4 && how == "term-at";
    const bool held = argc > 4 && how == "gate";
    const QString where = endAtModal || held ? QString::fromLocal8Bit(argv[4]) : QString();
    const QString file = argc > 5 ? QString::fromLocal8Bit(argv[5]) : QString();
    // Before any handle is opened.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(watchHandle));
    // Another computer's program, reaching the set through a mount of its
    // own, that renews its hold often and believes a record briefly.
    if (const QString computer = qEnvironmentVariable("TREVANTA_PROBE_COMPUTER"); !computer.isEmpty()) {
        db::claim_computer_for_tests({computer, QStringLiteral("machine-") + computer, QStringLiteral("boot-") + computer});
        db::set_hold_times_for_tests(100, 600);
    }

    app::ProgramSteps steps;
    steps.signIn = [&](shell::frmLogin &login) {
        // Anything modal that is not the sign-in dialog is a failure of the run.
        auto *watch = new QTimer(&login);
        QObject::connect(watch, &QTimer::timeout, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); box && !g_boxesExpected) {
                std::fprintf(stderr, "message box: %s\n", qPrintable(box->text()));
                std::_Exit(70);
            }
        });
        watch->start(100);
        if (where == QLatin1String("signin")) {
            signInAndAskToEnd(login, user, password);
            return;
        }
        QTest::keyClicks(login.findChild<QLineEdit *>(QStringLiteral("txtUserName")), user);
        QTest::keyClicks(login.findChild<QLineEdit *>(QStringLiteral("txtPassword")), password);
        QTest::mouseClick(login.findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::LeftButton);
    };
    steps.mainShown = [&](shell::frmmain &window) {
        if (endAtModal) {
            endAt(where, file, window, user, password);
            return;
        }
        if (held) {
            startHeldWork(where, file);
            return;
        }
        if (how == "ready") {
            sayReady();
            return;
        }
        if (how == "save-on-go" || how == "order-on-go") {
            saveOnGo(how == "order-on-go");
            return;
        }
        if (how == "save-then-exit") {
            // Ready once the settler has its own connection to the set.
            saveOnGo(false, [&window] { leaveThroughExit(window); }, readyWhenNoBox);
            return;
        }
        if (how == "answer-ready") {
            readyWhenNoBox();
            return;
        }
        if (fromOutside) {
            std::raise(SIGTERM);
            return;
        }
        leaveThroughExit(window);
    };
    return app::run_program(argc, argv, steps);
}
