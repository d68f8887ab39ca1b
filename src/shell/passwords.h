#pragma once
// Staff passwords (t_rybm.人员暗码) are stored as salted hashes. Rows of an
// older account set still hold the scrambled form; such a value is accepted
// once at sign-in and replaced by a hash.
#include <QString>

namespace db {
class Connection;
}

namespace shell {

// The work a new hash costs is libsodium's interactive Argon2id limits. The
// setting passwords/hash_limits = "minimum" lowers it to the smallest limits
// for test runs; the shipped defaults say "interactive", and any other value
// counts as interactive, so no configuration makes hashes cheaper by mistake.
QString hash_password(const QString &plain);
// Whether the setting asks for the minimum limits.
bool minimum_hash_limits();
bool is_password_hash(const QString &stored);

enum class PasswordMatch { No, Yes, YesScrambled };
// A null or empty stored value matches nothing: an account without a
// password cannot be signed in to.
PasswordMatch match_password(const QString &stored, const QString &typed);

// Stores a new password for the staff row; false when there is no such row.
bool set_password(db::Connection &conn, qint64 staffId, const QString &plain);

// The costly half of the sign-in check, which touches no database and so may
// run off the window thread; it never throws. The match, and for a scrambled
// value that matched, the hash that replaces it.
struct PasswordCheck {
    PasswordMatch match = PasswordMatch::No;
    QString rehash;  // YesScrambled: the new stored value; empty when it could not be made
    QString failure; // the password module's words when it could not check at all
};
PasswordCheck check_password(const QString &stored, const QString &typed);

// The other half: true when the password was right; a scrambled value that
// matched is replaced by its hash on the connection when the row can be
// written. A check that failed raises its words as db::Error.
bool accept_password(db::Connection &conn, qint64 staffId, const PasswordCheck &check);

// Both halves in one call.
bool verify_password(db::Connection &conn, qint64 staffId, const QString &stored, const QString &typed);

// The access codes of the settings (access/rights_save_code,
// access/price_override_code) are stored as hashes of hash_password, in the
// program folder's defaults.ini only, so that no user's own configuration can
// choose one. A missing value, or one that is not such a hash, matches nothing.
bool access_code_matches(const QString &key, const QString &typed);
// Stores the hash of a new code; false when defaults.ini could not be written.
bool set_access_code(const QString &key, const QString &code);
// The codes there are: every key access_code_matches is asked about.
inline constexpr const char *kRightsSaveCode = "access/rights_save_code";
inline constexpr const char *kPriceOverrideCode = "access/price_override_code";

} // namespace shell
