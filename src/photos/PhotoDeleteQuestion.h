#pragma once

#include "SharedInstance.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The photo library's own question before it deletes: the library asks with the number of assets,
// the main window shows the dialog and answers. Questions asked while one is shown wait their
// turn. Questions are numbered in the order they are asked, so that whoever started a deletion can
// tell when the user has answered its question. QML reads it as the singleton PhotoDeleteQuestion
// (module Clearnook.Photos).
class PhotoDeleteQuestion : public QObject, public SharedInstance<PhotoDeleteQuestion>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int questionsAsked READ questionsAsked NOTIFY questionsAskedChanged)

public:
    // No default argument: QML would build its own instance with it instead of asking create().
    explicit PhotoDeleteQuestion(QObject *parent);
    ~PhotoDeleteQuestion() override;

    // Makes this the library's way of asking.
    void install();

    // The number of assets of the question in front; 0 when none is asked.
    int count() const { return m_waiting.isEmpty() ? 0 : m_waiting.first().count; }
    // How many questions were asked so far: the number of the last one.
    int questionsAsked() const { return m_questionsAsked; }
    void ask(int count, std::function<void(bool allowed)> answer);
    // Answers the question in front.
    Q_INVOKABLE void answer(bool allowed);

signals:
    // A question came to the front.
    void asked();
    void countChanged();
    void questionsAskedChanged();
    // The user answered the question of that number (before the library acts on the answer).
    void answered(int question, bool allowed);

private:
    struct Question {
        int count = 0;
        int number = 0;
        std::function<void(bool)> answer;
    };
    QList<Question> m_waiting;
    int m_questionsAsked = 0;
};
