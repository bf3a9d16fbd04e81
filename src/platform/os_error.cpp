/*
 * Checks bytes against the strict UTF-8 rules: no overlong forms, no surrogates, nothing above
 * U+10FFFF. utf8_sequence measures one sequence, giving its length, or 0 with `bad` set to the
 * bytes to skip. valid_utf8 hands it only the bytes its inline checks for ASCII and common
 * sequences do not accept. lossy_utf8 walks every byte through it, turning each faulty step into
 * U+FFFD.
 */
#include "platform/os_error.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora::platform {

std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& bad)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) return 1;
    std::size_t need = 0;
    // The bounds narrow only the second byte. E0 needs A0 or above, against overlong forms; ED
    // stops at 9F, against surrogates; F0 needs 90 or above; F4 stops at 8F, so nothing lies above
    // U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // C0, C1, F5 to FF and stray continuation bytes all fail here, one byte at a time.
        bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        // A cut-off sequence skips the lead and its valid continuations: E2 82 at the end gives
        // bad = 2.
        if (i + k >= s.size()) {
            bad = k;
            return 0;
        }
        const unsigned char b = byte(i + k);
        const unsigned char low = k == 1 ? lo : 0x80;
        const unsigned char high = k == 1 ? hi : 0xBF;
        if (b < low || b > high) {
            bad = k;
            return 0;
        }
    }
    return need + 1;
}

bool valid_utf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // ASCII goes sixteen bytes at a time (a register is megabytes of mostly ASCII text).
#if defined(__SSE2__)
        while (i + 16 <= n) {
            const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
            if (high != 0) {
                // movemask sets one bit per byte with its top bit set, so ctz is the offset of the
                // first non-ASCII byte: high = 0x10 moves i on by 4.
                i += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
                break;
            }
            i += 16;
        }
#endif
        if (i == n) break;
        const unsigned char b0 = p[i];
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        // The two- and three-byte sequences of Latin letters and punctuation, inline; the rest
        // (and every fault) by the full rules.
        if (b0 >= 0xC2 && b0 <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            i += 2;
            continue;
        }
        // E0 and ED are left out because their second byte has narrower bounds; they go by the
        // full rules.
        if (b0 >= 0xE1 && b0 <= 0xEC && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
            i += 3;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t length = utf8_sequence(bytes, i, bad);
        // Any fault ends the check; the count in `bad` is not needed here.
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes)
{
    std::string out;
    // This is only a first size: each faulty byte becomes three.
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad = 0;
        const std::size_t n = utf8_sequence(bytes, i, bad);
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            // `bad` is at least 1 whenever the length is 0, so the loop always advances.
            out.append("\xEF\xBF\xBD");
            i += bad;
        }
    }
    return out;
}

}  // namespace velmora::platform
