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
const std::string kThreadLink = "codex://threads/3f2a9c1e-7b4d-4e8a-9c0f-1a2b3c4d5e6f";
const std::string kTaskUUID = "0B1C2D3E-4F50-4A6B-8C7D-9E0F1A2B3C4D";
const std::string kTaskLink = "codex://threads/0b1c2d3e-4f50-4a6b-8c7d-9e0f1a2b3c4d";

SourceLinkResolution resolve(AgentKind agent, std::optional<std::string> locator,
                             std::optional<std::string> taskId) {
    return SourceLinkResolver().resolve({.agent = agent,
                                         .taskTitle = "发布",
                                         .taskId = std::move(taskId),
                                         .locator = std::move(locator)});
}

SourceLinkResolution link(std::string url) {
    return {.url = std::move(url), .reason = std::nullopt};
}
SourceLinkResolution refusal(std::string reason) {
    return {.url = std::nullopt, .reason = std::move(reason)};
}

// Locators that must never produce a link, however close to the thread link.
std::vector<std::string> untrustedLocators() {
    std::vector<std::string> locators = {
        kThreadLink + "/",
        kThreadLink + "/more",
        "codex://threads//" + kThreadUUID,
        "codex://threads/" + kThreadUUID + "?",
        "codex://threads/" + kThreadUUID + "?x=1",
        "codex://threads/" + kThreadUUID + "#",
        "codex://threads/" + kThreadUUID + "#top",
        "codex://threads:443/" + kThreadUUID,
        "codex://threads:/" + kThreadUUID,
        "codex://user@threads/" + kThreadUUID,
        "codex://user:secret@threads/" + kThreadUUID,
        "codex://@threads/" + kThreadUUID,
        "https://threads/" + kThreadUUID,
        "codexx://threads/" + kThreadUUID,
        "codex:threads/" + kThreadUUID,
        "codex:/threads/" + kThreadUUID,
        "codex:///" + kThreadUUID,
        "codex://thread/" + kThreadUUID,
        "codex://threads.example.com/" + kThreadUUID,
        "codex://127.0.0.1/" + kThreadUUID,
        "codex://[::1]/" + kThreadUUID,
        "codex://[v7.threads]/" + kThreadUUID,
        "codex://thr%65ads/" + kThreadUUID,
        "codex://threads/%2F" + kThreadUUID,
        "codex://threads/" + kThreadUUID + "%2Fx",
        "codex://threads/%33f2a9c1e-7b4d-4e8a-9c0f-1a2b3c4d5e6f",
        "codex://threads/3f2a9c1e7b4d4e8a9c0f1a2b3c4d5e6f",
        "codex://threads/{" + kThreadUUID + "}",
        "codex://threads/3f2a9c1e-7b4d-4e8a-9c0f-1a2b3c4d5e6g",
        "codex://threads/3f2a9c1e7-b4d-4e8a-9c0f-1a2b3c4d5e6f",
        "codex://threads/" + kThreadUUID + "0",
        "codex://threads/thread-42",
        "codex://threads",
        "codex://threads/",
        "codex://threads/ " + kThreadUUID,
        "codex://threads/\x01" + kThreadUUID,
        "codex://threads/" + kThreadUUID + "\x7f",
        "codex://threads/" + kThreadUUID + "\nhttps://evil.example/",
        "codex://threads/\xc3\xa9" + kThreadUUID,
        "codex://threads/" + kThreadUUID + "\xff\xfe",
        "codex://thre\xe2\x80\x8b"
        "ads/" +
            kThreadUUID,
        "CODEX://THREADS/" + kThreadUUID + "?",
        "codex",
        "://threads/" + kThreadUUID,
        kThreadUUID,
    };
    locators.push_back(std::string("codex://threads/3f2a9c1e-7b4d-4e8a-9c0f-1a2b3c4d5e6", 52) +
                       std::string(1, '\0'));
    locators.push_back(kThreadLink + std::string(1, '\0'));
    locators.push_back(kThreadLink + std::string(10'000 - kThreadLink.size(), 'a'));
    locators.push_back("codex://threads/" + std::string(10'000, '/'));
    return locators;
}

}  // namespace

TEST(SourceLinkResolver, RefusesEveryAgentButCodex) {
    for (AgentKind agent : {AgentKind::claudeCode, AgentKind::openCode, AgentKind::other}) {
        EXPECT_EQ(resolve(agent, kThreadLink, kThreadUUID), refusal(kOnlyCodex));
        EXPECT_EQ(resolve(agent, std::nullopt, std::nullopt), refusal(kOnlyCodex));
    }
}

TEST(SourceLinkResolver, RebuildsATrustedLocatorInLowerCase) {
    EXPECT_EQ(resolve(AgentKind::codex, kThreadLink, std::nullopt), link(kThreadLink));
    EXPECT_EQ(resolve(AgentKind::codex, "CODEX://Threads/3F2A9C1E-7B4D-4E8A-9C0F-1A2B3C4D5E6F",
                      std::nullopt),
              link(kThreadLink));
    EXPECT_EQ(resolve(AgentKind::codex, " \t\n" + kThreadLink + "\r\n\u3000", std::nullopt),
              link(kThreadLink));
}

TEST(SourceLinkResolver, LocatorWinsOverTaskIdentifier) {
    EXPECT_EQ(resolve(AgentKind::codex, kThreadLink, kTaskUUID), link(kThreadLink));
}

TEST(SourceLinkResolver, RefusesEveryLocatorNotExactlyAThreadLink) {
    for (const std::string& locator : untrustedLocators()) {
        EXPECT_EQ(resolve(AgentKind::codex, locator, std::nullopt), refusal(kUntrustedLocator))
            << locator;
        // A refused locator does not stop a good task identifier.
        EXPECT_EQ(resolve(AgentKind::codex, locator, kTaskUUID), link(kTaskLink)) << locator;
    }
}

TEST(SourceLinkResolver, AcceptsOnlyAPlainCanonicalUUIDAsTaskIdentifier) {
    EXPECT_EQ(resolve(AgentKind::codex, std::nullopt, "  " + kTaskUUID + " \n"), link(kTaskLink));
    EXPECT_EQ(resolve(AgentKind::codex, std::nullopt, "\u3000" + kTaskUUID + "\u2028"),
              link(kTaskLink));
    EXPECT_EQ(resolve(AgentKind::codex, std::nullopt, kThreadUUID), link(kThreadLink));

    const std::vector<std::string> notUUIDs = {"thread-42",
                                               "",
                                               "   ",
                                               "0b1c2d3e4f504a6b8c7d9e0f1a2b3c4d",
                                               "{" + kTaskUUID + "}",
                                               kThreadLink,
                                               "urn:uuid:" + kTaskUUID,
                                               kTaskUUID + "x",
                                               kTaskUUID + std::string(1, '\0'),
                                               "0B1C2D3E-4F50-4A6B-8C7D-9E0F1A2B3C4\xc3\x90",
                                               std::string(10'000, '-')};
    for (const std::string& taskId : notUUIDs) {
        EXPECT_EQ(resolve(AgentKind::codex, std::nullopt, taskId), refusal(kNoThreadUUID))
            << taskId;
    }
}

TEST(SourceLinkResolver, BlankLocatorCountsAsNoLocator) {
    EXPECT_EQ(resolve(AgentKind::codex, std::nullopt, std::nullopt), refusal(kNoThreadUUID));
    EXPECT_EQ(resolve(AgentKind::codex, "", "thread-42"), refusal(kNoThreadUUID));
    EXPECT_EQ(resolve(AgentKind::codex, "   \n ", "thread-42"), refusal(kNoThreadUUID));
    EXPECT_EQ(resolve(AgentKind::codex, "   \n ", kTaskUUID), link(kTaskLink));
    EXPECT_EQ(resolve(AgentKind::codex, "thread-42", "thread-42"), refusal(kUntrustedLocator));
}
