/*
 * Registered factories live in a function-local static, so they exist before another unit's static
 * initialiser first adds to them.
 */
#include "TestSuite.h"

#include <QTest>

namespace TestSuite {

std::vector<Factory> &tests()
{
    static std::vector<Factory> all;
    return all;
}

int run(int argc, char **argv)
{
    int failed = 0;
    for (const auto &make : tests()) {
        const std::unique_ptr<QObject> test = make();
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}

} // namespace TestSuite
