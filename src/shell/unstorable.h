#pragma once
// A value the program's own checks refuse to store (common::out_of_range_text,
// common::too_long_text): no window's description words the refusal, so
// every window tells it alike, under one title.
#include "db/outcome.h"

namespace shell {

inline db::Outcome unstorable(QString text)
{
    return db::Outcome::refused(std::move(text), QStringLiteral("系统提示！"), platform::Icon::Information);
}

} // namespace shell
