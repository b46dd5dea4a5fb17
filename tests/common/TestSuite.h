#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

// Several Qt Test classes in one executable, run one after another. Each test file registers its
// class with a static: static const bool registered = TestSuite::add<MyTest>();
namespace TestSuite {

using Factory = std::function<std::unique_ptr<QObject>()>;
std::vector<Factory> &tests();

template <typename Test>
bool add()
{
    tests().push_back([] { return std::make_unique<Test>(); });
    return true;
}

// Runs every registered class; the number of failed functions, as QTest::qExec counts them.
int run(int argc, char **argv);

} // namespace TestSuite
