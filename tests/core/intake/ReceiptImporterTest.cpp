#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/intake/ReceiptImporter.h"
#include "tools/StoreFixture.h"

using namespace kestrin;
using nlohmann::json;

namespace {

std::string readTestData(const std::string& name) {
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/intake/" + name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

json deployReceipt() {
    return json::parse(readTestData("deploy-v1.json"));
}

ValidationIssue issue(ValidationIssue::Severity severity, std::string path, std::string message) {
    return ValidationIssue{severity, "code", std::move(path), std::move(message)};
}

InterventionReceipt receiptWithVersion(std::int64_t version) {
    InterventionReceipt receipt;
    receipt.receiptId = "rc-1";
    receipt.version = version;
    return receipt;
}

class ReceiptImporterTest : public kestrin::testing::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        importer.emplace(*store);
    }

    Result<ImportOutcome, ImportFailure> import(const std::string& bytes) {
        return importer->importData(bytes);
    }

    // The refusal text, or a marker when the import unexpectedly succeeded.
    std::string refusal(const std::string& bytes) {
        auto result = import(bytes);
        return result ? "accepted: " + result->userMessage() : result.error().description();
    }

    std::string storedRawJSON(const std::string& receiptID) {
        return value("SELECT raw_json || '|' || raw_hash FROM receipts WHERE receipt_id = '" +
                     receiptID + "'");
    }

    void expectNothingStored() { EXPECT_TRUE(contents().empty()); }

    std::optional<ReceiptImporter> importer;
};

}  // namespace

TEST(ImportError, Descriptions) {
    EXPECT_EQ(ImportError::notUTF8().description(), "回执必须是 UTF-8 JSON 文本。");
    EXPECT_EQ(
        ImportError::secret({{"private_key", 3, "g1"}, {"openai_key", 7, "g2"}}).description(),
        "回执包含疑似秘密，已阻止导入：第 3 行 private_key；第 7 行 openai_key。");
    EXPECT_EQ(ImportError::secret({{"aws_key", 1, "删除 AWS Access Key"}}).description(),
              "回执包含疑似秘密，已阻止导入：第 1 行 aws_key。");
    EXPECT_EQ(ImportError::malformed("summary：缺少值").description(),
              "回执 JSON 无法解析：summary：缺少值");
    EXPECT_EQ(
        ImportError::invalid({issue(ValidationIssue::Severity::error, "summary", "必须写。"),
                              issue(ValidationIssue::Severity::error, "items[0].id", "格式。")})
            .description(),
        "回执缺少可执行信息：summary：必须写。；items[0].id：格式。");
    EXPECT_EQ(
        ImportError::versionConflict("rc-deploy-2026", 12).description(),
        "同一 receipt_id 和 version 的内容不一致（rc-deploy-2026 v12）；请让 Agent 增加 version "
        "后重试。");
}

TEST(ImportFailure, DescribesTheHeldErrorUnchanged) {
    EXPECT_EQ(ImportFailure(ImportError::notUTF8()).description(), "回执必须是 UTF-8 JSON 文本。");
    EXPECT_EQ(ImportFailure(StoreError::sqlite("disk I/O error")).description(),
              "任务数据库操作失败：disk I/O error");
    EXPECT_EQ(
        ImportFailure(FileError{FileError::Kind::readFile, "/in/a.json", {}, "Permission denied"})
            .description(),
        "无法读取文件 /in/a.json：Permission denied");
}

TEST(ImportOutcome, UserMessagesAndNotifications) {
    const auto outcome = [](StoreImportResult result, std::int64_t version = 1) {
        return ImportOutcome{receiptWithVersion(version), result, {}};
    };
    EXPECT_EQ(outcome(StoreImportResult::inserted(3)).userMessage(), "已导入 3 个人工介入事项。");
    EXPECT_EQ(outcome(StoreImportResult::updated(2, 1), 2).userMessage(),
              "已从 v1 更新到 v2，当前有 2 个事项。");
    EXPECT_EQ(outcome(StoreImportResult::updated(12345, 9), 10000).userMessage(),
              "已从 v9 更新到 v10000，当前有 12345 个事项。");
    EXPECT_EQ(outcome(StoreImportResult::stale(4)).userMessage(), "已忽略旧版本；本地已有 v4。");
    EXPECT_EQ(outcome(StoreImportResult::duplicate()).userMessage(),
              "这张回执已经导入，没有创建重复事项。");
    EXPECT_EQ(outcome(StoreImportResult::noAction()).userMessage(),
              "回执已进入历史记录；当前没有人工介入事项。");
    EXPECT_EQ(outcome(StoreImportResult::versionConflict()).userMessage(),
              "同一 receipt_id 和 version 的内容不一致；请让 Agent 增加 version 后重试。");

    EXPECT_TRUE(outcome(StoreImportResult::inserted(1)).createsNotification());
    EXPECT_TRUE(outcome(StoreImportResult::updated(1, 1), 2).createsNotification());
    EXPECT_FALSE(outcome(StoreImportResult::inserted(0)).createsNotification());
    EXPECT_FALSE(outcome(StoreImportResult::updated(0, 1), 2).createsNotification());
    EXPECT_FALSE(outcome(StoreImportResult::stale(2)).createsNotification());
    EXPECT_FALSE(outcome(StoreImportResult::duplicate()).createsNotification());
    EXPECT_FALSE(outcome(StoreImportResult::noAction()).createsNotification());
}

TEST_F(ReceiptImporterTest, RefusesBytesThatAreNotUTF8BeforeLookingFurther) {
    EXPECT_EQ(refusal(readTestData("latin1.json")), "回执必须是 UTF-8 JSON 文本。");
    EXPECT_EQ(refusal(readTestData("utf16-bom.json")), "回执必须是 UTF-8 JSON 文本。");
    // Overlong forms, encoded surrogates and truncated sequences are not UTF-8
    // either; the secret in the same bytes is never examined.
    for (const std::string& bad :
         {std::string("\xC0\xAF"), std::string("\xED\xA0\x80"), std::string("{\"s\":\"\xE4\xB8\"}"),
          std::string("\xF4\x90\x80\x80")}) {
        EXPECT_EQ(refusal("-----BEGIN PRIVATE KEY-----" + bad), "回执必须是 UTF-8 JSON 文本。");
    }
    expectNothingStored();
}

TEST_F(ReceiptImporterTest, ChecksRunInTheirFixedOrder) {
    // A secret wins over everything else, even over text that is not JSON.
    EXPECT_EQ(refusal("{ broken\n\n-----BEGIN OPENSSH PRIVATE KEY-----"),
              "回执包含疑似秘密，已阻止导入：第 3 行 private_key。");
    json invalidWithSecret = deployReceipt();
    invalidWithSecret["summary"] = "";
    invalidWithSecret["items"][0]["steps"][0]["command"] =
        "export TOKEN=ghp_abcdefghijklmnopqrstuvwx";
    EXPECT_TRUE(refusal(invalidWithSecret.dump(2)).starts_with("回执包含疑似秘密，已阻止导入："));

    // Then decoding, before validation: an invalid receipt that does not
    // decode is malformed.
    json undecodable = deployReceipt();
    undecodable["summary"] = "";
    undecodable["source"]["agent"] = "Codex";
    EXPECT_TRUE(refusal(undecodable.dump()).starts_with("回执 JSON 无法解析：source.agent"))
        << refusal(undecodable.dump());
    // The decoder's own words, after the path of the offending value if any.
    EXPECT_EQ(refusal("[]"), "回执 JSON 无法解析：类型错误：应为对象，实际为数组");
    EXPECT_EQ(refusal("{}"), "回执 JSON 无法解析：schema_version：缺少必填字段");
    EXPECT_TRUE(refusal("").starts_with("回执 JSON 无法解析："));

    // Then validation: only errors are listed, in validator order.
    json invalid = deployReceipt();
    invalid["summary"] = " ";
    invalid["items"][0]["rollback"] = nullptr;     // a warning, not listed
    invalid["items"][1]["estimated_minutes"] = 0;  // an error
    EXPECT_EQ(refusal(invalid.dump()),
              "回执缺少可执行信息：summary：必须用一句话说明 Agent 当前为什么结束或暂停。；"
              "items[1].estimated_minutes：预计耗时必须在 1–1440 分钟之间。");
    expectNothingStored();
}

TEST_F(ReceiptImporterTest, FindsSecretsHiddenByJSONEscapes) {
    json escaped = deployReceipt();
    escaped["items"][1]["reason"] = "KEYPLACEHOLDER";
    std::string text = escaped.dump(2);
    text.replace(text.find("KEYPLACEHOLDER"), 14, "\\u0073k-abcdefghijklmnopqrstuvwxyz");
    EXPECT_TRUE(refusal(text).starts_with("回执包含疑似秘密，已阻止导入：第 ")) << refusal(text);
    EXPECT_NE(refusal(text).find("行 openai_key。"), std::string::npos);

    // The MCP road writes every slash as "\/", which splits a bearer token.
    json bearer = deployReceipt();
    bearer["summary"] = "Authorization: Bearer abcdefgh/ijklmnopqrstuvwx";
    std::string slashes = bearer.dump();
    for (auto at = slashes.find('/'); at != std::string::npos; at = slashes.find('/', at + 2)) {
        slashes.insert(at, "\\");
    }
    EXPECT_EQ(refusal(slashes), "回执包含疑似秘密，已阻止导入：第 1 行 bearer_token。");
    expectNothingStored();
}

TEST_F(ReceiptImporterTest, ImportsAndAnswersWithTheStoreResult) {
    const std::string v1 = readTestData("deploy-v1.json");
    auto first = import(v1);
    ASSERT_TRUE(first) << first.error().description();
    EXPECT_EQ(first->result, StoreImportResult::inserted(2));
    EXPECT_EQ(first->userMessage(), "已导入 2 个人工介入事项。");
    EXPECT_EQ(first->receipt.receiptId, "rc-deploy-2026");
    EXPECT_TRUE(first->warnings.empty());
    // The exact bytes received are stored and hashed, not a re-encoding.
    EXPECT_EQ(storedRawJSON("rc-deploy-2026"), v1 + "|" + SQLiteTaskStore::hash(v1));

    auto again = import(v1);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->result, StoreImportResult::duplicate());
    EXPECT_EQ(again->userMessage(), "这张回执已经导入，没有创建重复事项。");

    json v2 = deployReceipt();
    v2["version"] = 2;
    v2["items"].erase(1);
    auto updated = import(v2.dump());
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->result, StoreImportResult::updated(1, 1));
    EXPECT_EQ(updated->userMessage(), "已从 v1 更新到 v2，当前有 1 个事项。");
    EXPECT_EQ(std::stoi(value("SELECT count(*) FROM tasks")), 1);

    auto stale = import(v1);
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->result, StoreImportResult::stale(2));
    EXPECT_EQ(stale->userMessage(), "已忽略旧版本；本地已有 v2。");
}

TEST_F(ReceiptImporterTest, ChangedTextUnderAStoredVersionIsAConflict) {
    const std::string v1 = readTestData("deploy-v1.json");
    ASSERT_TRUE(import(v1));
    EXPECT_EQ(
        refusal(v1 + " "),
        "同一 receipt_id 和 version 的内容不一致（rc-deploy-2026 v1）；请让 Agent 增加 version "
        "后重试。");
    auto conflict = import(v1 + " ");
    ASSERT_FALSE(conflict);
    const auto* refused = std::get_if<ImportError>(&conflict.error().error);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(*refused, ImportError::versionConflict("rc-deploy-2026", 1));
    EXPECT_EQ(storedRawJSON("rc-deploy-2026"), v1 + "|" + SQLiteTaskStore::hash(v1));
}

TEST_F(ReceiptImporterTest, CarriesWarningsWithAnAcceptedImport) {
    json warned = deployReceipt();
    warned["items"][0].erase("rollback");         // sudo without rollback
    warned["items"][1]["priority"] = "critical";  // critical without risk
    auto outcome = import(warned.dump());
    ASSERT_TRUE(outcome) << outcome.error().description();
    ASSERT_EQ(outcome->warnings.size(), 2u);
    EXPECT_EQ(outcome->warnings[0].code, "sudo_without_rollback");
    EXPECT_EQ(outcome->warnings[0].path, "items[0].rollback");
    EXPECT_EQ(outcome->warnings[1].code, "critical_without_risk");
    EXPECT_EQ(outcome->warnings[1].path, "items[1].risk");
    EXPECT_TRUE(outcome->createsNotification());
}

TEST_F(ReceiptImporterTest, AReceiptWithoutItemsGoesToHistoryOnly) {
    json history = deployReceipt();
    history["requires_user_action"] = false;
    history["state"] = "completed";
    history["items"] = json::array();
    auto first = import(history.dump());
    ASSERT_TRUE(first) << first.error().description();
    EXPECT_EQ(first->result, StoreImportResult::noAction());
    EXPECT_FALSE(first->createsNotification());
    auto second = import(history.dump());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->result, StoreImportResult::duplicate());
    EXPECT_EQ(std::stoi(value("SELECT count(*) FROM receipts")), 1);
    EXPECT_EQ(std::stoi(value("SELECT count(*) FROM tasks")), 0);
}

TEST_F(ReceiptImporterTest, PassesStoreFailuresOnUnchanged) {
    store->setImportFaultHook([](SQLiteTaskStore::ImportStage stage) -> Result<void, StoreError> {
        if (stage == SQLiteTaskStore::ImportStage::taskWritten) {
            return fail(StoreError::sqlite("database or disk is full"));
        }
        return {};
    });
    auto failed = import(readTestData("deploy-v1.json"));
    ASSERT_FALSE(failed);
    const auto* storeError = std::get_if<StoreError>(&failed.error().error);
    ASSERT_NE(storeError, nullptr);
    EXPECT_EQ(failed.error().description(), "任务数据库操作失败：database or disk is full");
    expectNothingStored();
}

TEST_F(ReceiptImporterTest, ImportFileReadsTheWholeFile) {
    auto imported = importer->importFile(std::string(VELMORA_TEST_DATA) + "/intake/deploy-v1.json");
    ASSERT_TRUE(imported) << imported.error().description();
    EXPECT_EQ(imported->result, StoreImportResult::inserted(2));

    const auto missing = directory / "missing.json";
    auto unreadable = importer->importFile(missing);
    ASSERT_FALSE(unreadable);
    ASSERT_NE(std::get_if<FileError>(&unreadable.error().error), nullptr);
    EXPECT_EQ(unreadable.error().description(),
              "无法读取文件 " + missing.string() + "：No such file or directory");
    EXPECT_EQ(importer->importFile(directory).error().description(),
              "无法读取文件 " + directory.string() + "：Is a directory");
}
