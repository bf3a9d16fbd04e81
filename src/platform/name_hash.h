#pragma once

// A short name for a text of any length, the same in every copy and version of the program:
// FNV-1a in two halves, written as 32 hexadecimal digits.

#include <string>

namespace velmora::platform {

class NameHash {
public:
    void add(unsigned char byte)
    {
        first_ = (first_ ^ byte) * prime;
        second_ = (second_ ^ byte) * prime;
    }

    // The two halves, each as 16 lower-case digits.
    std::string digits() const
    {
        static constexpr char hex[] = "0123456789abcdef";
        std::string text;
        text.reserve(32);
        for (const unsigned long long half : {first_, second_}) {
            for (int shift = 60; shift >= 0; shift -= 4) text += hex[(half >> shift) & 0xF];
        }
        return text;
    }

private:
    static constexpr unsigned long long prime = 0x100000001b3ull;
    unsigned long long first_ = 0xcbf29ce484222325ull;
    unsigned long long second_ = 0x84222325cbf29ce4ull;
};

}  // namespace velmora::platform
