#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QProxyStyle>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOption>
#include <QStyle>

#include "platform/framework/AppStyle.h"
#include "platform/framework/QtTestApp.h"
#include "support/TextContrast.h"

namespace {

// Restores the style in force before the test.
struct StyleGuard {
    String saved = CurrentAppStyle();
    ~StyleGuard() {
        if (!saved.empty()) ApplyAppStyle(saved);
    }
};

QImage drawn(const QIcon& icon) { return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32); }

// Clearing the style gives back the base style and palette in force before
// the first style was applied.
TEST(AppStyle, ClearingGivesBackTheLookBeforeAnyStyle) {
    ensureQtApp();
    StyleGuard guard;
    ASSERT_TRUE(ApplyAppStyle("Carbon"));
    ClearAppStyle();
    EXPECT_TRUE(CurrentAppStyle().empty());
    EXPECT_EQ(qobject_cast<QProxyStyle*>(QApplication::style()), nullptr);
    const QString plainStyle = QApplication::style()->name();
    const QColor plainBase = QApplication::palette().color(QPalette::Base);
    ASSERT_TRUE(ApplyAppStyle("Carbon"));
    ASSERT_NE(QApplication::palette().color(QPalette::Base), plainBase);
    ClearAppStyle();
    EXPECT_EQ(QApplication::style()->name(), plainStyle);
    EXPECT_EQ(QApplication::palette().color(QPalette::Base), plainBase);
}

// The extension arrows of menu bars and tool bars are read from their files
// only when drawn; drawn, they are the base style's own pictures, also after
// the style that made them has been replaced.
TEST(AppStyle, ExtensionArrowsAreTheBaseStylesPictures) {
    ensureQtApp();
    StyleGuard guard;
    ASSERT_TRUE(ApplyAppStyle("Windows"));
    auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(proxy, nullptr);
    ASSERT_NE(proxy->baseStyle(), nullptr);
    for (QStyle::StandardPixmap sp :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        SCOPED_TRACE(int(sp));
        const QIcon deferred = QApplication::style()->standardIcon(sp);
        const QImage expected = drawn(proxy->baseStyle()->standardIcon(sp));
        ASSERT_FALSE(expected.isNull());
        EXPECT_FALSE(deferred.isNull());
        EXPECT_FALSE(deferred.availableSizes().isEmpty());
        // The style that made it goes; the icon still draws the same arrow.
        ASSERT_TRUE(ApplyAppStyle("Carbon"));
        EXPECT_EQ(drawn(deferred), expected);
        ASSERT_TRUE(ApplyAppStyle("Windows"));
        proxy = qobject_cast<QProxyStyle*>(QApplication::style());
        ASSERT_NE(proxy, nullptr);
    }
    // Other pictures come from the base style as before.
    EXPECT_EQ(drawn(QApplication::style()->standardIcon(QStyle::SP_ArrowUp)),
              drawn(proxy->baseStyle()->standardIcon(QStyle::SP_ArrowUp)));
}

double luminance(QRgb c) { return 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c); }

// A scroll bar at the top of its range: in the light styles the thumb is
// the darker of thumb and groove, so the thumb's place reads at a glance; in
// the dark one it is the lighter.
TEST(AppStyle, ScrollBarThumbIsDarkerThanItsGroove) {
    ensureQtApp();
    StyleGuard guard;
    for (const String& style : AppStyleNames()) {
        SCOPED_TRACE(style);
        ASSERT_TRUE(ApplyAppStyle(style));
        QScrollBar bar(Qt::Vertical);
        bar.setRange(0, 300);
        bar.setPageStep(100);
        bar.setValue(0);
        bar.resize(16, 240);
        const QImage image = bar.grab().toImage();
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.sliderPosition = option.sliderValue = bar.value();
        option.pageStep = bar.pageStep();
        option.singleStep = bar.singleStep();
        const QRect thumb =
            bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
        const QRect groove =
            bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, &bar);
        ASSERT_TRUE(thumb.isValid());
        const QPoint inThumb = thumb.center();
        const QPoint inGroove(groove.center().x(), (thumb.bottom() + groove.bottom()) / 2);
        const double thumbLight = luminance(image.pixel(inThumb)), grooveLight = luminance(image.pixel(inGroove));
        if (style == "Carbon") {
            EXPECT_GT(thumbLight, grooveLight + 8);
        } else {
            EXPECT_LT(thumbLight, grooveLight - 8);
        }
    }
}

// A disabled menu item is drawn flat in a colour of its own: readable, yet
// plainly fainter than an enabled one, and with no etched copy beside it
// (pixels on the far side of the background from the text), in every style.
TEST(AppStyle, DisabledMenuItemsReadAsDisabled) {
    ensureQtApp();
    StyleGuard guard;
    for (const String& style : AppStyleNames()) {
        SCOPED_TRACE(style);
        ASSERT_TRUE(ApplyAppStyle(style));
        QMenu menu;
        QAction* enabled = menu.addAction(QString::fromUtf8("Сохранить запрос"));
        QAction* disabled = menu.addAction(QString::fromUtf8("Сохранить запрос"));
        disabled->setEnabled(false);
        menu.adjustSize();
        const QImage picture = menu.grab().toImage();
        auto textOf = [&](QAction* a) { return menu.actionGeometry(a).adjusted(2, 2, -2, -2); };
        const double on = zrxtest::textContrast(picture, textOf(enabled));
        const double off = zrxtest::textContrast(picture, textOf(disabled));
        EXPECT_GE(on, 4.5);
        EXPECT_GE(off, 3.0);
        EXPECT_LE(off, on * 0.6) << "enabled " << on << ", disabled " << off;

        const QRect r = textOf(disabled);
        const QRgb background = zrxtest::dominantColor(picture, r);
        const double back = zrxtest::relativeLuminance(background);
        const bool lighterText = zrxtest::relativeLuminance(zrxtest::farthestColor(picture, r, background)) > back;
        int etched = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const double l = zrxtest::relativeLuminance(picture.pixel(x, y));
                if (lighterText ? l < back - 0.02 : l > back + 0.02) ++etched;
            }
        EXPECT_EQ(etched, 0);
    }
}

// Check boxes and radio buttons, ticked or not, enabled or not, are framed so
// that they are found on the panel they sit on (3:1, the contrast asked of
// controls) in every style, on the window's colour and on the buttons' one
// (the forms').
TEST(AppStyle, CheckBoxAndRadioButtonFramesReadOnTheirPanel) {
    ensureQtApp();
    StyleGuard guard;
    for (const String& style : AppStyleNames()) {
        ASSERT_TRUE(ApplyAppStyle(style));
        for (QPalette::ColorRole panelRole : {QPalette::Window, QPalette::Button}) {
            QWidget panel;
            panel.resize(200, 80);
            QPalette colours = panel.palette();
            colours.setColor(QPalette::Window, QApplication::palette().color(panelRole));
            panel.setPalette(colours);
            panel.setAutoFillBackground(true);
            QCheckBox box(QString::fromUtf8("Перезаписать"), &panel);
            QRadioButton radio(QString::fromUtf8("Файл"), &panel);
            box.move(10, 10);
            radio.move(10, 45);
            for (int state = 0; state < 4; ++state) {
                const bool ticked = state & 1, enabled = state < 2;
                SCOPED_TRACE(style + (panelRole == QPalette::Window ? ", window" : ", button") +
                             (ticked ? ", ticked" : ", unticked") + (enabled ? "" : ", disabled"));
                box.setChecked(ticked);
                radio.setChecked(ticked);
                box.setEnabled(enabled);
                radio.setEnabled(enabled);
                const QImage picture = panel.grab().toImage();
                const QRgb background = colours.color(QPalette::Window).rgb() & 0xFFFFFF;
                QStyleOptionButton option;
                option.initFrom(&box);
                const QRect boxFrame =
                    box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box).translated(box.pos());
                option.initFrom(&radio);
                const QRect radioFrame = radio.style()
                                             ->subElementRect(QStyle::SE_RadioButtonIndicator, &option, &radio)
                                             .translated(radio.pos());
                for (const QRect& frame : {boxFrame, radioFrame}) {
                    const QRgb edge = zrxtest::farthestColor(picture, frame, background);
                    EXPECT_GE(zrxtest::contrastRatio(edge, background), 3.0)
                        << std::hex << edge << " on " << background;
                }
            }
        }
    }
}

}  // namespace
