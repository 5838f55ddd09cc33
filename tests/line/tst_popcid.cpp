// The caller pop-up "新来电": its controls, bindings and window behaviour.

#include <QtTest>

#include "doubles/windowfixture.h"

class TestPopcid : public QObject {
    Q_OBJECT

private slots:
    void popupControlsBound_data();
    void popupControlsBound();
    void popupLayoutInReadingOrder();
    void popupShowsOnlyPost();
    void popupWindowAndExit();
    void popupShowsCallerAndSavesNewContact();
    void popupEditsFoundContact();
    void popupNavigatorErrors_data();
    void popupNavigatorErrors();
    void popupReadableInEverySkin_data();
    void popupReadableInEverySkin();
    void popupFollowsASkinChosenWhileOpen();
};

// Each row gives a control, the data source it must be bound to, its field and the text of the
// label beside it. The label equals the field in every row.
void TestPopcid::popupControlsBound_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");
    QTest::newRow("bsSkinDBEdit1") << "bsSkinDBEdit1"
                                   << "DataSource9"
                                   << "最新来电"
                                   << "最新来电";
    QTest::newRow("bsSkinDBEdit6") << "bsSkinDBEdit6"
                                   << "DataSource9"
                                   << "时间"
                                   << "时间";
    QTest::newRow("bsSkinDBEdit2") << "bsSkinDBEdit2"
                                   << "DataSource11"
                                   << "姓名"
                                   << "姓名";
    QTest::newRow("bsSkinDBEdit10") << "bsSkinDBEdit10"
                                    << "DataSource11"
                                    << "电话"
                                    << "电话";
    QTest::newRow("bsSkinDBEdit3") << "bsSkinDBEdit3"
                                   << "DataSource11"
                                   << "单位"
                                   << "单位";
    QTest::newRow("bsSkinDBEdit8") << "bsSkinDBEdit8"
                                   << "DataSource11"
                                   << "地址"
                                   << "地址";
    QTest::newRow("bsSkinDBEdit7") << "bsSkinDBEdit7"
                                   << "DataSource11"
                                   << "职务"
                                   << "职务";
    QTest::newRow("bsSkinDBEdit15") << "bsSkinDBEdit15"
                                    << "DataSource11"
                                    << "邮件"
                                    << "邮件";
    QTest::newRow("bsSkinDBEdit5") << "bsSkinDBEdit5"
                                   << "DataSource9"
                                   << "线路"
                                   << "线路";
    QTest::newRow("bsSkinDBEdit16") << "bsSkinDBEdit16"
                                    << "DataSource11"
                                    << "网址"
                                    << "网址";
    QTest::newRow("bsSkinDBEdit9") << "bsSkinDBEdit9"
                                   << "DataSource11"
                                   << "邮编"
                                   << "邮编";
    QTest::newRow("bsSkinDBEdit4") << "bsSkinDBEdit4"
                                   << "DataSource11"
                                   << "建档时间"
                                   << "建档时间";
    QTest::newRow("bsSkinDBMemo21") << "bsSkinDBMemo21"
                                    << "DataSource11"
                                    << "备注"
                                    << "备注";
    // The navigator has no field and no label, so its row leaves both empty. Only its source is
    // checked, and the label lookup is skipped.
    QTest::newRow("bsSkinDBNavigator2") << "bsSkinDBNavigator2"
                                        << "DataSource11"
                                        << ""
                                        << "";
}

void TestPopcid::popupControlsBound() {
    QFETCH(QString, control);
    QFETCH(QString, source);
    QFETCH(QString, field);
    QFETCH(QString, label);
    Database db;
    ScriptedDialogs dialogs;
    TForm2 form;
    // Binding attaches the form's data sources to the database, which gives the DataSource checks
    // below something to compare.
    form.Bind(db, dialogs);
    QWidget* w = form.findChild<QWidget*>(control);
    QVERIFY2(w != nullptr, qPrintable(control));
    // The widget is tried as an edit, then a memo, then a navigator. Anything else fails the row,
    // even if the object name still matches.
    if (auto* e = qobject_cast<DBEdit*>(w)) {
        QVERIFY(e->DataSource() != nullptr);
        QCOMPARE(e->DataSource()->Name(), source);
        QCOMPARE(e->DataField(), field);
        QVERIFY2(!e->isReadOnly(), "every control of the pop-up is editable");
    } else if (auto* m = qobject_cast<DBMemo*>(w)) {
        QVERIFY(m->DataSource() != nullptr);
        QCOMPARE(m->DataSource()->Name(), source);
        QCOMPARE(m->DataField(), field);
        QVERIFY(!m->isReadOnly());
    } else if (auto* n = qobject_cast<DBNavigator*>(w)) {
        QVERIFY(n->DataSource() != nullptr);
        QCOMPARE(n->DataSource()->Name(), source);
    } else {
        QFAIL("not a data-aware control");
    }
    // An empty label means no label is expected. For the other rows LabelOf must find the label
    // beside the control, and its text must match exactly.
    if (!label.isEmpty()) {
        QLabel* l = LabelOf(&form, w);
        QVERIFY2(l != nullptr, "no label beside it");
        QCOMPARE(l->text(), label);
    }
}

// The form is left unbound and shown, so its geometry is real when the layout is checked.
void TestPopcid::popupLayoutInReadingOrder() {
    TForm2 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QStringList order = {"bsSkinDBEdit1",  "bsSkinDBEdit6",      "bsSkinDBEdit2",
                               "bsSkinDBEdit10", "bsSkinDBEdit3",      "bsSkinDBEdit8",
                               "bsSkinDBEdit7",  "bsSkinDBEdit15",     "bsSkinDBEdit5",
                               "bsSkinDBEdit16", "bsSkinDBEdit9",      "bsSkinDBEdit4",
                               "bsSkinDBMemo21", "bsSkinDBNavigator2", "bsSkinSpeedButton17"};
    // ReadingOrder must return the list unchanged. Moving any control, the exit button included,
    // out of its place in the sequence fails the comparison.
    QCOMPARE(ReadingOrder(&form, order), order);
    // The four full-width rows are wider than the paired ones.
    auto width = [&](const char* n) { return form.findChild<QWidget*>(n)->width(); };
    // This uses integer arithmetic: if a paired field is 200 pixels wide, a full-width one must be
    // wider than 300. The name field and the address field must also be exactly the same width.
    QVERIFY(width("bsSkinDBEdit2") > width("bsSkinDBEdit7") * 3 / 2);
    QCOMPARE(width("bsSkinDBEdit2"), width("bsSkinDBEdit8"));
    QCOMPARE(form.findChild<QPushButton*>("bsSkinSpeedButton17")->text(), QStringLiteral("退出"));
}

void TestPopcid::popupShowsOnlyPost() {
    Database db;
    ScriptedDialogs dialogs;
    TForm2 form;
    form.Bind(db, dialogs);
    form.show();
    auto* nav = form.findChild<DBNavigator*>("bsSkinDBNavigator2");
    QVERIFY(nav != nullptr);
    // VisibleButtons is a bit mask, and here it must hold only the Post bit.
    QCOMPARE(nav->VisibleButtons(), int(nbPost));
    // Each button is checked against that mask after show(), since isVisible only reports true
    // once the form itself is shown.
    for (NavButton b : kAllButtons)
        QCOMPARE(nav->Button(b)->isVisible(), b == nbPost);
}

void TestPopcid::popupWindowAndExit() {
    TForm2 form;
    QCOMPARE(form.windowTitle(), QStringLiteral("新来电"));
    QVERIFY(form.isWindow());
    // These flags keep the pop-up above other windows, and closing it must not end the
    // application.
    QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!form.testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(!form.isVisible());

    // ShowPopup is called through the CallerPopup reference, so it is the interface's version that
    // is exercised.
    CallerPopup& popup = form;  // what the line engine holds
    popup.ShowPopup();
    QVERIFY(form.isVisible());
    QVERIFY(!form.isModal());
    // Centred on the screen.
    const QRect screen = form.screen()->availableGeometry();
    // Two pixels of slack on each axis allow for halving an odd frame size.
    QVERIFY(std::abs(form.frameGeometry().center().x() - screen.center().x()) <= 2);
    QVERIFY(std::abs(form.frameGeometry().center().y() - screen.center().y()) <= 2);

    // A second call on a window that is already shown must not hide or toggle it.
    popup.ShowPopup();  // again while showing: stays shown
    QVERIFY(form.isVisible());

    // From a minimised state ShowPopup must restore the window, not just mark it visible.
    form.showMinimized();
    popup.ShowPopup();
    QVERIFY(form.isVisible());
    QVERIFY(!form.isMinimized());

    // Both the click and a direct call of the handler must hide the window. Once hidden, the same
    // object must show again for the next call.
    QTest::mouseClick(form.findChild<QPushButton*>("bsSkinSpeedButton17"), Qt::LeftButton);
    QVERIFY(!form.isVisible());
    popup.ShowPopup();  // the same window serves the next caller
    QVERIFY(form.isVisible());
    form.bsSkinSpeedButton17Click();
    QVERIFY(!form.isVisible());
}

void TestPopcid::popupShowsCallerAndSavesNewContact() {
    Fixture f;
    QVERIFY(f.ok);
    ScriptedDialogs dialogs;
    TForm2 form;
    form.Bind(f.db, dialogs);
    // The fixture holds one contact, so this unknown number leaves a fresh contact record in
    // insert state.
    f.LookUp(QStringLiteral("13811112222"));  // nobody: a new empty contact is pending
    form.ShowPopup();

    auto edit = [&](const char* n) { return form.findChild<DBEdit*>(n); };
    // Fields on DataSource9 are not filled by the contact lookup, so they show the fixture's call
    // row. The DataSource11 fields stay empty.
    QCOMPARE(edit("bsSkinDBEdit1")->text(), QStringLiteral("13900001111"));
    QCOMPARE(edit("bsSkinDBEdit5")->text(), QStringLiteral("0"));
    QCOMPARE(edit("bsSkinDBEdit6")->text(), QStringLiteral("24-05-06 9: 5: 7"));
    QCOMPARE(edit("bsSkinDBEdit2")->text(), QString());
    QCOMPARE(f.db.ADODataSet3.State(), db::DataSetState::Insert);

    // Both raw key clicks and TypeCommitted are used, so Post must pick up text that is still in
    // the editor as well as committed text.
    QTest::keyClicks(edit("bsSkinDBEdit10"), "13811112222");
    TypeCommitted(edit("bsSkinDBEdit2"), QStringLiteral("李四"));
    TypeCommitted(form.findChild<DBMemo*>("bsSkinDBMemo21"), QStringLiteral("新客户"));
    auto* nav = form.findChild<DBNavigator*>("bsSkinDBNavigator2");
    QTest::mouseClick(nav->Button(nbPost), Qt::LeftButton);

    // After Post the data set is back in browse state and the guest table has two rows: the
    // fixture's and the new one, which matches all three typed values.
    QCOMPARE(f.db.ADODataSet3.State(), db::DataSetState::Browse);
    QCOMPARE(f.Count("SELECT COUNT(*) FROM guest"), 2);
    QCOMPARE(f.Count("SELECT COUNT(*) FROM guest WHERE 电话 = ? AND 姓名 = ? AND 备注 = ?",
                     {"13811112222", "李四", "新客户"}),
             1);
    // A successful save must show no dialog at all.
    QVERIFY(dialogs.shown.empty());
}

void TestPopcid::popupEditsFoundContact() {
    Fixture f;
    QVERIFY(f.ok);
    ScriptedDialogs dialogs;
    TForm2 form;
    form.Bind(f.db, dialogs);
    // Looking up the fixture's own number loads its stored contact rather than a new empty one.
    f.LookUp(QStringLiteral("13900001111"));
    auto* company = form.findChild<DBEdit*>("bsSkinDBEdit3");
    QCOMPARE(form.findChild<DBEdit*>("bsSkinDBEdit2")->text(), QStringLiteral("张三"));
    QCOMPARE(company->text(), QStringLiteral("某公司"));
    QCOMPARE(form.findChild<DBMemo*>("bsSkinDBMemo21")->toPlainText(), QStringLiteral("老客户"));
    // The cursor is moved to the end so that the typed "2" is appended, giving "某公司2".
    company->end(false);
    QTest::keyClicks(company, "2");
    // A single keystroke must already switch the data set into edit state.
    QCOMPARE(f.db.ADODataSet3.State(), db::DataSetState::Edit);
    QTest::mouseClick(form.findChild<DBNavigator*>("bsSkinDBNavigator2")->Button(nbPost),
                      Qt::LeftButton);
    QCOMPARE(f.Count("SELECT COUNT(*) FROM guest WHERE 单位 = ?", {"某公司2"}), 1);
    // The row count stays at one, so posting an edited contact updates the row rather than
    // inserting a copy.
    QCOMPARE(f.Count("SELECT COUNT(*) FROM guest"), 1);
}

// Each row chooses whether the post error goes to a handler installed on the data set or is left
// to reach the error box.
void TestPopcid::popupNavigatorErrors_data() {
    QTest::addColumn<bool>("abortHandler");
    QTest::newRow("the query datasets' handler: silent") << true;
    QTest::newRow("no handler: the error box") << false;
}

void TestPopcid::popupNavigatorErrors() {
    QFETCH(bool, abortHandler);
    Fixture f;
    QVERIFY(f.ok);
    // Every INSERT on guest is made to fail, so posting a new contact must raise an error.
    QVERIFY(f.RefuseOnGuest("INSERT"));
    f.HandlePostErrors(f.db.ADODataSet3, abortHandler);
    ScriptedDialogs dialogs;
    TForm2 form;
    form.Bind(f.db, dialogs);
    f.LookUp(QStringLiteral("777"));
    QTest::keyClicks(form.findChild<DBEdit*>("bsSkinDBEdit10"), "777");
    QTest::mouseClick(form.findChild<DBNavigator*>("bsSkinDBNavigator2")->Button(nbPost),
                      Qt::LeftButton);
    const QStringList errors = dialogs.Texts(ShownDialog::Exception);
    // With the handler, nothing may be shown. Without it, exactly one exception box appears, and
    // its text carries the refusal.
    if (abortHandler) {
        QVERIFY(dialogs.shown.empty());
    } else {
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains("refused"), qPrintable(errors[0]));
    }
    // The new contact stays pending with what was typed.
    QCOMPARE(f.db.ADODataSet3.State(), db::DataSetState::Insert);
    QCOMPARE(form.findChild<DBEdit*>("bsSkinDBEdit10")->text(), QStringLiteral("777"));
    // A failed post must keep the pending record and what was typed, and the table keeps only the
    // fixture's row.
    QCOMPARE(f.Count("SELECT COUNT(*) FROM guest"), 1);
}

void TestPopcid::popupReadableInEverySkin_data() {
    testing::SkinRows();
}

// The pop-up is a window of its own, without a parent: it must take the skin as the dialogs
// do, its background as well as its text.
void TestPopcid::popupReadableInEverySkin() {
    QFETCH(QString, number);
    Fixture f;
    QVERIFY(f.ok);
    // A full contact puts text in every field, so each field has something to measure.
    f.AddFullContact();
    ScriptedDialogs dialogs;
    // The skin stays applied while this object lives, so the form is built under it.
    testing::AppliedSkin skin(number);
    TForm2 form;
    form.Bind(f.db, dialogs);
    f.LookUp(Fixture::kFullContactPhone);
    form.ShowPopup();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Every edit and memo, and the label found beside each one, must appear among the controls
    // that drew text.
    const QList<testing::DrawnText> texts = testing::DrawnTexts(&form);
    QStringList measured;
    for (const testing::DrawnText& t : texts)
        measured << t.control;
    // Every label and field is in the measure, each drawing text.
    for (QWidget* w : form.findChildren<QWidget*>()) {
        if (qobject_cast<DBEdit*>(w) != nullptr || qobject_cast<DBMemo*>(w) != nullptr) {
            QVERIFY2(measured.contains(w->objectName()), qPrintable(w->objectName()));
            QLabel* label = LabelOf(&form, w);
            QVERIFY2(label != nullptr && measured.contains(label->objectName()),
                     qPrintable(w->objectName()));
        }
    }
    // Any control whose text cannot be read against its background is named in the failure
    // message.
    const QStringList unreadable = testing::UnreadableTexts(&form);
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join("; ")));
}

// A skin chosen while the pop-up is showing reaches it at once, and "传统" takes it back to the
// plain look it had before any skin.
void TestPopcid::popupFollowsASkinChosenWhileOpen() {
    Fixture f;
    QVERIFY(f.ok);
    f.AddFullContact();
    ScriptedDialogs dialogs;
    testing::AppliedSkin skin(QStringLiteral("0"));
    TForm2 form;
    form.Bind(f.db, dialogs);
    f.LookUp(Fixture::kFullContactPhone);
    form.ShowPopup();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The form is grabbed under skin "0" to serve as the reference image of the plain look.
    const QImage plain = form.grab().toImage();

    QString previousBackground;
    // Each skin in this order differs from the one before it. A background equal to the previous
    // one would mean the new skin never reached the open window.
    for (const char* number : {"2", "1", "4", "3"}) {
        // The skin is applied while the form stays open, so the change must reach the window as it
        // is being shown.
        ApplySkin(skin.store, QStringLiteral(VODREL_SKINS_DIR), QString::fromLatin1(number));
        QVERIFY(!skin.store.Empty());
        const QStringList unreadable = testing::UnreadableTexts(&form);
        QVERIFY2(unreadable.isEmpty(), qPrintable(number + (": " + unreadable.join("; "))));
        // The window's own background is the skin's window colour.
        const std::optional<Skin> loaded = ReadSkinFile(skin.store.FileName());
        QVERIFY(loaded.has_value());
        // The pixel at (1,1) is taken as the window's own background, and its name must equal the
        // skin file's "window" colour.
        const QColor corner = form.grab().toImage().pixelColor(1, 1);
        QCOMPARE(corner.name(), loaded->colors.value("window"));
        QVERIFY(corner.name() != previousBackground);
        previousBackground = corner.name();
    }

    // Skin "0" must empty the store. After that the form must grab pixel-identical to the
    // reference image taken before any skin was applied.
    ApplySkin(skin.store, QStringLiteral(VODREL_SKINS_DIR), QStringLiteral("0"));
    QVERIFY(skin.store.Empty());
    QVERIFY(testing::UnreadableTexts(&form).isEmpty());
    QCOMPARE(form.grab().toImage(), plain);
}

QTEST_MAIN(TestPopcid)
#include "tst_popcid.moc"
