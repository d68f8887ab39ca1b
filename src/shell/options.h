#pragma once
// Account sets as the options dialog and the new-account-set dialog handle
// them: which file is current, switching to another one, making a new one
// from the template, and the write-off minimum stock kept in the registry.
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>

#include <functional>

namespace shell {

// DBQ of data source vq under the root the OS family flag selects; empty when absent.
QString current_account_set_file(const QString &osFamily);

// Program folder + "/work/N" + year + month + day (no leading zeros) + ".dat".
QString proposed_account_set_path(const QDate &date);

// Makes the chosen account set current: the file must open as an account set
// before data source vq is rewritten and the main connection reopened on it.
// On any failure (db::Error) the previous account set stays named and open.
void switch_account_set(const QString &path);

// Whether a new account set can be made at that path; the reason when not
// (an existing file is never overwritten; a folder the start would refuse
// to open it from is said in the start's words, db::look_before_making).
QString new_account_set_problem(const QString &path);
// Runs the file work of a creation (the template's copy, the new set's
// password): straight away when empty; the window hands it to a worker.
using FileWork = std::function<void(const std::function<void()> &)>;
// Writes "新建帐套" into the current account set, copies the template to the
// path and reopens the main connection, also when the copy fails; db::Error
// carries the reason of a failure. The main connection is closed while
// `run` runs the copy.
void create_account_set_from_template(const QString &path, const QString &signedInName, const FileWork &run = {});

// The write-off minimum stock zl: the stored text, empty when absent.
QString write_off_minimum_text();
// Stores the number the text begins with (0 when none): "销卡库存最低量已保存！".
// A number out of the storable range is refused; a missing settings key, so
// that nothing could be stored, fails with "销卡库存最低量没有保存！".
db::Outcome save_write_off_minimum(const QString &text);

// The account-set list of the chooser: writes data source obn_sys for
// program folder + "/work/sys.mdb", reads its table sys_zt on the second
// connection and closes that connection again.
db::QueryRows account_set_list();
// DBQ of data source orbane, which the chooser writes and no connection uses.
QString chosen_account_set();
// Writes the path into the existing data source orbane.
void choose_account_set(const QString &path);

} // namespace shell
