/*
 * Maps symbol names to characters of the icon font through one constant table. Each lookup goes
 * through find(), which strips a ".fill" ending and searches the table for the base name; the
 * callers then choose the regular or the filled codepoint, or read the flag that tells how the
 * glyph is to be drawn. The lookups keep no state and need no instance. Creating the object
 * registers the fonts, without which the returned characters could not be drawn as icons.
 */
#include "Icons.h"

#include "UiSetup.h"

namespace {

using Flag = Icons::Flag;

// Sorted by symbol name. Where the font has no match, the nearest glyph stands in (a star for
// "sparkle", a right hand drawn mirrored for "hand.point.left", a no-entry sign for
// "hand.raised").
constexpr Icons::Entry entries[] = {
    {"app", {"apps", 0xF03B}, {"apps", 0xF03B}, Flag::None},
    {"apple.logo", {"apple", 0xF035}, {"apple", 0xF035}, Flag::None},
    {"archivebox", {"archive", 0xF03C}, {"archive", 0xF03C}, Flag::None},
    {"arrow.clockwise", {"refresh", 0xF450}, {"refresh", 0xF450}, Flag::None},
    {"arrow.down.app", {"download", 0xF1DA}, {"download", 0xF1DA}, Flag::None},
    {"arrow.down.circle", {"arrow-down-bold-circle-outline", 0xF048}, {"arrow-down-bold-circle", 0xF047}, Flag::None},
    {"arrow.down.right.and.arrow.up.left", {"fullscreen-exit", 0xF294}, {"fullscreen-exit", 0xF294}, Flag::None},
    {"arrow.left.arrow.right", {"swap-horizontal", 0xF4E1}, {"swap-horizontal", 0xF4E1}, Flag::None},
    {"arrow.triangle.merge", {"call-merge", 0xF0F8}, {"call-merge", 0xF0F8}, Flag::None},
    {"arrow.up.left.and.arrow.down.right", {"fullscreen", 0xF293}, {"fullscreen", 0xF293}, Flag::None},
    {"arrow.uturn.backward", {"undo", 0xF54C}, {"undo", 0xF54C}, Flag::None},
    {"camera.viewfinder", {"image-filter-center-focus", 0xF2F1}, {"image-filter-center-focus", 0xF2F1}, Flag::None},
    {"chart.pie", {"chart-pie", 0xF12B}, {"chart-pie", 0xF12B}, Flag::None},
    {"checkmark", {"check", 0xF12C}, {"check", 0xF12C}, Flag::None},
    {"checkmark.circle", {"check-circle-outline", 0xF5E1}, {"check-circle", 0xF5E0}, Flag::None},
    {"checkmark.seal", {"seal", 0xF47A}, {"verified", 0xF565}, Flag::None},
    {"checkmark.shield", {"verified", 0xF565}, {"verified", 0xF565}, Flag::None},
    {"chevron.left", {"chevron-left", 0xF141}, {"chevron-left", 0xF141}, Flag::None},
    {"chevron.right", {"chevron-right", 0xF142}, {"chevron-right", 0xF142}, Flag::None},
    {"chevron.up.chevron.down", {"unfold-more", 0xF54F}, {"unfold-more", 0xF54F}, Flag::None},
    {"circle", {"checkbox-blank-circle-outline", 0xF130}, {"checkbox-blank-circle", 0xF12F}, Flag::None},
    {"clock.arrow.circlepath", {"history", 0xF2DA}, {"history", 0xF2DA}, Flag::None},
    {"cpu", {"chip", 0xF61A}, {"chip", 0xF61A}, Flag::None},
    {"doc", {"file-outline", 0xF224}, {"file", 0xF214}, Flag::None},
    {"doc.badge.gearshape", {"file-xml", 0xF22E}, {"file-xml", 0xF22E}, Flag::None},
    {"doc.on.doc", {"content-copy", 0xF18F}, {"content-copy", 0xF18F}, Flag::None},
    {"doc.text", {"file-document", 0xF219}, {"file-document", 0xF219}, Flag::None},
    {"doc.text.magnifyingglass", {"file-find", 0xF21E}, {"file-find", 0xF21E}, Flag::None},
    {"doc.zipper", {"zip-box", 0xF5C4}, {"zip-box", 0xF5C4}, Flag::None},
    {"envelope", {"email-outline", 0xF1F0}, {"email", 0xF1EE}, Flag::None},
    {"exclamationmark.circle", {"alert-circle-outline", 0xF5D6}, {"alert-circle", 0xF028}, Flag::None},
    {"exclamationmark.magnifyingglass", {"magnify", 0xF349}, {"magnify", 0xF349}, Flag::None},
    {"exclamationmark.triangle", {"alert-outline", 0xF02A}, {"alert", 0xF026}, Flag::None},
    {"externaldrive", {"harddisk", 0xF2CA}, {"harddisk", 0xF2CA}, Flag::None},
    {"externaldrive.badge.checkmark", {"harddisk", 0xF2CA}, {"harddisk", 0xF2CA}, Flag::None},
    {"eye.slash", {"eye-off", 0xF209}, {"eye-off", 0xF209}, Flag::None},
    {"film.stack", {"filmstrip", 0xF230}, {"filmstrip", 0xF230}, Flag::None},
    {"flame", {"fire", 0xF238}, {"fire", 0xF238}, Flag::None},
    {"folder", {"folder-outline", 0xF256}, {"folder", 0xF24B}, Flag::None},
    {"gauge.with.dots.needle.67percent", {"speedometer", 0xF4C5}, {"speedometer", 0xF4C5}, Flag::None},
    {"gearshape", {"settings", 0xF493}, {"settings", 0xF493}, Flag::None},
    {"gearshape.2", {"settings-box", 0xF494}, {"settings-box", 0xF494}, Flag::None},
    {"globe", {"earth", 0xF1E7}, {"earth", 0xF1E7}, Flag::None},
    {"hand.point.left", {"hand-pointing-right", 0xF2C7}, {"hand-pointing-right", 0xF2C7}, Flag::Mirrored},
    {"hand.raised", {"block-helper", 0xF0AD}, {"block-helper", 0xF0AD}, Flag::None},
    {"info.circle", {"information-outline", 0xF2FD}, {"information", 0xF2FC}, Flag::None},
    {"internaldrive", {"harddisk", 0xF2CA}, {"harddisk", 0xF2CA}, Flag::None},
    {"key", {"key", 0xF306}, {"key", 0xF306}, Flag::None},
    {"lightbulb", {"lightbulb-outline", 0xF336}, {"lightbulb", 0xF335}, Flag::None},
    {"lock", {"lock-outline", 0xF341}, {"lock", 0xF33E}, Flag::None},
    {"lock.shield", {"shield-outline", 0xF499}, {"shield", 0xF498}, Flag::None},
    {"macwindow", {"application", 0xF614}, {"application", 0xF614}, Flag::None},
    {"magnifyingglass", {"magnify", 0xF349}, {"magnify", 0xF349}, Flag::None},
    {"memorychip", {"memory", 0xF35B}, {"memory", 0xF35B}, Flag::None},
    {"paperplane", {"send", 0xF48A}, {"send", 0xF48A}, Flag::None},
    {"pause", {"pause", 0xF3E4}, {"pause", 0xF3E4}, Flag::None},
    {"person.2", {"account-multiple-outline", 0xF00F}, {"account-multiple", 0xF00E}, Flag::None},
    {"person.2.circle", {"account-multiple-outline", 0xF00F}, {"account-multiple", 0xF00E}, Flag::None},
    {"person.badge.key", {"account-key", 0xF00B}, {"account-key", 0xF00B}, Flag::None},
    {"person.badge.shield.checkmark", {"account-check", 0xF008}, {"account-check", 0xF008}, Flag::None},
    {"photo.badge.checkmark", {"image", 0xF2E9}, {"image", 0xF2E9}, Flag::None},
    {"photo.on.rectangle.angled", {"image-multiple", 0xF2F9}, {"image-multiple", 0xF2F9}, Flag::None},
    {"play", {"play", 0xF40A}, {"play", 0xF40A}, Flag::None},
    {"play.circle", {"play-circle-outline", 0xF40D}, {"play-circle", 0xF40C}, Flag::None},
    {"plus", {"plus", 0xF415}, {"plus", 0xF415}, Flag::None},
    {"power", {"power", 0xF425}, {"power", 0xF425}, Flag::None},
    {"questionmark.circle", {"help-circle-outline", 0xF625}, {"help-circle", 0xF2D7}, Flag::None},
    {"shield.lefthalf.filled", {"security", 0xF483}, {"security", 0xF483}, Flag::None},
    {"shippingbox", {"package-variant-closed", 0xF3D7}, {"package-variant-closed", 0xF3D7}, Flag::None},
    {"slider.horizontal.3", {"tune", 0xF62E}, {"tune", 0xF62E}, Flag::None},
    {"sparkle", {"star", 0xF4CE}, {"star", 0xF4CE}, Flag::None},
    {"sparkle.magnifyingglass", {"magnify-plus", 0xF34B}, {"magnify-plus", 0xF34B}, Flag::None},
    {"sparkles", {"auto-fix", 0xF068}, {"auto-fix", 0xF068}, Flag::None},
    {"square.on.square", {"checkbox-multiple-blank-outline", 0xF137}, {"checkbox-multiple-blank", 0xF136}, Flag::None},
    {"square.stack.3d.down.right", {"layers", 0xF328}, {"layers", 0xF328}, Flag::None},
    {"terminal", {"console", 0xF18D}, {"console", 0xF18D}, Flag::None},
    {"trash", {"delete", 0xF1C0}, {"delete", 0xF1C0}, Flag::None},
    {"trash.circle", {"delete", 0xF1C0}, {"delete", 0xF1C0}, Flag::OnDisc},
    {"tray", {"inbox", 0xF2FB}, {"inbox", 0xF2FB}, Flag::None},
    {"waveform.path.ecg", {"pulse", 0xF430}, {"pulse", 0xF430}, Flag::None},
    {"wrench.and.screwdriver", {"wrench", 0xF5B7}, {"wrench", 0xF5B7}, Flag::None},
    {"xmark.app", {"close-box", 0xF157}, {"close-box", 0xF157}, Flag::None},
    {"xmark.bin", {"delete-forever", 0xF5E8}, {"delete-forever", 0xF5E8}, Flag::None},
    {"xmark.circle", {"close-circle-outline", 0xF15A}, {"close-circle", 0xF159}, Flag::None},
    {"xmark.octagon", {"close-octagon", 0xF15C}, {"close-octagon", 0xF15C}, Flag::None},
};

// One QChar is a single UTF-16 unit, which is enough because the codepoints of the table all lie
// below 0x10000. A glyph beyond that range would need a surrogate pair and a wider field than
// char16_t.
QString text(char16_t codepoint) { return QString(QChar(codepoint)); }

// The ending ".fill" has five characters, so "xmark.circle.fill" becomes "xmark.circle". One
// ending is removed at most, and the comparison is case-sensitive; a name without the ending comes
// back unchanged.
QString baseName(const QString &symbol) { return symbol.endsWith(QLatin1String(".fill")) ? symbol.chopped(5) : symbol; }

} // namespace

// The span is a view of the constant array and copies nothing. It stays valid for the whole run of
// the program.
std::span<const Icons::Entry> Icons::table() { return entries; }

// Gives the same entry for a name and its ".fill" form, so a caller that cares about the form must
// look at the ending itself. The pointer leads into the constant array: it stays valid, must not
// be deleted, and is null for an unknown name.
const Icons::Entry *Icons::find(const QString &symbol)
{
    const QString base = baseName(symbol);
    // A plain search from the front, which does not depend on the table's order. If a symbol were
    // listed twice, the first entry would win.
    for (const Entry &entry : entries) {
        if (base == QLatin1String(entry.symbol))
            return &entry;
    }
    return nullptr;
}

Icons::Icons(QObject *parent)
    : QObject(parent)
{
    // Runs when the object is created, not in the static methods. C++ code that calls glyph()
    // without an instance gets the right character but must see to the font itself.
    Ui::registerFonts();
}

// "folder" gives 0xF256 and "folder.fill" gives 0xF24B, both from the one entry "folder". Where an
// entry holds the same glyph twice, as "trash" does, the ending makes no difference.
QString Icons::glyph(const QString &symbol)
{
    // An empty name means that no icon is wanted, so it must be caught before the lookup; find()
    // would miss it and the fallback square would appear.
    if (symbol.isEmpty())
        return {};
    const Entry *entry = find(symbol);
    if (!entry)
        return fallbackGlyph();
    // The lookup has dropped the ending, so the form is read from the name as it was passed in.
    return text(symbol.endsWith(QLatin1String(".fill")) ? entry->filled.codepoint : entry->regular.codepoint);
}

// The ending plays no part here: "lock" and "lock.fill" both give 0xF33E. Empty and unknown names
// are treated as in glyph().
QString Icons::filledGlyph(const QString &symbol)
{
    if (symbol.isEmpty())
        return {};
    const Entry *entry = find(symbol);
    return entry ? text(entry->filled.codepoint) : fallbackGlyph();
}

// True for the ".fill" form of a listed name too, and false for an empty name. A false result for
// any other name means that glyph() answers with the fallback square.
bool Icons::has(const QString &symbol) { return find(symbol) != nullptr; }

// The flag belongs to the entry, so "hand.point.left" and its ".fill" form are both mirrored. An
// unknown name gives false, which leaves the fallback square as it is.
bool Icons::mirrored(const QString &symbol)
{
    const Entry *entry = find(symbol);
    return entry && entry->flag == Flag::Mirrored;
}

// Holds for "trash.circle" with or without the ending. The glyph methods return just the bin for
// it; the disc is left to whoever draws the symbol.
bool Icons::onDisc(const QString &symbol)
{
    const Entry *entry = find(symbol);
    return entry && entry->flag == Flag::OnDisc;
}

// Lists base names in table order. The ".fill" forms are not listed, although the lookups accept
// them.
QStringList Icons::symbols()
{
    QStringList list;
    for (const Entry &entry : entries)
        list.append(QString::fromLatin1(entry.symbol));
    return list;
}
