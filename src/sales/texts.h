#pragma once
// Message titles and texts the sales windows share.
#include <QString>

namespace sales {

// A text constant as a QString.
inline QString u(const char *text)
{
    return QString::fromUtf8(text);
}

inline constexpr const char *kTitleSystemBang = "系统提示！";
inline constexpr const char *kTitlePrompt = "提示！";
inline constexpr const char *kTitleSystem = "系统提示";
// A line's stock card is not there (its number is the table's key).
inline constexpr const char *kCardNotUnique = "找管理员,库卡重复!";

} // namespace sales
