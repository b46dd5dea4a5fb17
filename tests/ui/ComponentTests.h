#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

// The test classes of the shared components, run one after another by ComponentTestMain.
using ComponentTestFactory = std::function<std::unique_ptr<QObject>()>;
std::vector<ComponentTestFactory> &componentTests();

template <typename T>
struct RegisterComponentTest {
    RegisterComponentTest()
    {
        componentTests().push_back([] { return std::make_unique<T>(); });
    }
};
