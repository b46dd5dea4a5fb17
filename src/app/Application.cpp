#include "Application.h"

#include <QUrl>

Application::Application(QObject *parent)
    : QObject(parent)
{
}

void Application::prepareEngine(QQmlEngine &engine)
{
    // Qt 6.4 does not search the resource import path of static modules by itself.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

bool Application::openMainWindow()
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    prepareEngine(*m_engine);
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Clearnook/App/Main.qml")));
    return !m_engine->rootObjects().isEmpty();
}

QObject *Application::mainWindow() const
{
    return m_engine && !m_engine->rootObjects().isEmpty() ? m_engine->rootObjects().constFirst() : nullptr;
}
