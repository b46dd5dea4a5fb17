/*
 * Builds the German line that says which programs are still being waited for.
 */
#include "QuitWait.h"

QString quitWaitText(const QStringList &names)
{
    if (names.isEmpty())
        return {};
    // Three names A, B, C become "A, B und C"; a single name stands alone.
    const QString listed = names.size() == 1 ? names.first()
                                             : names.mid(0, names.size() - 1).join(QStringLiteral(", "))
                                                   + QStringLiteral(" und ") + names.last();
    // Both values go into one arg() call, so a "%2" inside a name is not substituted.
    return QStringLiteral("Warte, bis %1 beendet %2 …")
        .arg(listed, names.size() == 1 ? QStringLiteral("ist") : QStringLiteral("sind"));
}
