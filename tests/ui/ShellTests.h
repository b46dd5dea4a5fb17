#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

// Each test file registers its class here: static const bool registered = addShellTest<MyTest>();
using ShellTestFactory = std::function<std::unique_ptr<QObject>()>;

inline std::vector<ShellTestFactory> &shellTests()
{
    static std::vector<ShellTestFactory> tests;
    return tests;
}

template <typename Test>
bool addShellTest()
{
    shellTests().push_back([] { return std::make_unique<Test>(); });
    return true;
}
