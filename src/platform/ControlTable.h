#pragma once

#include <QColor>
#include <optional>
#include <span>

class QObject;
class QWidget;

namespace vesk {

// A place in twips: left and top inside the window's client area, then the
// width by the height.
struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Places a widget laid out in twips on a screen with the given twips per
// pixel (15 at 96 DPI).
void PlaceTwips(QWidget& widget, const TwipsRect& place, double twipsPerPixel);

// How a control looks, as its window's layout fixes it. Whatever the layout
// leaves open follows the desktop's theme.
struct Look {
    QColor background = {};  // none of its own when invalid
    QColor text = {};        // the theme's when invalid
    bool border = false;     // a single-line frame
    bool centred = false;    // centred text
    double arialPoints = 0;  // "Arial" at this size; 0: the window's font
};

// One control of a window, described once: the member, its name for whoever
// looks the window up from outside, its place, its look and what it is to
// assistive tools (its accessible name stays its text or caption).
struct Control {
    QObject* object;
    const char* name;
    std::optional<TwipsRect> place = std::nullopt;  // none: no place (timers, menus)
    Look look = {};
    const char* description = nullptr;  // none for what is not a widget
};

// Gives each control of the table its name, place, look and description.
void ApplyControls(std::span<const Control> controls, double twipsPerPixel);

}  // namespace vesk
