#pragma once

#include "DiskEntry.h"

#include <QString>

#include <optional>

// The two explanations around the top level of the disk page.
namespace DiskNotes {

struct Note {
    QString title;
    QString text;
};

// The note on the biggest item; `owner` is the application whose container holds it, if any.
Note note(const DiskEntry &biggest, const std::optional<QString> &owner);

// What "System & Sonstiges" contains.
QString caption();

} // namespace DiskNotes
