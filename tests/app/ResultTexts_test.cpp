// Every result code of the shared facility 0x080 that the sources name has
// one owner and a reason in words, in every language of the program, as the
// program shows it once its own start-up has registered the libraries' texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "app/Startup.h"
#include "platform/core/config/XmlNode.h"
#include "platform/core/container/ContainerCodes.h"
#include "platform/core/x509/ZrXErrors.h"
#include "platform/framework/QtTestApp.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/Translation.h"
#include "platform/runtime/Utf16.h"
#include "support/ProgramLanguage.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The codes of the facility written in the program's sources (tests,
// benchmarks and scripts aside), each with a place that names it: literals,
// and codes put together with makeResult.
std::map<uint32_t, std::string> facilityCodes() {
    static const std::regex literal(R"(\b0x([48Cc]080[0-9A-Fa-f]{4})[uU]?\b)");
    static const std::regex made(
        R"(makeResult\(\s*0x([0-9A-Fa-f]+)u?\s*,\s*KFAC_RUNTIME\s*,\s*0x([0-9A-Fa-f]+)u?\s*\))");
    std::map<uint32_t, std::string> codes;
    const fs::path source = ZRX_SOURCE_DIR;
    for (const auto& top : fs::directory_iterator(source)) {
        const std::string name = top.path().filename().string();
        if (!top.is_directory() || name[0] == '.' || name.rfind("build", 0) == 0) continue;
        if (name == "tests" || name == "bench" || name == "scripts" || name == "docs" || name == "cmake") continue;
        for (const auto& e : fs::recursive_directory_iterator(top.path())) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            const std::string code = zrxtest::readFile(e.path().string());
            const std::string where = fs::relative(e.path(), source).string();
            for (std::sregex_iterator m(code.begin(), code.end(), literal), end; m != end; ++m)
                codes.emplace(uint32_t(std::stoul((*m)[1].str(), nullptr, 16)), where);
            for (std::sregex_iterator m(code.begin(), code.end(), made), end; m != end; ++m)
                codes.emplace(uint32_t(std::stoul((*m)[1].str(), nullptr, 16)) | (KFAC_RUNTIME << 16) |
                                  uint32_t(std::stoul((*m)[2].str(), nullptr, 16)),
                              where);
        }
    }
    return codes;
}

// The untranslated texts the owners of the facility's blocks give a code.
std::vector<const char*> ownersTexts(uint32_t code) {
    std::vector<const char*> texts;
    for (const char* t : {KRTL_RuntimeCodeText(code), ZrXLayerCodeText(code), zrx::container::containerCodeText(code),
                          xmlErrorText(code)})
        if (t) texts.push_back(t);
    return texts;
}

bool hasCyrillic(const std::string& s) {
    const std::u16string w = zrx_utf8::toUtf16(s);
    for (char16_t c : w)
        if (c >= 0x400 && c <= 0x4FF) return true;
    return false;
}

class ResultTexts : public ::testing::Test {
protected:
    void SetUp() override {
        ensureQtApp();
        // What the program's start-up registers before any window shows a code.
        defaultStartupSteps().initTranslations();
    }
    void TearDown() override {
        KRTL_RemoveFacilityMessages(KFAC_RUNTIME);
        zrnResetTranslation();
    }
};

}  // namespace

TEST_F(ResultTexts, EveryCodeOfTheSharedFacilityHasOneOwnerAndItsWords) {
    const std::map<uint32_t, std::string> codes = facilityCodes();
    // The walk finds the codes of each owner and those put together.
    for (uint32_t known : {KR_E_CANCELLED, zrx::container::kErrKeysExist, zrx::x509::kErrNotCA, XML_E_SYNTAX,
                           KR_W_NOTSHOWN, KR_I_UPDATE})
        EXPECT_TRUE(codes.count(known)) << std::hex << known;

    for (int language : zrxtest::kProgramLanguages) {
        zrxtest::ProgramLanguage shown(language);
        for (const auto& [code, where] : codes) {
            SCOPED_TRACE(testing::Message() << std::hex << code << " in " << where << ", language " << language);
            const std::vector<const char*> owners = ownersTexts(code);
            ASSERT_EQ(owners.size(), 1u);
            const std::string source = owners[0];
            const std::string text = KRTL_GetTextMessage(code).str();
            EXPECT_EQ(text, tr(source.c_str()).str());
            EXPECT_EQ(text.find("0x"), std::string::npos) << text;
            if (language == ZRN_LANG_RUSSIAN) continue;
            EXPECT_NE(text, source) << "no translation";
            if (language == ZRN_LANG_ENGLISH) {
                EXPECT_FALSE(hasCyrillic(text)) << text;
            }
        }
    }
}
