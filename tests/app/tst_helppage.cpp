// Page "帮助": the instructions and the About panel.

#include <QtTest>

#include "doubles/windowfixture.h"

// Checks the help page on its own, with an opener that records each address it is handed in
// `opened` instead of opening it.
class TestHelpPage : public QObject {
    Q_OBJECT

private slots:
    void helpPageAbout();
};

void TestHelpPage::helpPageAbout() {
    RecordingUrlOpener urls;
    HelpPage page(urls);
    auto* memo = page.findChild<QPlainTextEdit*>("bsSkinMemo22");
    QVERIFY(memo != nullptr);
    QVERIFY(!memo->accessibleName().isEmpty());
    // The first text goes to the name label and the second to the link, which shows it exactly as
    // given.
    page.SetAbout(QStringLiteral("宏达贸易公司"), QStringLiteral("www.example.com"));
    QCOMPARE(page.findChild<QLabel*>("bsSkinButtonLabel33")->text(),
             QStringLiteral("宏达贸易公司"));
    auto* link = page.findChild<LinkLabel*>("bsSkinLinkLabel1");
    QCOMPARE(link->text(), QStringLiteral("www.example.com"));
    // Click returns true only when an address was opened; the bare host reaches the opener with
    // http added.
    QVERIFY(link->Click());
    QCOMPARE(urls.opened, QList<QUrl>({QUrl("http://www.example.com")}));
}

QTEST_MAIN(TestHelpPage)
#include "tst_helppage.moc"
