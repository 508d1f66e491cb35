#pragma once

#include <optional>
#include <string>

namespace ui {

// How many pixels a point takes on this desktop, from what the desktop says, strongest first: our own override
// (ORVO_UI_SCALE), the toolkit variables a session exports (GDK_SCALE times GDK_DPI_SCALE), the X resource
// Xft.dpi that desktop settings daemons publish (over 96), and last the display's physical resolution (over 96,
// to the nearest quarter, as monitors report their size only roughly). Never below 1.
class DesktopScale {
public:
    struct Sources {
        std::optional<std::string> override;      // ORVO_UI_SCALE
        std::optional<std::string> gdkScale;      // GDK_SCALE
        std::optional<std::string> gdkDpiScale;   // GDK_DPI_SCALE
        std::optional<std::string> resources;     // the X resource database, as text
        std::optional<double> displayDpi;         // horizontal dots per inch of the display
    };

    static double choose(const Sources& sources);
    // The resolution of a monitor from its width in pixels and in millimetres; nullopt when it reports no
    // believable size (none, or a few millimetres, as monitors that give only their aspect ratio do).
    static std::optional<double> monitorDpi(int pixels, int millimetres);
    // The value of Xft.dpi in a resource database's text.
    static std::optional<double> xftDpi(const std::string& resources);
};

} // namespace ui
