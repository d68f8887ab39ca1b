#pragma once
// Message titles the sales windows use.
namespace sales {

inline constexpr const char *kTitleSystemBang = "系统提示！";
inline constexpr const char *kTitlePrompt = "提示！";
inline constexpr const char *kTitleSystem = "系统提示";

} // namespace sales
