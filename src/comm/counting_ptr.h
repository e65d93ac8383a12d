// The shared pointer in which message bytes travel between a message and the stream: the
// object with a separately allocated reference count, shared by every copy and deleted with
// the last one. Access through an empty one throws std::logic_error.
#pragma once

#include <memory>
#include <stdexcept>

namespace Qel::Communication {

template <class T>
class counting_ptr {
public:
    counting_ptr() noexcept = default;
    // Takes ownership of `object` (may be null).
    explicit counting_ptr(T* object) : m_shared(object) {}

    T* operator->() const { return &checked(); }
    T& operator*() const { return checked(); }
    T* get() const noexcept { return m_shared.get(); }
    explicit operator bool() const noexcept { return m_shared != nullptr; }
    int use_count() const noexcept { return static_cast<int>(m_shared.use_count()); }

private:
    T& checked() const
    {
        if (!m_shared)
            throw std::logic_error("use of NULL counting_ptr");
        return *m_shared;
    }

    std::shared_ptr<T> m_shared;
};

}  // namespace Qel::Communication
