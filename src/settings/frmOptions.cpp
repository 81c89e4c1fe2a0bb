#include "frmOptions.h"

#include <QCloseEvent>
#include <QFile>
#include <QLocale>
#include <cmath>
#include <cstdint>

#include "ControlTable.h"
#include "Ini.h"
#include "Rounding.h"
#include "Twips.h"
#include "Widgets.h"
#include "WindowFont.h"
#include "X11Hints.h"

namespace vesk {

namespace {

constexpr char kSection[] = "Options";
constexpr char kKey[] = "Popups";

// A user's click toggles between unchecked and checked only: the third state
// can come from the file, and a click on it checks the box.
class TwoStateClickBox : public QCheckBox {
    Q_DISABLE_COPY(TwoStateClickBox)

public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {
        setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
};

std::string FileBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

frmOptions::frmOptions(Desktop& desktop, const QString& settingsDir)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      chkPopUp(new TwoStateClickBox("Popups", this)),
      cmdHide(new QPushButton("Hide", this)),
      cmdSave(new QPushButton("Save Options", this)),
      desktop_(desktop),
      settingsFile_(settingsDir + "/settings.ini") {
    UseWindowFont(*this);
    KeepTextsWhenInactive(*this);
    setObjectName("frmOptions");
    setWindowTitle("Options");
    SetWindowRole(*this, QAccessible::Dialog);

    const double tpp = desktop_.TwipsPerPixel();
    setFixedSize(TwipsToPixels(4680, tpp), TwipsToPixels(3195, tpp));
    const Look box{.background = QColor(192, 192, 192), .text = Qt::black};
    // clang-format off
    const Control controls[] = {
        {chkPopUp, "chkPopUp", {{120, 240, 855, 195}},    box, "Show the pop-up when a track starts"},
        {cmdHide,  "cmdHide",  {{3840, 120, 735, 375}},   {},  "Hide the Options window"},
        {cmdSave,  "cmdSave",  {{2880, 2760, 1695, 315}}, {},  "Keep the options for the next run"},
    };
    // clang-format on
    ApplyControls(controls, tpp);
    chkPopUp->setCheckState(Qt::Checked);

    setTabOrder(chkPopUp, cmdHide);
    setTabOrder(cmdHide, cmdSave);
    connect(cmdHide, &QPushButton::clicked, this, &frmOptions::cmdHide_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmOptions::cmdSave_Click);

    // Load. The frame offers no close command (see the window flags and
    // closeEvent): the window is dismissed with Hide. Then the stored setting;
    // reading writes nothing, so a missing file stays missing.
    const std::string stored = GetFromINI(kSection, kKey, "", FileBytes(settingsFile_));
    switch (StateFromText(QString::fromStdString(stored))) {
        case 0:
            chkPopUp->setCheckState(Qt::Unchecked);
            break;
        case 1:
            chkPopUp->setCheckState(Qt::Checked);
            break;
        case 2:
            chkPopUp->setCheckState(Qt::PartiallyChecked);
            break;
        default:
            break;  // stays checked
    }
}

frmOptions::~frmOptions() = default;

int frmOptions::StateFromText(const QString& text) {
    const RoundingToNearest nearest;  // "1.5" must parse as 1.5, not a hair below
    bool ok = false;
    const double number = QLocale::c().toDouble(text.trimmed(), &ok);
    // Not finite: no state (the rounding would take NaN for 0).
    if (!ok || !std::isfinite(number)) return -1;
    const std::int32_t rounded = RoundHalfEven(number);
    return rounded >= 0 && rounded <= 2 ? rounded : -1;
}

int frmOptions::PopUpState() const {
    switch (chkPopUp->checkState()) {
        case Qt::Unchecked:
            return 0;
        case Qt::Checked:
            return 1;
        case Qt::PartiallyChecked:
            return 2;
    }
    return 1;
}

void frmOptions::cmdSave_Click() {
    const std::string value = std::to_string(PopUpState());
    // A failed write must not pass for a saved one: the user would find the old
    // setting at the next run without knowing why.
    if (!AddToINI(kSection, kKey, value, FileBytes(settingsFile_))) {
        desktop_.ShowMessage(Desktop::Icon::Warning,
                             "The options could not be saved to " + settingsFile_, "Error");
    }
}

void frmOptions::cmdHide_Click() { hide(); }

void frmOptions::showEvent(QShowEvent* event) {
    // A title bar and nothing else: no close, minimise or maximise button.
    SetFrameHints(*this, {});
    QWidget::showEvent(event);
}

void frmOptions::closeEvent(QCloseEvent* event) {
    // A window manager may still offer to close it (openbox and weston draw
    // a close button whatever the hints say): as for the tag window, Hide
    // stays the one way to dismiss it, and it never counts as the last
    // window closing.
    event->ignore();
}

}  // namespace vesk
