#pragma once

#include <QString>

// The program's own login item, as the system keeps it.
namespace LoginItems {

bool isEnabled();
// Each returns an empty text on success, else the system's error description.
QString registerMainApp();
QString unregisterMainApp();

} // namespace LoginItems
