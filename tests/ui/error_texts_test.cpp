#include "ui/error_texts.h"

#include <gtest/gtest.h>

#include <QString>
#include <stdexcept>
#include <string>
#include <vector>

#include "error_text.h"
#include "ui_test_support.h"

// The window words the core's error kinds in its language, the tool in English. The tool's
// sentences are what scripts have read all along, so the window's English must read the same.
namespace mp3skelno {
namespace {

using test::App;
using test::HasCyrillic;

// One error of every kind the core reports, each naming a path with a space and a quote in it.
const std::string kPath = "/music/my \"best\"/collection.sqlite";

std::vector<ECollectionStore> EveryStoreError() {
    std::vector<ECollectionStore> errors;
    for (int r = 0; r <= static_cast<int>(ECollectionStore::kLastReason); ++r) {
        errors.emplace_back(ECollectionStore::Kind::kFailed,
                            static_cast<ECollectionStore::Reason>(r), kPath, "Permission denied");
    }
    return errors;
}

std::vector<TFileError> EveryFileError() {
    return {{TFileError::Kind::kOpen, kPath, "Not a regular file"},
            {TFileError::Kind::kRead, kPath, "Input/output error"},
            {TFileError::Kind::kShrank, {}, {}}};
}

class ErrorTextsTest : public ::testing::Test {
  protected:
    ~ErrorTextsTest() override { App().LoadTranslations(TUiLanguage::Russian); }

    // Each error's text in the window's current language, with the tool's beside it.
    static std::vector<std::pair<QString, std::string>> Texts() {
        std::vector<std::pair<QString, std::string>> texts;
        for (const ECollectionStore& error : EveryStoreError()) {
            texts.emplace_back(ErrorText(error), EnglishError(error));
        }
        for (const TFileError& error : EveryFileError()) {
            texts.emplace_back(ErrorText(EReadError(error)), EnglishFileError(error));
        }
        texts.emplace_back(MovedAsideText(kPath, kPath + ".broken-1"),
                           EnglishMovedAside(kPath, kPath + ".broken-1"));
        return texts;
    }
};

TEST_F(ErrorTextsTest, EveryKindHasARussianTextAndAnEnglishOneThatReadsAsTheTools) {
    ASSERT_TRUE(App().LoadTranslations(TUiLanguage::Russian));
    const auto russian = Texts();
    ASSERT_TRUE(App().LoadTranslations(TUiLanguage::English));
    const auto english = Texts();
    ASSERT_EQ(russian.size(), english.size());
    std::vector<QString> seen;
    for (std::size_t i = 0; i < russian.size(); ++i) {
        const QString& ru = russian[i].first;
        const QString& en = english[i].first;
        const std::string& tool = english[i].second;
        EXPECT_TRUE(HasCyrillic(ru)) << i << ": " << ru.toStdString();
        EXPECT_EQ(en.toStdString(), tool) << i;
        EXPECT_FALSE(HasCyrillic(en)) << i << ": " << en.toStdString();
        // The data reach the user in either language.
        if (tool.find(kPath) != std::string::npos) {
            EXPECT_TRUE(ru.contains(QString::fromStdString(kPath))) << ru.toStdString();
        }
        if (tool.find("Permission denied") != std::string::npos) {
            EXPECT_TRUE(ru.contains("Permission denied")) << ru.toStdString();
        }
        // No two kinds say the same: the user must learn which failure it was.
        for (const QString& other : seen) {
            EXPECT_NE(ru, other);
        }
        seen.push_back(ru);
    }
}

// What the player and the system report comes with its own words; a path that looks like a
// placeholder or markup is shown as written.
TEST_F(ErrorTextsTest, OtherErrorsKeepTheirMessageAndPathsStayAsWritten) {
    EXPECT_EQ(ErrorText(std::runtime_error("No MCI device open")), "No MCI device open");
    const ECollectionStore held(ECollectionStore::Kind::kBusy, ECollectionStore::Reason::kHeld,
                                "/m/%2 <b>x</b>.sqlite");
    EXPECT_EQ(ErrorText(held), "Коллекция \"/m/%2 <b>x</b>.sqlite\" открыта в другом окне.");
    const EFOpenError open(TFileError{TFileError::Kind::kOpen, "/m/%1.mp3", "%2"});
    EXPECT_EQ(ErrorText(open), "Не удаётся открыть файл \"/m/%1.mp3\". %2");
}

}  // namespace
}  // namespace mp3skelno
