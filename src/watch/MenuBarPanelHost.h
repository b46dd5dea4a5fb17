#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <optional>

class QQmlEngine;
#include <QQuickWindow>

// Opens and closes the menu-bar panel. While shown the panel holds the pointer and the keyboard,
// so that a press outside it or Escape closes it, as a menu-bar panel closes.
class MenuBarPanelHost : public QObject
{
    Q_OBJECT

public:
    explicit MenuBarPanelHost(QQmlEngine *engine, QObject *parent = nullptr);
    ~MenuBarPanelHost() override;

    // Under the menu-bar item at `item` (screen coordinates), else at the top right of the primary screen.
    void open(std::optional<QRect> item = std::nullopt);
    void close();
    bool isOpen() const;
    QQuickWindow *window() const { return m_window; }

private slots:
    void closeFromPanel() { close(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QQuickWindow *make();

    QPointer<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_window;
};
