#include "app/config/ConfigGlobals.h"

#include "app/config/CaConfig.h"
#include "app/config/ConfigBase.h"
#include "platform/x509api/ZrX509Api.h"

// The program settings register themselves as the current settings; built
// at static initialisation, they read nothing of the environment.
TCCtxViewerConfig viewerConfig;

// The certification authority's configuration reads its folders from the
// environment: built once the start has judged it.
void initConfigGlobals() { (void)getCaConfig(); }

namespace {
void applyDigestMapping(const TCCtxViewerConfig& settings) {
    setMDMapMode(settings.flags.isSet(VCF_RADIO_CHOICE) ? 2 : 1);
}
}  // namespace

bool loadViewerSettings() {
    TCCtxViewerConfig* settings = getViewerConfig();
    if (!settings || !settings->load()) return false;
    applyDigestMapping(*settings);
    return true;
}

bool saveViewerSettings() {
    TCCtxViewerConfig* settings = getViewerConfig();
    if (!settings || !settings->save()) return false;
    applyDigestMapping(*settings);
    return true;
}

TCString getEnabledServiceFilesUrl() {
    TCCtxViewerConfig* settings = getViewerConfig();
    if (!settings || !settings->flags.isSet(VCF_UPDATE_SERVICE_FILES)) return TCString();
    return getServiceFilesUrl(settings);
}
