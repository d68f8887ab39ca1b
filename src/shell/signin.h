#pragma once
// The sign-in check of the login dialog, without the dialog: the login name
// and password as typed go in, the outcome and the new login context come out.
#include "shell/appstate.h"
#include "shell/passwords.h"

#include <QString>

namespace db {
class Connection;
}

namespace db {
class Error;
}

namespace shell {

enum class SignInOutcome {
    UnknownUser,     // no staff row with that login
    DuplicateUser,   // more than one
    WrongPassword,
    NoRights,        // password right, but not exactly one right-list row
    RightsReadFailed,
    SignedIn,
};

struct SignInResult {
    SignInOutcome outcome = SignInOutcome::UnknownUser;
    // Filled once the password matched (rights list only when SignedIn).
    LoginContext login;
};

// ID 7 -> "007"; 1000 and above keep all their digits.
QString format_user_number(qint64 id);

// Looks the trimmed name up (bound, so a quote is just part of a name), checks
// the typed password exactly as typed (a scrambled value that matches is replaced
// by its hash) and reads the user's right list. Changes no program-wide state.
SignInResult check_sign_in(db::Connection &conn, const QString &typedName, const QString &typedPassword);

// The same check in three steps, so that the window can run the password's
// hash off its own thread: the staff row (database), check_password (no
// database, any thread), then the rest (database).
struct SignInCandidate {
    // UnknownUser or DuplicateUser end the check; SignedIn means the row was
    // found once and the password is still to be checked.
    SignInOutcome outcome = SignInOutcome::UnknownUser;
    qint64 id = 0;
    QString stored; // 人员暗码 exactly as stored
    LoginContext login;
};
SignInCandidate find_sign_in(db::Connection &conn, const QString &typedName);
SignInResult finish_sign_in(db::Connection &conn, const SignInCandidate &candidate, const PasswordCheck &check);

// After a SignedIn result: replaces the login context and writes "登录系统" on conn.
void complete_sign_in(db::Connection &conn, const LoginContext &login);
// What a sign-in says when its "登录系统" record could not be written: the
// user is signed in; the record is missing, and why (another program or
// computer held the set's lock past the wait, a full disk, the database's
// words). Nothing of the sign-in was lost, so it never says "这次没有保存".
QString unrecorded_sign_in_text(const db::Connection &conn, const db::Error &failure);

} // namespace shell
