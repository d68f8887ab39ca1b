#pragma once
// The users are Chinese whatever locale the machine is set to: Qt's own
// texts (dialog buttons, file dialogs, text-box menus) come in Chinese and the
// default locale is Simplified Chinese (China).
namespace platform {

// Installs Qt's Chinese translations into the running application and makes
// zh_CN the default locale. Call once, after the application object exists
// and before the first window; calling again changes nothing. False when the
// translations could not be loaded (the texts then stay Qt's own).
bool use_chinese_language();

} // namespace platform
