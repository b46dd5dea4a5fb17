#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QWindow;

// For the end-to-end tests, which find controls by name instead of by position: while the
// variable CLEARNOOK_OBJECT_MAP names a file, the program keeps in it one line for every visible
// item that has an objectName, with the screen rectangle of its visible part:
//   path \t x \t y \t width \t height \t enabled (1 or 0) \t text \t cut \t elided
// in the order of the item tree. cut is empty when the whole item is in sight, "s" when the rest
// lies in a view that scrolls to it, "c" when a clipping item or the window's edge hides part of
// it for good; elided is "e" when its text, or that of an unnamed text inside it, is shortened
// with an ellipsis. The path is the names of the named items above it and its own,
// joined by "/" ("fileRow_0/checkBox"), so that equal names in list rows stay apart. The file is replaced whole (write,
// then rename) whenever what it says changes, so a reader never sees half of it. It is looked at
// after every drawn frame and ten times a second. A state shown for less than a reader's pause
// would slip by, so every "path \t text" ever drawn is also added once to the file's ".seen" twin.
class ObjectMap : public QObject
{
    Q_OBJECT

public:
    // Starts the map when the variable asks for it; otherwise does nothing.
    static void startIfAsked(QObject *parent);

    // The lines for every visible window of the application, as written to the file.
    static QString describe();

private:
    ObjectMap(const QString &file, QObject *parent);
    void write();
    void followFrames();

    QString m_file;
    QString m_written;
    QSet<QString> m_seen;
    QSet<QWindow *> m_followed;
};
