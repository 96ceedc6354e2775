#pragma once
// Text from outside shown on a terminal or written to a log: its control
// characters would act there (a terminal's escape sequences set its title
// or clipboard, move the cursor, clear the screen). Each byte of a control
// character (C0, DEL, C1) or of a sequence that is no UTF-8 shows as
// "\xHH", a backslash as "\\"; the rest is kept as it came.
#include <string>
#include <string_view>

std::string escapeControls(std::string_view text);
