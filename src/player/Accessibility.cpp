/*
 * Attaches a fixed English description to the controls of six windows. Each overload pairs its own
 * window's controls with texts and passes the list to Describe, which sets them one after another;
 * no state is kept. The window headers are needed in full, because the lists reach into members
 * and turn their addresses into QWidget pointers. A renamed control therefore stops the build,
 * while a newly added one simply has no description until it gets a row.
 */
#include "Accessibility.h"

#include <QWidget>
#include <initializer_list>
#include <utility>

#include "frmAdd.h"
#include "frmCredits.h"
#include "frmID3Tag.h"
#include "frmMain.h"
#include "frmOptions.h"
#include "frmPopUp.h"

namespace vesk {

namespace {

using Descriptions = std::initializer_list<std::pair<QWidget*, const char*>>;

// Pointers are used without a null test, so every control must exist by now. The list only has to
// live for this call, since fromUtf8 makes a QString of each text. A second call would overwrite
// the first one's texts.
void Describe(Descriptions descriptions) {
    for (const auto& [control, text] : descriptions)
        control->setAccessibleDescription(QString::fromUtf8(text));
}

}  // namespace

// Where a caption stands beside its value, the caption's text begins with "Caption of", so the two
// are told apart when read aloud. A Label that shows no text and has no accessible name is
// announced by this description instead, so keep the texts short enough to serve as a name.
void DescribeControls(frmMain& w) {
    Describe({
        {&w.Shape1, "Track panel"},
        {&w.Shape2, "Time panel"},
        {&w.Shape3, "Song panel"},
        {&w.Shape4, "Playlist panel"},
        {&w.lblCurrentTime, "Current time"},
        {&w.lblDurationTime, "Duration"},
        {&w.lblSongInfo, "Song"},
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
    });
}

// Some members share their names with the player window's but not their meaning: Shape1 is the
// facts panel here and the track panel there. Don't copy rows between the lists unread.
void DescribeControls(frmID3Tag& w) {
    Describe({
        {&w.Shape5, "Tag panel"},
        {&w.Shape1, "Facts panel"},
        {&w.lblId3, "Caption of the tag"},
        {&w.lblStatus, "Tag status"},
        {&w.cmdHide, "Hide the tag window"},
        {&w.lblArtist, "Caption of the artist"},
        {&w.txtArtist, "Artist"},
        {&w.lblTitle, "Caption of the title"},
        {&w.txtTitle, "Title"},
        {&w.lblAlbum, "Caption of the album"},
        {&w.txtAlbum, "Album"},
        {&w.lblYear, "Caption of the year"},
        {&w.txtYear, "Year"},
        {&w.lblComment, "Caption of the comment"},
        {&w.txtComment, "Comment"},
        {&w.lblLength, "Caption of the length"},
        {&w.txtLength, "Length"},
        {&w.lblRate, "Caption of the bitrate"},
        {&w.txtBiterate, "Bitrate"},
        {&w.lblFreq, "Caption of the frequency"},
        {&w.txtFreq, "Frequency"},
        {&w.lblMode, "Caption of the channel mode"},
        {&w.txtMode, "Channel mode"},
    });
}

// These members are handed over as they are, with no address taken, so call this only after the
// window has created them.
void DescribeControls(frmOptions& w) {
    Describe({
        {w.chkPopUp, "Show the pop-up when a track starts"},
        {w.cmdHide, "Hide the Options window"},
        {w.cmdSave, "Keep the options for the next run"},
    });
}

void DescribeControls(frmAdd& w) {
    Describe({
        {&w.Drive1, "Drive"},
        {&w.Dir1, "Folder"},
        {&w.File1, "File"},
        {&w.cmdAdd, "Add the chosen file to the playlist"},
    });
}

// Static texts are described too, so that one left empty still has something to be announced by.
void DescribeControls(frmCredits& w) {
    Describe({
        {&w.Picture1, "Picture of the player"},
        {&w.lblName, "Name"},
        {&w.lblVersion, "Version"},
        {&w.lblAbout, "About"},
        {&w.lblMakers, "Makers"},
    });
}

// As with the options, both labels must have been created before the call.
void DescribeControls(frmPopUp& w) {
    Describe({
        {w.lblArtist, "Artist"},
        {w.lblSong, "Song"},
    });
}

}  // namespace vesk
