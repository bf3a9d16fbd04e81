#pragma once

// What the handlers see of the main window: typed properties and replaceable callbacks.
// Generated from window_properties.h; the Qt window and the test fake implement it.

#include <cstdint>
#include <functional>
#include <string>

#include "compliance/window/window_properties.h"

namespace velmora {

namespace wintype {
using Int = std::int32_t;
using Bool = bool;
using String = std::string;  // UTF-8
using Length = float;        // logical pixels
}  // namespace wintype

class Window {
public:
    virtual ~Window() = default;

#define VELMORA_DECLARE_PROPERTY(name, type, def)     \
    virtual wintype::type name() const = 0;           \
    virtual void set_##name(const wintype::type& value) = 0;
    VELMORA_WINDOW_PROPERTIES(VELMORA_DECLARE_PROPERTY)
#undef VELMORA_DECLARE_PROPERTY

    // Installing a handler replaces the previous one; an empty function removes it.
#define VELMORA_DECLARE_CALLBACK(name, args) \
    virtual void on_##name(std::function<void args> handler) = 0;
    VELMORA_WINDOW_CALLBACKS(VELMORA_DECLARE_CALLBACK)
#undef VELMORA_DECLARE_CALLBACK
};

}  // namespace velmora
