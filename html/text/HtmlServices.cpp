/*
 * Keeps the services in place in one function-local shared pointer, which starts out as a built-in
 * set answering 96 pixels per inch and unstyled system colours. SetHtmlServices swaps in a
 * replacement, or the built-in set for null, and returns the one it displaced.
 */
#include "html/text/HtmlServices.h"

#include <utility>

namespace {

class TBuiltInServices : public ThtServices {
public:
    int ScreenPixelsPerInch() override { return 96; }
    // The Styled flag is ignored here.
    TColor SystemColorToRGB(TColor Color, bool) override { return UnstyledColorToRGB(Color); }
};

std::shared_ptr<ThtServices> builtIn() {
    static const std::shared_ptr<ThtServices> services = std::make_shared<TBuiltInServices>();
    return services;
}

std::shared_ptr<ThtServices>& current() {
    static std::shared_ptr<ThtServices> services = builtIn();
    return services;
}

}  // namespace

ThtServices& HtmlServices() { return *current(); }

std::shared_ptr<ThtServices> SetHtmlServices(std::shared_ptr<ThtServices> Services) {
    return std::exchange(current(), Services ? std::move(Services) : builtIn());
}
