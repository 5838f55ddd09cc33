/*
 * Reads a skin file in INI form, checks it, and turns it into a Qt style sheet and palette that a
 * SkinStore hands to its sink. ReadSkinFile parses the sections with ParseIni and requires the
 * format key and every colour in SkinColorKeys. It keeps optional second gradient stops, bounds
 * the font size and corner radius, and accepts pictures only when they resolve to files under the
 * skin's folder. StyleSheetOf and PaletteOf read only these checked values. SkinFileOf maps a skin
 * number through SkinFolders to a file path, and ApplySkin loads that file into a store.
 */
#include "platform/gui/skin.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <cmath>

namespace vodrel {

namespace {

// A skin file is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxSkinFileSize = 256 * 1024;

// Keys of the [pictures] section: PaletteOf tiles "window", and StyleSheetOf puts "toolbar" and
// "button" behind those widgets.
const QStringList kPictureKeys{QStringLiteral("window"), QStringLiteral("toolbar"),
                               QStringLiteral("button")};
// Optional second gradient stops, each named as a base key plus '2', which is the name Fill looks
// up (for example "toolbar" reads "toolbar2").
const QStringList kGradientKeys{QStringLiteral("toolbar2"), QStringLiteral("button2"),
                                QStringLiteral("statusbar2")};

using Sections = QHash<QString, QHash<QString, QString>>;

// Section and key names are trimmed and lowercased, and values are only trimmed. Keys before any
// header land in section "". A repeated header merges into the earlier section, and a repeated key
// replaces the earlier value. A trailing '\r' from CRLF files is removed by trimmed().
Sections ParseIni(const QString& text) {
    Sections sections;
    QString section;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // For example "[ Colors ]" becomes section "colors".
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // -1 means there is no '=', and 0 means the name is empty; both lines are ignored.
        if (eq <= 0)
            continue;
        // Only the first '=' splits, so "Name = a=b" stores key "name" with value "a=b".
        sections[section].insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    return sections;
}

// A colour as the style sheet writes it, or the empty text when the value is no colour.
QString ColorText(const QString& value) {
    // Only the "#rgb"/"#rrggbb" forms: named colours would make the file depend on Qt's list.
    if (!value.startsWith(QLatin1Char('#')))
        return {};
    // Normalises the text, so "#ABC" becomes "#aabbcc"; a '#' text that QColor rejects yields the
    // empty text.
    const QColor color = QColor::fromString(value);
    return color.isValid() ? color.name(QColor::HexRgb) : QString();
}

// A font family as a quoted style-sheet text: characters that could end the value are dropped.
QString CleanFamily(QString family) {
    // Removed wherever they occur, so `Ar"ial;` becomes `Arial`; the result is placed inside
    // double quotes in the font-family rule.
    static const QString forbidden = QStringLiteral("\"'\\;{}<>\n\r");
    for (QChar c : forbidden)
        family.remove(c);
    return family.trimmed();
}

// Linearises each 0 to 255 channel and weights green most. White gives 1.0 and black gives 0.0.
double Luminance(const QColor& c) {
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// A solid colour, or a vertical gradient when the skin gives a second stop.
QString Fill(const Skin& skin, const QString& key) {
    // Present only when the file gave a valid second stop. The gradient then runs from the key's
    // colour at the top to the second colour at the bottom.
    const QString second = skin.colors.value(key + QLatin1Char('2'));
    if (second.isEmpty())
        return skin.colors.value(key);
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
        .arg(skin.colors.value(key), second);
}

// ReadSkinFile keeps only canonical paths without '"', so the path cannot end the quoted url().
// The leading space lets the result be appended after another declaration, and the empty text
// leaves a rule unchanged.
QString Picture(const Skin& skin, const QString& key) {
    const QString path = skin.pictures.value(key);
    return path.isEmpty() ? QString() : QStringLiteral(" background-image: url(\"%1\");").arg(path);
}

}  // namespace

// The 22 colour keys every skin must define. StyleSheetOf and PaletteOf read them without
// checking, which is correct only for a Skin that ReadSkinFile returned.
const QStringList& SkinColorKeys() {
    static const QStringList keys{
        QStringLiteral("window"),      QStringLiteral("text"),
        QStringLiteral("panel"),       QStringLiteral("paneltext"),
        QStringLiteral("base"),        QStringLiteral("basetext"),
        QStringLiteral("button"),      QStringLiteral("buttontext"),
        QStringLiteral("buttonhover"), QStringLiteral("disabledtext"),
        QStringLiteral("highlight"),   QStringLiteral("highlighttext"),
        QStringLiteral("toolbar"),     QStringLiteral("toolbartext"),
        QStringLiteral("tab"),         QStringLiteral("tabtext"),
        QStringLiteral("tabselected"), QStringLiteral("tabselectedtext"),
        QStringLiteral("statusbar"),   QStringLiteral("statustext"),
        QStringLiteral("border"),      QStringLiteral("link"),
    };
    return keys;
}

// Pairs of foreground and background keys. The keys ending in '2' are optional gradient stops, so
// a Skin may lack them.
QList<QPair<QString, QString>> SkinContrastPairs() {
    return {
        {"text", "window"},
        {"paneltext", "panel"},
        {"link", "panel"},
        {"basetext", "base"},
        {"buttontext", "button"},
        {"buttontext", "button2"},
        {"buttontext", "buttonhover"},
        {"disabledtext", "button"},
        {"disabledtext", "button2"},
        {"disabledtext", "tab"},
        {"highlighttext", "highlight"},
        {"toolbartext", "toolbar"},
        {"toolbartext", "toolbar2"},
        {"tabtext", "tab"},
        {"tabselectedtext", "tabselected"},
        {"statustext", "statusbar"},
        {"statustext", "statusbar2"},
    };
}

// Returns nothing for an empty path, a file that is too large or cannot be opened, a wrong format,
// or any required colour that is missing or invalid.
std::optional<Skin> ReadSkinFile(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    // The size is checked before anything is read, so an oversized file is never loaded. A missing
    // file reports size 0 and then fails to open.
    if (file.size() > kMaxSkinFileSize || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const Sections ini = ParseIni(QString::fromUtf8(file.readAll()));
    // Section and key names were lowercased by ParseIni, but the value must equal kSkinFormat
    // exactly.
    if (ini.value(QStringLiteral("skin")).value(QStringLiteral("format")) != kSkinFormat)
        return std::nullopt;

    Skin skin;
    skin.folder = QFileInfo(path).absolutePath();
    skin.name = ini.value(QStringLiteral("skin")).value(QStringLiteral("name"));

    const auto colors = ini.value(QStringLiteral("colors"));
    for (const QString& key : SkinColorKeys()) {
        const QString color = ColorText(colors.value(key));
        if (color.isEmpty())
            return std::nullopt;  // a skin defines every colour
        skin.colors.insert(key, color);
    }
    // An invalid second stop is dropped silently, and that area keeps its solid colour.
    for (const QString& key : kGradientKeys) {
        const QString color = ColorText(colors.value(key));
        if (!color.isEmpty())
            skin.colors.insert(key, color);
    }

    const auto font = ini.value(QStringLiteral("font"));
    // An empty family after cleaning means StyleSheetOf writes no font-family.
    skin.fontFamily = CleanFamily(font.value(QStringLiteral("family")));
    bool ok = false;
    const int size = font.value(QStringLiteral("size")).toInt(&ok);
    // 0 means the default size is kept. "5", "60" and "12pt" all give 0, while "12" gives 12.
    skin.fontSize = ok && size >= 6 && size <= 48 ? size : 0;
    const int radius =
        ini.value(QStringLiteral("metrics")).value(QStringLiteral("radius")).toInt(&ok);
    // Out-of-range values fall to 0 and are not clamped: "20" gives square corners, not 12.
    skin.radius = ok && radius >= 0 && radius <= 12 ? radius : 0;

    // Pictures are looked up inside the skin's own folder only.
    const QString root = QFileInfo(skin.folder).canonicalFilePath();
    const auto pictures = ini.value(QStringLiteral("pictures"));
    for (const QString& key : kPictureKeys) {
        const QString name = pictures.value(key);
        if (name.isEmpty())
            continue;
        // A relative name is resolved against the skin folder; an absolute name stands as given
        // and must still pass the check below.
        const QFileInfo picture(QDir(skin.folder), name);
        const QString canonical = picture.canonicalFilePath();
        // canonicalFilePath resolves symlinks and "..", and is empty for a missing file. Appending
        // '/' to root rejects a sibling folder that shares its prefix, such as ".../skinx" against
        // ".../skin".
        if (!picture.isFile() || canonical.isEmpty() ||
            !canonical.startsWith(root + QLatin1Char('/')) || canonical.contains(QLatin1Char('"')))
            continue;
        skin.pictures.insert(key, canonical);
    }
    return skin;
}

// Builds the rules in a fixed order: fonts, general colours, tabs, toolbar, status bar, panels and
// the link, inputs, buttons and scroll bars. Each rule takes its colours from the checked Skin.
QString StyleSheetOf(const Skin& s) {
    const auto c = [&s](const char* key) { return s.colors.value(QLatin1String(key)); };
    const int r = s.radius;
    // Tabs and inputs use the radius capped at 4, so a radius of 10 gives 4px tabs and 10px
    // buttons.
    const int rSmall = std::min(r, 4);
    QString css;
    if (!s.fontFamily.isEmpty() || s.fontSize > 0) {
        css += QStringLiteral("* {");
        if (!s.fontFamily.isEmpty())
            css += QStringLiteral(" font-family: \"%1\";").arg(s.fontFamily);
        if (s.fontSize > 0)
            css += QStringLiteral(" font-size: %1pt;").arg(s.fontSize);
        css += QStringLiteral(" }\n");
    }
    // A base size of 10 gives 15pt titles, and 11 gives 16pt because of integer division.
    if (s.fontSize > 0)  // a title keeps standing out when the skin sets every size
        css += QStringLiteral("*[skinRole=\"title\"] { font-size: %1pt; font-weight: bold; }\n")
                   .arg(s.fontSize * 3 / 2);
    // Windows take their background from the palette (PaletteOf).
    css += QStringLiteral("QWidget { color: %1; }\n").arg(c("text"));
    // Only stacked pages get the colour here; top-level windows take theirs, including a tiled
    // picture, from the palette.
    css += QStringLiteral("QStackedWidget > QWidget { background-color: %1; }\n").arg(c("window"));
    css += QStringLiteral("QLabel, QCheckBox, QRadioButton { background: transparent; }\n");

    // Page control.
    css += QStringLiteral("QTabWidget::pane { border: 1px solid %1; background-color: %2; }\n")
               .arg(c("border"), c("window"));
    // %4 appears twice. The first arg call fills %1 to %3, and the second replaces every remaining
    // %4 with rSmall.
    css += QStringLiteral(
               "QTabBar::tab { background-color: %1; color: %2; border: 1px solid %3;"
               " border-bottom: none; padding: 5px 16px; margin-right: 2px;"
               " border-top-left-radius: %4px; border-top-right-radius: %4px; }\n")
               .arg(c("tab"), c("tabtext"), c("border"))
               .arg(rSmall);
    css += QStringLiteral("QTabBar::tab:selected { background-color: %1; color: %2; }\n")
               .arg(c("tabselected"), c("tabselectedtext"));
    // Hover is styled only for enabled tabs that are not selected, so the selected tab keeps its
    // own colours.
    css += QStringLiteral(
               "QTabBar::tab:!selected:hover:enabled { background-color: %1; color: %2; }\n")
               .arg(c("buttonhover"), c("buttontext"));
    css += QStringLiteral("QTabBar::tab:disabled { color: %1; }\n").arg(c("disabledtext"));

    // Toolbar.
    css += QStringLiteral(
               "*[skinRole=\"toolbar\"] { background: %1; border: none;"
               " border-bottom: 1px solid %2;%3 }\n")
               .arg(Fill(s, QStringLiteral("toolbar")), c("border"),
                    Picture(s, QStringLiteral("toolbar")));
    // The transparent 1px border keeps the button's size unchanged when hover gives the border a
    // colour.
    css += QStringLiteral(
               "*[skinRole=\"toolbar\"] QToolButton { background: transparent; color: %1;"
               " border: 1px solid transparent; border-radius: %2px;"
               " padding: 4px 10px; }\n")
               .arg(c("toolbartext"))
               .arg(r);
    css += QStringLiteral(
               "*[skinRole=\"toolbar\"] QToolButton:hover { background: %1; color: %2;"
               " border-color: %3; }\n")
               .arg(c("buttonhover"), c("buttontext"), c("border"));
    css += QStringLiteral(
               "*[skinRole=\"toolbar\"] QToolButton:pressed { background: %1; color: %2; }\n")
               .arg(c("highlight"), c("highlighttext"));
    // The separator is pinned to exactly 1px wide and drawn in the border colour.
    css += QStringLiteral(
               "*[skinRole=\"separator\"] { background: %1; border: none;"
               " min-width: 1px; max-width: 1px; }\n")
               .arg(c("border"));

    // Status bar.
    css += QStringLiteral(
               "*[skinRole=\"statusbar\"] { background: %1; border: none;"
               " border-top: 1px solid %2; }\n")
               .arg(Fill(s, QStringLiteral("statusbar")), c("border"));
    // Status labels get their own text colour over the status bar fill.
    css += QStringLiteral("*[skinRole=\"statusbar\"] QLabel { color: %1; }\n").arg(c("statustext"));

    // Panels and the link.
    css += QStringLiteral(
               "*[skinRole=\"panel\"] { background-color: %1; border: 1px solid %2;"
               " border-radius: %3px; }\n")
               .arg(c("panel"), c("border"))
               .arg(r);
    css += QStringLiteral("*[skinRole=\"panel\"] QLabel { color: %1; border: none; }\n")
               .arg(c("paneltext"));
    // The second selector has two attribute parts, so it outranks the panel QLabel colour rule
    // above for a link inside a panel.
    css += QStringLiteral(
               "*[skinRole=\"link\"], *[skinRole=\"panel\"] *[skinRole=\"link\"] {"
               " color: %1; text-decoration: underline; }\n")
               .arg(c("link"));

    // Inputs, lists and menus.
    css += QStringLiteral(
               "QLineEdit, QPlainTextEdit, QTextEdit, QListView, QTableView, QTreeView,"
               " QAbstractSpinBox, QComboBox { background-color: %1; color: %2;"
               " border: 1px solid %3; border-radius: %4px;"
               " selection-background-color: %5; selection-color: %6; }\n")
               .arg(c("base"), c("basetext"), c("border"))
               .arg(rSmall)
               .arg(c("highlight"), c("highlighttext"));
    css += QStringLiteral("QLineEdit { padding: 2px 4px; }\n");
    css += QStringLiteral(
               "QListView::item:selected, QTableView::item:selected, QTreeView::item:selected {"
               " background-color: %1; color: %2; }\n")
               .arg(c("highlight"), c("highlighttext"));
    css += QStringLiteral("QTableView { gridline-color: %1; }\n").arg(c("border"));
    // Header sections share the button fill, including a button2 gradient when the skin gives one.
    css += QStringLiteral(
               "QHeaderView::section { background: %1; color: %2; border: 1px solid %3;"
               " padding: 3px 6px; }\n")
               .arg(Fill(s, QStringLiteral("button")), c("buttontext"), c("border"));
    // Menus and tooltips use the input colours (base and basetext).
    css += QStringLiteral("QMenu { background-color: %1; color: %2; border: 1px solid %3; }\n")
               .arg(c("base"), c("basetext"), c("border"));
    css += QStringLiteral("QMenu::item { padding: 5px 28px 5px 20px; }\n");
    css += QStringLiteral("QMenu::item:selected { background-color: %1; color: %2; }\n")
               .arg(c("highlight"), c("highlighttext"));
    css += QStringLiteral("QToolTip { background-color: %1; color: %2; border: 1px solid %3; }\n")
               .arg(c("base"), c("basetext"), c("border"));

    // Buttons.
    css += QStringLiteral(
               "QPushButton, QToolButton { background: %1; color: %2;"
               " border: 1px solid %3; border-radius: %4px; padding: 4px 12px;%5 }\n")
               .arg(Fill(s, QStringLiteral("button")), c("buttontext"), c("border"))
               .arg(r)
               .arg(Picture(s, QStringLiteral("button")));
    // Hover replaces the background with the solid buttonhover colour.
    css += QStringLiteral("QPushButton:hover, QToolButton:hover { background: %1; }\n")
               .arg(c("buttonhover"));
    // Checked tool buttons look the same as pressed ones.
    css += QStringLiteral(
               "QPushButton:pressed, QToolButton:pressed, QToolButton:checked {"
               " background: %1; color: %2; }\n")
               .arg(c("highlight"), c("highlighttext"));
    css += QStringLiteral("QPushButton:disabled, QToolButton:disabled { color: %1; }\n")
               .arg(c("disabledtext"));

    // Scroll bars in the skin's colours, so dark skins get no light bars.
    css += QStringLiteral("QScrollBar { background-color: %1; border: none; }\n").arg(c("panel"));
    css += QStringLiteral("QScrollBar:vertical { width: 12px; }\n");
    css += QStringLiteral("QScrollBar:horizontal { height: 12px; }\n");
    css += QStringLiteral(
               "QScrollBar::handle { background-color: %1; border: 1px solid %2;"
               " border-radius: 3px; min-width: 20px; min-height: 20px; }\n")
               .arg(c("button"), c("border"));
    // Zero-sized step arrows leave only the groove and the handle.
    css +=
        QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }\n");
    // With no page background, the groove shows the QScrollBar panel colour set above.
    css += QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n");
    css +=
        QStringLiteral("QAbstractScrollArea::corner { background-color: %1; }\n").arg(c("panel"));
    return css;
}

// QPalette(button, window) derives the remaining roles, such as bevel shades, from those two
// colours. The listed roles then overwrite their derived values.
QPalette PaletteOf(const Skin& s) {
    const auto c = [&s](const char* key) {
        return QColor::fromString(s.colors.value(QLatin1String(key)));
    };
    QPalette p(c("button"), c("window"));  // the bevel shades follow the skin's buttons
    QBrush window(c("window"));
    // An empty or unreadable path gives a null image, and the window keeps a solid brush.
    const QImage picture(s.pictures.value(QStringLiteral("window")));
    if (!picture.isNull()) {  // tiled over the window colour, so transparent parts show it
        QPixmap tile(picture.size());
        tile.fill(c("window"));
        // The temporary painter is destroyed at the end of this statement, so drawing finishes
        // before setTexture copies the tile.
        QPainter(&tile).drawImage(0, 0, picture);
        window.setTexture(tile);
    }
    // Setting the brush for All groups keeps inactive and disabled windows the same.
    p.setBrush(QPalette::All, QPalette::Window, window);
    const std::pair<QPalette::ColorRole, const char*> roles[] = {
        {QPalette::WindowText, "text"},     {QPalette::Base, "base"},
        {QPalette::AlternateBase, "panel"}, {QPalette::Text, "basetext"},
        {QPalette::Button, "button"},       {QPalette::ButtonText, "buttontext"},
        {QPalette::Highlight, "highlight"}, {QPalette::HighlightedText, "highlighttext"},
        {QPalette::ToolTipBase, "base"},    {QPalette::ToolTipText, "basetext"},
        {QPalette::Link, "link"},           {QPalette::LinkVisited, "link"},
    };
    for (const auto& [role, key] : roles)
        p.setColor(QPalette::All, role, c(key));
    // Set after the All-group colours, so only the disabled group changes.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c("disabledtext"));
    return p;
}

// Ranges from 1 to 21 and does not depend on argument order: white against black gives (1.0 +
// 0.05) / (0.0 + 0.05) = 21, and equal colours give 1.
double ContrastRatio(const QString& colorA, const QString& colorB) {
    const double a = Luminance(QColor::fromString(colorA));
    const double b = Luminance(QColor::fromString(colorB));
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The default sink styles the running application and does nothing when no QApplication exists.
SkinStore::SkinStore()
    : SkinStore([](const QString& sheet, const QPalette& palette) {
          if (qApp) {
              // The palette first: the new style sheet then polishes every widget over it. A
              // palette set after the sheet does not reach the widgets the sheet has polished.
              QApplication::setPalette(palette);
              qApp->setStyleSheet(sheet);
          }
      }) {}

// Any sink can receive the sheet and palette instead of the application.
SkinStore::SkinStore(Sink sink) : sink_(std::move(sink)) {}

// When the file is rejected, the file name, skin name and sheet are cleared, and the sink receives
// an empty sheet with a default QPalette, which removes any earlier skin.
void SkinStore::LoadFromFile(const QString& path) {
    const std::optional<Skin> skin = ReadSkinFile(path);
    fileName_ = skin ? path : QString();
    skinName_ = skin ? skin->name : QString();
    styleSheet_ = skin ? StyleSheetOf(*skin) : QString();
    sink_(styleSheet_, skin ? PaletteOf(*skin) : QPalette());
}

// The first row with a matching number wins. An empty relative path gives an empty text (no skin
// file), while an unknown number gives nothing.
std::optional<QString> SkinFileOf(const QString& programDir, const QString& number) {
    for (const SkinFolder& row : SkinFolders) {
        if (number != QLatin1String(row.number))
            continue;
        const QString relative = QString::fromLatin1(row.relativePath);
        if (relative.isEmpty())
            return QString();
        QString folder = programDir;
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        return folder + relative;  // two separators at the join name the same file
    }
    return std::nullopt;
}

// An unknown number leaves the current skin in place. A known number with an empty path clears it,
// because ReadSkinFile rejects the empty path.
void ApplySkin(SkinStore& store, const QString& programDir, const QString& number) {
    if (const std::optional<QString> file = SkinFileOf(programDir, number))
        store.LoadFromFile(*file);
}

}  // namespace vodrel
