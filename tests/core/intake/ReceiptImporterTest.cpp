#include <gtest/gtest.h>

#include "core/intake/ReceiptImporter.h"
#include "tools/StoreFixture.h"

using namespace kestrin;
using namespace kestrin::testing;

namespace {

constexpr std::size_t kLimit = ReceiptImporter::maxReceiptBytes;

// `before`, `text` as often as fits in `size` bytes, then `after`.
std::string filled(const std::string& before, const std::string& text, const std::string& after,
                   std::size_t size = std::size_t{1} << 20) {
    std::string result = before;
    for (auto n = (size - before.size() - after.size()) / text.size(); n > 0; --n) result += text;
    return result + after;
}

class ReceiptImporterTest : public StoreFixture {
protected:
    void SetUp() override { StoreFixture::SetUp(), importer.emplace(*store); }
    std::optional<ReceiptImporter> importer;
};

}  // namespace

// Texts no import below produces in full; each outcome's message and whether it notifies.
TEST(ImportTexts, EveryDescriptionAndOutcomeMessageIsExact) {
    const std::pair<ImportError, std::string> cases[] = {
        {ImportError::secret({{"private_key", 3, "g1"}, {"openai_key", 7, "g2"}}),
         "回执包含疑似秘密，已阻止导入：第 3 行 private_key；第 7 行 openai_key。"},
        {ImportError::versionConflict("rc-deploy-2026", 12),
         "同一 receipt_id 和 version 的内容不一致（rc-deploy-2026 v12）；请让 Agent 增加 version "
         "后重试。"},
        {ImportError::tooLarge(),
         "回执超过 8 MiB 的大小上限，已阻止导入；请删去其中粘贴的日志或文件内容。"},
        {ImportError::unscannable(),
         "回执无法完成秘密检查，已阻止导入；请缩短其中过长的文本后重试。"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.description(), text);
    const std::tuple<StoreImportResult, std::int64_t, const char*, bool> outcomes[] = {
        // answer, version, message, notifies
        {StoreImportResult::inserted(3), 1, "已导入 3 个人工介入事项。", true},
        {StoreImportResult::inserted(0), 1, "已导入 0 个人工介入事项。", false},
        {StoreImportResult::updated(2, 1), 2, "已从 v1 更新到 v2，当前有 2 个事项。", true},
        {StoreImportResult::updated(0, 9), 10, "已从 v9 更新到 v10，当前有 0 个事项。", false},
        {StoreImportResult::stale(4), 1, "已忽略旧版本；本地已有 v4。", false},
        {StoreImportResult::duplicate(), 1, "这张回执已经导入，没有创建重复事项。", false},
        {StoreImportResult::noAction(), 1, "回执已进入历史记录；当前没有人工介入事项。", false},
        {StoreImportResult::versionConflict(), 1,
         "同一 receipt_id 和 version 的内容不一致；请让 Agent 增加 version 后重试。", false},
    };
    for (const auto& [result, version, message, notifies] : outcomes) {
        InterventionReceipt receipt;
        receipt.version = version;
        const ImportOutcome outcome{receipt, result, {}};
        EXPECT_EQ(outcome.userMessage(), message);
        EXPECT_EQ(outcome.createsNotification(), notifies) << message;
    }
}

// The first failing check refuses; texts that once made the secret scan give up are refused.
TEST_F(ReceiptImporterTest, ChecksRunInTheirFixedOrderAndHostileTextsAreNeverWaivedThrough) {
    const std::string notUTF8 = "回执必须是 UTF-8 JSON 文本。";
    const std::string secret = "回执包含疑似秘密，已阻止导入：";
    const std::string malformed = "回执 JSON 无法解析：";
    const std::string key = "-----BEGIN PRIVATE KEY-----", a510k(510'000, 'a');
    const std::pair<std::string, std::string> cases[] = {
        // bytes, start of the refusal
        {testData("intake/latin1.json"), notUTF8},
        {testData("intake/utf16-bom.json"), notUTF8},
        {key + "\xED\xA0\x80", notUTF8},  // a surrogate: refused before the key is seen
        {"{ broken\n\n-----BEGIN OPENSSH PRIVATE KEY-----", secret + "第 3 行 private_key。"},
        {deploy({{"/summary", ""}, {"/source/agent", "Codex"}}), malformed + "source.agent"},
        // Only errors are listed: a missing rollback is a warning.
        {deploy({{"/summary", " "},
                 {"/items/0/rollback", nullptr},
                 {"/items/1/estimated_minutes", 0}}),
         "回执缺少可执行信息：summary：必须用一句话说明 Agent "
         "当前为什么结束或暂停。；items[1].estimated_minutes：预计耗时必须在 1–1440 分钟之间。"},
        {"{\"instruction\": \"Authorization: Bearer " + a510k + "\"}",
         secret + "第 1 行 bearer_token。"},
        {"{\n\"password\": \"" + a510k + "\"}", secret + "第 2 行 credential_field。"},
        {"{\"instruction\": \"ghp_" + std::string(3'000'000, 'a') + "\"}",
         secret + "第 1 行 github_token。"},
        {"{\"instruction\": \"see " + filled("", "sk-", "", 510'000) + "\"}",
         secret + "第 1 行 openai_key。"},
        {filled("{\"x\": \"see ", "sk-", "\"}"), secret + "第 1 行 openai_key。"},
        {filled("{\"x\": \"see ", "\\u0073k-", "\"}"), secret + "第 1 行 openai_key。"},
        {filled("\"ghp_", "a", "\u00e9\""), malformed},
        {filled("\"sk-", "a", "\u00e9\""), malformed},
        {filled("\"Bearer", " ", "!\""), malformed},
        {filled("{\"password\": \"", "x", ""), malformed},
        {filled(deploy(), " ", "", kLimit + 1), ImportError::tooLarge().description()},
    };
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(expected + " after " + bytes.substr(0, 20));
        auto imported = importer->importData(bytes);
        const std::string refused = imported ? "accepted" : imported.error().description();
        // A whole sentence must match whole, anything else as the start.
        EXPECT_EQ(expected.ends_with("。") ? refused : refused.substr(0, expected.size()),
                  expected);
        EXPECT_TRUE(contents().empty());
    }
    const auto atLimit = importer->importData(filled(deploy(), " ", "", kLimit));
    ASSERT_TRUE(atLimit) << atLimit.error().description();
}

// Imports pass on the store's result and the warnings; a store conflict becomes the importer's.
TEST_F(ReceiptImporterTest, ImportsFilesAndTextsAndAnswersWithTheStoreResult) {
    // Sudo without rollback, critical without risk.
    const std::string warned = deploy({{"/receipt_id", "rc-warned"},
                                       {"/items/0/rollback", nullptr},
                                       {"/items/1/priority", "critical"}});
    // importFile passes a read failure on and stops reading past the limit.
    auto unreadable = importer->importFile(directory);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(std::get<FileError>(unreadable.error().error).reason, "Is a directory");
    std::ofstream(directory / "huge.json").put('{');
    std::filesystem::resize_file(directory / "huge.json", std::uintmax_t{16} << 30);
    auto fromFile = importer->importFile(directory / "huge.json");
    EXPECT_EQ(fromFile ? "imported" : fromFile.error().description(),
              ImportError::tooLarge().description());
    fromFile = importer->importFile(std::string(VELMORA_TEST_DATA) + "/intake/deploy-v1.json");
    ASSERT_TRUE(fromFile) << fromFile.error().description();
    EXPECT_EQ(fromFile->result, StoreImportResult::inserted(2));
    const auto conflict = importer->importData(testData("intake/deploy-v1.json") + " ");
    ASSERT_FALSE(conflict);
    EXPECT_EQ(std::get<ImportError>(conflict.error().error),
              ImportError::versionConflict("rc-deploy-2026", 1));
    const auto outcome = importer->importData(warned);
    ASSERT_TRUE(outcome) << outcome.error().description();
    std::string paths;
    for (const auto& warning : outcome->warnings) paths += warning.path + " ";
    EXPECT_EQ(paths, "items[0].rollback items[1].risk ");
}
