#pragma once

#include <QObject>

#include <functional>
#include <utility>

// One observable field of a service. Assigning an equal value stays silent (a list counts as
// equal when its elements are), assigning a different one stores it and announces it; a change
// made in place through modify() always announces, because its effect cannot be compared cheaply.
//
//   Observable<bool> m_isScanning{[this] { emit isScanningChanged(); }};
template <typename T>
class Observable
{
public:
    explicit Observable(std::function<void()> announce, T initial = T{})
        : m_value(std::move(initial)),
          m_announce(std::move(announce))
    {}

    Observable(const Observable &) = delete;
    Observable &operator=(const Observable &) = delete;

    const T &get() const { return m_value; }
    operator const T &() const { return m_value; }

    // Returns whether the value changed (and was announced).
    bool set(T value)
    {
        if (m_value == value)
            return false;
        m_value = std::move(value);
        m_announce();
        return true;
    }

    template <typename Change>
    void modify(Change &&change)
    {
        std::forward<Change>(change)(m_value);
        m_announce();
    }

private:
    T m_value;
    std::function<void()> m_announce;
};
