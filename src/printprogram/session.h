#pragma once
// The print program's state: its one connection and the organisation and
// user names of the print request, set by the window's opening.
#include "db/connection.h"

#include <QString>

namespace docjet {

struct Session {
    db::Connection sqlca;
    QString ls_dw; // organisation name, for the headings
    QString ls_ry; // user name, for the maker line

    void reset();
};

Session &session();

// Opens the connection to the data source named by the request, with the
// login of the program's main connection setting. A name that would add
// parts of its own to the connection string is refused. Throws db::Error.
void connect_data_source(db::Connection &conn, const QString &dataSource);

} // namespace docjet
