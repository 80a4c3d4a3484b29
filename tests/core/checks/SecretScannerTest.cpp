#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/checks/SecretScanner.h"

using namespace kestrin;

namespace {

const std::string kPrivateKeyGuidance = "删除私钥正文，只保留“请在系统原生位置输入”的说明。";
const std::string kBearerGuidance = "删除 Bearer Token，只描述获取或输入位置。";
const std::string kGitHubGuidance = "删除 GitHub Token，只保留权限范围提示。";
const std::string kOpenAIGuidance = "删除 API Key，只说明应从环境变量或钥匙串读取。";
const std::string kAWSGuidance = "删除 AWS Access Key，只保留凭据配置位置。";
const std::string kCredentialGuidance = "敏感字段不得包含实际值；改为空值或删除该字段。";

SecretFinding privateKey(std::int64_t line) {
    return {"private_key", line, kPrivateKeyGuidance};
}
SecretFinding bearer(std::int64_t line) {
    return {"bearer_token", line, kBearerGuidance};
}
SecretFinding github(std::int64_t line) {
    return {"github_token", line, kGitHubGuidance};
}
SecretFinding openai(std::int64_t line) {
    return {"openai_key", line, kOpenAIGuidance};
}
SecretFinding aws(std::int64_t line) {
    return {"aws_key", line, kAWSGuidance};
}
SecretFinding credential(std::int64_t line) {
    return {"credential_field", line, kCredentialGuidance};
}

using Findings = std::vector<SecretFinding>;

const std::string kSixteen = "abcdefghijklmnop";
const std::string kAWSKey = "AKIAIOSFODNN7EXAMPLE";
const std::string kOpenAIKey = "sk-proj0123456789abcdefghij";
const std::string kGitHubToken = "ghp_0123456789abcdefghijKLMN";

const SecretScanner scanner;

std::string readTestFile(const std::string& name) {
    std::ifstream file(std::string(VELMORA_TEST_DATA) + "/checks/" + name, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// What a plain ICU search of the whole text, rule after rule, finds: (line,
// rule name) pairs in the scanner's order.
std::vector<std::pair<std::int64_t, std::string>> referenceScan(const std::string& text) {
    static const std::vector<std::pair<std::string, std::string>> rules{
        {"private_key", R"(-----BEGIN (?:RSA |EC |OPENSSH )?PRIVATE KEY-----)"},
        {"bearer_token", R"((?i)Bearer\s+[A-Za-z0-9._~+/=-]{16,})"},
        {"github_token", R"(\bgh[opsu]_[A-Za-z0-9]{20,}\b)"},
        {"openai_key", R"(\bsk-[A-Za-z0-9_-]{20,}\b)"},
        {"aws_key", R"(\bAKIA[0-9A-Z]{16}\b)"},
        {"credential_field",
         R"re((?i)\"(?:password|passwd|token|api[_-]?key|client[_-]?secret|private[_-]?key)\"\s*:\s*\"[^\"]{4,}\")re"},
    };
    std::vector<std::pair<std::int64_t, std::string>> found;
    for (const auto& [name, pattern] : rules) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(pattern), 0, parseError, status));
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
    std::stable_sort(found.begin(), found.end());
    return found;
}

std::vector<std::pair<std::int64_t, std::string>> scanned(const std::string& text) {
    std::vector<std::pair<std::int64_t, std::string>> found;
    for (const auto& finding : scanner.scan(text)) found.emplace_back(finding.line, finding.rule);
    return found;
}

}  // namespace

TEST(SecretScanner, CleanTextYieldsNothing) {
    EXPECT_TRUE(scanner.scan("").empty());
    EXPECT_TRUE(scanner.scan(R"({"summary": "请在终端输入密码", "password": ""})").empty());
    EXPECT_TRUE(scanner.scanReceiptText(R"({"path": "\/Users\/me", "token": "abc"})").empty());
}

// One example per rule, which also pins each guidance text.
TEST(SecretScanner, EachRuleReportsItsNameLineAndGuidance) {
    EXPECT_EQ(scanner.scan("a\nb\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn"),
              Findings{privateKey(3)});
    for (const char* header : {"-----BEGIN RSA PRIVATE KEY-----", "-----BEGIN EC PRIVATE KEY-----",
                               "-----BEGIN PRIVATE KEY-----"}) {
        EXPECT_EQ(scanner.scan(header), Findings{privateKey(1)}) << header;
    }
    EXPECT_TRUE(scanner.scan("-----BEGIN DSA PRIVATE KEY-----").empty());
    EXPECT_TRUE(scanner.scan("-----BEGIN PUBLIC KEY-----").empty());

    EXPECT_EQ(scanner.scan("bearer " + kSixteen), Findings{bearer(1)});
    EXPECT_EQ(scanner.scan("BEARER\t\t" + kSixteen), Findings{bearer(1)});
    EXPECT_TRUE(scanner.scan("bearer " + kSixteen.substr(1)).empty());
    EXPECT_TRUE(scanner.scan("Bearer" + kSixteen).empty());

    EXPECT_EQ(scanner.scan("x " + kGitHubToken), Findings{github(1)});
    for (const char* prefix : {"gho_", "ghs_", "ghu_"}) {
        EXPECT_EQ(scanner.scan(prefix + kGitHubToken.substr(4)), Findings{github(1)}) << prefix;
    }
    EXPECT_TRUE(scanner.scan("ghx_" + kGitHubToken.substr(4)).empty());
    EXPECT_TRUE(scanner.scan("ghp_0123456789abcdefghi").empty());  // 19 characters
    EXPECT_TRUE(scanner.scan("xghp_0123456789abcdefghij").empty());

    EXPECT_EQ(scanner.scan("KEY=" + kOpenAIKey), Findings{openai(1)});
    EXPECT_TRUE(scanner.scan("sk-0123456789abcdefghi").empty());  // 19 characters
    EXPECT_TRUE(scanner.scan("task-0123456789abcdefghijklm").empty());

    EXPECT_EQ(scanner.scan("id " + kAWSKey + "."), Findings{aws(1)});
    EXPECT_TRUE(scanner.scan(kAWSKey + "X").empty());
    EXPECT_TRUE(scanner.scan("AKIAiosfodnn7example").empty());

    EXPECT_EQ(scanner.scan(R"({"password": "hunter22"})"), Findings{credential(1)});
}

TEST(SecretScanner, CredentialFieldNeedsAValueOfFourCharacters) {
    EXPECT_TRUE(scanner.scan(R"("password": "")").empty());
    EXPECT_TRUE(scanner.scan(R"("token": "abc")").empty());
    EXPECT_EQ(scanner.scan(R"("token": "abcd")"), Findings{credential(1)});
    for (const char* key :
         {"password", "PassWD", "token", "apikey", "api_key", "API-Key", "clientsecret",
          "client_secret", "Client-Secret", "privatekey", "private_key", "private-key"}) {
        EXPECT_EQ(scanner.scan("{\"" + std::string(key) + "\" :\n \"s3cr3t\"}"),
                  Findings{credential(1)})
            << key;
    }
    EXPECT_TRUE(scanner.scan(R"("passphrase": "s3cr3t")").empty());
    EXPECT_TRUE(scanner.scan(R"("my_token": "s3cr3t")").empty());
}

// ICU's case-insensitive matching folds fully: ß reads as ss, U+212A KELVIN
// SIGN as k. The scanner keeps those matches.
TEST(SecretScanner, CaseInsensitiveRulesFoldLikeICU) {
    EXPECT_EQ(scanner.scan("\"pa\u00dfword\": \"hunter22\""), Findings{credential(1)});
    EXPECT_EQ(scanner.scan("\"to\u212aen\": \"abcd\""), Findings{credential(1)});
    EXPECT_EQ(scanner.scan("bearer \u212a\u212a\u212a\u212a\u212a\u212a\u212a\u212a"
                           "\u212a\u212a\u212a\u212a\u212a\u212a\u212a\u212a"),
              Findings{bearer(1)});
    // Characters whose folding begins with a key's first letter, or stands for
    // letters inside a key or token, give what ICU gives.
    for (const char* special : {"\u1e97", "\u1e9a", "\u0130", "\u017f", "\u00df", "\u1e9e",
                                "\ufb05", "\ufb06", "\u212a", "\u212b", "\u0149"}) {
        for (const std::string& text : {"\"" + std::string(special) + "oken\": \"abcd\"",
                                        "\"" + std::string(special) + "pi_key\": \"abcd\"",
                                        "\"" + std::string(special) + "\": \"abcd\"",
                                        "\"api" + std::string(special) + "key\": \"abcd\"",
                                        "\"pa" + std::string(special) + "word\": \"abcd\"",
                                        "\"pa" + std::string(special) + "sword\": \"abcd\"",
                                        std::string(special) + "earer " + kSixteen,
                                        "bearer " + std::string(special) + kSixteen}) {
            EXPECT_EQ(scanned(text), referenceScan(text)) << text;
        }
    }
}

TEST(SecretScanner, SortsByLineThenRuleName) {
    EXPECT_EQ(scanner.scan(kAWSKey + " Bearer " + kSixteen), (Findings{aws(1), bearer(1)}));
    EXPECT_EQ(scanner.scan("Bearer " + kSixteen + " " + kAWSKey), (Findings{aws(1), bearer(1)}));
    EXPECT_EQ(scanner.scan("{\n\"token\": \"abcd\",\n\n\n-----BEGIN PRIVATE KEY-----"),
              (Findings{credential(2), privateKey(5)}));
    // One secret matched by two rules gives one finding for each.
    EXPECT_EQ(scanner.scan("\"token\": \"Bearer " + kSixteen + "\""),
              (Findings{bearer(1), credential(1)}));
}

TEST(SecretScanner, EveryNonOverlappingMatchCounts) {
    EXPECT_EQ(scanner.scan(kAWSKey + " " + kAWSKey + "\n" + kAWSKey),
              (Findings{aws(1), aws(1), aws(2)}));
    // The token characters of the first match swallow the second "Bearer".
    EXPECT_EQ(scanner.scan("Bearer " + kSixteen + "Bearer" + kSixteen), Findings{bearer(1)});
}

// Lines are counted in line feeds. A CR LF pair ends one line; a lone CR
// ends none. A match that crosses lines is reported on the line where it starts.
TEST(SecretScanner, CountsLinesInLineFeeds) {
    EXPECT_EQ(scanner.scan("a\r\nb\r\n" + kAWSKey + "\r\n"), Findings{aws(3)});
    EXPECT_EQ(scanner.scan("a\rb\r" + kAWSKey), Findings{aws(1)});
    EXPECT_EQ(scanner.scan("x\nBearer\n\n  " + kSixteen), Findings{bearer(2)});
    EXPECT_EQ(scanner.scan("\n\"password\":\n\"multi\nline\""), Findings{credential(2)});
}

// Ill-formed UTF-8 reads as U+FFFD: it neither breaks the scan nor shifts lines,
// and it splits a token it interrupts. NUL bytes are ordinary characters.
TEST(SecretScanner, SurvivesInvalidUtf8AndNulBytes) {
    EXPECT_EQ(scanner.scan("\xff\xfe\n\xc3\n\xe2\x82" + kAWSKey + "\n\xf0\x9f"), Findings{aws(3)});
    EXPECT_TRUE(scanner.scan("Bearer abcdefgh\xffijklmnopq").empty());
    EXPECT_EQ(scanner.scan(std::string("\0\0\n", 3) + kOpenAIKey + std::string("\0", 1)),
              Findings{openai(2)});
    EXPECT_EQ(scanner.scan("\xed\xa0\x80sk-0123456789abcdefghijk"), Findings{openai(1)});
    EXPECT_TRUE(scanner.scan("\\").empty());
    EXPECT_EQ(scanner.scan("\"token\": \"\xff\xfe\xc3\xe2\x82\""), Findings{credential(1)});
}

// The scanner tries a pattern only where a match can start; that must give
// exactly what a plain ICU search of the whole text gives. Random texts built
// from near-miss fragments compare the two.
TEST(SecretScanner, AgreesWithPlainICUSearch) {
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
        const int pieces = 1 + static_cast<int>(random() % 40);
        for (int p = 0; p < pieces; ++p) text += fragments[random() % fragments.size()];
        ASSERT_EQ(scanned(text), referenceScan(text)) << text;
    }
}

// Secrets written with JSON escapes, which the raw scan cannot see, are found on
// the line of the raw text where they start.
TEST(SecretScanner, ReceiptTextScanSeesThroughJsonEscapes) {
    const std::string text = readTestFile("escaped-secrets.json");
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(scanner.scan(text).empty());
    EXPECT_EQ(scanner.scanReceiptText(text),
              (Findings{bearer(5), openai(7), openai(8), credential(9)}));
}

TEST(SecretScanner, ReceiptTextScanResolvesEachEscape) {
    const auto finds = [](const std::string& text) { return scanner.scanReceiptText(text); };
    EXPECT_EQ(finds(R"("\u0073k-0123456789abcdefghijk")"), Findings{openai(1)});
    EXPECT_EQ(finds(R"("\u0041KIAIOSFODNN7EXAMPLE")"), Findings{aws(1)});
    EXPECT_EQ(finds(R"("Bearer abcdefgh\/ijklmnopqrstuvwx")"), Findings{bearer(1)});
    EXPECT_EQ(finds(R"("Bearer\tabcdefghijklmnop")"), Findings{bearer(1)});
    // Surrogate pair: the emoji is no word character, so "sk-" starts a word.
    EXPECT_EQ(finds(R"("\uD83D\uDE00sk-0123456789abcdefghijk")"), Findings{openai(1)});
    // An unpaired surrogate reads as U+FFFD, also no word character.
    EXPECT_EQ(finds(R"("\ud83dsk-0123456789abcdefghijk")"), Findings{openai(1)});
    EXPECT_EQ(finds(R"("{\"token\": \"abcd\"}")"), Findings{credential(1)});
    EXPECT_EQ(finds(R"("a\\sk-0123456789abcdefghijk")"), Findings{openai(1)});
    // Malformed escapes stay as they are and break nothing.
    for (const char* text : {R"(\u12G4)", R"(\u12)", R"(\x)", "\\", R"(\uD83D)", R"(\uD83D\u0041)",
                             R"(\uDE00\uD83D)", "\\\xff"}) {
        EXPECT_TRUE(finds(text).empty()) << text;
    }
}

// An escaped line break must not add a line: findings name raw lines.
TEST(SecretScanner, EscapedLineBreaksKeepRawLineNumbers) {
    EXPECT_EQ(scanner.scanReceiptText(
                  "{\n\"a\": \"one\\ntwo\\r\\nthree \\u0073k-0123456789abcdefghijk\"\n}"),
              Findings{openai(2)});
    EXPECT_EQ(
        scanner.scanReceiptText("\"x\\u000a\\u000D\\nBearer\\n" + kSixteen + "\",\n" + kAWSKey),
        (Findings{bearer(1), aws(2)}));
}

TEST(SecretScanner, ReceiptTextScanDoesNotRepeatARuleOnALine) {
    // Raw findings are kept as the plain scan gives them, repeats included.
    EXPECT_EQ(scanner.scanReceiptText(kAWSKey + " " + kAWSKey + " \\/"),
              (Findings{aws(1), aws(1)}));
    // The escaped key on line 1 adds nothing to the plain one on the same line;
    // the one on line 2 is new.
    EXPECT_EQ(scanner.scanReceiptText(kOpenAIKey + " \\u0073k-0123456789abcdefghijk\n"
                                                   "\\u0073k-0123456789abcdefghijk"),
              (Findings{openai(1), openai(2)}));
    // Two escaped keys on one line are one finding.
    EXPECT_EQ(
        scanner.scanReceiptText("\\u0073k-0123456789abcdefghijk \\u0073k-0123456789abcdefghijk"),
        Findings{openai(1)});
    // A different rule on an already reported line is still added, in order.
    EXPECT_EQ(scanner.scanReceiptText(kAWSKey + " \"pass\\u0077ord\": \"hunter22\""),
              (Findings{aws(1), credential(1)}));
}

TEST(SecretScanner, CopiesShareTheirRules) {
    const SecretScanner copy = scanner;
    EXPECT_EQ(copy.scan(kAWSKey), Findings{aws(1)});
    EXPECT_EQ(SecretScanner().scan(kAWSKey), Findings{aws(1)});
}
