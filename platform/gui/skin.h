#pragma once
// Skins: a folder below the program folder holding a "skin.ini" in our own format (colours,
// one font, optional pictures). The skin store turns the file into one Qt style sheet and one
// palette and applies both to the whole application, so every open window changes at once. A
// path that names no skin gives the plain look, without a message.
//
// The palette paints every window's own background (colour and window picture) and the text
// colours no style-sheet rule names; the style sheet styles the controls. What makes a window
// is having no parent, not its class, and no style-sheet selector can say that; so every
// window's background comes from the palette alone, and a window of any class cannot end up
// with the skin's text on the plain background.
//
// skin.ini (UTF-8; lines "[section]" and "key=value"; lines starting with ';' or '#' are
// comments):
//   [skin]      format=vodrel-skin 1 (required), name=...
//   [font]      family=..., size=<points 6..48>
//   [colors]    every key of SkinColorKeys() (required), and the optional second gradient
//               stops toolbar2, button2, statusbar2
//   [metrics]   radius=<pixels 0..12>
//   [pictures]  window=, toolbar=, button= file names inside the skin folder (optional)

#include <QHash>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace vodrel {

// The form of the skin file this program reads.
inline const QString kSkinFormat = QStringLiteral("vodrel-skin 1");

// Colour keys every skin defines.
const QStringList& SkinColorKeys();

// Pairs of (text colour, background colour) that a skin shows together: each must stay
// readable. A background with a second gradient stop is listed once per stop.
QList<QPair<QString, QString>> SkinContrastPairs();

struct Skin {
    QString folder;  // absolute folder of the skin file
    QString name;
    QString fontFamily;
    int fontSize = 0;  // points; 0 = the application's size
    int radius = 0;
    QHash<QString, QString> colors;    // key -> "#rrggbb"
    QHash<QString, QString> pictures;  // key -> absolute file path (existing files only)
};

// Reads a skin file; nothing when the file is missing, unreadable or not a skin.
std::optional<Skin> ReadSkinFile(const QString& path);
// The style sheet of a skin.
QString StyleSheetOf(const Skin& skin);
// The palette of a skin: windows, text, inputs, buttons, selection, tool tips and links, and
// the faded text of disabled controls.
QPalette PaletteOf(const Skin& skin);

// WCAG contrast ratio of two colours (1 to 21).
double ContrastRatio(const QString& colorA, const QString& colorB);

// The one skin store of the program. Loading changes the look of every window.
class SkinStore {
public:
    // The plain look is the empty style sheet with an empty palette (no role set), which
    // gives the application back its own palette.
    using Sink = std::function<void(const QString& styleSheet, const QPalette& palette)>;

    // The default sink sets the application's style sheet and palette.
    SkinStore();
    explicit SkinStore(Sink sink);

    // Loads the skin file at `path`; the empty path, a missing file or a file that is not a
    // skin leaves the store empty, which is the plain look.
    void LoadFromFile(const QString& path);

    bool Empty() const { return styleSheet_.isEmpty(); }
    const QString& FileName() const { return fileName_; }
    const QString& SkinName() const { return skinName_; }
    const QString& StyleSheet() const { return styleSheet_; }

private:
    Sink sink_;
    QString fileName_;
    QString skinName_;
    QString styleSheet_;
};

// The skin table: a skin number names a skin file relative to the program folder; "0" is
// the plain look (the empty path).
struct SkinFolder {
    const char* number;
    const char* relativePath;
};
inline constexpr std::array<SkinFolder, 5> SkinFolders{{
    {"0", ""},
    {"1", "/bluemorph/skin.ini"},
    {"2", "/exos/skin.ini"},
    {"3", "/lagoon/skin.ini"},
    {"4", "/circuit/skin.ini"},
}};

// The skin file of a number: the empty text for "0", the program folder (with its final
// separator) followed by the table's path for "1" to "4", nothing for any other text.
std::optional<QString> SkinFileOf(const QString& programDir, const QString& number);

// Loads the skin of a number into the store; a number outside the table loads nothing and
// leaves the look as it is.
void ApplySkin(SkinStore& store, const QString& programDir, const QString& number);

}  // namespace vodrel
