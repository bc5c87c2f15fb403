/*
 * Turns text such as "1,64-66" into a set of frame numbers, here 1, 64, 65 and 66, checking both
 * ends of a range before expanding it; repeats and overlaps merge in the set.
 */
#include "frames/frame_list.h"

#include <cstdlib>
#include <sstream>

namespace quenlith::tools {
namespace {

constexpr long kMaxFrame = 1000000;

bool parseNumber(const std::string& text, long* out) {
    // Seven digits are enough for kMaxFrame and keep strtol from overflowing.
    if (text.empty() || text.size() > 7) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    *out = std::strtol(text.c_str(), nullptr, 10);
    return *out >= 1 && *out <= kMaxFrame;
}

}  // namespace

bool parseFrameList(const std::string& text, std::set<int>* frames) {
    std::stringstream items(text);
    std::string item;
    frames->clear();
    while (std::getline(items, item, ',')) {
        const std::size_t dash = item.find('-');
        long first, last;
        if (dash == std::string::npos) {
            if (!parseNumber(item, &first)) return false;
            last = first;
        } else if (!parseNumber(item.substr(0, dash), &first) ||
                   !parseNumber(item.substr(dash + 1), &last) || last < first) {
            return false;
        }
        for (long f = first; f <= last; ++f) frames->insert(static_cast<int>(f));
    }
    // getline yields no empty item after a final comma, so "1," is caught here; empty text stops
    // at the first test, before back().
    return !frames->empty() && text.back() != ',';
}

}  // namespace quenlith::tools
