// Whatever the desktop's theme, the controls whose colours the layout fixes
// are drawn in those colours and their texts stay legible on them: the
// default light look, a dark palette, and the dark style of a desktop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <map>
#include <optional>

#include "FakeDesktop.h"
#include "FakeMediaPlayer.h"
#include "frmAdd.h"
#include "frmID3Tag.h"
#include "frmMain.h"
#include "frmOptions.h"
#include "frmPopUp.h"

namespace vesk {
namespace {

int Luma(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }

// What a control looks like as drawn: the colour most of its pixels have (its
// background) and the largest difference in brightness of any pixel from it
// (its text, when it shows one).
struct Drawn {
    QColor background;
    int contrast = 0;
};

// How many pixels of the picture have each colour, and which has most.
struct Colours {
    std::map<QRgb, int> counts;
    QRgb commonest = 0;
};

Colours CountColours(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    Colours c;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++c.counts[image.pixel(x, y)];
    int most = 0;
    for (const auto& [colour, count] : c.counts)
        if (count > most) most = count, c.commonest = colour;
    return c;
}

// The control as drawn inside its window, so that what lies beneath it (a
// panel under a caption) is drawn too; the outermost pixel, a border, is left out.
Drawn Draw(QWidget& window, QWidget& control) {
    const QRect inner =
        QRect(control.mapTo(&window, QPoint(0, 0)), control.size()).adjusted(1, 1, -1, -1);
    const auto [counts, background] = CountColours(window.grab(inner).toImage());
    int contrast = 0;
    for (const auto& [colour, count] : counts)
        contrast = std::max(contrast, std::abs(Luma(colour) - Luma(background)));
    return {QColor(background), contrast};
}

QPalette DarkPalette() {
    QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x2B, 0x2B, 0x2B));
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    return dark;
}

// The application's style and palette for the length of one test.
class Theme {
public:
    Theme(const char* style, bool darkPalette) {
        QApplication::setStyle(QString::fromLatin1(style));
        // As a program started in that style gets it: with the style's own
        // colours, or a desktop's dark palette over them.
        QApplication::setPalette(darkPalette ? DarkPalette()
                                             : QApplication::style()->standardPalette());
    }
    ~Theme() {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
};

struct ThemeCase {
    const char* name;
    const char* style;
    bool darkPalette;
};

void PrintTo(const ThemeCase& c, std::ostream* os) { *os << c.name; }

class Themes : public ::testing::TestWithParam<ThemeCase> {
protected:
    void SetUp() override {
        if (!QStyleFactory::keys().contains(QString::fromLatin1(GetParam().style)))
            GTEST_FAIL() << "style " << GetParam().style << " is not installed";
        theme.emplace(GetParam().style, GetParam().darkPalette);
    }
    void TearDown() override { theme.reset(); }

    std::optional<Theme> theme;
    QTemporaryDir settings;
    FakeMediaPlayer player;
    FakeDesktop desktop;
};

const QColor kBlack(0, 0, 0), kWhite(255, 255, 255), kGrey(0x80, 0x80, 0x80),
    kLightGrey(0xC0, 0xC0, 0xC0);

TEST_P(Themes, FixedBackgroundsAreDrawnAndTheirTextsStandOut) {
    frmMain w(player, desktop, nullptr, settings.path());
    w.lblCurrentTime.SetText("00:05");
    w.lblDurationTime.SetText("03:20");
    w.txtBiteRate.SetText("192");
    frmID3Tag& tag = w.ID3Tag();
    tag.txtTitle.setText("Evening Chords");
    frmOptions& options = w.Options();
    QPointer<frmPopUp> popUp(new frmPopUp(desktop));
    popUp->lblArtist->setText("The Test Tones");

    const struct {
        const char* name;
        QWidget& window;
        QWidget& control;
        QColor background;
    } rows[] = {
        {"current time on black", w, w.lblCurrentTime, kBlack},
        {"duration on white", w, w.lblDurationTime, kWhite},
        {"bitrate on white", w, w.txtBiteRate, kWhite},
        {"bitrate caption on the light grey panel", w, w.lblBiteRate, kLightGrey},
        {"mode caption on the light grey panel", w, w.lblMode, kLightGrey},
        {"Min on grey", w, w.lblMinVolume, kGrey},
        {"playlist caption on grey", w, w.lblPlayList, kGrey},
        {"tag caption on grey", tag, tag.lblTitle, kGrey},
        {"tag box on black", tag, tag.txtTitle, kBlack},
        {"Popups on RGB 192", options, *options.chkPopUp, kLightGrey},
        {"pop-up artist on black", *popUp, *popUp->lblArtist, kBlack},
    };
    for (const auto& r : rows) {
        const Drawn drawn = Draw(r.window, r.control);
        EXPECT_EQ(drawn.background, r.background) << r.name;
        EXPECT_GE(drawn.contrast, 100) << r.name;
    }
    delete popUp.data();
}

TEST_P(Themes, SlidersAreDrawnLight) {
    // On the grey panel a slider in a dark theme's colours is a faint pill.
    frmMain w(player, desktop, nullptr, settings.path());
    for (Slider* s : {&w.scrollVolume, &w.scrollBalance, &w.scrollPos})
        EXPECT_GE(Luma(Draw(w, *s).background.rgb()), 200) << s->objectName().toStdString();
}

TEST_P(Themes, TextsFitTheirControls) {
    // A style's own margins and marks must not cut "Popups" to "Popup", nor
    // the descenders of a tag box's text.
    frmMain w(player, desktop, nullptr, settings.path());

    QCheckBox& popUps = *w.Options().chkPopUp;
    QStyleOptionButton box;
    box.initFrom(&popUps);
    box.text = popUps.text();
    const QRect caption =
        popUps.style()->subElementRect(QStyle::SE_CheckBoxContents, &box, &popUps);
    EXPECT_GE(caption.intersected(popUps.rect()).width(),
              popUps.fontMetrics().horizontalAdvance(popUps.text()));

    // Drawn at its own height, a tag box shows all of its text that it shows
    // when it is drawn three times as high.
    QLineEdit& title = w.ID3Tag().txtTitle;
    title.setText("gjpqy");
    auto textPixels = [&title] {
        const QImage image = title.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) count += Luma(image.pixel(x, y)) > 128;
        return count;
    };
    const int atItsHeight = textPixels();
    title.resize(title.width(), title.height() * 3);
    EXPECT_EQ(atItsHeight, textPixels());
}

// The contrast ratio of two colours as accessibility guidelines define it,
// from 1 (the same) to 21 (black on white); 4.5 is their least for text.
double ContrastRatio(QColor a, QColor b) {
    const auto luminance = [](QColor c) {
        const auto linear = [](double v) {
            v /= 255;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
    };
    double x = luminance(a), y = luminance(b);
    if (x < y) std::swap(x, y);
    return (x + 0.05) / (y + 0.05);
}

// A button's face (the colour most of its inner pixels have) and the best
// contrast of any pixel against it (its caption's strokes).
double CaptionContrast(QPushButton& button) {
    // Inside the button's frame and its shading.
    const auto [counts, face] =
        CountColours(button.grab(button.rect().adjusted(3, 3, -3, -3)).toImage());
    double best = 1;
    for (const auto& [colour, count] : counts)
        best = std::max(best, ContrastRatio(QColor(colour), QColor(face)));
    return best;
}

TEST_P(Themes, ButtonCaptionsStandOutFromTheirFaceActiveOrNot) {
    frmMain w(player, desktop, nullptr, settings.path());
    frmAdd add(15);
    QWidget* windows[] = {&w, &w.ID3Tag(), &w.Options(), &add};
    // First as drawn in a window that is not the active one (the player
    // plays on behind other programs), then in the active one.
    QWidget elsewhere;  // another program's window, which has the keyboard
    for (const bool active : {false, true}) {
        for (QWidget* window : windows) {
            window->show();
            QWidget& focused = active ? *window : elsewhere;
            focused.show();
            focused.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&focused));
            ASSERT_EQ(window->isActiveWindow(), active);
            for (QPushButton* button : window->findChildren<QPushButton*>()) {
                EXPECT_GE(CaptionContrast(*button), 4.5)
                    << window->objectName().toStdString() << " "
                    << button->objectName().toStdString() << (active ? " active" : " inactive");
            }
            window->hide();
        }
    }
}

TEST_P(Themes, ThePlaylistShowsFourWholeRowsOfItsOwnFont) {
    frmMain w(player, desktop, nullptr, settings.path());
    w.AddToPlaylist({"/music/one.mp3", "/music/two.mp3", "/music/three.mp3", "/music/four.mp3",
                     "/music/five.mp3"});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QListWidget& list = w.playList;
    const int row = list.visualItemRect(list.item(0)).height();
    for (int i = 1; i < list.count(); ++i)
        EXPECT_EQ(list.visualItemRect(list.item(i)).height(), row) << "row " << i;
    // As high as a line of the list's font, not the style's roomier rows.
    EXPECT_LE(row, list.fontMetrics().height() + 2);
    EXPECT_GE(row, list.fontMetrics().height());
    const QRect fourth = list.visualItemRect(list.item(3));
    EXPECT_LE(fourth.bottom(), list.viewport()->rect().bottom()) << "the fourth row is whole";

    // And the fourth entry's text is drawn there.
    const QImage image =
        list.viewport()->grab(fourth).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    const QRgb base = image.pixel(image.width() - 2, image.height() / 2);
    int text = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            text += ContrastRatio(QColor(image.pixel(x, y)), QColor(base)) > 3;
    EXPECT_GT(text, 20) << "pixels of \"/music/four.mp3\"";
}

INSTANTIATE_TEST_SUITE_P(, Themes,
                         ::testing::Values(ThemeCase{"light", "Fusion", false},
                                           ThemeCase{"darkPalette", "Fusion", true},
                                           ThemeCase{"darkStyle", "Adwaita-Dark", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk
