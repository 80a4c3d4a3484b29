// The app model's road back with a secret in the note: the alert comes before
// anything reaches the clipboard or Codex, and only a confirmation lets the
// message through.

#include <QTest>

#include "AppModelFixture.h"
#include "core/handback/ResumeMessageBuilder.h"
#include "core/handback/ResumeMessageGuard.h"

using namespace kestrin;
using namespace kestrin::testing;

namespace {

enum class Road { copy, returnToThread, returnWithoutLink };

}  // namespace

class AppModelSafetyTest : public QObject {
    Q_OBJECT

  private slots:
    void resumeMessageWithASecretNeedsTheUsersChoice();
    void alertNamesTheFindingsButNeverTheSecret();
};

void AppModelSafetyTest::resumeMessageWithASecretNeedsTheUsersChoice() {
    struct Case {
        const char* name;
        Road road;
        std::string note;
        bool confirm;
        bool copied;
    } const cases[] = {
        {"copy, declined", Road::copy, "token ghp_0123456789abcdefghijKLMN", false, false},
        {"copy, confirmed", Road::copy, "token ghp_0123456789abcdefghijKLMN", true, true},
        {"thread, declined", Road::returnToThread, "Bearer abcdefghijklmnopqrst", false, false},
        {"thread, confirmed", Road::returnToThread, "Bearer abcdefghijklmnopqrst", true, true},
        {"no link, declined", Road::returnWithoutLink, "AKIAIOSFODNN7EXAMPLE", false, false},
        {"clean note", Road::copy, "已重启服务，token 在钥匙串里", false, true},
    };
    for (const Case& c : cases) {
        ModelHarness harness;
        AppModel& model = harness.model();
        FakePlatform& platform = harness.platform();
        ReceiptSpec draft;
        if (c.road == Road::returnToThread) draft.taskID = "3f2a9c1e-7b4d-4e8a-9c0f-1a2b3c4d5e6f";
        if (c.road == Road::returnWithoutLink) draft.agent = "claude_code";
        harness.submitAndLoad(draft);
        const std::string key = taskKey(draft.receiptID, draft.items.front().id);
        model.setStep(key, "step-1", true);
        harness.turnEventLoop();
        model.setNote(key, QString::fromStdString(c.note));
        platform.alerts->nextAnswer = c.confirm;

        const TaskRecord task = harness.task(key);
        if (c.road == Road::copy) {
            model.copyResumeMessage(task);
        } else {
            model.copyAndReturnToCodex(task);
        }
        harness.turnEventLoop();
        const QByteArray name(c.name);
        const bool secret = ResumeMessageGuard().check(c.note).has_value();
        QVERIFY2(platform.alerts->requests.size() == (secret ? 1 : 0), name);
        QVERIFY2(platform.pasteboard->content.has_value() == c.copied, name);
        QVERIFY2((harness.task(key).status == TaskStatus::readyToResume) == c.copied, name);
        // Declining leaves everything as it was: no thread opened, no notice.
        QVERIFY2(platform.workspace->openedURLs.size() ==
                     (c.copied && c.road == Road::returnToThread ? 1 : 0),
                 name);
        QVERIFY2(model.notice().has_value() == (c.copied && c.road != Road::copy), name);
    }
}

void AppModelSafetyTest::alertNamesTheFindingsButNeverTheSecret() {
    ModelHarness harness;
    harness.submitAndLoad(ReceiptSpec{});
    const TaskRecord task = harness.task(taskKey("rc-1", "item-1"));
    const std::string note = "{\"password\": \"hunter22\"}";
    harness.model().setNote(task.taskKey, QString::fromStdString(note));
    harness.platform().alerts->nextAnswer = false;
    harness.model().copyResumeMessage(task);

    const auto secret = ResumeMessageGuard().check(ResumeMessageBuilder().build(task, note));
    QVERIFY(secret.has_value());
    const ConfirmationRequest asked{QStringLiteral("仍要复制恢复消息吗？"),
                                    QString::fromStdString(secret->description()),
                                    QStringLiteral("仍然复制"), QStringLiteral("不复制")};
    QCOMPARE(harness.platform().alerts->requests, QList<ConfirmationRequest>{asked});
    QVERIFY(!harness.platform().alerts->requests.front().informativeText.contains(
        QStringLiteral("hunter22")));
}

QTEST_GUILESS_MAIN(AppModelSafetyTest)
#include "AppModelSafetyTest.moc"
