// SPDX-License-Identifier: MIT
#include "display/display_description.h"

#include <cstdio>

namespace periph {

// `error` is written only on failure; on success the caller's buffer keeps whatever it held.
std::optional<DisplayDescription> parseDisplayDescription(std::string_view text, std::span<char> error) {
    std::string why;
    std::optional<DisplayDescription> description = periphtables::parseDescription(text, why);
    if (!description) {
        // A string_view need not end in a NUL, so the precision bounds the read of `text`; a
        // message longer than `error` is cut to fit.
        std::snprintf(error.data(), error.size(), "LCD description '%.*s': %s", static_cast<int>(text.size()),
                      text.data(), why.c_str());
    }
    return description;
}

// `description.backpack` and `description.geometry` must be set, as both are dereferenced
// unchecked. A result of `out.size()` or more means the string was cut.
int formatDisplayDescription(const DisplayDescription &description, std::span<char> out) {
    const periphtables::DisplayGeometry *geometry = description.geometry;
    // Stays empty for the default period, so its %s adds nothing. The longest 64-bit count needs 7
    // + 20 + 1 = 28 bytes.
    char scrub[32] = "";
    if (description.scrubPeriod != periphtables::kDefaultScrubPeriod) {
        std::snprintf(scrub, sizeof scrub, ":scrub=%lld", static_cast<long long>(description.scrubPeriod.count()));
    }
    char contrast[24] = "";
    // The default is the backpack's own, so the same contrast may be printed for one backpack and
    // left out for another.
    if (description.contrast && *description.contrast != description.backpack->native.contrastDefault) {
        std::snprintf(contrast, sizeof contrast, ":contrast=%d", *description.contrast);
    }
    // An address not set prints as 0x00.
    return std::snprintf(out.data(), out.size(), "%d:0x%02X:%.*s:%.*s:%s%s%s%s%s", description.bus,
                         description.address.value_or(0), static_cast<int>(description.backpack->name.size()),
                         description.backpack->name.data(), static_cast<int>(geometry->name.size()),
                         geometry->name.data(), description.text == DisplayDescription::Text::Raw ? "raw" : "a00",
                         geometry->halves ? ":halves" : "", scrub, contrast, description.keep ? ":keep" : "");
}

} // namespace periph
