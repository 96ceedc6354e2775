#include "platform/framework/AppStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include "platform/framework/Controls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/QtBridge.h"
#include "platform/framework/SysMsgBox.h"
#include "platform/runtime/TCString.h"
#include "platform/runtime/Translation.h"

namespace {
String g_current;

struct Scheme {
    const char* name;
    QRgb window, base, alternate, button, text, highlight, highlightText, tooltip, border, menuBar;
    // The scroll-bar thumb: darker than the groove in the light schemes,
    // lighter in the dark one, so that where the page stands reads at once.
    QRgb scrollThumb;
    // Text of disabled items: plainly fainter than the text, still readable.
    QRgb disabledText;
    // Links (clHotLight): 4.5:1 or better on the window, button and base colours.
    QRgb link;
    // The frames of check boxes and radio buttons: 3:1 or better on the
    // window and button colours, so that an unticked one is found at once.
    QRgb indicatorFrame;
    // The hint an empty field shows: 4.5:1 or better on the base and
    // alternate colours, fainter than the text.
    QRgb placeholder;
};

// Colours chosen to read well in offscreen snapshots and on a desktop alike.
// The highlight keeps its text at 4.5:1 or better also where the base style
// lays its lighter hover veil over a selected row.
const Scheme kSchemes[] = {
    {"Light Sky Blue", 0xE6F3FB, 0xFFFFFF, 0xF2F9FD, 0xCDE8F8, 0x0B2239, 0x87CEFA, 0x0B2239, 0xFFFFE1, 0x7FB2D6,
     0xA8D8F8, 0x9CC7E6, 0x707B86, 0x0B4F8A, 0x5F7A8F, 0x5F6B78},
    {"Windows", 0xF0F0F0, 0xFFFFFF, 0xF7F7F7, 0xE1E1E1, 0x000000, 0x005FB8, 0xFFFFFF, 0xFFFFE1, 0xADADAD, 0xF8F8F8,
     0xC2C2C2, 0x6D6D6D, 0x0050A0, 0x767676, 0x6B6B6B},
    {"Carbon", 0x2B2D30, 0x1E1F22, 0x26282B, 0x3C3F41, 0xDFE1E5, 0x2557B8, 0xFFFFFF, 0x3C3F41, 0x55585C, 0x313335,
     0x6A6E73, 0x8C8F94, 0x80B4FA, 0xA0A3A8, 0x96999E},
};
// The scheme applied last (null before any).
const Scheme* g_scheme = nullptr;

// The look before the first style: the base style's name and the palettes.
struct PlainLook {
    QString style;
    QPalette palette, menuBar;
};
PlainLook* g_plain = nullptr;

// The extension arrows of menu bars and tool bars, read from the base
// style's picture files the first time one is drawn. Reading a picture file
// loads every picture-format plug-in, and every main window makes a menu
// bar whose arrow is seldom shown: the start does not wait for them.
class TDeferredIconEngine : public QIconEngine {
public:
    explicit TDeferredIconEngine(QStyle::StandardPixmap sp) : FPixmap(sp) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new TDeferredIconEngine(FPixmap); }
    QString key() const override { return QStringLiteral("zrx-deferred"); }

private:
    const QIcon& icon() {
        if (!FLoaded) {
            FLoaded = true;
            // The style in force when it is drawn: the one that made it may be gone.
            QStyle* s = QApplication::style();
            if (auto* proxy = qobject_cast<QProxyStyle*>(s); proxy && proxy->baseStyle()) s = proxy->baseStyle();
            if (s) FIcon = s->standardIcon(FPixmap);
        }
        return FIcon;
    }
    QStyle::StandardPixmap FPixmap;
    bool FLoaded = false;
    QIcon FIcon;
};

class TAppProxyStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Disabled text is drawn flat in its own colour: the base style's etched
    // copy in the light colour makes it look embossed, as strong as enabled
    // text on a dark scheme.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_EtchDisabledText) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    QIcon standardIcon(StandardPixmap sp, const QStyleOption* option, const QWidget* widget) const override {
        if (sp == SP_ToolBarHorizontalExtensionButton || sp == SP_ToolBarVerticalExtensionButton)
            return QIcon(new TDeferredIconEngine(sp));
        return QProxyStyle::standardIcon(sp, option, widget);
    }
    // The base style frames check boxes and radio buttons in a shade of the
    // panel they sit on (a dark frame on a dark panel): the scheme's frame
    // colour is drawn over it, also for a disabled one (whose grey caption
    // and mark tell it is disabled). One with the keyboard's focus keeps its
    // focus frame.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if ((element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) || !g_scheme) return;
        if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QColor(g_scheme->indicatorFrame));
        painter->setBrush(Qt::NoBrush);
        const QRect r = option->rect;
        if (element == PE_IndicatorCheckBox) {
            painter->translate(0.5, 0.5);
            painter->drawRect(r.adjusted(0, 0, -1, -1));
        } else {
            // The base style's circle: centred one pixel down and right.
            const qreal radius = (r.width() + (r.width() + 1) % 2) / 2.0 - 1;
            painter->drawEllipse(QPointF(r.center() + QPoint(1, 1)), radius, radius);
        }
        painter->restore();
    }
    // The base style draws the thumb lighter than the groove; the scheme's
    // thumb colour is laid over it.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar || !g_scheme || !(bar->subControls & SC_ScrollBarSlider)) return;
        const QRect thumb = subControlRect(control, bar, SC_ScrollBarSlider, widget);
        if (thumb.width() < 4 || thumb.height() < 4) return;
        QColor colour(g_scheme->scrollThumb);
        if (!(bar->state & State_Enabled)) colour = option->palette.color(QPalette::Disabled, QPalette::Button);
        else if (bar->activeSubControls & SC_ScrollBarSlider) colour = colour.darker(112);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(colour.darker(125));
        painter->setBrush(colour);
        painter->drawRoundedRect(QRectF(thumb).adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
        painter->restore();
    }
};

const Scheme* findScheme(const String& name) {
    const QString n = toQ(name).trimmed();
    for (const Scheme& s : kSchemes)
        if (n.compare(QString::fromUtf8(s.name), Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}
}  // namespace

std::vector<String> AppStyleNames() {
    std::vector<String> out;
    for (const Scheme& s : kSchemes) out.push_back(s.name);
    return out;
}

bool ApplyAppStyle(const String& name) {
    const Scheme* s = findScheme(name);
    if (!s) return false;
    EnsureApplication();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return false;
    if (!g_plain)
        g_plain = new PlainLook{app->style()->name(), QApplication::palette(), QApplication::palette("QMenuBar")};
    if (QStyle* fusion = QStyleFactory::create("Fusion")) app->setStyle(new TAppProxyStyle(fusion));
    QPalette p;
    p.setColor(QPalette::Window, QColor(s->window));
    p.setColor(QPalette::WindowText, QColor(s->text));
    p.setColor(QPalette::Base, QColor(s->base));
    p.setColor(QPalette::AlternateBase, QColor(s->alternate));
    p.setColor(QPalette::ToolTipBase, QColor(s->tooltip));
    p.setColor(QPalette::ToolTipText, QColor(s->text));
    p.setColor(QPalette::Text, QColor(s->text));
    p.setColor(QPalette::Button, QColor(s->button));
    p.setColor(QPalette::ButtonText, QColor(s->text));
    p.setColor(QPalette::Highlight, QColor(s->highlight));
    p.setColor(QPalette::HighlightedText, QColor(s->highlightText));
    p.setColor(QPalette::Mid, QColor(s->border));
    p.setColor(QPalette::Link, QColor(s->link));
    p.setColor(QPalette::PlaceholderText, QColor(s->placeholder));
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(s->disabledText));
    app->setPalette(p);
    // The menu bar's colour is a palette of its class, not a style sheet: a
    // style sheet would fix every widget's palette as it finds it, and no
    // later style could change it.
    QPalette bar = p;
    bar.setColor(QPalette::Window, QColor(s->menuBar));
    bar.setColor(QPalette::Button, QColor(s->menuBar));
    app->setPalette(bar, "QMenuBar");
    // Controls coloured with system colours take the new palette's.
    RefreshControlColors();
    g_current = s->name;
    g_scheme = s;
    return true;
}

String CurrentAppStyle() { return g_current; }

void ClearAppStyle() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || !g_plain) return;
    if (QStyle* plain = QStyleFactory::create(g_plain->style)) app->setStyle(plain);
    app->setPalette(g_plain->palette);
    app->setPalette(g_plain->menuBar, "QMenuBar");
    RefreshControlColors();
    g_current.clear();
    g_scheme = nullptr;
}

bool TStyleManager::TrySetStyle(const String& name, bool showError) {
    if (ApplyAppStyle(name)) return true;
    if (showError)
        SysMessageBox(TCString::format(zrnTranslateString("Стиль \"%s\" не найден").c_str(), name.c_str()).str(),
                      zrnTranslateString("Ошибка").str(), MB_ICONERROR);
    return false;
}
