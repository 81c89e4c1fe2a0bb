#pragma once

#include <QIcon>
#include <QPixmap>

namespace vesk {

// The player's pictures, drawn here rather than shipped as image files.
QPixmap PlayerPixmap(int size);  // a grey disc with a play mark
QIcon PlayerIcon();              // the player window's icon, also the tray's
QIcon TagIcon();                 // the tag window's icon

}  // namespace vesk
