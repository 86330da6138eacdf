#pragma once

#include <QIcon>

namespace quorlin::ui {

// Icon 128, the application's mark, from the resources.
QIcon AppIcon();

// The application's name, the title of every message box.
inline constexpr const char* kAppName = "Quorlin";

}  // namespace quorlin::ui
