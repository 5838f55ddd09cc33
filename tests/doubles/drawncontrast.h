#pragma once
// How readable a window really is: for each label, input and captioned button, the contrast
// between the text and the background as they come out in the window's own pixels
// (QWidget::grab), not as a style sheet or a palette claims them.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <QtTest>

#include "platform/gui/skin.h"

namespace vodrel::testing {

struct DrawnText {
    QString control;  // object name
    QColor text;
    QColor background;
    double ratio = 1.0;

    QString Describe() const {
        return QStringLiteral("%1: %2 on %3 (%4:1)")
            .arg(control, text.name(), background.name())
            .arg(ratio, 0, 'f', 2);
    }
};

// The background is the colour most pixels of `area` have; the text is the pixel that stands
// out most from it. An area holding one colour only draws no text: its ratio is 1.
inline DrawnText MeasureDrawn(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    DrawnText out;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            out.background = QColor::fromRgb(it.key());
        }
    out.text = out.background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio =
            vodrel::ContrastRatio(QColor::fromRgb(it.key()).name(), out.background.name());
        if (ratio > out.ratio) {
            out.ratio = ratio;
            out.text = QColor::fromRgb(it.key());
        }
    }
    return out;
}

// Every visible label, line edit, text box and enabled captioned button of a shown window,
// measured in one grab of the window. Where the text sits inside a frame, the frame is left out
// so that only text and background are compared.
inline QList<DrawnText> DrawnTexts(QWidget* window) {
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal scale = image.devicePixelRatio();
    QList<DrawnText> out;
    // `local` in the coordinates of `w`; the result carries the name of `control`.
    auto measure = [&](QWidget* control, QWidget* w, const QRect& local) {
        const QRect area(w->mapTo(window, local.topLeft()) * scale, local.size() * scale);
        DrawnText t = MeasureDrawn(image, area);
        t.control = control->objectName();
        out << t;
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window))
            continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (!label->text().isEmpty())
                measure(w, w, label->contentsRect());
        } else if (qobject_cast<QLineEdit*>(w) != nullptr) {
            measure(w, w, w->rect().adjusted(4, 4, -4, -4));  // inside its border
        } else if (qobject_cast<QPlainTextEdit*>(w) != nullptr ||
                   qobject_cast<QTextEdit*>(w) != nullptr) {
            QWidget* viewport = static_cast<QAbstractScrollArea*>(w)->viewport();
            measure(w, viewport, viewport->rect());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // A button that cannot be pressed is shown faded on purpose.
            if (!button->text().isEmpty() && button->isEnabled())
                measure(w, w, w->rect().adjusted(4, 4, -4, -4));
        }
    }
    return out;
}

// The skin numbers of the skin table with their names, as rows of a test table.
inline void SkinRows() {
    QTest::addColumn<QString>("number");
    QTest::newRow("传统") << "0";
    QTest::newRow("蓝色") << "1";
    QTest::newRow("ExOS") << "2";
    QTest::newRow("Lagoon") << "3";
    QTest::newRow("Circuit") << "4";
}

// Loads a shipped skin into the application, as the skin menu does; the plain look when the
// store goes.
struct AppliedSkin {
    vodrel::SkinStore store;
    explicit AppliedSkin(const QString& number) {
        vodrel::ApplySkin(store, QStringLiteral(VODREL_SKINS_DIR), number);
    }
    ~AppliedSkin() { store.LoadFromFile(QString()); }
};

// Every text of a shown window that does not reach 4.5:1 against what is drawn behind it.
inline QStringList UnreadableTexts(QWidget* window) {
    QStringList out;
    for (const DrawnText& t : DrawnTexts(window))
        if (t.ratio < 4.5)
            out << t.Describe();
    return out;
}

}  // namespace vodrel::testing
