#pragma once

#include <string_view>

namespace vesk {

// Which paths the playlist takes from a drop or a command line: those with a
// "." anywhere. It keeps out the plain folders and extension-less names a drop
// from a file manager often carries, and costs nothing per entry of a large
// drop. A dotted folder gets through; the play command then reports it as a
// file it cannot play.
inline bool PlaylistTakesPath(std::string_view path) { return path.find('.') != path.npos; }

}  // namespace vesk
