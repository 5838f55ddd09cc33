// The skin layer: the skin table, the skin files we ship, and what counts as a skin.

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/gui/skin.h"

using namespace vodrel;

namespace {

// Folder of the shipped skins, fixed at build time through the VODREL_SKINS_DIR macro.
const QString kSkinsSource = QStringLiteral(VODREL_SKINS_DIR);
// Folder names in table order: skin numbers 1 to 4 map to these, as skinTable checks.
const QStringList kSkinFolders{"bluemorph", "exos", "lagoon", "circuit"};

// Creates the parent folders first, so a skin can be placed in a fresh temporary folder. A failing
// QVERIFY here returns only from this helper, not from the calling test.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Returns an empty array when the file cannot be opened. filesThatAreNotSkinsGiveThePlainLook_data
// checks for that before building rows from it.
QByteArray ShippedSkin(const QString& folder) {
    QFile f(kSkinsSource + "/" + folder + "/skin.ini");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// A store whose sink records every style sheet it is given.
struct RecordingStore {
    QStringList sheets;
    // The sink lambda captures this, so a RecordingStore must stay where it was built while store
    // can call it. The palette argument is ignored; only the sheets are recorded.
    SkinStore store{[this](const QString& sheet, const QPalette&) { sheets << sheet; }};
};

}  // namespace

class TestSkins : public QObject {
    Q_OBJECT
private slots:
    void skinTable_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("inTable");
        QTest::addColumn<QString>("file");
        // Numbers are matched as exact strings. Only 0 to 4 are in the table, and 0 maps to the
        // empty path of the plain look. Strings such as 01, an empty string or a leading blank are
        // rejected rather than parsed.
        QTest::newRow("0 plain") << "0" << true << "";
        QTest::newRow("1") << "1" << true << "/prog//bluemorph/skin.ini";
        QTest::newRow("2") << "2" << true << "/prog//exos/skin.ini";
        QTest::newRow("3") << "3" << true << "/prog//lagoon/skin.ini";
        QTest::newRow("4") << "4" << true << "/prog//circuit/skin.ini";
        QTest::newRow("5") << "5" << false << "";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("leading zero") << "01" << false << "";
        QTest::newRow("blank") << " 1" << false << "";
    }
    void skinTable() {
        QFETCH(QString, number);
        QFETCH(bool, inTable);
        QFETCH(QString, file);
        // The program folder ends in a separator and the table's path starts with one.
        const std::optional<QString> path = SkinFileOf("/prog/", number);
        QCOMPARE(path.has_value(), inTable);
        if (inTable)
            QCOMPARE(*path, file);
    }

    void everyShippedSkinReadsAndIsReadable_data() {
        QTest::addColumn<QString>("folder");
        for (const QString& f : kSkinFolders)
            QTest::newRow(qPrintable(f)) << f;
    }
    void everyShippedSkinReadsAndIsReadable() {
        QFETCH(QString, folder);
        const std::optional<Skin> skin = ReadSkinFile(kSkinsSource + "/" + folder + "/skin.ini");
        QVERIFY(skin.has_value());
        // Every required colour key must be present, and a missing key names itself in the failure
        // message.
        for (const QString& key : SkinColorKeys())
            QVERIFY2(skin->colors.contains(key), qPrintable(key));
        // Text against every background it is drawn on: at least 4.5:1.
        int checked = 0;
        // Each pair names a text key and a background key, whose colours are compared with
        // ContrastRatio.
        for (const auto& [text, background] : SkinContrastPairs()) {
            if (!skin->colors.contains(background))
                continue;  // an optional second gradient stop the skin does not use
            const double ratio = ContrastRatio(skin->colors[text], skin->colors[background]);
            QVERIFY2(
                ratio >= 4.5,
                qPrintable(QString("%1 on %2: %3:1").arg(text, background).arg(ratio, 0, 'f', 2)));
            ++checked;
        }
        // At least 14 pairs must actually be checked, so a skin cannot pass by leaving out most of
        // the optional backgrounds.
        QVERIFY(checked >= 14);
        QVERIFY(!StyleSheetOf(*skin).isEmpty());
    }

    // Reuses the folder rows of the readability test.
    void everyShippedSkinRendersChinese_data() { everyShippedSkinReadsAndIsReadable_data(); }
    void everyShippedSkinRendersChinese() {
        QFETCH(QString, folder);
        const std::optional<Skin> skin = ReadSkinFile(kSkinsSource + "/" + folder + "/skin.ini");
        QVERIFY(skin.has_value());
        // Fails on a machine where the skin's font family is not installed, instead of silently
        // using another font.
        QVERIFY2(QFontDatabase::families().contains(skin->fontFamily),
                 qPrintable(skin->fontFamily + " is not installed"));
        const QFontMetrics metrics(QFont(skin->fontFamily));
        // inFont checks this font itself, not a fallback, so each listed character must exist in
        // the skin's own family.
        for (QChar c : QStringLiteral("电话录音盒系统事件时间：登录注销界面效果计算器退出"))
            QVERIFY2(metrics.inFont(c), qPrintable(QString(c)));
    }

    void theSkinsAreClearlyDifferent() {
        QList<Skin> skins;
        for (const QString& f : kSkinFolders) {
            const std::optional<Skin> skin = ReadSkinFile(kSkinsSource + "/" + f + "/skin.ini");
            QVERIFY(skin.has_value());
            skins << *skin;
        }
        // Each unordered pair of skins is compared once; four skins give six pairs.
        for (int a = 0; a < skins.size(); ++a)
            for (int b = a + 1; b < skins.size(); ++b) {
                int differing = 0;
                for (const QString& key : SkinColorKeys())
                    if (skins[a].colors[key] != skins[b].colors[key])
                        ++differing;
                // Page, toolbar and accent all differ, and most other colours too.
                for (const char* key : {"window", "toolbar", "highlight", "statusbar"})
                    QVERIFY2(skins[a].colors[key] != skins[b].colors[key],
                             qPrintable(skins[a].name + " / " + skins[b].name + ": " + key));
                // Uses integer arithmetic: with, say, 20 colour keys the bound is 20 * 3 / 4 = 15
                // differing keys.
                QVERIFY(differing >= SkinColorKeys().size() * 3 / 4);
            }
    }

    void contrastRatioOfKnownPairs() {
        // Black on white is 21:1. Scaling by 100 and rounding turns this into an integer
        // comparison.
        QCOMPARE(qRound(ContrastRatio("#000000", "#ffffff") * 100), 2100);
        // Identical colours give exactly 1.0, the lowest possible ratio.
        QCOMPARE(ContrastRatio("#777777", "#777777"), 1.0);
        // #767676 on white is the well-known smallest grey that passes 4.5:1.
        QVERIFY(ContrastRatio("#767676", "#ffffff") >= 4.5);
        // One step lighter falls below 4.5, so the threshold lies between these two greys.
        QVERIFY(ContrastRatio("#777777", "#ffffff") < 4.5);
    }

    void filesThatAreNotSkinsGiveThePlainLook_data() {
        QTest::addColumn<QByteArray>("content");
        QByteArray good = ShippedSkin("lagoon");
        QVERIFY(!good.isEmpty());
        QTest::newRow("empty file") << QByteArray();
        // Each row changes a shipped skin in one way, so that this change alone makes it invalid.
        QTest::newRow("no format line") << QByteArray(good).replace("format=vodrel-skin 1", "");
        QTest::newRow("other format") << QByteArray(good).replace("vodrel-skin 1", "vodrel-skin 2");
        QTest::newRow("a colour missing") << QByteArray(good).replace("\nlink=", "\nlinks=");
        QTest::newRow("not a colour") << QByteArray(good).replace("window=#e4f4f1", "window=sea");
        // The explicit length of 11 keeps the bytes after the first embedded zero.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11);
        // Adds 300 KiB of padding after a valid skin, so the file must be refused for its size
        // alone.
        QTest::newRow("far too large") << (good + QByteArray(300 * 1024, ';'));
    }
    void filesThatAreNotSkinsGiveThePlainLook() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        WriteFile(dir.path() + "/lagoon/skin.ini", content);
        QVERIFY(!ReadSkinFile(dir.path() + "/lagoon/skin.ini").has_value());

        RecordingStore rec;
        // Number 2 maps to the exos folder, which this temporary folder does not contain.
        ApplySkin(rec.store, dir.path(), "2");  // a missing folder
        // Number 3 maps to lagoon, the folder holding the invalid file.
        ApplySkin(rec.store, dir.path(), "3");  // a file that is not a skin
        // Both failures pass the empty sheet of the plain look to the sink and leave the store
        // empty.
        QCOMPARE(rec.sheets, QStringList({"", ""}));
        QVERIFY(rec.store.Empty());
    }

    void aSkinThenNumbersOutsideTheTableLeaveItShowing_data() {
        QTest::addColumn<QString>("number");
        QTest::newRow("5") << "5";
        QTest::newRow("empty") << "";
        QTest::newRow("-1") << "-1";
    }
    // Numbers outside the table are ignored rather than treated as the plain look; only 0 clears
    // the skin.
    void aSkinThenNumbersOutsideTheTableLeaveItShowing() {
        QFETCH(QString, number);
        QTemporaryDir dir;
        WriteFile(dir.path() + "/exos/skin.ini", ShippedSkin("exos"));
        RecordingStore rec;
        ApplySkin(rec.store, dir.path(), "2");
        QCOMPARE(rec.sheets.size(), 1);
        QVERIFY(!rec.store.Empty());
        const QString exos = rec.store.StyleSheet();

        ApplySkin(rec.store, dir.path(), number);
        // The sheet count stays at 1 because the sink was not called.
        QCOMPARE(rec.sheets.size(), 1);  // nothing loaded
        QCOMPARE(rec.store.StyleSheet(), exos);

        ApplySkin(rec.store, dir.path(), "0");  // the plain look is loaded, as the empty path
        QCOMPARE(rec.sheets.size(), 2);
        QCOMPARE(rec.sheets.last(), QString());
    }

    // Uses the default SkinStore, whose sink sets the application style sheet and palette;
    // RecordingStore only records sheets.
    void theDefaultStoreStylesTheWholeApplication() {
        // Saved before any skin is applied, so the palette can be compared after returning to skin
        // 0.
        const QPalette plain = qApp->palette();
        QTemporaryDir dir;
        WriteFile(dir.path() + "/circuit/skin.ini", ShippedSkin("circuit"));
        const std::optional<Skin> circuit = ReadSkinFile(dir.path() + "/circuit/skin.ini");
        QVERIFY(circuit.has_value());
        SkinStore store;
        ApplySkin(store, dir.path(), "4");
        QVERIFY(!store.Empty());
        QCOMPARE(qApp->styleSheet(), store.StyleSheet());
        QCOMPARE(store.SkinName(), QString("Circuit"));
        QCOMPARE(qApp->palette().color(QPalette::Window).name(), circuit->colors["window"]);
        QCOMPARE(qApp->palette().color(QPalette::WindowText).name(), circuit->colors["text"]);
        QCOMPARE(qApp->palette().color(QPalette::Disabled, QPalette::ButtonText).name(),
                 circuit->colors["disabledtext"]);
        ApplySkin(store, dir.path(), "0");
        QCOMPARE(qApp->styleSheet(), QString());
        QCOMPARE(qApp->palette(), plain);  // the application's own palette again
    }

    // The window picture is tiled over the window colour in every window, whether a dialog or
    // a window without a parent of any class.
    void aWindowPictureFillsEveryWindow() {
        QTemporaryDir dir;
        // A 6 by 6 picture with its top three rows red and its bottom three transparent. Pixel
        // (1,1) shows red, (1,4) shows the window colour through the transparent half, and (7,7)
        // falls in the red half of the second tile.
        QImage picture(6, 6, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x)
                picture.setPixelColor(x, y, QColor("#a01010"));
        QVERIFY(QDir().mkpath(dir.path() + "/lagoon"));
        QVERIFY(picture.save(dir.path() + "/lagoon/desk.png"));
        WriteFile(dir.path() + "/lagoon/skin.ini",
                  ShippedSkin("lagoon") + "\n[pictures]\nwindow=desk.png\n");
        SkinStore store;
        ApplySkin(store, dir.path(), "3");
        QVERIFY(!store.Empty());
        // The window colour is read back from the file the store loaded, so the check follows the
        // same skin.
        const QString windowColour = ReadSkinFile(store.FileName())->colors["window"];

        QDialog dialog;
        QWidget window;
        // Checks both a QDialog and a plain QWidget that has no parent.
        for (QWidget* w : {static_cast<QWidget*>(&dialog), &window}) {
            w->resize(60, 40);
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            const QImage drawn = w->grab().toImage();
            QCOMPARE(drawn.pixelColor(1, 1).name(), QString("#a01010"));
            QCOMPARE(drawn.pixelColor(1, 4).name(), windowColour);
            QCOMPARE(drawn.pixelColor(7, 7).name(), QString("#a01010"));  // the next tile
        }
        // Loading an empty file name clears the skin, after which the window paints with the
        // window colour of the application palette.
        store.LoadFromFile(QString());
        QCOMPARE(window.grab().toImage().pixelColor(1, 1), qApp->palette().color(QPalette::Window));
    }

    void picturesComeFromTheSkinFolderOnly() {
        QTemporaryDir dir;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(QDir().mkpath(dir.path() + "/lagoon"));
        QVERIFY(image.save(dir.path() + "/lagoon/tool.png"));
        QVERIFY(image.save(dir.path() + "/outside.png"));
        QByteArray content = ShippedSkin("lagoon");
        // Lists one picture inside the skin folder, one reached by climbing out with .., and one
        // that does not exist; only the first may be kept.
        content += "\n[pictures]\ntoolbar=tool.png\nwindow=../outside.png\nbutton=missing.png\n";
        WriteFile(dir.path() + "/lagoon/skin.ini", content);

        const std::optional<Skin> skin = ReadSkinFile(dir.path() + "/lagoon/skin.ini");
        QVERIFY(skin.has_value());
        QCOMPARE(skin->pictures.keys(), QStringList({"toolbar"}));
        const QString sheet = StyleSheetOf(*skin);
        // The sheet refers to the picture by its canonical path, so links in the temporary path
        // are resolved before the comparison.
        QVERIFY(sheet.contains(QFileInfo(dir.path() + "/lagoon/tool.png").canonicalFilePath()));
        QVERIFY(!sheet.contains("outside.png"));
        QVERIFY(!sheet.contains("missing.png"));
    }

    void aFontNameCannotBreakTheStyleSheet() {
        QTemporaryDir dir;
        QByteArray content = ShippedSkin("bluemorph");
        // The family value tries to close the current rule and open a new QWidget rule.
        content.replace("family=WenQuanYi Micro Hei", "family=Evil\"; } QWidget { color: red");
        WriteFile(dir.path() + "/bluemorph/skin.ini", content);
        const std::optional<Skin> skin = ReadSkinFile(dir.path() + "/bluemorph/skin.ini");
        QVERIFY(skin.has_value());
        const QString sheet = StyleSheetOf(*skin);
        QVERIFY(!sheet.contains("} QWidget { color: red"));
        // Balanced braces show that the value could not open or close a rule.
        QCOMPARE(sheet.count('{'), sheet.count('}'));
        // The quote, the semicolon and both braces are dropped and the other characters kept. This
        // leaves two spaces where each dropped group stood, all inside one quoted font-family
        // value.
        QVERIFY(sheet.contains("font-family: \"Evil  QWidget  color: red\";"));
    }
};

QTEST_MAIN(TestSkins)
#include "tst_skin.moc"
