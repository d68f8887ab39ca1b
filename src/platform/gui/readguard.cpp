#include "platform/gui/readguard.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>

namespace platform {

namespace {

// Keys that move through the text or copy it: they type nothing, so they
// reach the text and leave the quiet running.
bool readingKey(const QKeyEvent &key)
{
    if (key.matches(QKeySequence::Copy) || key.matches(QKeySequence::SelectAll))
        return true;
    if ((key.modifiers() & ~(Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier)) != 0)
        return false;
    switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: return true;
    default: return false;
    }
}

// A modifier's own press comes before every Alt+O and Ctrl+C: no typing.
bool modifierAlone(const QKeyEvent &key)
{
    switch (key.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta: return true;
    default: return false;
    }
}

bool altO(const QKeyEvent &key)
{
    return key.key() == Qt::Key_O && (key.modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
}

// Disabled until the box has been up kQuietMs with no key typed to it for as
// long (a typed key starts the quiet again) and, where the text scrolls, its
// end has been shown. Then it answers a click or Alt+O (two keys at once,
// which no clerk types while writing); every other key goes nowhere, Space
// and Enter included: the button never takes the focus and is no default.
// The focus stays on the text, where the reading keys work and a screen
// reader finds the text and the key. Alt+O too early is not taken as read:
// the box says to read first, and the next Alt+O once it may answers.
class ReadGuard : public QObject {
public:
    static constexpr int kQuietMs = 1000;

    ReadGuard(QDialog &box, QAbstractButton &button, QWidget &text, QPlainTextEdit *scrolled,
              const std::function<void(const QString &)> &tell, const std::function<void()> &read)
        : QObject(&box), m_box(box), m_button(button), m_text(text), m_field(scrolled), m_tell(tell)
    {
        box.setProperty("mustRead", true);
        button.setText(QStringLiteral("确定(&O)"));
        button.setEnabled(false);
        button.setFocusPolicy(Qt::NoFocus);
        if (auto *push = qobject_cast<QPushButton *>(&button)) {
            push->setAutoDefault(false);
            push->setDefault(false);
        }
        if (auto *label = qobject_cast<QLabel *>(&text))
            label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        else if (auto *field = qobject_cast<QPlainTextEdit *>(&text))
            field->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text.setFocusPolicy(Qt::StrongFocus);
        text.setAccessibleDescription(read_key_text());
        text.setFocus();
        // Every scroll of the view, by keys, wheel or bar (the field moves
        // its bar with the bar's signals blocked).
        if (m_field)
            connect(m_field, &QPlainTextEdit::updateRequest, this, [this] { maybeReady(); });
        m_quiet.setSingleShot(true);
        m_quiet.setInterval(kQuietMs);
        connect(&m_quiet, &QTimer::timeout, this, [this] { maybeReady(); });
        // Pressed, it was read: said at once, whatever keeps the box's loop
        // from returning.
        connect(&button, &QAbstractButton::clicked, this, [read] {
            if (read)
                read();
        });
        qApp->installEventFilter(this);
        m_quiet.start();
    }
    ~ReadGuard() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (watched == &m_box && type == QEvent::Show) {
            // The box's own showing may hand the focus elsewhere.
            QTimer::singleShot(0, this, [this] {
                m_text.setFocus(Qt::OtherFocusReason);
                m_laidOut = true;
                maybeReady();
            });
            return false;
        }
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || (widget != &m_box && !m_box.isAncestorOf(widget)))
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepted, a key is no shortcut of any window: it comes to the box
        // as a key press, and goes nowhere but where this lets it.
        if (type == QEvent::ShortcutOverride)
            key->accept();
        const bool toText = widget == &m_text && readingKey(*key);
        if (type != QEvent::KeyPress)
            return !toText || type == QEvent::ShortcutOverride;
        if (toText)
            return false;
        if (altO(*key)) {
            if (key->isAutoRepeat())
                return true;
            if (m_button.isEnabled())
                m_button.click();
            else
                tellReadFirst();
            return true;
        }
        if (!m_button.isEnabled() && !modifierAlone(*key)) {
            m_quietOver = false;
            m_quiet.start();
        }
        return true;
    }

private:
    bool endShown()
    {
        if (!m_field || m_endShown)
            return true;
        // Before its first layout a field shows nothing yet.
        const QWidget *view = m_field->viewport();
        const QTextCursor bottom = m_field->cursorForPosition(QPoint(1, view->height() - 2));
        m_endShown = m_laidOut && m_box.isVisible() && bottom.block() == m_field->document()->lastBlock();
        return m_endShown;
    }

    void maybeReady()
    {
        if (sender() == &m_quiet)
            m_quietOver = true;
        const bool end = endShown();
        if (m_button.isEnabled() || !m_quietOver || !end)
            return;
        m_button.setEnabled(true);
        if (m_told) {
            m_tell(QString());
            m_told = false;
        }
    }

    void tellReadFirst()
    {
        m_tell(read_first_text(!endShown()));
        m_told = true;
        QAccessibleEvent alert(&m_box, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }

    QDialog &m_box;
    QAbstractButton &m_button;
    QWidget &m_text;
    QPlainTextEdit *m_field;
    std::function<void(const QString &)> m_tell;
    QTimer m_quiet;
    bool m_quietOver = false;
    bool m_laidOut = false;
    bool m_endShown = false;
    bool m_told = false;
};

} // namespace

QString read_first_text(bool toTheEnd)
{
    return toTheEnd ? QStringLiteral("请先看完：用 PgDn 或 Ctrl+End 翻到最后，再按 Alt+O。")
                    : QStringLiteral("请先看完，再按 Alt+O。");
}

QString read_key_text()
{
    return QStringLiteral("看完后按 Alt+O 确定。");
}

void guard_reading(QDialog &box, QAbstractButton &button, QWidget &text, QPlainTextEdit *scrolled,
                   const std::function<void(const QString &)> &tell, const std::function<void()> &read)
{
    new ReadGuard(box, button, text, scrolled, tell, read);
}

} // namespace platform
