#pragma once
// What a test of the program's windows changes in the process, saved when
// the case starts and put back when it ends: the module name, the title,
// the owner page's constructor, the configuration, macros, log, start-up
// state, translation, generation flags, stored window states and the
// program's data folder.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/DailyLog.h"
#include "app/Startup.h"
#include "app/ViewCtxForm.h"
#include "locations/LocationTestSupport.h"
#include "platform/core/config/CfgMacros.h"
#include "platform/core/config/FlagDescriptors.h"
#include "platform/core/config/Profiles.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Translation.h"
#include "requests/GenFlags.h"
#include "requests/UserExParsFrame.h"
#include "views/KeyViewFrmEx.h"

namespace zrxtest {

class ProgramState {
public:
    ProgramState() {
        savedModule_ = getModuleFileName();
        savedTitle_ = Application->Title();
        const TFPropFrmConctructorRec* rec = findReqPropsFrame("UserExPars");
        savedPage_ = rec ? rec->constructor : nullptr;
        forget();
    }
    void restore() {
        viewCtxStartupServices() = defaultViewCtxStartupServices();
        setViewFlags(0);
        clearXProfiles();
        clearFBDescriptors();
        clearCFGMacros();
        unregisterGlobalIntValue("disabledTknCertFlags");
        resetDailyLog();
        resetStartupState();
        zrnResetTranslation();
        setModuleFileName(savedModule_.c_str());
        Application->SetTitle(savedTitle_);
        if (savedPage_) registerReqPropsFrame("UserExPars", savedPage_);
        genFlags = 0;
        forget();
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(std::getenv("ALLUSERSPROFILE")) / "zoren", ec);
    }
    static void forget() {
        forgetStoredState({"ZrXForms", "ZI509", "ZrXCreator", "X509Editors", "ZrX509", "OpenNCTX"});
    }

private:
    TCString savedModule_;
    String savedTitle_;
    TReqPropsFrameConstructor savedPage_ = nullptr;
};

}  // namespace zrxtest
