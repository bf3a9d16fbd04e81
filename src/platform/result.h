#pragma once

// Operations that can fail give either a value or an Italian message text.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace velmora {

// Nothing on success, the message on failure.
using MaybeError = std::optional<std::string>;

template <class T>
class Result {
public:
    static Result ok(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result fail(std::string message) { return Result(std::in_place_index<1>, std::move(message)); }

    bool has_value() const { return data_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    const std::string& error() const { return std::get<1>(data_); }

private:
    template <std::size_t I, class V>
    Result(std::in_place_index_t<I> tag, V&& v) : data_(tag, std::forward<V>(v)) {}
    std::variant<T, std::string> data_;
};

}  // namespace velmora
