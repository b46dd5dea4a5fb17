#pragma once

#include <QObject>
#include <QQmlApplicationEngine>

#include <memory>

// Owns the window's engine for the whole run.
class Application : public QObject
{
    Q_OBJECT

public:
    explicit Application(QObject *parent = nullptr);

    // Opens the main window; false when it could not be created.
    bool openMainWindow();
    QObject *mainWindow() const;

    static void prepareEngine(QQmlEngine &engine);

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};
