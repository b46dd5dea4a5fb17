#pragma once

#include "SharedInstance.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QQmlEngine>

// The program's colours, corner radii and text sizes. C++ reads the static accessors
// (Theme::accent() …); QML reads the same values as properties of the singleton Theme.
// The application writes `dark`; every colour that follows the appearance follows it, the
// fixed sRGB colours never change.
class Theme : public QObject, public SharedInstance<Theme>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

    // Fixed sRGB colours.
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor accentDeep READ accentDeep CONSTANT)
    Q_PROPERTY(QList<QColor> accentGradient READ accentGradient CONSTANT)
    Q_PROPERTY(QColor contacts READ contacts CONSTANT)
    Q_PROPERTY(QColor uninstall READ uninstall CONSTANT)
    Q_PROPERTY(QColor duplicates READ duplicates CONSTANT)
    Q_PROPERTY(QColor disk READ disk CONSTANT)
    Q_PROPERTY(QColor updates READ updates CONSTANT)
    Q_PROPERTY(QColor soft READ soft CONSTANT)

    // Page colours taken from the platform's standard colours.
    Q_PROPERTY(QColor photos READ photos NOTIFY darkChanged)
    Q_PROPERTY(QColor videos READ videos NOTIFY darkChanged)
    Q_PROPERTY(QColor files READ files NOTIFY darkChanged)
    Q_PROPERTY(QColor caches READ caches NOTIFY darkChanged)
    Q_PROPERTY(QColor logs READ logs NOTIFY darkChanged)
    Q_PROPERTY(QColor trash READ trash NOTIFY darkChanged)
    Q_PROPERTY(QColor mail READ mail NOTIFY darkChanged)
    Q_PROPERTY(QColor security READ security NOTIFY darkChanged)
    Q_PROPERTY(QColor background READ background NOTIFY darkChanged)
    Q_PROPERTY(QColor speed READ speed NOTIFY darkChanged)
    Q_PROPERTY(QColor warm READ warm NOTIFY darkChanged)
    Q_PROPERTY(QColor groupedBackground READ groupedBackground NOTIFY darkChanged)
    Q_PROPERTY(QColor cardBackground READ cardBackground NOTIFY darkChanged)
    Q_PROPERTY(QColor placeholder READ placeholder NOTIFY darkChanged)

    // The platform's standard and semantic colours.
    Q_PROPERTY(QColor orange READ orange NOTIFY darkChanged)
    Q_PROPERTY(QColor pink READ pink NOTIFY darkChanged)
    Q_PROPERTY(QColor blue READ blue NOTIFY darkChanged)
    Q_PROPERTY(QColor purple READ purple NOTIFY darkChanged)
    Q_PROPERTY(QColor indigo READ indigo NOTIFY darkChanged)
    Q_PROPERTY(QColor gray READ gray NOTIFY darkChanged)
    Q_PROPERTY(QColor cyan READ cyan NOTIFY darkChanged)
    Q_PROPERTY(QColor green READ green NOTIFY darkChanged)
    Q_PROPERTY(QColor mint READ mint NOTIFY darkChanged)
    Q_PROPERTY(QColor red READ red NOTIFY darkChanged)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY darkChanged)
    Q_PROPERTY(QColor controlBackground READ controlBackground NOTIFY darkChanged)
    Q_PROPERTY(QColor label READ label NOTIFY darkChanged)
    Q_PROPERTY(QColor secondaryLabel READ secondaryLabel NOTIFY darkChanged)
    Q_PROPERTY(QColor tertiaryLabel READ tertiaryLabel NOTIFY darkChanged)
    Q_PROPERTY(QColor quaternaryLabel READ quaternaryLabel NOTIFY darkChanged)

    Q_PROPERTY(double radius READ radius CONSTANT)
    Q_PROPERTY(double smallRadius READ smallRadius CONSTANT)

    // Text styles of the platform, in points (= pixels here).
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(int largeTitleSize READ largeTitleSize CONSTANT)
    Q_PROPERTY(int title1Size READ title1Size CONSTANT)
    Q_PROPERTY(int title2Size READ title2Size CONSTANT)
    Q_PROPERTY(int title3Size READ title3Size CONSTANT)
    Q_PROPERTY(int headlineSize READ headlineSize CONSTANT)
    Q_PROPERTY(int bodySize READ bodySize CONSTANT)
    Q_PROPERTY(int calloutSize READ calloutSize CONSTANT)
    Q_PROPERTY(int subheadlineSize READ subheadlineSize CONSTANT)
    Q_PROPERTY(int footnoteSize READ footnoteSize CONSTANT)
    Q_PROPERTY(int captionSize READ captionSize CONSTANT)
    Q_PROPERTY(int caption2Size READ caption2Size CONSTANT)

public:
    // No default argument: QML would build its own theme with it instead of asking create().
    explicit Theme(QObject *parent);

    static bool dark();
    void setDark(bool dark);

    static QColor accent();
    static QColor accentDeep();
    static QList<QColor> accentGradient(); // linear, top-leading to bottom-trailing
    static QColor contacts();
    static QColor uninstall();
    static QColor duplicates();
    static QColor disk();
    static QColor updates();
    static QColor soft();

    static QColor photos() { return orange(); }
    static QColor videos() { return pink(); }
    static QColor files() { return blue(); }
    static QColor caches() { return purple(); }
    static QColor logs() { return indigo(); }
    static QColor trash() { return gray(); }
    static QColor mail() { return cyan(); }
    static QColor security() { return green(); }
    static QColor background() { return mint(); }
    static QColor speed() { return red(); }
    static QColor warm() { return orange(); }
    static QColor groupedBackground() { return windowBackground(); }
    static QColor cardBackground() { return controlBackground(); }
    static QColor placeholder() { return quaternaryLabel(); }

    static QColor orange();
    static QColor pink();
    static QColor blue();
    static QColor purple();
    static QColor indigo();
    static QColor gray();
    static QColor cyan();
    static QColor green();
    static QColor mint();
    static QColor red();
    static QColor windowBackground();
    static QColor controlBackground();
    static QColor label();
    static QColor secondaryLabel();
    static QColor tertiaryLabel();
    static QColor quaternaryLabel();

    static double radius() { return 20; }
    static double smallRadius() { return 12; }

    static QString fontFamily();
    static int largeTitleSize() { return 26; }
    static int title1Size() { return 22; }
    static int title2Size() { return 17; }
    static int title3Size() { return 15; }
    static int headlineSize() { return 13; }
    static int bodySize() { return 13; }
    static int calloutSize() { return 12; }
    static int subheadlineSize() { return 11; }
    static int footnoteSize() { return 10; }
    static int captionSize() { return 10; }
    static int caption2Size() { return 10; }

    // The colour in sRGB blended towards white or black by `fraction` (0 unchanged, 1 pure
    // white or black); a colour without sRGB form is taken as the platform gray.
    static QColor blend(const QColor &color, bool toWhite, double fraction);
    Q_INVOKABLE QColor blended(const QColor &color, bool toWhite, double fraction) const;
    // The colour with its opacity multiplied by `opacity` (the platform's `.opacity(_:)`).
    Q_INVOKABLE QColor opacity(const QColor &color, double opacity) const;

signals:
    void darkChanged();
};
