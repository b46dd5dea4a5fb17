/*
 * Queues the library's delete questions and passes each answer to the callback that came with it.
 * install() routes them to ask(), which announces a question at once only if no other is waiting;
 * answer() takes the front one off and announces the next from the event loop.
 */
#include "PhotoDeleteQuestion.h"

#include "PhotoLibrary.h"

#include <QPointer>
#include <QTimer>

PhotoDeleteQuestion::PhotoDeleteQuestion(QObject *parent)
    : QObject(parent)
{}

PhotoDeleteQuestion::~PhotoDeleteQuestion()
{
    // Nobody is left to answer: what still waits is declined.
    const QList<Question> waiting = std::exchange(m_waiting, {});
    for (const Question &question : waiting)
        question.answer(false);
}

void PhotoDeleteQuestion::install()
{
    // The installed function may outlive this object; it then declines.
    QPointer<PhotoDeleteQuestion> self(this);
    PhotoLibrary::setDeleteConfirmation([self](int count, std::function<void(bool)> answer) {
        if (self)
            self->ask(count, std::move(answer));
        else
            answer(false);
    });
}

void PhotoDeleteQuestion::ask(int count, std::function<void(bool)> answer)
{
    m_waiting.append({count, ++m_questionsAsked, std::move(answer)});
    emit questionsAskedChanged();
    if (m_waiting.size() == 1) {
        emit countChanged();
        emit asked();
    }
}

void PhotoDeleteQuestion::answer(bool allowed)
{
    if (m_waiting.isEmpty())
        return;
    // Taken off before any signal, so count() already describes the next question.
    const Question question = m_waiting.takeFirst();
    emit countChanged();
    emit answered(question.number, allowed);
    question.answer(allowed);
    // The next one once the dialog has closed.
    if (!m_waiting.isEmpty())
        QTimer::singleShot(0, this, [this] {
            // The queue may have been emptied before the timer fires.
            if (!m_waiting.isEmpty())
                emit asked();
        });
}
