#pragma once

#include <QColor>
#include <optional>
#include <span>

class QObject;
class QStyle;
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
// leaves open follows the desktop's theme. A fixed background comes with a
// fixed text colour (black or white against it unless given) and is drawn in
// FixedLookStyle, so that a dark theme never puts its light text on the
// player's light panels, nor dark text on its black ones.
struct Look {
    QColor background = {};  // none of its own when invalid
    QColor text = {};        // the theme's when invalid and there is no background
    bool border = false;     // a single-line frame
    bool centred = false;    // centred text
    double arialPoints = 0;  // "Arial" at this size; 0: the window's font
    // Drawn in the light colours of an unthemed control whatever the theme
    // (a slider on a grey panel, drawn in FixedLookStyle by its own class).
    bool light = false;
};

// One control of a window, described once: the member, its name for whoever
// looks the window up from outside, its place, its look and what it is to
// assistive tools. A screen reader says a control's accessible name: a label's
// text and a button's caption are that name, unless the caption is no word
// ("<|"), where `spoken` says it; a control that shows no text of its own (a
// slider, a list, a text box, a picture) is named by its description.
struct Control {
    QObject* object;
    const char* name;
    std::optional<TwipsRect> place = std::nullopt;  // none: no place (timers, menus)
    Look look = {};
    const char* description = nullptr;  // none for what is not a widget
    const char* spoken = nullptr;       // the name said instead of a caption
};

// The style of the controls whose colours the layout fixes. A desktop style
// draws with metrics and shades of its own (a dark one pads a text box until
// its descenders are cut, widens a check box's mark until its caption is cut,
// and paints a slider as a faint pill): these controls keep the plain look
// their twips were measured for, on every desktop.
QStyle& FixedLookStyle();

// Gives each control of the table its name, place, look and description.
void ApplyControls(std::span<const Control> controls, double twipsPerPixel);

}  // namespace vesk
