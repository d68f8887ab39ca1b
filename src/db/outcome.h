#pragma once
// What an engine write tells its window. Engines never open a message box:
// they roll back on failure and return one of these; the window shows it
// after the transaction has ended (shell::kit::show_outcome).
#include "platform/prompt.h"

#include <QString>
#include <QVariant>
#include <utility>

namespace db {

struct Outcome {
    enum class Kind {
        Done,     // the write happened
        Refused,  // a rule or an input stopped it before anything was written
        NotFound, // the row to change or delete is not (or no longer) there
        Failed,   // the database refused a step; everything was rolled back
    };

    Kind kind = Kind::Done;
    QString text;  // what the user reads; empty means nothing to show
    QString title; // empty: the program's title
    platform::Icon icon = platform::Icon::Information;
    QString dbWords; // the database layer's own words on Failed, shown after the text
    QString driverWords; // every word of the failure, the driver's included: for the log, never shown
    QVariant value;  // what the write produced (a document number, a new code), when asked for
    QString document; // the number of the document the write stores, for the answer to a lost COMMIT

    bool ok() const { return kind == Kind::Done; }
    explicit operator bool() const { return ok(); }

    static Outcome done(QString text = {}, QString title = {}, platform::Icon icon = platform::Icon::Information)
    {
        return {Kind::Done, std::move(text), std::move(title), icon, {}, {}, {}, {}};
    }
    static Outcome refused(QString text, QString title = {}, platform::Icon icon = platform::Icon::Information)
    {
        return {Kind::Refused, std::move(text), std::move(title), icon, {}, {}, {}, {}};
    }
    static Outcome notFound(QString text, QString title = {}, platform::Icon icon = platform::Icon::Information)
    {
        return {Kind::NotFound, std::move(text), std::move(title), icon, {}, {}, {}, {}};
    }
    static Outcome failed(QString text, QString dbWords, QString title = {},
                          platform::Icon icon = platform::Icon::Critical)
    {
        return {Kind::Failed, std::move(text), std::move(title), icon, std::move(dbWords), {}, {}, {}};
    }
    // The failure's words for the log (db::Error::logged).
    Outcome &logging(QString words)
    {
        driverWords = std::move(words);
        return *this;
    }
    Outcome &with(QVariant produced)
    {
        value = std::move(produced);
        return *this;
    }
    // The write stores document `number` and hands it back as its value.
    Outcome &numbered(const QString &number)
    {
        document = number;
        value = number;
        return *this;
    }
};

} // namespace db
