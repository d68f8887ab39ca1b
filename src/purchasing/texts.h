#pragma once
// Text rules shared by the purchasing windows' engines.
#include <QString>

namespace purchasing {

// Boxes are trimmed of spaces only, so stored texts compare with what was typed.
inline QString trim_spaces(const QString &s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && s.at(from) == u' ')
        ++from;
    while (to > from && s.at(to - 1) == u' ')
        --to;
    return s.mid(from, to - from);
}

} // namespace purchasing
