/*
 * Answers colour queries from constants, choosing the light or dark value by one process-wide flag
 * rather than by a member of Theme, so the static accessors need no instance. setDark is the one
 * writer of that flag and announces a change through the shared instance, which makes QML bindings
 * read the colours again. Nothing is cached here, so a QColor copied out earlier keeps the
 * appearance it was read under.
 */
#include "Theme.h"

#include "UiSetup.h"

#include <atomic>

namespace {

// Relaxed loads are enough for the readers, because no other data is published together with this
// flag.
std::atomic<bool> darkAppearance{false};

// A colour of the platform in its light and dark form.
QColor pick(QColor light, QColor dark) { return darkAppearance.load(std::memory_order_relaxed) ? dark : light; }

QColor rgb(int r, int g, int b, double alpha = 1.0)
{
    QColor c(r, g, b);
    c.setAlphaF(float(alpha));
    return c;
}

QColor srgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

} // namespace

Theme::Theme(QObject *parent)
    : QObject(parent)
{
    // Done here so that the fonts are registered before QML can read fontFamily from this object;
    // repeated calls return early.
    Ui::registerFonts();
}

bool Theme::dark() { return darkAppearance.load(std::memory_order_relaxed); }

void Theme::setDark(bool dark)
{
    // exchange returns the previous value, so setting the same value again emits nothing. The flag
    // already holds the new value when the signal goes out, so bindings that read colours during
    // it get the new ones.
    if (darkAppearance.exchange(dark) != dark)
        emit shared()->darkChanged();
}

QColor Theme::accent() { return srgb(0.05, 0.60, 0.56); }
QColor Theme::accentDeep() { return srgb(0.16, 0.42, 0.90); }
QList<QColor> Theme::accentGradient() { return {accent(), accentDeep()}; }
QColor Theme::contacts() { return srgb(0.35, 0.55, 0.95); }
QColor Theme::uninstall() { return srgb(0.95, 0.35, 0.45); }
QColor Theme::duplicates() { return srgb(0.93, 0.62, 0.10); }
QColor Theme::disk() { return srgb(0.40, 0.47, 0.68); }
QColor Theme::updates() { return srgb(0.25, 0.45, 1.0); }

QColor Theme::soft()
{
    QColor c = accent();
    c.setAlphaF(0.12f);
    return c;
}

QColor Theme::orange() { return pick(rgb(255, 149, 0), rgb(255, 159, 10)); }
QColor Theme::pink() { return pick(rgb(255, 45, 85), rgb(255, 55, 95)); }
QColor Theme::blue() { return pick(rgb(0, 122, 255), rgb(10, 132, 255)); }
QColor Theme::purple() { return pick(rgb(175, 82, 222), rgb(191, 90, 242)); }
QColor Theme::indigo() { return pick(rgb(88, 86, 214), rgb(94, 92, 230)); }
QColor Theme::gray() { return pick(rgb(142, 142, 147), rgb(152, 152, 157)); }
QColor Theme::cyan() { return pick(rgb(85, 190, 240), rgb(90, 200, 245)); }
QColor Theme::green() { return pick(rgb(40, 205, 65), rgb(50, 215, 75)); }
QColor Theme::mint() { return pick(rgb(0, 199, 190), rgb(102, 212, 207)); }
QColor Theme::red() { return pick(rgb(255, 59, 48), rgb(255, 69, 58)); }
QColor Theme::windowBackground() { return pick(rgb(236, 236, 236), rgb(50, 50, 50)); }
QColor Theme::controlBackground() { return pick(rgb(255, 255, 255), rgb(30, 30, 30)); }
QColor Theme::label() { return pick(rgb(0, 0, 0, 0.85), rgb(255, 255, 255, 0.85)); }
QColor Theme::secondaryLabel() { return pick(rgb(0, 0, 0, 0.50), rgb(255, 255, 255, 0.55)); }
QColor Theme::tertiaryLabel() { return pick(rgb(0, 0, 0, 0.26), rgb(255, 255, 255, 0.25)); }
QColor Theme::quaternaryLabel() { return pick(rgb(0, 0, 0, 0.10), rgb(255, 255, 255, 0.10)); }

QString Theme::fontFamily() { return QStringLiteral("Inter"); }

QColor Theme::blend(const QColor &color, bool toWhite, double fraction)
{
    // Only a valid colour has an sRGB form; anything else stands in as the system gray.
    const QColor base = color.isValid() ? color.toRgb() : gray().toRgb();
    const double f = qBound(0.0, fraction, 1.0);
    const double target = toWhite ? 1.0 : 0.0;
    // Linear step towards the target: a red of 0.05 blended halfway to white gives 0.05 * 0.5 + 1
    // * 0.5 = 0.525. Alpha moves towards 1 the same way, so a translucent colour grows more opaque
    // as it is blended.
    const auto mix = [f](float component, double towards) { return float(component * (1.0 - f) + towards * f); };
    // White and black are both opaque.
    return QColor::fromRgbF(mix(base.redF(), target), mix(base.greenF(), target), mix(base.blueF(), target),
                            mix(base.alphaF(), 1.0));
}

QColor Theme::blended(const QColor &color, bool toWhite, double fraction) const
{
    return blend(color, toWhite, fraction);
}

QColor Theme::opacity(const QColor &color, double opacity) const
{
    QColor c = color.toRgb();
    // Multiplies the alpha instead of replacing it: the light secondaryLabel at 0.50 with an
    // opacity of 0.5 ends at 0.25.
    c.setAlphaF(float(c.alphaF() * qBound(0.0, opacity, 1.0)));
    return c;
}
