#pragma once

#include "TopNoticePresenter.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QQmlEngine;

// Hands a notice window's answer (its QML signal) to the presenter.
class NoticeAnswerRelay : public QObject
{
    Q_OBJECT

public:
    NoticeAnswerRelay(std::function<void(bool)> answer, QObject *parent)
        : QObject(parent),
          m_answer(std::move(answer))
    {}

public slots:
    void relay(bool primary) { m_answer(primary); }

private:
    std::function<void(bool)> m_answer;
};

// Notices as QML windows on the primary screen, floating above every other window without taking
// the focus.
class QuickNoticeStage : public NoticeStage
{
public:
    explicit QuickNoticeStage(QQmlEngine *engine);

    std::optional<QRect> availableArea() const override;
    bool composited() const override;
    std::unique_ptr<NoticeWindow> create(const TopNotice &notice, bool composited,
                                         std::function<void(bool primary)> answer) override;

private:
    QPointer<QQmlEngine> m_engine;
};
