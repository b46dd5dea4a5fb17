#pragma once

#include "SharedInstance.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The photo library's own question before it deletes: the library asks with the number of assets,
// the main window shows the dialog and answers. Questions asked while one is shown wait their
// turn. QML reads it as the singleton PhotoDeleteQuestion.
class PhotoDeleteQuestion : public QObject, public SharedInstance<PhotoDeleteQuestion>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // No default argument: QML would build its own instance with it instead of asking create().
    explicit PhotoDeleteQuestion(QObject *parent);
    ~PhotoDeleteQuestion() override;

    // Makes this the library's way of asking.
    void install();

    // The number of assets of the question in front; 0 when none is asked.
    int count() const { return m_waiting.isEmpty() ? 0 : m_waiting.first().count; }
    void ask(int count, std::function<void(bool allowed)> answer);
    // Answers the question in front.
    Q_INVOKABLE void answer(bool allowed);

signals:
    // A question came to the front.
    void asked();
    void countChanged();

private:
    struct Question {
        int count = 0;
        std::function<void(bool)> answer;
    };
    QList<Question> m_waiting;
};
