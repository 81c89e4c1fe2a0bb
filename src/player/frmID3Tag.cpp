#include "frmID3Tag.h"

#include <QCloseEvent>

#include "ControlTable.h"
#include "Icons.h"
#include "Twips.h"
#include "WindowFont.h"
#include "WindowFrame.h"
#include "X11Hints.h"

namespace vesk {

namespace {

constexpr int kWidth = 5595;  // twips
constexpr int kHeight = 4455;

const QColor kGrey(0x80, 0x80, 0x80);
const Look kCaption{.background = kGrey, .text = Qt::white};
const Look kBigCaption{.background = kGrey, .text = Qt::white, .arialPoints = 12};
const Look kBox{.background = Qt::black, .text = Qt::white};

}  // namespace

frmID3Tag::frmID3Tag(Desktop& desktop)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      desktop_(desktop),
      twipsPerPixel_(desktop.TwipsPerPixel()) {
    UseWindowFont(*this);
    KeepTextsWhenInactive(*this);
    setWindowTitle(QStringLiteral("ID3 Tag"));
    SetWindowRole(*this, QAccessible::Dialog);
    setWindowIcon(TagIcon());
    setObjectName(QStringLiteral("frmID3Tag"));
    setFixedSize(Px(kWidth), Px(kHeight));

    // Captions are 855 x 255 and the boxes 285 high, beside them at 1320.
    // clang-format off
    const Control controls[] = {
        {&Shape5,      "Shape5",      {{120, 120, 5415, 2415}},  {},          "Tag panel"},
        {&Shape1,      "Shape1",      {{120, 2640, 5415, 1695}}, {},          "Facts panel"},
        {&lblId3,      "lblId3",      {{360, 240, 855, 375}},    kBigCaption, "Caption of the tag"},
        // Wider than laid out (2415), up to the Hide button: at 12 points the
        // longest status, "File To short For ID3-Tag!", would be cut off.
        {&lblStatus,   "lblStatus",   {{1320, 240, 3135, 375}},  kBigCaption, "Tag status"},
        {&cmdHide,     "cmdHide",     {{4560, 240, 735, 375}},   {},          "Hide the tag window"},
        {&lblArtist,   "lblArtist",   {{360, 600, 855, 255}},    kCaption,    "Caption of the artist"},
        {&txtArtist,   "txtArtist",   {{1320, 600, 2415, 285}},  kBox,        "Artist"},
        {&lblTitle,    "lblTitle",    {{360, 960, 855, 255}},    kCaption,    "Caption of the title"},
        {&txtTitle,    "txtTitle",    {{1320, 960, 2415, 285}},  kBox,        "Title"},
        {&lblAlbum,    "lblAlbum",    {{360, 1320, 855, 255}},   kCaption,    "Caption of the album"},
        {&txtAlbum,    "txtAlbum",    {{1320, 1320, 2415, 285}}, kBox,        "Album"},
        {&lblYear,     "lblYear",     {{360, 1680, 855, 255}},   kCaption,    "Caption of the year"},
        {&txtYear,     "txtYear",     {{1320, 1680, 855, 285}},  kBox,        "Year"},
        {&lblComment,  "lblComment",  {{240, 2040, 855, 255}},   kCaption,    "Caption of the comment"},
        {&txtComment,  "txtComment",  {{1320, 2040, 3375, 285}}, kBox,        "Comment"},
        {&lblLength,   "lblLength",   {{360, 2760, 855, 255}},   kCaption,    "Caption of the length"},
        {&txtLength,   "txtLength",   {{1320, 2760, 1575, 285}}, kBox,        "Length"},
        {&lblRate,     "lblRate",     {{360, 3120, 855, 255}},   kCaption,    "Caption of the bitrate"},
        {&txtBiterate, "txtBiterate", {{1320, 3120, 1575, 285}}, kBox,        "Bitrate"},
        {&lblFreq,     "lblFreq",     {{360, 3480, 855, 255}},   kCaption,    "Caption of the frequency"},
        {&txtFreq,     "txtFreq",     {{1320, 3480, 1575, 285}}, kBox,        "Frequency"},
        {&lblMode,     "lblMode",     {{360, 3840, 855, 255}},   kCaption,    "Caption of the channel mode"},
        {&txtMode,     "txtMode",     {{1320, 3840, 1575, 285}}, kBox,        "Channel mode"},
    };
    // clang-format on
    ApplyControls(controls, twipsPerPixel_);
    connect(&cmdHide, &QPushButton::clicked, this, &frmID3Tag::cmdHide_Click);
    Load();
}

void frmID3Tag::Load() {
    // The frame offers no Close command (the window flags above leave out the
    // close button); closeEvent turns away the window manager's own close.
}

int frmID3Tag::Px(double twips) const { return TwipsToPixels(twips, twipsPerPixel_); }

void frmID3Tag::Display() {
    if (!shownBefore_) {
        shownBefore_ = true;
        Centre({Px(kWidth), Px(kHeight)});
    }
    BringBack(*this);
}

void frmID3Tag::showEvent(QShowEvent* event) {
    // A title bar and nothing else: no close, minimise or maximise button.
    SetFrameHints(*this, {});
    QWidget::showEvent(event);
}

void frmID3Tag::Centre(QSize size) {
    const QSize screen = desktop_.ScreenSizeTwips();
    move(Px((screen.width() - size.width() * twipsPerPixel_) / 2),
         Px((screen.height() - size.height() * twipsPerPixel_) / 2));
}

void frmID3Tag::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // First centred by its inner size, before the window manager framed it;
    // once it has, by its outer size.
    if (framed_ || !shownBefore_ || !HasFrame(*this)) return;
    framed_ = true;
    Centre(frameGeometry().size());
}

void frmID3Tag::cmdHide_Click() { hide(); }

void frmID3Tag::closeEvent(QCloseEvent* event) {
    // Only Hide dismisses the window; it must survive to keep its contents.
    event->ignore();
}

}  // namespace vesk
