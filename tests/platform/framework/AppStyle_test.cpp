#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOption>
#include <QStyle>

#include "platform/framework/AppStyle.h"
#include "platform/framework/QtTestApp.h"

namespace {

// Restores the style in force before the test.
struct StyleGuard {
    String saved = CurrentAppStyle();
    ~StyleGuard() {
        if (!saved.empty()) ApplyAppStyle(saved);
    }
};

QImage drawn(const QIcon& icon) { return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32); }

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

}  // namespace
