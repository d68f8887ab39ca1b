/*
 * Turns the width settings in x_sys into four numbers and a total code length for each scheme, and
 * stores them in the AppState it is given. Missing, duplicate and malformed settings all come back
 * as nullopt, which ends the load.
 */
#include "shell/codewidths.h"

#include "db/connection.h"
#include "db/recordset.h"
#include "shell/appstate.h"

namespace shell {

std::optional<std::array<qint16, 4>> parse_code_widths(const QString &content)
{
    const QString t = content.trimmed();
    if (t.size() != 7)
        return std::nullopt;
    std::array<qint16, 4> widths{};
    for (int k = 0; k < 4; ++k) {
        const QChar digit = t.at(2 * k);
        if (digit < QLatin1Char('0') || digit > QLatin1Char('9'))
            return std::nullopt;
        if (k < 3 && t.at(2 * k + 1) != QLatin1Char('.'))
            return std::nullopt;
        widths[k] = qint16(digit.unicode() - '0');
    }
    return widths;
}

namespace {

std::optional<std::array<qint16, 4>> read_setting(db::Connection &conn, const QString &item)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select 内容 from x_sys where 项目=?"), conn, db::Recordset::Lock::ReadOnly, {item});
    std::optional<std::array<qint16, 4>> widths;
    if (rs.recordCount() == 1)
        widths = parse_code_widths(rs.text(QStringLiteral("内容")));
    rs.close();
    return widths;
}

qint16 code_length(const std::array<qint16, 4> &w)
{
    return qint16(w[0] + w[1] + w[2] + w[3] + 3); // + the three dots
}

} // namespace

bool load_code_widths(db::Connection &conn, AppState &state)
{
    const QString user = QStringLiteral("用户");
    auto w = read_setting(conn, user);
    if (!w)
        return false;
    state.userClassWidths = *w;
    state.userClassCodeLength = code_length(*w);

    w = read_setting(conn, user);
    if (!w)
        return false;
    state.userClassWidths2 = *w;
    state.userClassCodeLength2 = code_length(*w);

    w = read_setting(conn, QStringLiteral("产品"));
    if (!w)
        return false;
    state.productWidths = *w;
    state.productCodeLength = code_length(*w);
    return true;
}

} // namespace shell
