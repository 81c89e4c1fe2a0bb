#pragma once

#include <QFont>
#include <QWidget>

namespace vesk {

// The font of every window of the player. Their layouts are measured in twips
// for an 8-point sans serif; the desktop's usual larger default would clip
// captions such as "Frequency" and "Popups". Controls that name a font of
// their own keep it.
inline void UseWindowFont(QWidget& window) { window.setFont(QFont(QStringLiteral("Arial"), 8)); }

}  // namespace vesk
