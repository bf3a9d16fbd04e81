/*
 * Implements Window in memory by expanding the window's property and callback lists through two
 * local macros. Each property becomes a getter, a setter and a public field that starts at its
 * listed default. Each callback becomes a registration that stores the handler in a public field,
 * plus an invoke_ method that calls it with forwarded arguments and does nothing when none is
 * registered.
 */
#pragma once

// A plain in-memory Window for handler tests: properties start at their defaults,
// callbacks can be invoked like the pages do.

#include <utility>

#include "compliance/window/window.h"

namespace velmora::testing {

class FakeWindow : public Window {
public:
// The stored field is public, so a test can read what a handler set (such as status_text_) without
// going through the getter.
#define VELMORA_FAKE_PROPERTY(name, type, def)                                  \
    wintype::type name() const override { return name##_; }                     \
    void set_##name(const wintype::type& value) override { name##_ = value; }   \
    wintype::type name##_ = wintype::type(def);
    // Each macro is undefined right after its expansion, so its short name does not leak into code
    // that includes this header.
    VELMORA_WINDOW_PROPERTIES(VELMORA_FAKE_PROPERTY)
#undef VELMORA_FAKE_PROPERTY

#define VELMORA_FAKE_CALLBACK(name, args)                                          \
    void on_##name(std::function<void args> handler) override                      \
    {                                                                              \
        name##_handler = std::move(handler);                                       \
    }                                                                              \
    std::function<void args> name##_handler;                                       \
    template <class... A>                                                          \
    void invoke_##name(A&&... a)                                                   \
    {                                                                              \
        if (name##_handler) name##_handler(std::forward<A>(a)...);                 \
    }
    VELMORA_WINDOW_CALLBACKS(VELMORA_FAKE_CALLBACK)
#undef VELMORA_FAKE_CALLBACK
};

}  // namespace velmora::testing
