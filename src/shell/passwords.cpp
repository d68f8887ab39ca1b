/*
 * Hashes and checks passwords with libsodium, and moves matching scrambled values over to hashes.
 * A sign-in first runs check_password, which does the slow work without a connection, then
 * accept_password, which turns the result into true, false or an exception and stores the
 * replacement hash. Access codes from the settings use the same hashing but do not accept the
 * scrambled form.
 */
#include "shell/passwords.h"

#include "db/connection.h"
#include "db/error.h"
#include "platform/settings.h"
#include "shell/scrambler.h"

#include <sodium.h>

namespace shell {

namespace {

void initSodium()
{
    // sodium_init returns 1 when the library is already initialised, hence the test for >= 0. The
    // static is set once, even with several threads calling, and a failure is remembered: later
    // calls throw too.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw db::Error(QStringLiteral("密码模块初始化失败。"));
}

} // namespace

bool minimum_hash_limits()
{
    return platform::config_value(QStringLiteral("passwords/hash_limits")) == QLatin1String("minimum");
}

// The result carries its salt and limits, so checking it needs no setting and older hashes still
// match after the limits change. Hashing the same password twice gives different texts; compare
// through match_password, not with ==.
QString hash_password(const QString &plain)
{
    initSodium();
    const QByteArray utf8 = plain.toUtf8();
    const bool minimum = minimum_hash_limits();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()),
                          minimum ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          minimum ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw db::Error(QStringLiteral("内存不足，无法保存密码。"));
    return QString::fromLatin1(out);
}

bool is_password_hash(const QString &stored)
{
    // The prefix is shared by the Argon2i and Argon2id forms.
    return stored.startsWith(QLatin1String("$argon2"));
}

PasswordMatch match_password(const QString &stored, const QString &typed)
{
    if (stored.isEmpty())
        return PasswordMatch::No;
    if (is_password_hash(stored)) {
        initSodium();
        const QByteArray hash = stored.toLatin1();
        const QByteArray utf8 = typed.toUtf8();
        return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size())) == 0
                   ? PasswordMatch::Yes
                   : PasswordMatch::No;
    }
    // Older rows: the stored text unscrambled and trimmed, the typed one as typed.
    return unscramble_text(K_pwd(), stored).trimmed() == typed ? PasswordMatch::YesScrambled : PasswordMatch::No;
}

bool set_password(db::Connection &conn, qint64 staffId, const QString &plain)
{
    return conn.execute(QStringLiteral("update t_rybm set 人员暗码=? where ID=?"), {hash_password(plain), staffId}) > 0;
}

PasswordCheck check_password(const QString &stored, const QString &typed)
{
    PasswordCheck check;
    try {
        check.match = match_password(stored, typed);
    } catch (const db::Error &e) {
        check.failure = e.text();
        return check;
    }
    // Just a matched scrambled value costs a second hashing. If that fails, rehash stays empty and
    // the match still counts.
    if (check.match == PasswordMatch::YesScrambled) {
        try {
            check.rehash = hash_password(typed);
        } catch (const db::Error &) {
            // The password was right; the hash waits for a later sign-in.
        }
    }
    return check;
}

bool accept_password(db::Connection &conn, qint64 staffId, const PasswordCheck &check)
{
    // Must come before the switch: after a failed check match still has its default No, which
    // would pass for a wrong password.
    if (!check.failure.isEmpty())
        throw db::Error(check.failure);
    switch (check.match) {
    case PasswordMatch::No:
        return false;
    case PasswordMatch::Yes:
        return true;
    case PasswordMatch::YesScrambled:
        try {
            if (!check.rehash.isEmpty())
                conn.execute(QStringLiteral("update t_rybm set 人员暗码=? where ID=?"), {check.rehash, staffId});
        } catch (const db::Error &) {
            // The password was right; the hash waits for a sign-in that can write.
        }
        return true;
    }
    return false;
}

bool verify_password(db::Connection &conn, qint64 staffId, const QString &stored, const QString &typed)
{
    return accept_password(conn, staffId, check_password(stored, typed));
}

bool access_code_matches(const QString &key, const QString &typed)
{
    const QString stored = platform::desk_value(key);
    // A value that is not a hash is refused before match_password is asked, so a code written
    // readably into the settings does not match.
    return is_password_hash(stored) && match_password(stored, typed) == PasswordMatch::Yes;
}

bool set_access_code(const QString &key, const QString &code)
{
    return platform::set_desk_value(key, hash_password(code));
}

} // namespace shell
