#pragma once
// The OS version query of the start-up repair: 0 or 1 = 9x family, 2 = NT family.

namespace platform {

// 2 unless a test or TREVANTA_OS_PLATFORM_ID says otherwise.
int os_platform_id();

// Any value, to reach the 9x path or the error path; wins over the environment.
void set_os_platform_id_for_tests(int id);
void clear_os_platform_id_for_tests();

} // namespace platform
