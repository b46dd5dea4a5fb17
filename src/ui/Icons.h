#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

#include <span>

// The icon table: each system symbol name the program uses, drawn as a glyph of the Material
// Design Icons font (Debian's version 1.6.50). A name ending in ".fill" is the filled form of
// its base name. QML: Icons.glyph(name), Icons.filledGlyph(name), SymbolIcon { name: … }.
class Icons : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString fallbackGlyph READ fallbackGlyph CONSTANT)

public:
    static constexpr const char *fontFile =
        "/usr/share/fonts/truetype/materialdesignicons-webfont/materialdesignicons-webfont.ttf";

    struct Glyph {
        const char *name; // the glyph's name in the font's style sheet
        char16_t codepoint;
    };
    enum class Flag { None, Mirrored, OnDisc };
    struct Entry {
        const char *symbol;
        Glyph regular;
        Glyph filled;
        Flag flag;
    };
    static std::span<const Entry> table();
    static const Entry *find(const QString &symbol);

    explicit Icons(QObject *parent = nullptr);

    static QString fontFamily() { return QStringLiteral("Material Design Icons"); }
    // An empty square: visible where a name is missing from the table.
    static QString fallbackGlyph() { return QString(QChar(0xF131)); }

    // The glyph of the symbol as named (regular, or filled for a ".fill" name); nothing for
    // an empty name.
    Q_INVOKABLE static QString glyph(const QString &symbol);
    // The filled glyph, as a tile draws its symbol.
    Q_INVOKABLE static QString filledGlyph(const QString &symbol);
    Q_INVOKABLE static bool has(const QString &symbol);
    // The glyph points the other way and is drawn mirrored.
    Q_INVOKABLE static bool mirrored(const QString &symbol);
    // The symbol is a glyph on a filled disc (the ".circle.fill" symbols the font lacks).
    Q_INVOKABLE static bool onDisc(const QString &symbol);
    Q_INVOKABLE static QStringList symbols();
};
