#pragma once

#include <QCheckBox>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "Desktop.h"

namespace vesk {

// The Options window and the one setting the player keeps between runs:
// whether the track pop-up is shown. The file is read once, when the window
// is created; from then on the check box is the live setting, and the file is
// written only by "Save Options".
class frmOptions : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(frmOptions)

public:
    // settingsDir is the folder that holds settings.ini: the executable's own
    // folder in the product, a temporary one in tests. Creating the window runs
    // its load step (the file is read here); it starts hidden.
    frmOptions(Desktop& desktop, const QString& settingsDir);
    ~frmOptions() override;

    // 0 unchecked, 1 checked, 2 the third state (only a file can give it).
    int PopUpState() const;
    QString SettingsFile() const { return settingsFile_; }

    void cmdSave_Click();
    void cmdHide_Click();

    // The box's state from the stored text: the text as a number, rounded half
    // to even; 0, 1 and 2 are states, anything else is no state (-1).
    static int StateFromText(const QString& text);

    QCheckBox* const chkPopUp;
    QPushButton* const cmdHide;
    QPushButton* const cmdSave;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Desktop& desktop_;
    const QString settingsFile_;
};

}  // namespace vesk
