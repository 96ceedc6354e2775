#pragma once
// What the HTML renderer asks of the windowing system beyond drawing: the
// screen's resolution and the system colours. The interface is the
// renderer's own, so that its text and document layers compile without any
// window class; the framework's answers are put in place at start-up and by
// every viewer (UseFrameworkHtmlServices in html/layout/DocumentServices.h).
// Until then the built-in answers are those of a screen with no window and no
// application style: 96 pixels per inch and the platform's own system colours.
#include <memory>

#include "platform/framework/Graphics.h"

class ThtServices {
public:
    virtual ~ThtServices() = default;
    // Logical pixels per inch of the screen.
    virtual int ScreenPixelsPerInch() = 0;
    // The colour as RGB; a system colour follows the applied application
    // style when Styled is set and a style is applied.
    virtual TColor SystemColorToRGB(TColor Color, bool Styled) = 0;
};

// The services in place.
ThtServices& HtmlServices();
// Puts Services in place (null: the built-in ones); answers the previous.
std::shared_ptr<ThtServices> SetHtmlServices(std::shared_ptr<ThtServices> Services);
