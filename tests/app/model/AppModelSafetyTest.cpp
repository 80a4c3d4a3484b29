// A secret in the note: the alert comes before anything reaches the clipboard
// or Codex, and only a confirmation lets the message through.

#include <QTest>

#include "core/handback/ResumeMessageBuilder.h"
#include "core/handback/ResumeMessageGuard.h"
#include "views/GuiHarness.h"

using namespace kestrin;
using namespace kestrin::testing;

enum class Road { copy, returnToThread, returnWithoutLink };
Q_DECLARE_METATYPE(Road)

class AppModelSafetyTest : public QObject {
    Q_OBJECT

  private slots:
    void resumeMessageWithASecretNeedsTheUsersChoice_data() {
        QTest::addColumn<Road>("road");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("copied");
        const QString token = QStringLiteral("token ghp_0123456789abcdefghijKLMN");
        const QString bearer = QStringLiteral("Bearer abcdefghijklmnopqrst");
        QTest::newRow("copy, declined") << Road::copy << token << false << false;
        QTest::newRow("copy, confirmed") << Road::copy << token << true << true;
        QTest::newRow("thread, declined") << Road::returnToThread << bearer << false << false;
        QTest::newRow("thread, confirmed") << Road::returnToThread << bearer << true << true;
        QTest::newRow("no link, declined")
            << Road::returnWithoutLink << QStringLiteral("AKIAIOSFODNN7EXAMPLE") << false << false;
        QTest::newRow("clean note")
            << Road::copy << QStringLiteral("已重启服务，token 在钥匙串里") << false << true;
    }
    void resumeMessageWithASecretNeedsTheUsersChoice() {
        QFETCH(Road, road);
        QFETCH(QString, note);
        QFETCH(bool, confirm);
        QFETCH(bool, copied);
        GuiHarness harness;
        AppModel& model = harness.model();
        FakePlatform& platform = harness.platform();
        harness.submit(receiptWith([&](nlohmann::json& r) {
            if (road == Road::returnWithoutLink) r["source"]["agent"] = "claude_code";
        }));
        const std::string key = "rc-1::item-1";
        harness.tickStep(key, "step-1");
        harness.tickStep(key, "step-2");
        harness.reload();
        model.setNote(key, note);
        platform.alerts->nextAnswer = confirm;
        if (road == Road::copy) {
            model.copyResumeMessage(harness.task(key));
        } else {
            model.copyAndReturnToCodex(harness.task(key));
        }
        harness.turn();
        const bool secret = ResumeMessageGuard().check(note.toStdString()).has_value();
        QCOMPARE(platform.alerts->requests.size(), secret ? 1 : 0);
        QCOMPARE(platform.pasteboard->content.has_value(), copied);
        QCOMPARE(harness.task(key).status == TaskStatus::readyToResume, copied);
        // Declining leaves everything as it was: no thread opened, no notice.
        QCOMPARE(platform.workspace->openedURLs.size(),
                 copied && road == Road::returnToThread ? 1 : 0);
        QCOMPARE(model.notice().has_value(), copied && road != Road::copy);
    }

    void alertNamesTheFindingsButNeverTheSecret() {
        GuiHarness harness;
        harness.add(baseReceipt().dump());
        const TaskRecord task = harness.task("rc-1::item-1");
        const std::string note = "{\"password\": \"hunter22\"}";
        harness.model().setNote(task.taskKey, qs(note));
        harness.platform().alerts->nextAnswer = false;
        harness.model().copyResumeMessage(task);
        const auto secret = ResumeMessageGuard().check(ResumeMessageBuilder().build(task, note));
        QVERIFY(secret.has_value());
        const ConfirmationRequest asked{QStringLiteral("仍要复制恢复消息吗？"), qs(secret->description()),
                                        QStringLiteral("仍然复制"), QStringLiteral("不复制")};
        QCOMPARE(harness.platform().alerts->requests, QList<ConfirmationRequest>{asked});
        QVERIFY(!asked.informativeText.contains(QStringLiteral("hunter22")));
    }
};

QTEST_GUILESS_MAIN(AppModelSafetyTest)
#include "AppModelSafetyTest.moc"
