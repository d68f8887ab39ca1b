#pragma once
// The product's own texts and addresses, kept in one place for the main
// window, the help menu and the About box.

namespace shell {

inline constexpr const char *kProductName = "VQ Delmora企业经营管理软件";
inline constexpr const char *kProductLine = "〖商贸版〗";
inline constexpr const char *kVersionText = "Version 2.60";
inline constexpr const char *kSupportMail = "support@trevanta.example";
inline constexpr const char *kProductWeb = "https://www.trevanta.example/";
// The toolbar's 浏览器 button opens the product's portal page.
inline constexpr const char *kWebPortal = "https://www.trevanta.example/portal/";

} // namespace shell
