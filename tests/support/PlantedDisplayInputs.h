// What a user may write on a display they serve for a run of root's there
// to read: a cursor theme of theirs, named in the display's resources and
// by a settings manager of the display, and a file of theirs the resources
// include. Every file of it is a FIFO, whose opening would hold the run for
// good: a run that ends by itself opened none.
#pragma once

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "support/OtherUsers.h"
#include "support/UsersXClient.h"

namespace zrxtest {

struct PlantedDisplayInputs {
    std::string folder, themeFolder, included;
    // The theme's name, leading from any folder of the cursor library's
    // search path up to the root and down into the theme's folder.
    std::string theme;

    // Planted by the user in a folder of their home.
    PlantedDisplayInputs(const OtherUser& user, const std::string& home)
        : folder(home + "/plant"), themeFolder(folder + "/cfifo"), included(folder + "/included") {
        theme = "../../../../../../../.." + themeFolder;
        planted_ = runAs(user.uid, user.gid, {user.gid}, [this] {
                       int bad = 0;
                       for (const std::string& f : {folder, themeFolder, themeFolder + "/cursors"})
                           bad |= ::mkdir(f.c_str(), 0755);
                       // The cursors of an arrow and of a busy window, and the
                       // theme's index, read where a cursor is missing.
                       for (const char* f : {"cursors/left_ptr", "cursors/wait", "cursors/watch", "index.theme"})
                           bad |= ::mkfifo((themeFolder + "/" + f).c_str(), 0644);
                       return bad | ::mkfifo(included.c_str(), 0644);
                   }) == 0;
    }
    bool planted() const { return planted_; }

    // The display's resources naming the theme, and a file to include.
    std::string resources(bool withTheme, bool withInclude) const {
        std::string r = "Xft.dpi: 96\n";
        if (withTheme) r += "Xcursor.theme: " + theme + "\n";
        if (withInclude) r += "#include \"" + included + "\"\n";
        return r;
    }
    UsersXClient::Property resourcesProperty(bool withTheme, bool withInclude) const {
        return {"RESOURCE_MANAGER", resources(withTheme, withInclude), true};
    }
    // The settings manager's settings naming the theme.
    UsersXClient::Property settingsProperty() const {
        return UsersXClient::xsettings({{"Gtk/CursorThemeName", theme}});
    }
    static constexpr char kSettingsSelection[] = "_XSETTINGS_S0";

private:
    bool planted_ = false;
};

}  // namespace zrxtest
