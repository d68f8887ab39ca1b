#include "shell/savefate.h"

#include "db/connection.h"
#include "db/error.h"
#include "platform/endrequest.h"
#include "platform/paths.h"
#include "shell/writes.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>

namespace shell {

namespace {

// The account set a connection works in, without its login's password.
QString placeOf(const db::Connection &conn)
{
    const db::Connection::Place place = conn.place();
    if (place.backend == db::Backend::SQLite)
        return QStringLiteral("file:") + place.file;
    return QStringLiteral("server:%1:%2/%3").arg(place.host).arg(place.port).arg(place.database);
}

// The session's own name on the server, by which the look-up waits for a
// session that may still be at its COMMIT.
QString sessionOf(const db::Connection &conn)
{
    if (conn.backend() != db::Backend::PostgreSQL)
        return {};
    static const QRegularExpression name(QStringLiteral("application_name=([^;]+)"));
    return name.match(conn.database().connectOptions()).captured(1);
}

// Written whole or not at all (a file of its own, renamed over the record).
// `durable`: on the disk before the save goes on, so that a power cut at
// COMMIT leaves it; a save cut before its COMMIT stored nothing, and its
// record outlives the program's end without a flush to the disk.
void writeRecord(const QJsonObject &record, bool durable)
{
    const QByteArray text = QJsonDocument(record).toJson(QJsonDocument::Compact);
    if (durable) {
        QSaveFile file(unanswered_save_file());
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text);
            file.commit();
        }
        return;
    }
    const QString path = unanswered_save_file();
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const bool written = file.write(text) == text.size();
    file.close();
    if (!written || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0)
        QFile::remove(part);
}

} // namespace

QString unanswered_save_file()
{
    return platform::config_dir() + QStringLiteral("/unanswered-save.json");
}

QString document_kind(const QString &failureText)
{
    static const QRegularExpression kind(QStringLiteral("^(\\S+?)没有能够保存"));
    return kind.match(failureText).captured(1);
}

UnansweredSave::UnansweredSave(QString kind) : m_kind(std::move(kind)) {}

UnansweredSave::~UnansweredSave()
{
    if (m_recorded && !platform::end_requested())
        QFile::remove(unanswered_save_file());
}

void UnansweredSave::starting(const db::Connection &conn)
{
    // A write inside a caller's transaction is part of the caller's save.
    if (m_kind.isEmpty() || !conn.isOpen() || conn.transactionDepth() != 0)
        return;
    m_place = placeOf(conn);
    m_started = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    m_recorded = true;
    write(false);
}

void UnansweredSave::begun(const db::Connection &conn)
{
    if (!m_recorded)
        return;
    m_mark = conn.saveMarkToWrite();
    m_session = sessionOf(conn);
}

void UnansweredSave::committing(const QString &document)
{
    if (!m_recorded || m_mark.isEmpty())
        return;
    m_document = document;
    write(true);
}

void UnansweredSave::write(bool withMark)
{
    QJsonObject record{{QStringLiteral("kind"), m_kind},
                       {QStringLiteral("place"), m_place},
                       {QStringLiteral("started"), m_started}};
    if (withMark) {
        record.insert(QStringLiteral("mark"), m_mark);
        record.insert(QStringLiteral("session"), m_session);
        record.insert(QStringLiteral("document"), m_document);
    }
    writeRecord(record, withMark);
}

db::Outcome last_save_fate(db::Connection &conn)
{
    const db::Outcome nothing = db::Outcome::done();
    QFile file(unanswered_save_file());
    if (!conn.isOpen() || !file.open(QIODevice::ReadOnly))
        return nothing;
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    const QString mark = record.value(QStringLiteral("mark")).toString();
    const QString kind = record.value(QStringLiteral("kind")).toString();
    if (kind.isEmpty()) {
        QFile::remove(unanswered_save_file()); // not a record this program wrote
        return nothing;
    }
    // Another set's save is told when that set is open again.
    if (record.value(QStringLiteral("place")).toString() != placeOf(conn))
        return nothing;
    bool saved = false;
    if (mark.isEmpty()) {
        // It never reached its COMMIT.
    } else if (conn.backend() == db::Backend::PostgreSQL) {
        // The session of the past run may still be at its COMMIT: it is
        // ended and waited for first, as after a COMMIT lost with the
        // connection.
        const db::Error lost = db::Error(db::Cause::CommitUnknown, QString())
                                   .withCommit(mark, record.value(QStringLiteral("session")).toString());
        db::Connection::CommitFate fate = db::Connection::CommitFate::Unknown;
        db::run_waiting([&] { fate = conn.lostCommitFate(lost, commit_lookup_ms()); });
        if (fate == db::Connection::CommitFate::Unknown)
            return nothing;
        saved = fate == db::Connection::CommitFate::Committed;
    } else {
        try {
            saved = conn.scalar(QStringLiteral("select count(*) from 保存标记 where 标记码 = ?"), {mark}).toInt() > 0;
        } catch (const db::Error &) {
            return nothing; // asked again at the next start
        }
    }
    QFile::remove(unanswered_save_file());
    const QString started = record.value(QStringLiteral("started")).toString();
    const QString which = QStringLiteral("上次退出时正在保存的%1（%2开始保存）").arg(kind, started);
    if (!saved)
        return db::Outcome::refused(which + QStringLiteral("没有保存，请重做。"), {}, platform::Icon::Warning);
    const QString document = record.value(QStringLiteral("document")).toString();
    return db::Outcome::done(which + QStringLiteral("已经保存")
                             + (document.isEmpty() ? QString() : QStringLiteral("（单据号 %1）").arg(document))
                             + QStringLiteral("，不要重做。"));
}

} // namespace shell
