#pragma once

#include <QIcon>
#include <QPixmap>

namespace vesk {

// The player's pictures, drawn here rather than shipped as image files. A
// picture is drawn for the device pixels it covers: `size` logical pixels at
// `ratio` device pixels each (2 on a screen scaled to twice the size), so it
// stays sharp at any scale.
QPixmap PlayerPixmap(int size, qreal ratio = 1);  // a grey disc with a play mark
// Icons drawn afresh at whatever size and scale they are asked for.
QIcon PlayerIcon();  // the player window's icon, also the tray's
QIcon TagIcon();     // the tag window's icon

}  // namespace vesk
