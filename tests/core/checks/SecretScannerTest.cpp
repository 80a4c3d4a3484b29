#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/checks/SecretScanner.h"
#include "tools/StoreFixture.h"

using namespace kestrin;

namespace {

const SecretScanner scanner;

const std::map<std::string, std::pair<std::string, std::string>> kRules{
    {"private_key",
     {R"(-----BEGIN (?:RSA |EC |OPENSSH )?PRIVATE KEY-----)",
      "删除私钥正文，只保留“请在系统原生位置输入”的说明。"}},
    {"bearer_token",
     {R"((?i)Bearer\s+[A-Za-z0-9._~+/=-]{16,})", "删除 Bearer Token，只描述获取或输入位置。"}},
    {"github_token",
     {R"(\bgh[opsu]_[A-Za-z0-9]{20,}\b)", "删除 GitHub Token，只保留权限范围提示。"}},
    {"openai_key",
     {R"(\bsk-[A-Za-z0-9_-]{20,}\b)", "删除 API Key，只说明应从环境变量或钥匙串读取。"}},
    {"aws_key", {R"(\bAKIA[0-9A-Z]{16}\b)", "删除 AWS Access Key，只保留凭据配置位置。"}},
    {"credential_field",
     {R"re((?i)\"(?:password|passwd|token|api[_-]?key|client[_-]?secret|private[_-]?key))re"
      R"re(\"\s*:\s*\"[^\"]{4,}\")re",
      "敏感字段不得包含实际值；改为空值或删除该字段。"}}};

// Findings as "line:rule ", in the scanner's order; each names its rule's guidance.
std::string places(const std::optional<std::vector<SecretFinding>>& findings) {
    std::string text;
    for (const auto& finding : findings.value()) {
        EXPECT_EQ(finding.guidance, kRules.at(finding.rule).second);
        text += std::to_string(finding.line) + ":" + finding.rule + " ";
    }
    return text;
}

// What a plain ICU search of the whole text, rule after rule, finds.
std::string referenceScan(const std::string& text) {
    std::vector<std::pair<std::int64_t, std::string>> found;
    for (const auto& [name, rule] : kRules) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexPattern> compiled(
            icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(rule.first), 0, status));
        UText* utext = utext_openUTF8(nullptr, text.data(), std::int64_t(text.size()), &status);
        std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(status));
        matcher->reset(utext);
        while (matcher->find(status)) {
            const auto start = matcher->start64(status);
            found.emplace_back(1 + std::count(text.begin(), text.begin() + start, '\n'), name);
        }
        matcher.reset();
        utext_close(utext);
    }
    std::sort(found.begin(), found.end());
    std::string result;
    for (const auto& [line, rule] : found) result += std::to_string(line) + ":" + rule + " ";
    return result;
}

const std::string kSixteen = "abcdefghijklmnop", kAWSKey = "AKIAIOSFODNN7EXAMPLE",
                  kOpenAIKey = "sk-proj0123456789abcdefghij";
const std::string kGitHubToken = "ghp_0123456789abcdefghijKLMN",
                  kEscapedKey = "\\u0073k-0123456789abcdefghijk";

}  // namespace

// Each rule at both sides of its length limits, and look-alikes.
TEST(SecretScanner, RawScanFindsEachRuleAndNothingElse) {
    const std::string github = kGitHubToken.substr(4);
    // clang-format off
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {"", R"({"summary": "请在终端输入密码", "password": ""})", "-----BEGIN DSA PRIVATE KEY-----",
              "-----BEGIN PUBLIC KEY-----", "bearer " + kSixteen.substr(1), "Bearer" + kSixteen,
              "ghx_" + github, "ghp_0123456789abcdefghi", "xghp_0123456789abcdefghij",
              "sk-0123456789abcdefghi", "task-0123456789abcdefghijklm", kAWSKey + "X",
              "AKIAiosfodnn7example", R"("token": "abc")", R"("passphrase": "s3cr3t")",
              R"("my_token": "s3cr3t")"}},
        {"3:private_key ", {"a\nb\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn"}},
        {"1:private_key ", {"-----BEGIN RSA PRIVATE KEY-----", "-----BEGIN EC PRIVATE KEY-----",
                            "-----BEGIN PRIVATE KEY-----"}},
        {"1:bearer_token ", {"bearer " + kSixteen, "BEARER\t\t" + kSixteen}},
        {"1:github_token ",
         {"x " + kGitHubToken, "gho_" + github, "ghs_" + github, "ghu_" + github}},
        {"1:openai_key ", {"KEY=" + kOpenAIKey, "\xed\xa0\x80sk-0123456789abcdefghijk"}},
        {"1:aws_key ", {"id " + kAWSKey + "."}},
        // ICU folds case fully: ß reads as ss, U+212A KELVIN SIGN as k.
        {"1:credential_field ", {R"("token": "abcd")", "\"pa\u00dfword\": \"hunter22\"",
                                 "\"to\u212aen\": \"abcd\"",
                                 "\"token\": \"\xff\xfe\xc3\xe2\x82\""}},
        // One secret can match two rules.
        {"1:bearer_token 1:credential_field ", {"\"token\": \"Bearer " + kSixteen + "\""}},
        {"1:aws_key 1:bearer_token ", {"Bearer " + kSixteen + " " + kAWSKey}},
        {"1:aws_key 1:aws_key 2:aws_key ", {kAWSKey + " " + kAWSKey + "\n" + kAWSKey}},
    };
    // clang-format on
    for (const auto& [expected, texts] : cases) {
        for (const auto& text : texts) EXPECT_EQ(places(scanner.scan(text)), expected) << text;
    }
    for (const char* key :
         {"password", "PassWD", "token", "apikey", "api_key", "API-Key", "clientsecret",
          "client_secret", "Client-Secret", "privatekey", "private_key", "private-key"}) {
        EXPECT_EQ(places(scanner.scan("{\"" + std::string(key) + "\" :\n \"s3cr3t\"}")),
                  "1:credential_field ")
            << key;
    }
}

// Trying patterns only where a match can start must find what a plain search does.
TEST(SecretScanner, AgreesWithPlainICUSearch) {
    for (const std::string s : {"\u1e97", "\u1e9a", "\u0130", "\u017f", "\u00df", "\u1e9e",
                                "\ufb05", "\ufb06", "\u212a", "\u212b", "\u0149"}) {
        for (const std::string& text :
             {"\"" + s + "oken\": \"abcd\"", "\"" + s + "pi_key\": \"abcd\"",
              "\"" + s + "\": \"abcd\"", "\"api" + s + "key\": \"abcd\"",
              "\"pa" + s + "word\": \"abcd\"", "\"pa" + s + "sword\": \"abcd\"",
              s + "earer " + kSixteen, "bearer " + s + kSixteen}) {
            EXPECT_EQ(places(scanner.scan(text)), referenceScan(text)) << text;
        }
    }
    std::string kelvins = "bearer ";
    for (int i = 0; i < 16; ++i) kelvins += "\u212a";  // folds to k
    EXPECT_EQ(places(scanner.scan(kelvins)), "1:bearer_token ");
    // clang-format off
    const std::vector<std::string> fragments{
        "Bearer ", "bEaReR", "bear", " ", "\n", "\r\n", "\t", "-----BEGIN ", "RSA ", "EC ",
        "PRIVATE KEY-----", "-----", "gh", "ghp_", "ghx_", "sk-", "s", "k-", "AKIA", "A",
        "0123456789", "ABCDEFGHIJ", "abcdefghij", "_", "-", "/", "=", ".", "\"", "\"password\"",
        "\"Token\"", "\"api_key\"", "\"client-secret\"", "\"pri", "\"pa", "\"to", "word\"", "en\"",
        "bea", "rer", ":", "é", "ß", "\u212a", "\xff", "\xe2\x82", "😀", "\\", "\\/",
        std::string("\0", 1)};
    // clang-format on
    std::mt19937 random(20260727);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int p = 0, pieces = 1 + static_cast<int>(random() % 40); p < pieces; ++p)
            text += fragments[random() % fragments.size()];
        ASSERT_EQ(places(scanner.scan(text)), referenceScan(text)) << text;
    }
}

// Escaped secrets are found on the raw line where they start; a rule is not repeated on a line.
TEST(SecretScanner, ReceiptTextScanSeesThroughJsonEscapes) {
    const std::string fromFile = kestrin::testing::testData("checks/escaped-secrets.json");
    EXPECT_EQ(places(scanner.scan(fromFile)), "");
    // clang-format off
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        // Malformed escapes stay as they are and break nothing.
        {"", {R"({"path": "\/Users\/me", "token": "abc"})", R"(\u12G4)", R"(\u12)", R"(\x)", "\\",
              R"(\uD83D)", R"(\uD83D\u0041)", R"(\uDE00\uD83D)", "\\\xff"}},
        {"5:bearer_token 7:openai_key 8:openai_key 9:credential_field ", {fromFile}},
        // An emoji and an unpaired surrogate (U+FFFD) are no word characters.
        {"1:openai_key ", {kEscapedKey, R"("\uD83D\uDE00sk-0123456789abcdefghijk")",
                           R"("\ud83dsk-0123456789abcdefghijk")",
                           R"("a\\sk-0123456789abcdefghijk")"}},
        {"1:aws_key ", {R"("\u0041KIAIOSFODNN7EXAMPLE")"}},
        {"1:bearer_token ",
         {R"("Bearer abcdefgh\/ijklmnopqrstuvwx")", R"("Bearer\tabcdefghijklmnop")"}},
        {"1:credential_field ", {R"("{\"token\": \"abcd\"}")"}},
        // Escaped line breaks add no line.
        {"2:openai_key ", {"{\n\"a\": \"one\\ntwo\\r\\nthree " + kEscapedKey + "\"\n}"}},
        {"1:bearer_token 2:aws_key ",
         {"\"x\\u000a\\u000D\\nBearer\\n" + kSixteen + "\",\n" + kAWSKey}},
        // Raw repeats stay; escaped ones add only a rule new to their line.
        {"1:aws_key 1:aws_key ", {kAWSKey + " " + kAWSKey + " \\/"}},
        {"1:openai_key 2:openai_key ", {kOpenAIKey + " " + kEscapedKey + "\n" + kEscapedKey}},
        {"1:openai_key ", {kEscapedKey + " " + kEscapedKey}},
        {"1:aws_key 1:credential_field ", {kAWSKey + " \"pass\\u0077ord\": \"hunter22\""}},
    };
    // clang-format on
    for (const auto& [expected, texts] : cases) {
        for (const auto& text : texts)
            EXPECT_EQ(places(scanner.scanReceiptText(text)), expected) << text;
    }
}
