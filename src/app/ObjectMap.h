#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>

class QQuickWindow;

// For the end-to-end tests, which find controls by name instead of by position: while the
// variable CLEARNOOK_OBJECT_MAP names a file, the program keeps in it one line for every visible
// item that has an objectName, with the screen rectangle of its visible part:
//   path \t x \t y \t width \t height \t enabled (1 or 0) \t text \t cut \t elided \t drawn \t ends
// in the order of the item tree. cut is empty when the whole item is in sight, "s" when the rest
// lies in a view that scrolls to it, "c" when a clipping item or the window's edge hides part of
// it for good; elided is "e" when its text, or that of an unnamed text inside it, is shortened
// with an ellipsis. drawn is "d" once a frame that shows the item as its line says has been
// swapped to the screen: it stood still for that frame, and it lies in no popup that is still
// opening or already closing; until then a click may miss it. ends is "t" for a view that
// scrolls down while it stands at its top, "b" at its end, "tb" when it has nothing to scroll.
// The path is the names of the named items above it and its own, joined by "/"
// ("fileRow_0/checkBox"), so that equal names in list rows stay apart. The file is replaced whole
// (write, then rename) whenever what it says changes, so a reader never sees half of it. It is
// looked at after every drawn frame and ten times a second. A state shown for less than a
// reader's pause would slip by, so every "path \t text" ever drawn is also added once to the
// file's ".seen" twin. A click the program took is told in the ".clicks" twin, replaced on every
// mouse release that reaches one of its windows, before anything handles it:
//   process id \t releases so far \t x \t y
// so that a test can tell a click the program never got (another window over it) from one it got
// and has yet to act on.
class ObjectMap : public QObject
{
    Q_OBJECT

public:
    // Starts the map when the variable asks for it; otherwise does nothing.
    static void startIfAsked(QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A window's frames: the last one begun (main thread), the last one synchronized and the last
    // one swapped (render thread).
    struct Frames {
        std::atomic<quint64> begun{0};
        std::atomic<quint64> synced{0};
        std::atomic<quint64> drawn{0};
    };

    ObjectMap(const QString &file, QObject *parent);
    // The window's lines, the drawn field holding "~" for an item in a settling popup.
    static QString describe(const QQuickWindow &window);
    void write();
    void followFrames();

    QString m_file;
    QString m_written;
    quint64 m_releases = 0;
    QSet<QString> m_seen;
    QHash<QQuickWindow *, std::shared_ptr<Frames>> m_frames;
    // For each line shown, the first frame that can show it.
    QHash<QString, quint64> m_since;
};
