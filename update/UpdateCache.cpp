/*
 * Empties the updates folder named by the $UPDATES$ macro, and builds the HTML page of installed
 * revisions from the versions file. cleanUpdateCache lists the folder through a filter callback
 * that keeps only the update log at the top, then removeListed deletes depth-first and counts what
 * stayed. Any count above zero is logged with the folder and makes the result false.
 * updateInfoHtml takes the date from "lastUpdated" and writes one table row per "name=value" line
 * of the "modules" section.
 */
#include "update/UpdateCache.h"

#include <cerrno>
#include <string>

#include "platform/core/config/CfgMacros.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/MarkupEscape.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/TCDirectoryNode.h"
#include "platform/runtime/TimeUtils.h"
#include "platform/runtime/Translation.h"
#include "platform/runtime/VersionInfo.h"
#include "platform/win/PrivateProfile.h"
#include "update/UpdationConfig.h"

namespace {

// The whole "modules" section has to fit in this many bytes; got never exceeds it.
constexpr uint32_t kSectionBuffer = 32768;
constexpr uint32_t kCacheNotCleaned = 0xC0800004u;

// The update log is the one name kept, and only at the top of the folder
// (the context): a sub-folder's entries all go.
bool skipUpdateLog(const char* path, bool, void* top) {
    // True keeps the entry in the listing, so it is deleted. False only for a top-level name
    // containing "updateLog.txt" in any case, so "UPDATELOG.TXT.old" at the top also stays.
    return extractFilePath(path) != *static_cast<const TCString*>(top) ||
           TCString(extractFileName(path)).posIC("updateLog.txt") < 0;
}

// Deletes what the listing holds, a folder after its entries (links are
// deleted, never followed). Each entry that stays for a reason of its own is
// logged and counted; a folder that stays only because something in it was
// counted is not counted again.
int removeListed(const TCDirectoryNode& folder) {
    int left = 0;
    for (int i = 0; i < folder.count(); ++i) {
        const TCDirectoryNode* entry = folder.at(i);
        // Recursing first empties a folder before its own removal is tried.
        const int inside = entry->isDir() ? removeListed(*entry) : 0;
        left += inside;
        const int r = removeFile(entry->c_str());
        // One gone meanwhile is as good as deleted.
        if (r == 0 || r == -ENOENT || (inside > 0 && r == -ENOTEMPTY)) continue;
        ++left;
        const KResult code = systemResult(r);
        const char* text = entry->isDir() ? "Папка '%s' не удалена из папки обновлений. %s!"
                                          : "Файл '%s' не удален из папки обновлений. %s!";
        KV_HLogFmtText(code, zrnTranslateString(text).c_str(), entry->c_str(), KRTL_GetTextMessage(code).c_str());
    }
    return left;
}

}  // namespace

bool cleanUpdateCache(int* remaining) {
    // Zeroed first, so a false from a missing macro or a failed listing reports 0.
    if (remaining) *remaining = 0;
    const TCString folder = getCFGMacroValue("$UPDATES$");
    if (folder.isEmpty()) return false;
    const TCString mask = makePathName(folder.c_str(), "*.*");
    // top comes from the mask, so it has the same form as the paths the callback compares.
    TCString top = extractFilePath(mask.c_str());
    TCDirectoryNode listing;
    if (!listing.buildTree(mask.c_str(), true, true, skipUpdateLog, &top)) return false;
    const int left = removeListed(listing);
    if (remaining) *remaining = left;
    // One summary record follows the per-entry records, and the result is false even though the
    // rest was deleted.
    if (left > 0) {
        KV_HLogFmtText(kCacheNotCleaned,
                       zrnTranslateString("Папка обновлений '%s' очищена не полностью: не удалено файлов: %d").c_str(),
                       folder.c_str(), left);
        return false;
    }
    csLogFmtText(0, "%s",
                 zrnTranslateString("Кешированные ранее файлы обновлений успешно удалены из локальной папки").c_str());
    return true;
}

void updateInfoHtml(TCString& out) {
    const TCString file = versionsFileName();
    char number[64];
    const uint32_t n = GetPrivateProfileStringA("", "lastUpdated", "", number, sizeof number, file.c_str());
    // Missing or non-decimal text parses as 0, which means there is no information.
    const int64_t t = TCString(number, n).asInt64(10, 0);
    if (t == 0) {
        out = zrnTranslateString(
            "<blockquote><font size=5 color=red><b>Информация о обновлениях отсутсвует!</b></font></blockquote>");
        return;
    }
    std::string section(kSectionBuffer, '\0');
    const uint32_t got = GetPrivateProfileSectionA("modules", section.data(), kSectionBuffer, file.c_str());
    if (got == 0) return;
    // The heading holds one %s for the date; its "80%" widths are text, not conversions.
    TCString heading = zrnTranslateString(
        "<blockquote><font size=5 color=navy><b>Информация о обновлениях программы</b></font></blockquote><br><b>Дата "
        "последнего обновления</b>:<font color=navy> %s</font><p><table width = 80%><tr><td width=60% ><b>Имя "
        "файла</td><td width=40%>    <b>Редакция</b></td></tr>");
    // The date is put in by text replacement, not printf, because the "%" in the widths would be
    // read as conversions. A translation without "%s" is used as written.
    const int at = heading.pos("%s");
    if (at >= 0) heading.str().replace(size_t(at), 2, escapeMarkup(dateTimeStr(t, false).view()));
    out = heading;
    // The section is a run of NUL-terminated strings. The loop stops at the first empty one or at
    // got bytes.
    for (size_t pos = 0; pos < got;) {
        const char* line = section.data() + pos;
        const size_t len = std::char_traits<char>::length(line);
        if (len == 0) break;
        // Also skips the line's terminating NUL.
        pos += len + 1;
        const TCString item(line, len);
        const TCString name = item.name();
        TCString shown = item.value();
        // With an empty name or value the row shows the raw text.
        if (!name.isEmpty() && !shown.isEmpty()) {
            uint32_t value = 0;
            // A value that is not hexadecimal drops the row entirely.
            if (!shown.asUInt(&value, 16)) continue;
            const TCModuleVersionInfo v(value);
            // With a zero major the hex text is shown as it is; otherwise .exe and .dll files get
            // a dotted version and other files a date.
            if (v.major() != 0) {
                const TCString ext = getExt(name.c_str()).lower();
                if (ext == ".exe" || ext == ".dll")
                    shown = TCString::format("%u.%u.%u.%u", v.major(), v.minor(), v.release(), v.build());
                else shown = gm_dateStr(value, false);
            }
        }
        out.cat_printf("<tr><td>%s</td><td>%s</td></tr>", escapeMarkup(name.view()).c_str(),
                       escapeMarkup(shown.view()).c_str());
    }
    out += "</table></p>";
}
