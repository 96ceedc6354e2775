/*
 * Backs the HTML layers' services with the framework: a timer wrapper, mouse-button and repaint
 * hooks for the document, screen resolution and system colours for the text layer, and a clipboard
 * sink. The document services and the HTML services are each one instance, made on first use and
 * shared by every caller.
 */
#include "html/layout/DocumentServices.h"

#include "html/layout/Selection.h"
#include "html/text/HtmlServices.h"
#include "html/text/HtmlText.h"
#include "platform/framework/AppStyle.h"
#include "platform/framework/Clipbrd.h"
#include "platform/framework/Controls.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Forms.h"

namespace {

class TFrameworkDocTimer : public ThtDocTimer {
public:
    explicit TFrameworkDocTimer(std::function<void()> OnTick) : FTimer(nullptr) {
        // The timer starts disabled, so a new timer never ticks before its user enables it. An
        // empty OnTick is tolerated and does nothing at each tick.
        FTimer.SetEnabled(false);
        FTimer.OnTimer = [tick = std::move(OnTick)](TObject*) {
            if (tick) tick();
        };
    }
    void SetEnabled(bool Value) override { FTimer.SetEnabled(Value); }
    bool Enabled() const override { return FTimer.Enabled(); }
    void SetInterval(uint32_t Milliseconds) override { FTimer.SetInterval(Milliseconds); }
    uint32_t Interval() const override { return FTimer.Interval(); }

private:
    TTimer FTimer;
};

class TFrameworkDocumentServices : public ThtDocumentServices {
public:
    std::unique_ptr<ThtDocTimer> CreateTimer(std::function<void()> OnTick) override {
        return std::make_unique<TFrameworkDocTimer>(std::move(OnTick));
    }
    bool LeftButtonDown() override { return IsMouseButtonDown(mbLeft); }
    void Invalidate(TWinControl* Panel) override {
        if (Panel) Panel->Invalidate();
    }
};

class TFrameworkHtmlServices : public ThtServices {
public:
    // Before any window exists the framework has no screen to ask.
    int ScreenPixelsPerInch() override { return Screen ? Screen->PixelsPerInch() : 96; }
    TColor SystemColorToRGB(TColor Color, bool Styled) override {
        // The styled conversion applies only while an application style is set. Otherwise, or when
        // Styled is false, the plain system colour is used.
        if (Styled && !CurrentAppStyle().empty()) return ColorToRGB(Color);
        return UnstyledColorToRGB(Color);
    }
};

}  // namespace

std::shared_ptr<ThtDocumentServices> FrameworkDocumentServices() {
    static const std::shared_ptr<ThtDocumentServices> services = std::make_shared<TFrameworkDocumentServices>();
    return services;
}

void UseFrameworkHtmlServices() {
    static const std::shared_ptr<ThtServices> services = std::make_shared<TFrameworkHtmlServices>();
    // The check compares addresses, so repeated calls from start-up and from each new viewer leave
    // the installed services as they are.
    if (&HtmlServices() != services.get()) SetHtmlServices(services);
}

ThtClipboardSink PlatformClipboardSink() {
    // Document text is UTF-16, and it goes to the clipboard converted to UTF-8.
    return [](std::u16string_view Text) { Clipboard()->SetAsText(htmltext::toUtf8(Text)); };
}
