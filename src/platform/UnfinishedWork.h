#pragma once

#include <QObject>
#include <QString>

// Work that must not be cut off by the program's end: a removal, a move to the Trash, a merge.
// A coroutine holds a Guard for as long as it acts; while any is held, a request to quit the
// program waits (the windows go at once) and the program ends when the last guard is gone.
// Main thread only.
class UnfinishedWork : public QObject
{
    Q_OBJECT

public:
    class Guard
    {
    public:
        explicit Guard(QString name);
        ~Guard();
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;

    private:
        QString m_name;
    };

    static UnfinishedWork &instance(); // shape: one per process, below the library that holds SharedInstance
    int count() const { return m_count; }
    // From now on a quit request waits for the work going; the application calls it once.
    void holdQuitWhileBusy();

signals:
    // A quit request arrived while work was going: the program ends once it is done.
    void quitDeferred();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    UnfinishedWork() = default;
    void finished(const QString &name);

    int m_count = 0;
    bool m_quitPending = false;
    bool m_holding = false;
};
