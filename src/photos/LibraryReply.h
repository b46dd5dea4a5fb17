#pragma once

#include <QObject>

// Turns one answer of the photo library (a callback) into a signal a coroutine can wait for.
class LibraryReply : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool isDone() const { return m_done; }
    void finish()
    {
        m_done = true;
        emit done();
    }

signals:
    void done();

private:
    bool m_done = false;
};
