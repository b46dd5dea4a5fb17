import QtQuick
import QtTest
import Clearnook.Ui

TestCase {
    id: testCase
    name: "AdaptiveStack"
    when: windowShown
    visible: true
    width: 400
    height: 300

    Component {
        id: stackComponent
        AdaptiveStack {
            content: Component {
                Rectangle {
                    objectName: "page"
                    implicitWidth: 120
                    implicitHeight: 80
                }
            }
        }
    }

    // The page takes the stack's place unchanged: same size, same implicit size, nothing around.
    function test_addsNothing() {
        const stack = createTemporaryObject(stackComponent, testCase, { width: 300, height: 200 })
        const page = stack.item
        compare(page.objectName, "page")
        compare(stack.implicitWidth, 120)
        compare(stack.implicitHeight, 80)
        compare(page.width, 300)
        compare(page.height, 200)
        const origin = page.mapToItem(stack, 0, 0)
        compare(origin.x, 0)
        compare(origin.y, 0)
    }
}
