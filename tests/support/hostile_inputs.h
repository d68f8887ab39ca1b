#pragma once
// Texts typed into search boxes to break them: characters that mean
// something to SQL or to LIKE, a NUL, and far more text than any box holds.
#include "common/textlimit.h"
#include "db/connection.h"
#include "db/like.h"
#include "db/upgrade/renamenotes.h"
#include "scripted_prompt.h"

#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <span>

namespace testsupport {

enum class Hostile { Quote, Percent, Underscore, Nul, TooLong };

struct HostileInput {
    Hostile kind;
    const char *what;
    QString text;
};

inline QList<HostileInput> hostile_inputs()
{
    return {
        {Hostile::Quote, "quote", QStringLiteral("'")},
        {Hostile::Percent, "percent", QStringLiteral("%")},
        {Hostile::Underscore, "underscore", QStringLiteral("_")},
        {Hostile::Nul, "NUL", QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")},
        {Hostile::TooLong, "20,000 characters", QString(20000, u'好')},
    };
}

// Characters neither database stores and reads back as typed, each with the
// bytes an older or imported set holds of it (a lone surrogate as SQLite
// would take it from a UTF-16 text; a server holds none, nor a NUL): every
// one of them is stored as U+FFFD inside a text (U+0085 at either end is a
// blank and is trimmed, as when typed).
struct UnstorableCharacter {
    const char *what;
    QString typed;
    QByteArray raw; // its UTF-8 bytes as a file may hold them
    bool onServer;  // a server can hold the raw bytes
};

inline QList<UnstorableCharacter> unstorable_characters()
{
    return {
        {"NUL", QString(QChar(u'\0')), QByteArray(1, '\0'), false},
        {"U+0001", QStringLiteral("\x01"), QByteArray("\x01"), true},
        {"U+001F", QStringLiteral("\x1F"), QByteArray("\x1F"), true},
        {"U+007F", QStringLiteral("\x7F"), QByteArray("\x7F"), true},
        {"U+0085", QString(QChar(0x85)), QByteArray("\xC2\x85"), true},
        {"U+009F", QString(QChar(0x9F)), QByteArray("\xC2\x9F"), true},
        {"U+FFFE", QString(QChar(0xFFFE)), QByteArray("\xEF\xBF\xBE"), true},
        {"U+FFFF", QString(QChar(0xFFFF)), QByteArray("\xEF\xBF\xBF"), true},
        {"lone surrogate", QString(QChar(0xD800)), QByteArray("\xED\xA0\x80"), false},
    };
}

// SQL of a text of exactly these UTF-8 bytes, as an older or imported set
// holds it (a bound text would be stored mended).
inline QString raw_text_sql(db::Backend backend, const QByteArray &utf8)
{
    const QString hex = QString::fromLatin1(utf8.toHex());
    return backend == db::Backend::PostgreSQL ? QStringLiteral("convert_from(decode('%1', 'hex'), 'UTF8')").arg(hex)
                                              : QStringLiteral("cast(X'%1' as text)").arg(hex);
}

// What an older mending noted of a value it renamed with its full-width mark
// ("clerk～2"), as that mending noted and told it: stored bytes `before`,
// the value `after` under upgrade "older", its line already in the audit log.
inline void note_older_rename(db::Connection &conn, int order, const QString &table, const QString &column,
                              const QString &what, const QByteArray &before, const QString &after)
{
    conn.execute(QStringLiteral("insert into 升级改名 (次序, 升级号, 表名, 列名, 原值, 旧值, 新值, 说明, 已记日志) "
                                "values (?, 'older', ?, ?, ?, ?, ?, ?, 1)"),
                 {order, table, column, QString::fromLatin1(before.toHex()), common::shown_unstorable(before), after,
                  db::rename_line(what, common::shown_unstorable(before), after)});
}

// A text put into a box as the clerk types or pastes it over what it holds,
// through the box's limit (shell::kit::limit_typing): setText would put it
// there whole, as the program puts a stored value.
inline void type_into(QLineEdit *box, const QString &text)
{
    box->selectAll();
    box->insert(text);
}

// What a search box must do with each hostile input: find exactly what
// holds the quote, % or _ (no message), and for a NUL or an over-long text
// either tell the message or find nothing and say nothing.
struct HostileExpected {
    QStringList quote, percent, underscore;
    const char *nul = nullptr;     // the message, or nullptr: nothing found, nothing said
    const char *tooLong = nullptr; // the same
};

// Checks what a box found and what its window said for one input.
inline void expect_hostile_handled(Hostile kind, const HostileExpected &e, const QStringList &found,
                                   const QStringList &said)
{
    switch (kind) {
    case Hostile::Quote:
    case Hostile::Percent:
    case Hostile::Underscore:
        EXPECT_EQ(found, kind == Hostile::Quote ? e.quote : kind == Hostile::Percent ? e.percent : e.underscore);
        EXPECT_EQ(said, QStringList{});
        break;
    case Hostile::Nul:
    case Hostile::TooLong: {
        const char *message = kind == Hostile::Nul ? e.nul : e.tooLong;
        if (message) {
            EXPECT_EQ(said, QStringList{QString::fromUtf8(message).arg(db::kSearchMaxLength)});
        } else {
            EXPECT_EQ(said, QStringList{});
            EXPECT_EQ(found, QStringList{});
        }
        break;
    }
    }
}

// The names a search put into a visible pick list: each entry up to its
// first "." ("名称.编码" or "名称").
inline QStringList shown_entries(const QListWidget *list)
{
    QStringList out;
    if (!list->isVisible())
        return out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text().section(QLatin1Char('.'), 0, 0);
    return out;
}

// The messages shown, less the ones a box tells as part of its work.
inline QStringList messages_besides(const ScriptedPrompt &prompt, const QStringList &besides)
{
    QStringList out;
    for (const auto &s : prompt.shown)
        if (s.kind == ScriptedPrompt::Shown::Message && !besides.contains(s.text))
            out << s.text;
    return out;
}

// A search box: how its window opens, how a text is searched in it (the
// names found), and what it must do.
struct HostileBox {
    const char *what;
    std::function<std::unique_ptr<QWidget>()> open;
    std::function<QStringList(QWidget &, const QString &)> search;
    HostileExpected expected;
};

// Opens each box's window and runs every hostile input through it; what
// the window told counts but for the messages besides.
inline void expect_hostile_boxes(std::span<const HostileBox> boxes, ScriptedPrompt &prompt,
                                 const QStringList &besides = {})
{
    for (const HostileBox &box : boxes) {
        SCOPED_TRACE(box.what);
        const std::unique_ptr<QWidget> w = box.open();
        w->show();
        for (const HostileInput &in : hostile_inputs()) {
            SCOPED_TRACE(in.what);
            prompt.shown.clear();
            const QStringList found = box.search(*w, in.text);
            expect_hostile_handled(in.kind, box.expected, found, messages_besides(prompt, besides));
        }
    }
}

} // namespace testsupport
