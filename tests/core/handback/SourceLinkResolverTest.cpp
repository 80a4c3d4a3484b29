#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/handback/SourceLinkResolver.h"

using namespace kestrin;

namespace {

const std::string kOnlyCodex =
    "当前仅支持自动返回 Codex；其他 Agent 请复制恢复消息后手动返回原任务。";
const std::string kUntrustedLocator =
    "回执里的 Codex 定位链接不可信或格式不正确。恢复消息仍可复制；请手动在 Codex 中打开原任务。";
const std::string kNoThreadUUID =
    "回执没有提供真实的 Codex thread UUID。恢复消息仍可复制；请手动在 Codex 中打开原任务。";

const std::string kThreadUUID = "3f2a9c1e-7b4d-4e8a-9c0f-1a2b3c4d5e6f";
const std::string kThreadLink = "codex://threads/" + kThreadUUID;
const std::string kTaskUUID = "0B1C2D3E-4F50-4A6B-8C7D-9E0F1A2B3C4D";
const std::string kTaskLink = "codex://threads/0b1c2d3e-4f50-4a6b-8c7d-9e0f1a2b3c4d";

// The link, or the reason there is none.
std::string resolve(AgentKind agent, std::optional<std::string> locator,
                    std::optional<std::string> taskId) {
    const auto resolution = SourceLinkResolver().resolve({.agent = agent,
                                                          .taskTitle = "发布",
                                                          .taskId = std::move(taskId),
                                                          .locator = std::move(locator)});
    EXPECT_NE(resolution.url.has_value(), resolution.reason.has_value());
    return resolution.url ? *resolution.url : resolution.reason.value_or("");
}

// Locators that must never produce a link, however close to the thread link.
std::vector<std::string> untrustedLocators() {
    const std::string& u = kThreadUUID;
    const std::string t = "codex://threads/";
    const std::string nul(1, '\0');
    // clang-format off
    return {
        t + u + "/", t + u + "/more", "codex://threads//" + u, t + u + "?", t + u + "?x=1", t + u + "#",
        t + u + "#top", "codex://threads:443/" + u, "codex://threads:/" + u, "codex://user@threads/" + u,
        "codex://user:secret@threads/" + u, "codex://@threads/" + u, "https://threads/" + u,
        "codexx://threads/" + u, "codex:threads/" + u, "codex:/threads/" + u, "codex:///" + u,
        "codex://thread/" + u, "codex://threads.example.com/" + u, "codex://127.0.0.1/" + u,
        "codex://[::1]/" + u, "codex://[v7.threads]/" + u, "codex://thr%65ads/" + u, t + "%2F" + u,
        t + u + "%2Fx", t + "%33f2a9c1e-7b4d-4e8a-9c0f-1a2b3c4d5e6f", t + "3f2a9c1e7b4d4e8a9c0f1a2b3c4d5e6f",
        t + "{" + u + "}", t + "3f2a9c1e-7b4d-4e8a-9c0f-1a2b3c4d5e6g", t + "3f2a9c1e7-b4d-4e8a-9c0f-1a2b3c4d5e6f",
        t + u + "0", t + "thread-42", "codex://threads", t, t + " " + u, t + "\x01" + u, t + u + "\x7f",
        t + u + "\nhttps://evil.example/", t + "\xc3\xa9" + u, t + u + "\xff\xfe",
        "codex://thre\xe2\x80\x8b" "ads/" + u, "CODEX://THREADS/" + u + "?", "codex", "://threads/" + u, u,
        t + u.substr(0, 35) + nul, t + u + nul, t + u + std::string(10'000 - t.size() - u.size(), 'a'),
        t + std::string(10'000, '/'),
    };
    // clang-format on
}

}  // namespace

TEST(SourceLinkResolver, ResolvesOnlyCodexThreadsOfACanonicalUUID) {
    using Text = std::optional<std::string>;
    const struct {
        AgentKind agent;
        Text locator;
        Text taskId;
        std::string expected;
    } cases[] = {
        {AgentKind::claudeCode, kThreadLink, kThreadUUID, kOnlyCodex},
        {AgentKind::openCode, {}, {}, kOnlyCodex},
        {AgentKind::other, kThreadLink, {}, kOnlyCodex},
        // A trusted locator is rebuilt in lower case and wins over the task identifier.
        {AgentKind::codex, kThreadLink, {}, kThreadLink},
        {AgentKind::codex, "CODEX://Threads/3F2A9C1E-7B4D-4E8A-9C0F-1A2B3C4D5E6F", {}, kThreadLink},
        {AgentKind::codex, " \t\n" + kThreadLink + "\r\n\u3000", {}, kThreadLink},
        {AgentKind::codex, kThreadLink, kTaskUUID, kThreadLink},
        {AgentKind::codex, {}, "  " + kTaskUUID + " \n", kTaskLink},
        {AgentKind::codex, {}, "\u3000" + kTaskUUID + "\u2028", kTaskLink},
        {AgentKind::codex, {}, kThreadUUID, kThreadLink},
        // A blank locator counts as none.
        {AgentKind::codex, {}, {}, kNoThreadUUID},
        {AgentKind::codex, "", "thread-42", kNoThreadUUID},
        {AgentKind::codex, "   \n ", "thread-42", kNoThreadUUID},
        {AgentKind::codex, "   \n ", kTaskUUID, kTaskLink},
        {AgentKind::codex, "thread-42", "thread-42", kUntrustedLocator},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locator.value_or("-") + " " + c.taskId.value_or("-"));
        EXPECT_EQ(resolve(c.agent, c.locator, c.taskId), c.expected);
    }
    for (const std::string& taskId :
         {std::string("thread-42"), std::string(""), std::string("   "),
          std::string("0b1c2d3e4f504a6b8c7d9e0f1a2b3c4d"), "{" + kTaskUUID + "}", kThreadLink,
          "urn:uuid:" + kTaskUUID, kTaskUUID + "x", kTaskUUID + std::string(1, '\0'),
          std::string("0B1C2D3E-4F50-4A6B-8C7D-9E0F1A2B3C4\xc3\x90"), std::string(10'000, '-')}) {
        EXPECT_EQ(resolve(AgentKind::codex, std::nullopt, taskId), kNoThreadUUID) << taskId;
    }
}

TEST(SourceLinkResolver, RefusesEveryLocatorNotExactlyAThreadLink) {
    for (const std::string& locator : untrustedLocators()) {
        EXPECT_EQ(resolve(AgentKind::codex, locator, std::nullopt), kUntrustedLocator) << locator;
        // A refused locator does not stop a good task identifier.
        EXPECT_EQ(resolve(AgentKind::codex, locator, kTaskUUID), kTaskLink) << locator;
    }
}
