/*
 * Turns what the desktop reports into one scale factor between 1 and 8. choose() goes through the
 * sources in order and returns at the first usable one, so a setting that holds no positive number
 * falls through to the next. number() parses the text settings, and xftDpi() first cuts the dpi
 * line out of the resource text. Nothing is kept between calls.
 */
#include "platform/ui/DesktopScale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace ui {
namespace {

constexpr double kReferenceDpi = 96.0;
constexpr double kMaximumScale = 8.0;
// No monitor is narrower than this; smaller sizes are an aspect ratio (16 × 9) or a placeholder.
constexpr int kNarrowestMonitorMillimetres = 40;

// strtod stops at the first character it cannot use, so "2x" reads as 2, while "x", "0", "-1" and
// "inf" read as nothing.
std::optional<double> number(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    double value = std::strtod(text->c_str(), &end);
    if (end == text->c_str() || !std::isfinite(value) || value <= 0) {
        return std::nullopt;
    }
    return value;
}

double bounded(double scale) {
    return std::clamp(scale, 1.0, kMaximumScale);
}

} // namespace

std::optional<double> DesktopScale::xftDpi(const std::string& resources) {
    std::istringstream lines(resources);
    std::string line;
    while (std::getline(lines, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, colon);
        key.erase(0, key.find_first_not_of(" \t"));
        key.erase(key.find_last_not_of(" \t") + 1);
        // A resource for any program (*dpi) counts as well as one for Xft's.
        if (key == "Xft.dpi" || key == "*dpi" || key == "Xft*dpi") {
            // The first matching line decides: if its value is unusable the result is nothing, and
            // later lines are not tried.
            return number(line.substr(colon + 1));
        }
    }
    return std::nullopt;
}

std::optional<double> DesktopScale::monitorDpi(int pixels, int millimetres) {
    if (pixels <= 0 || millimetres < kNarrowestMonitorMillimetres) {
        return std::nullopt;
    }
    return pixels / (millimetres / 25.4);
}

double DesktopScale::choose(const Sources& sources) {
    // An override below 1 is passed over, not raised to 1: "0.5" with an Xft.dpi of 192 gives 2.
    if (auto value = number(sources.override); value && *value >= 1.0) {
        return bounded(*value);
    }
    auto gdk = number(sources.gdkScale);
    auto gdkDpi = number(sources.gdkDpiScale);
    if (gdk || gdkDpi) {
        // GDK_SCALE is whole; GDK_DPI_SCALE grows text and, for us, everything with it.
        return bounded(std::floor(gdk.value_or(1.0)) * gdkDpi.value_or(1.0));
    }
    if (sources.resources) {
        if (auto dpi = xftDpi(*sources.resources)) {
            return bounded(*dpi / kReferenceDpi);
        }
    }
    if (sources.displayDpi && *sources.displayDpi > 0) {
        // 170 / 96 is about 1.77; times 4 and rounded that is 7, and 7 / 4 gives 1.75.
        return bounded(std::round(*sources.displayDpi / kReferenceDpi * 4.0) / 4.0);
    }
    return 1.0;
}

} // namespace ui
