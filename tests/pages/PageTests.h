#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

// The page test classes, run one after another by PagesTestMain.
using PageTestFactory = std::function<std::unique_ptr<QObject>()>;
std::vector<PageTestFactory> &pageTests();

template <typename T>
struct RegisterPageTest {
    RegisterPageTest()
    {
        pageTests().push_back([] { return std::make_unique<T>(); });
    }
};
