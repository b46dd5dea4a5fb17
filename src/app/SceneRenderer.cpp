/*
 * Switches Qt Quick to its software renderer when a throwaway OpenGL context reports a processor
 * rasteriser or cannot be set up at all. The probe needs a running QGuiApplication, and the choice
 * must precede the first window.
 */
#include "SceneRenderer.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

// The renderer string of the display's OpenGL, empty when there is none.
QString openGlRenderer()
{
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    // The surface takes the format the context really got, so that the two are compatible in
    // makeCurrent().
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    // glGetString() answers only while a context is current, and may return null.
    const auto *name = context.functions()->glGetString(GL_RENDERER);
    QString renderer = name ? QString::fromLatin1(reinterpret_cast<const char *>(name)) : QString();
    context.doneCurrent();
    return renderer;
}

} // namespace

bool SceneRenderer::isSoftwareRasterizer(const QString &renderer)
{
    // Matches anywhere, ignoring case: "LLVMPIPE (x)" counts, while "swr " needs its trailing
    // space.
    for (const char *name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swr ", "lavapipe"}) {
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool SceneRenderer::choose()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return false;
    // The offscreen platform draws in software already; only a real display asks its OpenGL.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    const QString renderer = openGlRenderer();
    // An empty string means the probe failed, so it falls through to software.
    if (!renderer.isEmpty() && !isSoftwareRasterizer(renderer))
        return false;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}
