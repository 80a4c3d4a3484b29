#include <gtest/gtest.h>

#include <string>

#include "core/handback/ResumeMessageBuilder.h"
#include "core/handback/ResumeMessageGuard.h"

using namespace kestrin;

namespace {

// The message of a task without steps or resume context: the note starts on
// line 17.
std::string messageWithNote(const std::string& note) {
    TaskRecord record;
    record.project = {.name = "shop", .path = "/Users/dev/shop"};
    record.item.title = "授予权限";
    return ResumeMessageBuilder().build(record, note);
}

std::string places(const std::optional<ResumeSecretError>& error) {
    std::string text;
    if (!error) return text;
    for (const SecretFinding& finding : error->findings) {
        text += std::to_string(finding.line) + ":" + finding.rule + " ";
    }
    return text;
}

}  // namespace

// Each of the scanner's rules, written into the user's note the way people
// paste things, and notes that only talk about secrets.
TEST(ResumeMessageGuardTest, FindsEveryScannerRuleInTheNote) {
    struct Case {
        std::string note;
        std::string places;
    } const cases[] = {
        {"密钥在这里：\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk=", "18:private_key "},
        {"curl -H 'Authorization: bearer abcdefghijklmnopqrstu' 成功", "17:bearer_token "},
        {"用了 ghp_0123456789abcdefghijKLMN 推送", "17:github_token "},
        {"OPENAI_API_KEY=sk-proj0123456789abcdefghij", "17:openai_key "},
        {"aws_access_key_id = AKIAIOSFODNN7EXAMPLE", "17:aws_key "},
        {"配置：{\"password\": \"hunter22\"}", "17:credential_field "},
        {"转义后也算：gh\\u0070_0123456789abcdefghijKLMN", "17:github_token "},
        {"两个：\nAKIAIOSFODNN7EXAMPLE Bearer abcdefghijklmnopqr", "18:aws_key 18:bearer_token "},
        {"token 已放进钥匙串，没有写在这里", ""},
        {"{\"password\": \"\"} 留空即可；ghx_0123456789abcdefghijKLMN 不是令牌", ""},
        {"", ""},
    };
    const ResumeMessageGuard guard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(places(guard.check(messageWithNote(c.note))), c.places);
    }
}

TEST(ResumeMessageGuardTest, TextsNameLineAndRuleButNeverTheSecret) {
    const auto error = ResumeMessageGuard().check(
        messageWithNote("ghp_0123456789abcdefghijKLMN\n\"token\": \"s3cr3t-value\""));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->description(),
              "恢复消息中像是有密钥：第 17 行（github_token）、第 18 行（credential_field）。"
              "请先从备注中删掉密钥，不要把密钥交给 Agent。");
    EXPECT_EQ(error->heldBackDescription(),
              "恢复消息像是含有密钥，已暂不交给 Agent；用户删掉密钥后会再回传结果。");
}
