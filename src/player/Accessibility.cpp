#include "Accessibility.h"

#include <QWidget>
#include <utility>

#include "frmMain.h"

namespace vesk {

void DescribeControls(frmMain& w) {
    const std::pair<QWidget*, const char*> descriptions[] = {
        {&w.Shape1, "Track panel"},
        {&w.Shape2, "Time panel"},
        {&w.Shape3, "Song panel"},
        {&w.Shape4, "Playlist panel"},
        {&w.lblCurrentTime, "Current time"},
        {&w.lblDurationTime, "Duration"},
        {&w.lblSongInfo, "Song: artist and title; double-click shows the tag"},
        {&w.lblBiteRate, "Caption of the bitrate"},
        {&w.txtBiteRate, "Bitrate"},
        {&w.lblFrequency, "Caption of the frequency"},
        {&w.txtFrequency, "Frequency"},
        {&w.lblMode, "Caption of the channel mode"},
        {&w.txtMode, "Channel mode"},
        {&w.lblMinVolume, "Volume to its minimum"},
        {&w.lblMaxVolume, "Volume to its maximum"},
        {&w.lblBalanceLeft, "Balance to the left"},
        {&w.lblBalanceCenter, "Balance to the centre"},
        {&w.lblBalanceRight, "Balance to the right"},
        {&w.cmdOpt, "Options"},
        {&w.scrollVolume, "Volume"},
        {&w.scrollBalance, "Balance"},
        {&w.scrollPos, "Position"},
        {&w.cmdPrevious, "Previous track"},
        {&w.cmdPlay, "Play the selected track"},
        {&w.cmdPause, "Pause or resume"},
        {&w.cmdStop, "Stop"},
        {&w.cmdNext, "Next track"},
        {&w.cmdOpen, "Open a file"},
        {&w.lblPlayList, "Caption of the playlist"},
        {&w.cmdAdd, "Add files to the playlist"},
        {&w.cmdClear, "Empty the playlist"},
        {&w.cmdRemove, "Remove the selected track"},
        {&w.playList, "Playlist"},
        {&w.lblArtist, "Artist"},
        {&w.lblSongName, "Title"},
    };
    for (const auto& [control, text] : descriptions)
        control->setAccessibleDescription(QString::fromUtf8(text));
}

}  // namespace vesk
