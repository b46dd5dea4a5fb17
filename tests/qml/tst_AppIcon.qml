import QtQuick
import QtTest
import Clearnook.Ui

// The deletion case runs in the C++ component test, which can make and remove files.
TestCase {
    id: test
    name: "AppIcon"
    when: windowShown
    width: 300
    height: 200
    visible: true

    // Colours the same to within 8-bit rounding (texts keep their colour in 8 bits).
    function sameColour(a, b) {
        return Math.abs(a.r - b.r) < 0.004 && Math.abs(a.g - b.g) < 0.004
               && Math.abs(a.b - b.b) < 0.004 && Math.abs(a.a - b.a) < 0.004
    }

    Component { id: icon; AppIcon { fallback: "gearshape.2" } }

    function test_fallback_data() {
        return [
            { tag: "no url", url: "" },
            { tag: "nothing there", url: "/no/such/Program.app" },
        ]
    }

    function test_fallback(data) {
        const i = createTemporaryObject(icon, test, { url: data.url, size: 64 })
        verify(!i.showsIcon)
        verify(i.fallbackTile.visible)
        verify(!i.image.visible)
        compare(i.fallbackSymbol.name, "gearshape.2")
        compare(i.fallbackSymbol.size, 32)
        compare(i.fallbackTile.radius, 16)
        compare(i.width, 64)
        verify(sameColour(i.fallbackSymbol.color, Theme.secondaryLabel))
        verify(Qt.colorEqual(i.fallbackTile.color, Theme.opacity(Theme.label, 0.06)))
    }

    function test_existingItem() {
        const i = createTemporaryObject(icon, test, { url: "/usr", size: 32 })
        verify(i.showsIcon)
        verify(i.image.visible)
        verify(!i.fallbackTile.visible)
        compare(i.image.source.toString(), "image://fileicon//usr")
        verify(!i.image.cache)
        tryCompare(i.image, "status", Image.Ready)
        compare(i.image.sourceSize.width, 32)
    }
}
