#pragma once

// The desktop's light or dark appearance.
namespace Appearance {

bool isDark();

} // namespace Appearance
