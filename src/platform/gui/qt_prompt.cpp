/*
 * Asks the clerk through Qt's modal dialogs and turns the results into the program's own answer
 * types. Each QtPrompt method checks end_requested() first and, when the program is ending,
 * returns at once without opening anything. message() and mustRead() choose their box alike: a
 * text above kBoxLines goes to scrollingMessage(), a shorter one to a QMessageBox; mustRead() also
 * hands the box to guard_reading() before it runs. Answers of message() pass through answerOf(),
 * which also settles boxes closed without a button. qt_file_filter() rewrites the program's filter
 * strings for the two file dialogs.
 */
#include "platform/gui/qt_prompt.h"

#include "platform/endrequest.h"
#include "platform/gui/readguard.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace platform {

namespace {

// Null when no window of the program is active; the dialog then has no parent.
QWidget *dialogParent()
{
    return QApplication::activeWindow();
}

QString titleOrApp(const QString &title)
{
    return title.isEmpty() ? QString::fromUtf8(kAppTitle) : title;
}

QMessageBox::Icon qtIcon(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons qtButtons(Buttons buttons)
{
    switch (buttons) {
    case Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo:
    case Buttons::YesNoDefaultNo: return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case Buttons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case Buttons::Ok: break;
    }
    return QMessageBox::Ok;
}

// QMessageBox and QDialogButtonBox number their standard buttons alike, so both kinds of box pass
// their value here. NoButton falls through to the second switch: a closed YesNoCancel gives
// Cancel, a closed YesNo gives No.
Answer answerOf(int clicked, Buttons buttons)
{
    switch (clicked) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Ignore: return Answer::Ignore;
    default: break;
    }
    // Closed without a button: the box's window closed, or the program is
    // ending and every event loop returned. The answer that starts nothing.
    switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoDefaultNo: return Answer::No;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    case Buttons::OkCancel:
    case Buttons::YesNoCancel:
    case Buttons::RetryCancel: break;
    }
    return Answer::Cancel;
}

// "/data" with "a.txt" gives "/data/a.txt". QDir::filePath() leaves an absolute default name as it
// is, so the directory then plays no part.
QString startPath(const FileDialogRequest &request)
{
    if (request.defaultName.isEmpty())
        return request.initialDir;
    if (request.initialDir.isEmpty())
        return request.defaultName;
    return QDir(request.initialDir).filePath(request.defaultName);
}

// Where the clerk was before a box, given back when it goes: not every
// window system hands the focus back to the window under a closed box.
class FocusBack {
public:
    // Must be built before the box, while the focus is still where the clerk left it.
    FocusBack() : m_was(QApplication::focusWidget()) {}
    ~FocusBack()
    {
        // Another modal window still open keeps the focus, and a widget hidden or deleted
        // meanwhile gets nothing.
        if (!m_was || !m_was->isVisible() || QApplication::activeModalWidget())
            return;
        m_was->activateWindow();
        m_was->setFocus(Qt::OtherFocusReason);
    }
    FocusBack(const FocusBack &) = delete;
    FocusBack &operator=(const FocusBack &) = delete;

private:
    // Turns null if the widget is deleted while the box runs its event loop.
    QPointer<QWidget> m_was;
};

// More lines than a box shows on any screen: a list of three hundred renames
// would make it taller than the screen.
constexpr int kBoxLines = 20;
constexpr int kLineCharacters = 60;

// An estimate by character count, not by font: a line counts 1 plus one for each full 60
// characters, so 130 characters count 1 + 130 / 60 = 3 and an empty line counts 1.
int shownLines(const QString &text)
{
    int lines = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        lines += 1 + int(line.size()) / kLineCharacters;
    return lines;
}

// The same box with the text in a scrolling field of a bounded height;
// `made` sees the box and its buttons before it shows.
Answer scrollingMessage(const QString &text, const QString &title, Icon icon, Buttons buttons,
                        const std::function<void(QDialog &, QDialogButtonBox &)> &made = {})
{
    QDialog box(dialogParent());
    box.setObjectName(QStringLiteral("LongMessage"));
    box.setWindowTitle(titleOrApp(title));
    auto *layout = new QVBoxLayout(&box);
    auto *row = new QHBoxLayout;
    if (icon != Icon::None) {
        auto *picture = new QLabel(&box);
        const QStyle::StandardPixmap pixmaps[] = {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion,
                                                  QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical};
        const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
        // The index holds only while Icon counts Information, Question, Warning and Critical from
        // 1 in this order; a new icon needs its pixmap in the table.
        picture->setPixmap(box.style()->standardIcon(pixmaps[int(icon) - 1], nullptr, &box).pixmap(size, size));
        picture->setAlignment(Qt::AlignTop);
        row->addWidget(picture);
    }
    auto *field = new QPlainTextEdit(&box);
    field->setReadOnly(true);
    field->setPlainText(text);
    field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    const QFontMetrics metrics(field->font());
    const QRect screen = (box.screen() ? box.screen() : QGuiApplication::primaryScreen())->availableGeometry();
    // A line that fits the widest box is never broken (a value a clerk must
    // copy is read whole) and the box widens to it; a longer one wraps.
    const int widest = screen.width() * 3 / 4 - 40;
    // The least width is half of 60 full-width characters: at 16 pixels each, 960 / 2 = 480. Lines
    // that may stay unbroken raise it below.
    int whole = metrics.horizontalAdvance(QString(kLineCharacters, QChar(0x4E00))) / 2;
    QTextCursor cursor(field->document());
    for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next()) {
        const int width = metrics.horizontalAdvance(block.text());
        // On a screen 1920 wide, widest is 1920 * 3 / 4 - 40 = 1400. A line of 1300 widens the
        // field to 1340; one of 1500 is left to wrap and does not count towards the width.
        if (width > widest)
            continue;
        whole = std::max(whole, width);
        QTextBlockFormat format = block.blockFormat();
        format.setNonBreakableLines(true);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    field->setMinimumWidth(std::min(whole + 40, screen.width() * 3 / 4));
    // With a line spacing of 20 on a screen 1080 high this is min(412, 540) = 412; the rest of the
    // text scrolls.
    field->setMinimumHeight(std::min(metrics.lineSpacing() * kBoxLines + 12, screen.height() / 2));
    row->addWidget(field);
    layout->addLayout(row);
    auto *choices = new QDialogButtonBox(QDialogButtonBox::StandardButtons(int(qtButtons(buttons))), &box);
    layout->addWidget(choices);
    // Stays NoButton when the box is closed by Esc or its frame, which answerOf() then settles.
    int clicked = QMessageBox::NoButton;
    // The lambda holds references to locals, which works because exec() runs and returns inside
    // this function.
    QObject::connect(choices, &QDialogButtonBox::clicked, &box, [&](QAbstractButton *b) {
        clicked = int(choices->standardButton(b));
        box.accept();
    });
    // YesNoDefaultNo puts Enter on No; the other sets take the first button the box lists.
    const QDialogButtonBox::StandardButton first =
        buttons == Buttons::YesNoDefaultNo ? QDialogButtonBox::No : choices->standardButton(choices->buttons().value(0));
    if (QPushButton *b = choices->button(first))
        b->setDefault(true);
    choices->setFocus();
    // Runs after the default button and the focus are set, so that it can undo both, as
    // guard_reading() does.
    if (made)
        made(box, *choices);
    box.exec();
    return answerOf(clicked, buttons);
}

} // namespace

// Reads the filter as pairs of description and patterns. "Pics (*.png)|*.png;*.jpg" gives "Pics
// (*.png) (*.png *.jpg)": the label's list differs from the real one, so the real one is added
// behind it, where Qt looks.
QString qt_file_filter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        // A last description without a pattern part is kept as it stands, unless it is blank.
        if (i + 1 >= parts.size()) {
            if (!description.isEmpty())
                entries << description;
            break;
        }
        QStringList patterns;
        for (const QString &p : parts[i + 1].split(QLatin1Char(';'))) {
            if (!p.trimmed().isEmpty())
                patterns << p.trimmed();
        }
        if (patterns.isEmpty()) {
            entries << description;
            continue;
        }
        const QString wanted = QLatin1Char('(') + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
        // Qt reads the patterns from the label's last parentheses.
        static const QRegularExpression trailing(QStringLiteral("\\(([^()]*)\\)$"));
        static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
        const QRegularExpressionMatch shown = trailing.match(description);
        // When the label already lists the same patterns in the same order, they are replaced
        // rather than doubled: "Pics (*.png;*.jpg)" becomes "Pics (*.png *.jpg)", with spaces
        // between them.
        if (shown.hasMatch()) {
            const QStringList listed = shown.captured(1).split(separators, Qt::SkipEmptyParts);
            if (listed == patterns) {
                entries << description.left(shown.capturedStart()) + wanted;
                continue;
            }
        }
        entries << (description.isEmpty() ? wanted : description + QLatin1Char(' ') + wanted);
    }
    return entries.join(QStringLiteral(";;"));
}

Answer QtPrompt::message(const QString &text, const QString &title, Icon icon, Buttons buttons)
{
    // The program is ending: nobody is asked anything more.
    if (end_requested())
        return answerOf(QMessageBox::NoButton, buttons);
    // Declared before the box, so it is destroyed after it and finds the box already gone.
    const FocusBack back;
    if (shownLines(text) > kBoxLines)
        return scrollingMessage(text, title, icon, buttons);
    QMessageBox box(qtIcon(icon), titleOrApp(title), text, qtButtons(buttons), dialogParent());
    // Enter and Esc both answer No.
    if (buttons == Buttons::YesNoDefaultNo) {
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
    }
    return answerOf(box.exec(), buttons);
}

// The guard calls `read` at the click on the button, not after exec() returns. When the program is
// ending, or the box goes without that click, it is not called.
void QtPrompt::mustRead(const QString &text, const QString &title, Icon icon, const std::function<void()> &read)
{
    if (end_requested())
        return;
    const FocusBack back;
    if (shownLines(text) > kBoxLines) {
        scrollingMessage(text, title, icon, Buttons::Ok, [&read](QDialog &box, QDialogButtonBox &choices) {
            auto *field = box.findChild<QPlainTextEdit *>();
            auto *said = new QLabel(&box);
            said->setObjectName(QStringLiteral("ReadFirst"));
            said->hide();
            // Index 1 puts the hint between the text row and the buttons. The cast relies on
            // scrollingMessage() giving the box a QVBoxLayout.
            static_cast<QBoxLayout *>(box.layout())->insertWidget(1, said);
            // The field is passed twice: as the text that holds the focus, and as the scrolled
            // view whose end must be shown before the button works.
            guard_reading(
                box, *choices.buttons().value(0), *field, field,
                [said](const QString &line) {
                    said->setText(line);
                    said->setVisible(!line.isEmpty());
                },
                read);
        });
        return;
    }
    QMessageBox box(qtIcon(icon), titleOrApp(title), text, QMessageBox::Ok, dialogParent());
    // The label is found by the object name Qt gives it. With no scrolled view, only the quiet
    // time holds the button back. The guard must be in place before exec(), because it acts on the
    // box's Show event.
    guard_reading(
        box, *box.button(QMessageBox::Ok), *box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label")), nullptr,
        [&box](const QString &line) { box.setInformativeText(line); }, read);
    box.exec();
}

// An accepted empty text comes back as an empty string; nullopt means cancelled or not asked.
std::optional<QString> QtPrompt::input(const QString &text, const QString &title, const QString &defaultText)
{
    if (end_requested())
        return std::nullopt;
    bool ok = false;
    const QString value = QInputDialog::getText(dialogParent(), titleOrApp(title), text,
                                                QLineEdit::Normal, defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QString> QtPrompt::secretInput(const QString &text, const QString &title)
{
    if (end_requested())
        return std::nullopt;
    bool ok = false;
    const QString value =
        QInputDialog::getText(dialogParent(), titleOrApp(title), text, QLineEdit::Password, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Cancelled and not asked both give an empty string, so a caller cannot tell them apart.
QString QtPrompt::openFile(const FileDialogRequest &request)
{
    if (end_requested())
        return {};
    return QFileDialog::getOpenFileName(dialogParent(), request.title, startPath(request),
                                        qt_file_filter(request.filter));
}

QString QtPrompt::saveFile(const FileDialogRequest &request)
{
    if (end_requested())
        return {};
    return QFileDialog::getSaveFileName(dialogParent(), request.title, startPath(request),
                                        qt_file_filter(request.filter));
}

std::optional<QColor> QtPrompt::chooseColor(const QColor &initial)
{
    if (end_requested())
        return std::nullopt;
    const QColor chosen = QColorDialog::getColor(initial, dialogParent());
    // A cancelled colour dialog returns an invalid colour.
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

std::optional<QString> QtPrompt::choosePrinter(const QStringList &printers, const QString &current)
{
    if (end_requested() || printers.isEmpty())
        return std::nullopt;
    // A current printer missing from the list gives -1, raised to 0 below, so the first one is
    // preselected. The list is not editable, so the result is one of `printers`.
    const qsizetype index = printers.indexOf(current);
    bool ok = false;
    const QString chosen = QInputDialog::getItem(dialogParent(), QString::fromUtf8(kAppTitle), QString(),
                                                 printers, int(qMax<qsizetype>(index, 0)), false, &ok);
    if (!ok)
        return std::nullopt;
    return chosen;
}

} // namespace platform
